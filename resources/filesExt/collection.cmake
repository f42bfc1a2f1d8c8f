# File-type pictures, drawn by makeIcons.py beside this file.
file(GLOB_RECURSE files_ext_pictures
  ${CMAKE_CURRENT_LIST_DIR}/icons/*.png ${CMAKE_CURRENT_LIST_DIR}/icons/*.svg)
qt_add_resources(quilbern_core filesExt PREFIX "/icons/filesExtensions"
  BASE ${CMAKE_CURRENT_LIST_DIR}/icons FILES ${files_ext_pictures})

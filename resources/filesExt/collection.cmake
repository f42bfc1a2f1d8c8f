# File-type pictures, drawn by makeIcons.py beside this file.
file(GLOB_RECURSE files_ext_pictures
  ${CMAKE_CURRENT_LIST_DIR}/icons/*.png ${CMAKE_CURRENT_LIST_DIR}/icons/*.svg)
qt_add_resources(quilbern_core filesExt PREFIX "/icons/filesExtensions"
  BASE ${CMAKE_CURRENT_LIST_DIR}/icons FILES ${files_ext_pictures})

# The same pictures rasterised at their shown size at build time, by a small
# tool of the tree: the client then only colours a 25-pixel PNG per file.
add_executable(iconRaster ${CMAKE_CURRENT_LIST_DIR}/iconRaster.cpp ${CMAKE_SOURCE_DIR}/details/fileIcon.cpp)
target_include_directories(iconRaster PRIVATE ${CMAKE_SOURCE_DIR}/details)
target_link_libraries(iconRaster PRIVATE Qt6::Gui)
set(files_shown_dir ${CMAKE_BINARY_DIR}/filesShown)
set(files_shown "")
set(files_shown_names "")
foreach(picture ${files_ext_pictures})
  file(RELATIVE_PATH name ${CMAKE_CURRENT_LIST_DIR}/icons ${picture})
  list(APPEND files_shown ${files_shown_dir}/${name}.png)
  list(APPEND files_shown_names ${name})
endforeach()
add_custom_command(OUTPUT ${files_shown}
  COMMAND iconRaster -platform offscreen ${CMAKE_CURRENT_LIST_DIR}/icons ${files_shown_dir} ${files_shown_names}
  DEPENDS iconRaster ${files_ext_pictures}
  COMMENT "Rasterising the file-type pictures" VERBATIM)
qt_add_resources(quilbern_core filesShown PREFIX "/icons/filesShown"
  BASE ${files_shown_dir} FILES ${files_shown})

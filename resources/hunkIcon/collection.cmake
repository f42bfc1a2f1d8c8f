# Hunk and line button pictures (drawn by ../filesExt/makeIcons.py).
qt_add_resources(quilbern_core hunkIcon PREFIX "/" BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES ${CMAKE_CURRENT_LIST_DIR}/iconPlus.png ${CMAKE_CURRENT_LIST_DIR}/iconMinus.png
        ${CMAKE_CURRENT_LIST_DIR}/iconRemove.png)

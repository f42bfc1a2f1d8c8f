# Built-in label icons of the history table, used when the working folder has none.
qt_add_resources(quilbern_core graphLabels
  PREFIX "/graphLabels"
  BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES
    ${CMAKE_CURRENT_LIST_DIR}/branch_info.svg
    ${CMAKE_CURRENT_LIST_DIR}/tag_info.svg)

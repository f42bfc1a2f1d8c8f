qt_add_resources(quilbern_core appIcon PREFIX "/" BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES ${CMAKE_CURRENT_LIST_DIR}/appIcon.png)

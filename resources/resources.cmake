# One collection per theme or icon set; each under its own prefix so none shadows another.
qt_add_resources(quilbern_core appIcon PREFIX "/" BASE ${CMAKE_SOURCE_DIR}/resources/appIcon
  FILES ${CMAKE_SOURCE_DIR}/resources/appIcon/appIcon.png)

list(APPEND CLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/commitInfo.h ${CMAKE_CURRENT_LIST_DIR}/commitInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphModel.h ${CMAKE_CURRENT_LIST_DIR}/graphModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphView.h ${CMAKE_CURRENT_LIST_DIR}/graphView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repoActivity.h ${CMAKE_CURRENT_LIST_DIR}/repoActivity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphLayout.h ${CMAKE_CURRENT_LIST_DIR}/graphLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphElements.h ${CMAKE_CURRENT_LIST_DIR}/graphElements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphLayoutLanes.cpp ${CMAKE_CURRENT_LIST_DIR}/graphLayoutEdits.cpp)

list(APPEND CLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gitProcess.h ${CMAKE_CURRENT_LIST_DIR}/gitProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gitProcessRepos.cpp ${CMAKE_CURRENT_LIST_DIR}/gitProcessDetails.cpp ${CMAKE_CURRENT_LIST_DIR}/gitProcessStaging.cpp ${CMAKE_CURRENT_LIST_DIR}/gitProcessActions.cpp ${CMAKE_CURRENT_LIST_DIR}/gitProcessRefs.cpp ${CMAKE_CURRENT_LIST_DIR}/gitProcessState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linePatch.h ${CMAKE_CURRENT_LIST_DIR}/linePatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byteText.h ${CMAKE_CURRENT_LIST_DIR}/byteText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commitChanges.h ${CMAKE_CURRENT_LIST_DIR}/commitChanges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detailsCache.h ${CMAKE_CURRENT_LIST_DIR}/detailsCache.cpp)

set(ACTIONS_CLASSES sideLeftLayout contextSideMenu contextMenu newBranchDialog removeBranchDialog
    removeBranchDialog2 newTagDialog removeTagDialog2 newSubmoduleDialog mergeDialog lossQuestion)
foreach(class ${ACTIONS_CLASSES})
  list(APPEND CLIENT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${class}.h ${CMAKE_CURRENT_LIST_DIR}/${class}.cpp)
endforeach()

# Code both programs use: the cipher and JSON helpers, the update settings
# and the path checks of packages and manifests.
add_library(quilbern_update_common STATIC
  ${CMAKE_CURRENT_LIST_DIR}/aes256cbc.h ${CMAKE_CURRENT_LIST_DIR}/aes256cbc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updateSettings.h ${CMAKE_CURRENT_LIST_DIR}/updateSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updatePaths.h ${CMAKE_CURRENT_LIST_DIR}/updatePaths.cpp)
target_include_directories(quilbern_update_common PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quilbern_update_common PUBLIC Qt6::Core OpenSSL::Crypto)

list(APPEND CLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/updateManager.h ${CMAKE_CURRENT_LIST_DIR}/updateManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updateDialog.h ${CMAKE_CURRENT_LIST_DIR}/updateDialog.cpp)

# The updater shares only the cipher with the client; it does not link quilbern_core.
add_executable(updater
  ${CMAKE_CURRENT_LIST_DIR}/updater.cpp
  ${CMAKE_SOURCE_DIR}/update/aes256cbc.h ${CMAKE_SOURCE_DIR}/update/aes256cbc.cpp)
target_include_directories(updater PRIVATE ${CMAKE_SOURCE_DIR}/update)
target_link_libraries(updater PRIVATE Qt6::Core Qt6::Widgets OpenSSL::Crypto)

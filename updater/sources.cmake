add_executable(updater ${CMAKE_CURRENT_LIST_DIR}/updater.cpp)
target_link_libraries(updater PRIVATE Qt6::Core Qt6::Widgets OpenSSL::Crypto)

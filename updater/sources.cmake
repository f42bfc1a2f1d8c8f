# The updater shares the common update code with the client; it does not link quilbern_core.
add_executable(updater ${CMAKE_CURRENT_LIST_DIR}/updater.cpp)
target_link_libraries(updater PRIVATE quilbern_update_common Qt6::Core Qt6::Widgets)

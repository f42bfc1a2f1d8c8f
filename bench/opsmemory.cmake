# Memory in use over repeated operations: the five-minute round, a commit click,
# a tab opened and closed, a commit made in a terminal.
add_executable(bench_opsmemory ${CMAKE_CURRENT_LIST_DIR}/bench_opsmemory.cpp)
target_link_libraries(bench_opsmemory PRIVATE quilbern_testsupport)

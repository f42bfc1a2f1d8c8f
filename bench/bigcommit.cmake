# A root commit of a whole kernel-size tree clicked in the window: stall, time
# against git show, memory per file.
add_executable(bench_bigcommit ${CMAKE_CURRENT_LIST_DIR}/bench_bigcommit.cpp)
target_link_libraries(bench_bigcommit PRIVATE quilbern_testsupport)

# The diff view on files of many hunks and lines: click, scroll and line staging
# against git alone, with the longest event-loop stall.
add_executable(bench_hunks ${CMAKE_CURRENT_LIST_DIR}/bench_hunks.cpp)
target_link_libraries(bench_hunks PRIVATE quilbern_testsupport)

# Hard reset figures: git's own time against the client's completion.
add_executable(bench_reset ${CMAKE_CURRENT_LIST_DIR}/bench_reset.cpp)
target_link_libraries(bench_reset PRIVATE quilbern_core)

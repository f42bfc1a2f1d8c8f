# History graph figures: git log time against laying out, drawing and loading the table.
add_executable(bench_graph ${CMAKE_CURRENT_LIST_DIR}/bench_graph.cpp)
target_link_libraries(bench_graph PRIVATE quilbern_testsupport)
# First screen against gitk and qgit, in one Xvfb server with the same probe.
add_executable(bench_firstscreen ${CMAKE_CURRENT_LIST_DIR}/bench_firstscreen.cpp)
target_link_libraries(bench_firstscreen PRIVATE quilbern_testsupport)

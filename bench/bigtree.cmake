# Big work trees (kernel size, a million files, slow stats) made by git alone:
# stage, Commit, the root commit's click and activations beside git alone.
add_executable(bench_bigtree ${CMAKE_CURRENT_LIST_DIR}/bench_bigtree.cpp)
target_link_libraries(bench_bigtree PRIVATE quilbern_testsupport)

# Details pane figures: git log -p of a big commit against parsing and showing it.
add_executable(bench_details ${CMAKE_CURRENT_LIST_DIR}/bench_details.cpp)
target_link_libraries(bench_details PRIVATE quilbern_testsupport)

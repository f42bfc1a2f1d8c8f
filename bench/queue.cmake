# Waits of a stage behind git that does not answer: hung origin, 30 tabs' refresh, a slow hook.
add_executable(bench_queue ${CMAKE_CURRENT_LIST_DIR}/bench_queue.cpp)
target_link_libraries(bench_queue PRIVATE quilbern_testsupport)

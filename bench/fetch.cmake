# Fetch of many commits: the event loop's longest stall against the open of the same rows.
add_executable(bench_fetch ${CMAKE_CURRENT_LIST_DIR}/bench_fetch.cpp)
target_link_libraries(bench_fetch PRIVATE quilbern_core)

# Details pane figures: git log -p of a big commit against parsing and showing it.
add_executable(bench_details ${CMAKE_CURRENT_LIST_DIR}/bench_details.cpp)
target_link_libraries(bench_details PRIVATE quilbern_testsupport)
# Uncommitted changes with many new files, and with one big new file in the window:
# git alone against the read through the git layer, and the longest event-loop stall.
add_executable(bench_uncommitted ${CMAKE_CURRENT_LIST_DIR}/bench_uncommitted.cpp)
target_link_libraries(bench_uncommitted PRIVATE quilbern_testsupport)
# Memory in use over thousands of refreshes of a shown change and of a small one.
add_executable(bench_refreshmemory ${CMAKE_CURRENT_LIST_DIR}/bench_refreshmemory.cpp)
target_link_libraries(bench_refreshmemory PRIVATE quilbern_testsupport)

# Update download from a server process on 127.0.0.1 at full speed: peak resident size and MD5.
add_executable(bench_download ${CMAKE_CURRENT_LIST_DIR}/bench_download.cpp)
target_link_libraries(bench_download PRIVATE quilbern_testsupport)

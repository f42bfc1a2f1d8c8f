# Big inputs (many refs, many changed or new files, many saved tabs): the client's
# part and the longest stall against the same commands run by git alone.
add_executable(bench_biginputs ${CMAKE_CURRENT_LIST_DIR}/bench_biginputs.cpp)
target_link_libraries(bench_biginputs PRIVATE quilbern_testsupport)

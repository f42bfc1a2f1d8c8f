add_executable(exp_tmp /tmp/exp/exp.cpp)
target_link_libraries(exp_tmp PRIVATE quilbern_testsupport)

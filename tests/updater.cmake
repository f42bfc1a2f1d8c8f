quilbern_test(tst_updater tst_updater.cpp)
add_dependencies(tst_updater updater)

quilbern_test(tst_linepatch tst_linepatch.cpp)
quilbern_test(tst_uncommitted tst_uncommitted.cpp)

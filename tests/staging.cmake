quilbern_test(tst_linepatch tst_linepatch.cpp)

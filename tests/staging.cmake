quilbern_test(tst_linepatch tst_linepatch.cpp)
quilbern_test(tst_uncommitted tst_uncommitted.cpp)
# The index and work files changed only as asked, every status listed, user settings shut out.
quilbern_test(tst_indexexact tst_indexexact.cpp)

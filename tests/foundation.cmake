quilbern_test(tst_gitqueue tst_gitqueue.cpp)
quilbern_test(tst_commitparser tst_commitparser.cpp)
quilbern_test(tst_commitinfo tst_commitinfo.cpp)
quilbern_test(tst_mainwindow tst_mainwindow.cpp)

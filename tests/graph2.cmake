quilbern_test(tst_graphedits tst_graphedits.cpp graph2Support.h graphChecker.h)
quilbern_test(tst_graphgit tst_graphgit.cpp graph2Support.h graphChecker.h)
quilbern_test(tst_graphscenarios tst_graphscenarios.cpp graph2Support.h graphChecker.h)

quilbern_test(tst_actionsmenus tst_actionsmenus.cpp)
quilbern_test(tst_actionsgit tst_actionsgit.cpp originPair.h)
quilbern_test(tst_refoutcomes tst_refoutcomes.cpp originPair.h)

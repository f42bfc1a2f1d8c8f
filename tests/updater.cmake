quilbern_test(tst_updater tst_updater.cpp updateFixture.h)
add_dependencies(tst_updater updater)
quilbern_test(tst_updateroad tst_updateroad.cpp updateTestServer.h updateFixture.h)
add_dependencies(tst_updateroad updater)

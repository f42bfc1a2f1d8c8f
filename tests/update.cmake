quilbern_test(tst_aes256cbc tst_aes256cbc.cpp)
quilbern_test(tst_updatemanager tst_updatemanager.cpp updateTestServer.h)
quilbern_test(tst_updaterun tst_updaterun.cpp updateTestServer.h updateFixture.h)
quilbern_test(tst_updatepaths tst_updatepaths.cpp)

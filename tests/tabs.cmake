quilbern_test(tst_repotab tst_repotab.cpp tabsFixture.h)
quilbern_test(tst_repoopen tst_repoopen.cpp tabsFixture.h)
quilbern_test(tst_menubar tst_menubar.cpp tabsFixture.h)
quilbern_test(tst_settingsfile tst_settingsfile.cpp tabsFixture.h)

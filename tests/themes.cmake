quilbern_test(tst_themes tst_themes.cpp)
quilbern_test(tst_apparencedialog tst_apparencedialog.cpp)
quilbern_test(tst_infodialogs tst_infodialogs.cpp)
quilbern_test(tst_themeshot tst_themeshot.cpp)

# Messages, tabs and the main window: status bar, completions in their own tab.
quilbern_test(tst_shellmessages tst_shellmessages.cpp tabsFixture.h)
quilbern_test(tst_tabcompletions tst_tabcompletions.cpp tabsFixture.h)

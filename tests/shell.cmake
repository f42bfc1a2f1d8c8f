# Messages, tabs and the main window: status bar, completions in their own tab.
quilbern_test(tst_shellmessages tst_shellmessages.cpp tabsFixture.h)
quilbern_test(tst_tabcompletions tst_tabcompletions.cpp tabsFixture.h)
# The main window under a window manager: its width, the status bar, Clean and Reset, activation.
add_test(NAME e2e_window
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_window.py $<TARGET_FILE:Quilbern>)
set_tests_properties(e2e_window PROPERTIES TIMEOUT 170 RUN_SERIAL TRUE)

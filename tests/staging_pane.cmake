# Hunk and line actions of the diff view, and the commit pane over the uncommitted changes.
quilbern_test(tst_stagingpane tst_stagingpane.cpp)
quilbern_test(tst_stagingwindow tst_stagingwindow.cpp)

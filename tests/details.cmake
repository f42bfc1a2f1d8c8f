# Commit details pane: git layer parse and cache, file trees, icons, diff view.
quilbern_test(tst_commitdetails tst_commitdetails.cpp)
quilbern_test(tst_fileicons tst_fileicons.cpp)
quilbern_test(tst_hunkview tst_hunkview.cpp)
quilbern_test(tst_filetree tst_filetree.cpp)
quilbern_test(tst_commitpane tst_commitpane.cpp)
quilbern_test(tst_detailswindow tst_detailswindow.cpp)

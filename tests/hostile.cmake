# Hostile path and ref names through every git call that takes one.
quilbern_test(tst_hostilenames tst_hostilenames.cpp)

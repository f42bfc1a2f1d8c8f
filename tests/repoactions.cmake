quilbern_test(tst_repoactions tst_repoactions.cpp)
# Operations git stopped, the message committed, and tabs whose repository is gone.
quilbern_test(tst_repostate tst_repostate.cpp tabsFixture.h)

# The whole client driven through its real window: Xvfb, xdotool and screenshots.
add_test(NAME e2e_client
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_client.py $<TARGET_FILE:Quilbern>)
set_tests_properties(e2e_client PROPERTIES TIMEOUT 170 RUN_SERIAL TRUE)

# A fault the end-to-end run found: a refresh wiped the message being written.
quilbern_test(tst_messagekept tst_messagekept.cpp)

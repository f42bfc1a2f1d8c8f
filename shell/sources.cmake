list(APPEND CLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow.h ${CMAKE_CURRENT_LIST_DIR}/mainwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_mainwindow.h
  ${CMAKE_CURRENT_LIST_DIR}/logSystem.h ${CMAKE_CURRENT_LIST_DIR}/logSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statusBar.h ${CMAKE_CURRENT_LIST_DIR}/statusBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/offThread.h
  ${CMAKE_CURRENT_LIST_DIR}/shownText.h ${CMAKE_CURRENT_LIST_DIR}/shownText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elidedLabel.h ${CMAKE_CURRENT_LIST_DIR}/elidedLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shownTextDelegate.h ${CMAKE_CURRENT_LIST_DIR}/shownTextDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focusKeys.h ${CMAKE_CURRENT_LIST_DIR}/focusKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accessibleView.h ${CMAKE_CURRENT_LIST_DIR}/accessibleView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fieldLabel.h ${CMAKE_CURRENT_LIST_DIR}/fieldLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repoTab.h ${CMAKE_CURRENT_LIST_DIR}/repoTab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menuBar.h ${CMAKE_CURRENT_LIST_DIR}/menuBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stylesheet.h ${CMAKE_CURRENT_LIST_DIR}/stylesheet.cpp)
# Themes and the appearance, preferences, tools and About dialogs.
list(APPEND CLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/returnGuard.h ${CMAKE_CURRENT_LIST_DIR}/returnGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apparenceDialog.h ${CMAKE_CURRENT_LIST_DIR}/apparenceDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preferenceDialog.h ${CMAKE_CURRENT_LIST_DIR}/preferenceDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolsDialog.h ${CMAKE_CURRENT_LIST_DIR}/toolsDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aboutDialog.h ${CMAKE_CURRENT_LIST_DIR}/aboutDialog.cpp)
# Repository tabs, the main menu and the new and clone repository dialogs.
list(APPEND CLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/folderDialog.h ${CMAKE_CURRENT_LIST_DIR}/folderDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/newRepoDialog.h ${CMAKE_CURRENT_LIST_DIR}/newRepoDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cloneRepoDialog.h ${CMAKE_CURRENT_LIST_DIR}/cloneRepoDialog.cpp)

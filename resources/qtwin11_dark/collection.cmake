# Windows 11 look, dark.
include(${CMAKE_CURRENT_LIST_DIR}/../themeTemplate/themes.cmake)
quilbern_theme_collection(qtwin11_dark TITLE "Win11 Dark" ROOT qtwin11/dark SHEET qtwin11_dark.qss LAYOUT win11
  BG "#202020" BG_ALT "#2b2b2b" BG_HEADER "#1c1c1c" FG "#ffffff" FG_DISABLED "#787878"
  ACCENT "#60cdff" ACCENT_ACTIVE "#99ebff" ACCENT_FG "#000000" BORDER "#3d3d3d" HOVER "#383838"
  RADIUS 5 ICON_RADIUS 3.5)

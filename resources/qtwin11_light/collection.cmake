# Windows 11 look, light.
include(${CMAKE_CURRENT_LIST_DIR}/../themeTemplate/themes.cmake)
quilbern_theme_collection(qtwin11_light TITLE "Win11 Light" ROOT qtwin11/light SHEET qtwin11_light.qss LAYOUT win11
  BG "#f3f3f3" BG_ALT "#ffffff" BG_HEADER "#ebebeb" FG "#1b1b1b" FG_DISABLED "#a0a0a0"
  ACCENT "#005fb8" ACCENT_ACTIVE "#3c8ed8" ACCENT_FG "#ffffff" BORDER "#d5d5d5" HOVER "#e9e9e9"
  RADIUS 5 ICON_RADIUS 3.5)

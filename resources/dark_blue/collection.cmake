# Material look, dark with blue accents.
include(${CMAKE_CURRENT_LIST_DIR}/../themeTemplate/themes.cmake)
quilbern_theme_collection(dark_blue TITLE "Dark Blue" ROOT material/dark_blue SHEET dark_blue.qss LAYOUT material_icon
  BG "#31363b" BG_ALT "#232629" BG_HEADER "#2a2e32" FG "#eff0f1" FG_DISABLED "#6c7278"
  ACCENT "#448aff" ACCENT_ACTIVE "#83b9ff" ACCENT_FG "#ffffff" BORDER "#4f5b62" HOVER "#3b4b5e"
  RADIUS 2 ICON_RADIUS 2)

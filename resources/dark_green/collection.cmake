# Material look, dark with green accents.
include(${CMAKE_CURRENT_LIST_DIR}/../themeTemplate/themes.cmake)
quilbern_theme_collection(dark_green TITLE "Dark green" ROOT material/dark_green SHEET dark_green.qss LAYOUT material
  BG "#31363b" BG_ALT "#232629" BG_HEADER "#2a2e32" FG "#eff0f1" FG_DISABLED "#6c7278"
  ACCENT "#1de9b6" ACCENT_ACTIVE "#6effe8" ACCENT_FG "#000000" BORDER "#4f5b62" HOVER "#2f4d47"
  RADIUS 2 ICON_RADIUS 2)

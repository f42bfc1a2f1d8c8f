# Material look, light with green accents.
include(${CMAKE_CURRENT_LIST_DIR}/../themeTemplate/themes.cmake)
quilbern_theme_collection(light_green TITLE "Light green" ROOT material/light_green SHEET light_green.qss LAYOUT material
  BG "#f5f5f5" BG_ALT "#ffffff" BG_HEADER "#e8e8e8" FG "#1c1c1c" FG_DISABLED "#a8a8a8"
  ACCENT "#43a047" ACCENT_ACTIVE "#76d275" ACCENT_FG "#ffffff" BORDER "#c4c4c4" HOVER "#e1f2e1"
  RADIUS 2 ICON_RADIUS 2)

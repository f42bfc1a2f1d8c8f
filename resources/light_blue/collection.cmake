# Material look, light with blue accents.
include(${CMAKE_CURRENT_LIST_DIR}/../themeTemplate/themes.cmake)
quilbern_theme_collection(light_blue TITLE "Light Blue" ROOT material/light_blue SHEET light_blue.qss LAYOUT material_icon
  BG "#f5f5f5" BG_ALT "#ffffff" BG_HEADER "#e8e8e8" FG "#1c1c1c" FG_DISABLED "#a8a8a8"
  ACCENT "#1976d2" ACCENT_ACTIVE "#63a4ff" ACCENT_FG "#ffffff" BORDER "#c4c4c4" HOVER "#dcebfa"
  RADIUS 2 ICON_RADIUS 2)

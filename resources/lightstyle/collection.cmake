# The light sheet of the QDarkStyleSheet project, from Debian's python3-qdarkstyle at configure time.
include(${CMAKE_CURRENT_LIST_DIR}/../themeTemplate/themes.cmake)
quilbern_qdarkstyle_collection(lightstyle light)

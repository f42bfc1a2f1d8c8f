# Builds the theme collections. Included by each theme's collection.cmake.
include_guard(GLOBAL)
set(QUILBERN_THEME_TEMPLATE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The sheet finds its images only through paths naming the resource, so the
# theme's sheet is compiled in after the theme's own images.
function(quilbern_theme_register NAME BASE)
  qt_add_resources(quilbern_core ${NAME} PREFIX "/" BASE ${BASE} FILES ${ARGN})
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/shell/stylesheet.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS QUILBERN_RC_${NAME})
endfunction()

# One of the two sheets of Debian's python3-qdarkstyle, taken at configure time.
#   quilbern_qdarkstyle_collection(darkstyle dark)
function(quilbern_qdarkstyle_collection NAME THEME)
  set(pkg ${CMAKE_BINARY_DIR}/qdarkstyle-package)
  if(NOT EXISTS ${pkg}/${THEME}/${THEME}style.qss)
    execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/fetchQdarkstyle.sh ${pkg}
      RESULT_VARIABLE fetch_result)
  endif()
  if(NOT EXISTS ${pkg}/${THEME}/${THEME}style.qss)
    message(WARNING "python3-qdarkstyle unavailable: theme collection ${NAME} is not built")
    return()
  endif()
  set(out ${CMAKE_BINARY_DIR}/themes/${NAME})
  file(REMOVE_RECURSE ${out})
  file(COPY ${pkg}/${THEME}/${THEME}style.qss DESTINATION ${out}/qdarkstyle/${THEME})
  # Code under the Expat licence, images under CC-BY-4.0: the terms travel with them.
  file(COPY ${pkg}/COPYRIGHT DESTINATION ${out}/qdarkstyle/${THEME})
  if(EXISTS ${pkg}/AUTHORS.rst)
    file(COPY ${pkg}/AUTHORS.rst DESTINATION ${out}/qdarkstyle/${THEME})
  endif()
  file(COPY ${pkg}/${THEME}/rc DESTINATION ${out}/qss_icons/${THEME})
  file(GLOB_RECURSE files ${out}/*)
  quilbern_theme_register(${NAME} ${out} ${files})
endfunction()

# Icons of the generated themes: name|svg template|kind|place in the Windows 11 layout.
set(QUILBERN_THEME_ICONS
  "checkbox_checked|checkbox_checked|control|CheckBox/checked"
  "checkbox_unchecked|checkbox_unchecked|control|CheckBox/unchecked"
  "checkbox_indeterminate|checkbox_indeterminate|control|CheckBox/indeterminate"
  "radio_checked|radio_checked|control|RadioButton/checked"
  "radio_unchecked|radio_unchecked|control|RadioButton/unchecked"
  "arrow_down|arrow_down|glyph|ComboBox/arrow_down"
  "spin_up|arrow_up|glyph|SpinBox/up"
  "spin_down|arrow_down|glyph|SpinBox/down"
  "branch_closed|arrow_right|glyph|TreeView/branch_closed"
  "branch_open|arrow_down|glyph|TreeView/branch_open"
  "close|close|glyph|TabBar/close")

# A theme generated from sheet.qss.in and the icon templates with its colours.
# LAYOUT names where the images go under ROOT:
#   material_icon: icon/<state>/<name>.svg; material: <state>/<name>.svg;
#   win11: <Control>/<name>[_hover|_disabled].svg
function(quilbern_theme_collection NAME)
  cmake_parse_arguments(T "" "ROOT;SHEET;LAYOUT;TITLE;BG;BG_ALT;BG_HEADER;FG;FG_DISABLED;ACCENT;ACCENT_ACTIVE;ACCENT_FG;BORDER;HOVER;RADIUS;ICON_RADIUS" "" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/themes/${NAME})
  file(REMOVE_RECURSE ${out})
  set(files "")
  foreach(entry ${QUILBERN_THEME_ICONS})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 icon)
    list(GET parts 1 template)
    list(GET parts 2 kind)
    list(GET parts 3 win11_place)
    foreach(state primary active disabled)
      set(ICON_BACK ${T_BG_ALT})
      set(ICON_MARK ${T_ACCENT_FG})
      set(ICON_RADIUS ${T_ICON_RADIUS})
      if(state STREQUAL "disabled")
        set(ICON_COLOR ${T_FG_DISABLED})
        set(ICON_MARK ${T_BG_ALT})
        set(suffix "_disabled")
      elseif(state STREQUAL "active")
        set(ICON_COLOR ${T_ACCENT_ACTIVE})
        set(suffix "_hover")
      elseif(kind STREQUAL "control")
        set(ICON_COLOR ${T_ACCENT})
        set(suffix "")
      else()
        set(ICON_COLOR ${T_FG})
        set(suffix "")
      endif()
      if(T_LAYOUT STREQUAL "win11")
        set(place ${win11_place}${suffix}.svg)
      elseif(T_LAYOUT STREQUAL "material_icon")
        set(place icon/${state}/${icon}.svg)
      else()
        set(place ${state}/${icon}.svg)
      endif()
      configure_file(${QUILBERN_THEME_TEMPLATE_DIR}/icons/${template}.svg.in ${out}/${T_ROOT}/${place} @ONLY)
      list(APPEND files ${out}/${T_ROOT}/${place})
      set(U_${icon}_${state} ":/${T_ROOT}/${place}")
    endforeach()
  endforeach()
  foreach(colour BG BG_ALT BG_HEADER FG FG_DISABLED ACCENT ACCENT_FG BORDER HOVER RADIUS)
    set(${colour} ${T_${colour}})
  endforeach()
  set(THEME_TITLE ${T_TITLE})
  configure_file(${QUILBERN_THEME_TEMPLATE_DIR}/sheet.qss.in ${out}/${T_ROOT}/${T_SHEET} @ONLY)
  list(APPEND files ${out}/${T_ROOT}/${T_SHEET})
  quilbern_theme_register(${NAME} ${out} ${files})
endfunction()

# Each collection lists itself in resources/<name>/collection.cmake, calling
# qt_add_resources(quilbern_core <name> PREFIX ... FILES ...) under a prefix of its own.
file(GLOB collection_lists ${CMAKE_CURRENT_LIST_DIR}/*/collection.cmake)
foreach(list_file ${collection_lists})
  include(${list_file})
endforeach()

# Helpers shared by the CMake files of the tree.

# vox_room(NAME SOURCES...): one room of the library (src/NAME), compiled once into objects
# that go both into the shared library and into the static archive the unit tests link.
#
# A room sees only its own headers and those of the rooms it links (vox_room_below): its
# include root is a folder of the build tree that holds one entry, NAME, standing for
# src/NAME. An include of a room above ("run/task.h" from src/raw) therefore finds no file.
function(vox_room name)
  add_library(vox_${name} OBJECT ${ARGN})
  target_include_directories(vox_${name} PUBLIC ${PROJECT_SOURCE_DIR}/include
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/rooms/${name}>)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/rooms/${name})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/rooms/${name}/${name}
    RESULT linked SYMBOLIC)
  if(NOT linked EQUAL 0)
    # Without symbolic links (a Windows host without the right to make them) the room sees
    # the whole source tree: it still builds, but an upward include is no longer refused.
    message(WARNING "vox_room(${name}): ${linked}; the room's include root is all of src/")
    target_include_directories(vox_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  endif()
  target_compile_definitions(vox_${name} PUBLIC VOX_BUILDING_LIBRARY)
  set_target_properties(vox_${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY VOX_ROOMS vox_${name})
endfunction()

# vox_room_below(NAME ROOMS...): the room NAME may include the headers of ROOMS (and of
# everything below them).
function(vox_room_below name)
  foreach(room IN LISTS ARGN)
    target_link_libraries(vox_${name} PUBLIC vox_${room})
  endforeach()
endfunction()

# vox_engine_library(NAME FILENAME SOURCES...): an engine built on the public SDK alone,
# as a third party would build it. FILENAME is the file name the library is loaded under.
function(vox_engine_library name filename)
  add_library(${name} MODULE ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE vox)
  string(REGEX MATCH "\\.[^.]*$" suffix "${filename}")
  string(REGEX REPLACE "\\.[^.]*$" "" stem "${filename}")
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME "${stem}" SUFFIX "${suffix}"
    CXX_VISIBILITY_PRESET hidden
    BUILD_RPATH "$ORIGIN;${PROJECT_BINARY_DIR}/lib"
    INSTALL_RPATH "$ORIGIN")
endfunction()

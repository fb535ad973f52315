# Compiles one line, an include, with each room's own include path (what its target sees):
# a header of its own room must be found, and a header of every room it may not see must be
# missing. This catches a room target that sees too much (say, all of src/ on its path),
# which the include-graph test, reading the sources, cannot.
# Run as: cmake -DSOURCE_DIR=... -DCOMPILER=... -DROOM_INCLUDES=... -DSCRATCH=... -P this
cmake_minimum_required(VERSION 3.25)

include(${ROOM_INCLUDES})
include(${CMAKE_CURRENT_LIST_DIR}/room_table.cmake)
file(MAKE_DIRECTORY ${SCRATCH})

# One header of each room, the first in name order (a source file of a room without headers).
foreach(room IN LISTS rooms)
  file(GLOB headers RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/${room}/*.h)
  if(NOT headers)
    file(GLOB headers RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/${room}/*.cpp)
  endif()
  list(SORT headers)
  list(GET headers 0 header_${room})
endforeach()

set(failures "")
foreach(room IN LISTS rooms)
  set(flags "")
  foreach(dir IN LISTS includes_${room})
    list(APPEND flags "-I${dir}")
  endforeach()
  foreach(other IN LISTS rooms)
    if(other IN_LIST visible_${room} AND NOT other STREQUAL room)
      continue()
    endif()
    # The preprocessor alone: whether the include is found is all that counts.
    set(probe ${SCRATCH}/${room}_sees_${other}.cpp)
    file(WRITE ${probe} "#include \"${header_${other}}\"\n")
    execute_process(COMMAND ${COMPILER} -std=c++20 -MM -DVOX_BUILDING_LIBRARY ${flags} ${probe}
      RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(other STREQUAL room)
      if(NOT code EQUAL 0)
        list(APPEND failures "${room}/ cannot include its own ${header_${other}}:\n${out}")
      endif()
    elseif(code EQUAL 0 OR NOT out MATCHES "(No such file|file not found)")
      list(APPEND failures "${room}/ can include ${header_${other}}, of a room it may not see")
    endif()
  endforeach()
endforeach()

list(LENGTH failures count)
if(count GREATER 0)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${count} room target(s) against the direction:\n  ${text}")
endif()
message(STATUS "room targets: each room compiles its own headers and finds none above it")

# Checks every include of src/, tools/ and engines/ against the direction of dependencies:
#  - a room includes its own headers, the public headers (vox/...) and the headers of the
#    rooms below it only: platform <- base <- job <- engine, raw, results <- run <- api
#    (engine, raw and results know job; run knows all three);
#  - only src/platform/ includes an OS header: everywhere else an angle include names a
#    header of the C++ standard library (or, in tools/, of a package the tools use);
#  - no include climbs out of its folder ("../"), which would step round the rooms' roots;
#  - tools/ include no room's header, except the tools' raw reader (tools/lib/raw_view*),
#    which reads through the raw room, and the tools' console (platform/console.h);
#  - engines/ include the public headers and the standard library alone, as a third party's.
# The rooms' targets see no more than the same table: room_targets_test.cmake.
# Run as: cmake -DSOURCE_DIR=<checkout> -P include_graph_test.cmake

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/room_table.cmake)

set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath compare complex concepts condition_variable coroutine
  csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
  deque exception execution filesystem format forward_list fstream functional future
  initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
  memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
  regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version)
# Packages the tools may use (scripts/install-deps.sh installs them).
set(tool_package_prefixes "CLI/" "nlohmann/" "Eigen/" "GeographicLib/" "proj.h" "zlib.h"
  "archive.h" "archive_entry.h")

set(failures "")
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

# Checks the includes of one file of a room (kind: the room's name), of tools/ or of engines/.
function(check_includes file kind)
  file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
  get_filename_component(folder ${file} DIRECTORY)
  set(os_header "only src/platform/ includes OS headers")
  if(kind STREQUAL "engines")
    set(os_header "engines use the public headers alone")
  endif()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      set(target "")
      if(header MATCHES "^([a-z]+)/" AND CMAKE_MATCH_1 IN_LIST rooms)
        set(target ${CMAKE_MATCH_1})
      endif()
      if(header MATCHES "\\.\\./")
        fail("${name}: includes \"${header}\", which climbs out of its folder")
      elseif(kind STREQUAL "tools")
        if(target AND NOT header STREQUAL "platform/console.h" AND
           NOT (name MATCHES "^tools/lib/raw_view" AND target IN_LIST visible_raw))
          fail("${name}: includes \"${header}\", but tools use the public headers and the tools' libraries")
        endif()
      elseif(kind STREQUAL "engines")
        if(NOT header MATCHES "^vox/" AND (target OR (NOT EXISTS ${folder}/${header} AND
           NOT EXISTS ${SOURCE_DIR}/engines/common/${header})))
          fail("${name}: includes \"${header}\", but engines use the public headers alone")
        endif()
      elseif(target AND NOT target IN_LIST visible_${kind})
        fail("${name}: includes \"${header}\", but ${kind}/ may not see ${target}/")
      elseif(NOT target AND NOT header MATCHES "^vox/" AND NOT EXISTS ${folder}/${header})
        fail("${name}: includes \"${header}\", which is neither a room's nor a public header")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      set(ok FALSE)
      if(header IN_LIST standard_headers OR kind STREQUAL "platform")
        set(ok TRUE)
      elseif(kind STREQUAL "tools")
        foreach(prefix IN LISTS tool_package_prefixes)
          string(FIND "${header}" "${prefix}" at)
          if(at EQUAL 0)
            set(ok TRUE)
          endif()
        endforeach()
      elseif(kind STREQUAL "engines" AND header MATCHES "^vox/")
        set(ok TRUE)
      elseif(kind STREQUAL "engines" AND header MATCHES "^([a-z]+)\\.h$")
        if("c${CMAKE_MATCH_1}" IN_LIST standard_headers)
          set(ok TRUE)
        endif()
      endif()
      if(NOT ok)
        fail("${name}: includes <${header}>, but ${os_header}")
      endif()
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

foreach(room IN LISTS rooms)
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${room}/*.h ${SOURCE_DIR}/src/${room}/*.cpp)
  if(NOT files)
    fail("src/${room}: no sources found")
  endif()
  foreach(file IN LISTS files)
    check_includes(${file} ${room})
  endforeach()
endforeach()
file(GLOB_RECURSE tool_files ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp)
foreach(file IN LISTS tool_files)
  check_includes(${file} tools)
endforeach()
# An engine includes its own headers and those of engines/common (its include root); a C
# engine the C names of the standard headers (<string.h> for <cstring>).
file(GLOB_RECURSE engine_files ${SOURCE_DIR}/engines/*.h ${SOURCE_DIR}/engines/*.c
  ${SOURCE_DIR}/engines/*.cpp)
foreach(file IN LISTS engine_files)
  check_includes(${file} engines)
endforeach()

list(LENGTH failures count)
if(count GREATER 0)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${count} include(s) against the direction of dependencies:\n  ${text}")
endif()
list(LENGTH tool_files tools_count)
list(LENGTH engine_files engines_count)
message(STATUS "include graph: src/, ${tools_count} tools files and ${engines_count} engine "
  "files follow the direction")

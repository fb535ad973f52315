# Installs the SDK component of a build into a scratch folder outside any source tree, then
# builds there, with find_package(vox) and nothing of src/: the installed example engine, and
# the reference engines with their shared arithmetic (engines/common), as a third party would.
#   cmake -DBUILD_DIR=<vox build> -DSOURCE_DIR=<vox source> -DGENERATOR=<generator> -P <this>
string(RANDOM LENGTH 8 tag)
set(scratch "/tmp/vox_sdk_package_${tag}")
file(REMOVE_RECURSE "${scratch}")

function(fail text)
  file(REMOVE_RECURSE "${scratch}")
  message(FATAL_ERROR "${text}")
endfunction()
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    fail("${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()
# Configures and builds the project in folder against the installed SDK.
function(build folder what)
  run("configuring ${what}" ${CMAKE_COMMAND} -S "${folder}" -B "${folder}/build"
      -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${scratch}/prefix")
  run("building ${what}" ${CMAKE_COMMAND} --build "${folder}/build")
endfunction()

run("installing the sdk component"
    ${CMAKE_COMMAND} --install "${BUILD_DIR}" --component sdk --prefix "${scratch}/prefix")
foreach(f include/vox/vox_engine.h include/vox/vox_sdk_epoch.h lib/cmake/vox/voxConfig.cmake
          share/vox/export_list.txt share/vox/field-conventions.md share/vox/job-file.md
          share/vox/example-engine/CMakeLists.txt)
  if(NOT EXISTS "${scratch}/prefix/${f}")
    fail("the installed SDK lacks ${f}")
  endif()
endforeach()

# The example engine: it exports the engine functions alone, imports the epoch stream and
# needs libvox.
file(COPY "${scratch}/prefix/share/vox/example-engine/" DESTINATION "${scratch}/example")
build("${scratch}/example" "the example engine")
set(engine "${scratch}/example/build/example.eng")
if(NOT EXISTS "${engine}")
  fail("no example.eng was built")
endif()
run("listing the engine's exports" nm -D --defined-only "${engine}")
if(NOT last_output MATCHES "_eng_GetEngineVOXVersion" OR last_output MATCHES " T vox_")
  fail("unexpected engine exports:\n${last_output}")
endif()
run("listing the engine's imports" nm -D --undefined-only "${engine}")
if(NOT last_output MATCHES "vox_OpenEpochStream")
  fail("the engine does not import the epoch stream:\n${last_output}")
endif()
run("reading the engine's library needs" readelf -d "${engine}")
if(NOT last_output MATCHES "libvox.so")
  fail("the engine is not linked with libvox:\n${last_output}")
endif()

# The reference engines, compiled from their sources by a small project of their own.
file(WRITE "${scratch}/reference/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(reference_engines LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
find_package(vox REQUIRED)
file(GLOB common_sources ${SOURCE_DIR}/engines/common/*.cpp)
add_library(common STATIC \${common_sources})
target_include_directories(common PUBLIC ${SOURCE_DIR}/engines/common)
target_link_libraries(common PUBLIC vox::vox)
foreach(engine rawfilter static kinematic)
  file(GLOB sources ${SOURCE_DIR}/engines/\${engine}/*.cpp)
  add_library(\${engine} MODULE \${sources})
  target_link_libraries(\${engine} PRIVATE common)
endforeach()
")
build("${scratch}/reference" "the reference engines")
file(REMOVE_RECURSE "${scratch}")
message(STATUS "the example and the reference engines build against the installed SDK alone")

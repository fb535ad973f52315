# vox_raw_view: reads raw observation files and precise orbit files through the library's
# own decoders and scan, for voxraw dump and info (see raw_view.h). It alone of the tools'
# code includes a room's headers: those of the raw room and the rooms below it.
find_package(nlohmann_json REQUIRED)
add_library(vox_raw_view STATIC
  ${CMAKE_CURRENT_LIST_DIR}/raw_view_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raw_view_scan.cpp)
target_include_directories(vox_raw_view PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(vox_raw_view PRIVATE
  $<TARGET_PROPERTY:vox_raw,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(vox_raw_view PRIVATE VOX_BUILDING_LIBRARY)
target_link_libraries(vox_raw_view PUBLIC nlohmann_json::nlohmann_json
  PRIVATE $<LINK_ONLY:vox_internal>)

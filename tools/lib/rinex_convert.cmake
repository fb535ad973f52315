# vox_rinex_convert: RINEX observation and navigation files to one raw observation file
# (voxraw from-rinex, voxprocess).
add_library(vox_rinex_convert STATIC ${CMAKE_CURRENT_LIST_DIR}/rinex_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rinex_ephemerides.cpp ${CMAKE_CURRENT_LIST_DIR}/conversion_warnings.cpp)
target_include_directories(vox_rinex_convert PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vox_rinex_convert PUBLIC vox_rinex vox_raw_writer)

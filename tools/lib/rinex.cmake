# vox_rinex: reads RINEX observation and navigation files, plain, compressed (gzip, Unix
# compress, bzip2 through libarchive) or in the compact form (voxraw from-rinex, real-data
# tests). The Windows cross build has no libarchive: it reads plain files only.
add_library(vox_rinex STATIC ${CMAKE_CURRENT_LIST_DIR}/rinex_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_input.cpp ${CMAKE_CURRENT_LIST_DIR}/compact_rinex.cpp)
target_include_directories(vox_rinex PUBLIC ${CMAKE_CURRENT_LIST_DIR})
if(WIN32)
  find_package(LibArchive)
else()
  find_package(LibArchive REQUIRED)
endif()
if(LibArchive_FOUND)
  target_compile_definitions(vox_rinex PRIVATE VOX_HAVE_LIBARCHIVE=1)
  target_link_libraries(vox_rinex PRIVATE LibArchive::LibArchive)
endif()

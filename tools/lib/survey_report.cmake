# vox_survey_report: the survey report of a result file (voxreport, voxprocess), with
# GeographicLib for the geodesy. Debian ships GeographicLib's Find module outside CMake's own
# path. A build without GeographicLib (the Windows cross build) has no report.
list(APPEND CMAKE_MODULE_PATH /usr/share/cmake/geographiclib)
if(WIN32)
  find_package(GeographicLib QUIET)
else()
  find_package(GeographicLib REQUIRED)
endif()
if(GeographicLib_FOUND)
  find_package(nlohmann_json REQUIRED)
  add_library(vox_survey_report STATIC
    ${CMAKE_CURRENT_LIST_DIR}/survey_report_read.cpp ${CMAKE_CURRENT_LIST_DIR}/survey_report_job.cpp
    ${CMAKE_CURRENT_LIST_DIR}/survey_report_geodesy.cpp ${CMAKE_CURRENT_LIST_DIR}/survey_report_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/survey_report_json.cpp ${CMAKE_CURRENT_LIST_DIR}/survey_report_exports.cpp
    ${CMAKE_CURRENT_LIST_DIR}/survey_report_files.cpp ${CMAKE_CURRENT_LIST_DIR}/survey_report_adjustment.cpp)
  target_include_directories(vox_survey_report PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_include_directories(vox_survey_report SYSTEM PRIVATE ${GeographicLib_INCLUDE_DIRS})
  target_link_libraries(vox_survey_report PUBLIC vox_result_reader
    PRIVATE ${GeographicLib_LIBRARIES} nlohmann_json::nlohmann_json)
endif()

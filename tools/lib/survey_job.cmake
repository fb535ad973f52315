#vox_survey_job : the job file of a survey of RINEX stations(voxprocess).
add_library(vox_survey_job STATIC ${CMAKE_CURRENT_LIST_DIR} / survey_job.cpp)
    target_include_directories(vox_survey_job PUBLIC ${CMAKE_CURRENT_LIST_DIR})

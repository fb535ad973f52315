# vox_progress_view: how a tool that runs a job in its own process watches it and shows its
# progress (voxrun, voxprocess).
add_library(vox_progress_view STATIC ${CMAKE_CURRENT_LIST_DIR}/progress_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_watch.cpp)
target_include_directories(vox_progress_view PUBLIC ${CMAKE_CURRENT_LIST_DIR}
  ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(vox_progress_view PUBLIC vox vox_console)

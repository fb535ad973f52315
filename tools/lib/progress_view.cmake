# vox_progress_view: how a tool that runs a job shows its progress (voxrun, voxprocess).
add_library(vox_progress_view STATIC ${CMAKE_CURRENT_LIST_DIR}/progress_view.cpp)
target_include_directories(vox_progress_view PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# The direction of dependencies between the rooms, as both architecture tests read it; the
# rooms' targets of src/CMakeLists.txt must see no more (room_targets_test.cmake).
# visible_<room>: the room itself and every room it may include, directly or further down.
set(rooms platform base job engine raw results run api)
# The rooms each room sees directly; what they see, it sees too.
set(below_platform "")
set(below_base platform)
set(below_job base)
set(below_engine job)
set(below_raw job)
set(below_results job)
set(below_run engine raw results)
set(below_api run)

function(close_over room out)
  set(seen ${room})
  set(todo ${below_${room}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST seen)
      list(APPEND seen ${next})
      list(APPEND todo ${below_${next}})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
foreach(room IN LISTS rooms)
  close_over(${room} visible_${room})
endforeach()

// What a job's exit code means, in the words every tool prints beside the number (voxrun,
// voxprocess, the Python package's RunResult.meaning).
#pragma once

#include <cstdint>

#include "vox/vox_host.h"

namespace voxtools {

inline const char* JobExitMeaning(uint32_t code) {
  switch (code) {
    case VOX_EXIT_DONE:
      return "job done, result file complete";
    case VOX_EXIT_JOB_FILE:
      return "job file cannot be read, or a $( is not closed";
    case VOX_EXIT_PARSE:
      return "job file cannot be parsed, or its engine or raw filter cannot be loaded";
    case VOX_EXIT_RESULT_FILE:
      return "result file cannot be opened";
    case VOX_EXIT_PREPARATION:
      return "data preparation failed";
    case VOX_EXIT_THREAD:
      return "job thread cannot be started";
    case VOX_EXIT_BREAK:
      return "stopped by a break";
    case VOX_EXIT_CLOSE:
      return "result file could not be completed";
    default:
      return "unknown exit code";
  }
}

}  // namespace voxtools

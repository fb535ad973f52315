// Where a lost NMEA file is told: an NMEA output that could not be written whole leaves an
// error message in the job's result file, where the host reads the run's failures. Engine
// threads close their streams while others store results, so the message is written under
// the task's solution lock, as the shared records are.
#pragma once

#include "base/status.h"
#include "base/tlock.h"
#include "run/current_task.h"
#include "run/task.h"
#include "vox/vox_sdk_core.h"

namespace vox {

inline void ReportNmeaFailure(const Status& closed) {
  TTask* task = CurrentTask();
  if (closed.ok() || task == nullptr) return;
  TLockGuard guard(task->solution_lock);
  task->result_file.WriteMessage(closed.message().c_str(), VOX_MSG_ERROR);
}

}  // namespace vox

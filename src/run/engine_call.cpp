#include "run/engine_call.h"

#include "base/engine_log.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "run/task.h"

namespace vox {

namespace {

constexpr uint32_t kErrorMessage = VOX_MSG_ERROR;

// The engine as the result file names it: its file name alone, so that the reason still
// fits in the message's 255 bytes behind a long folder.
std::string EngineName(const TEngine& engine) {
  const std::string& path = engine.file_name();
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool CallEngineGuarded(TTask& task, const EngineCall& what, const std::function<void()>& call) {
  const platform::GuardReport report = platform::RunGuarded(call);
  if (report.outcome == platform::GuardOutcome::kReturned) return true;
  ReportEngineFailure(task, what, report.description);
  return false;
}

void ReportEngineFailure(TTask& task, const EngineCall& what, const std::string& reason) {
  Trace("%s: %s failed: %s\n", what.engine.file_name().c_str(), what.function, reason.c_str());
  const std::string text = "engine '" + EngineName(what.engine) + "': " + what.function + " on " +
                           what.subject + " failed: " + reason;
  // The lock keeps the message whole beside occupation records and merged thread blocks.
  TLockGuard lock(task.solution_lock);
  what.writer.WriteMessage(text.c_str(), kErrorMessage);
}

}  // namespace vox

// Engine calls under the fault guard: an engine function that throws or faults costs its own
// call, never the process. Usable on any thread that runs engine code.
//
// Every failed call is told twice: one engine-log line, and one error message in the result
// writer of the thread the call ran on (so that it lands among that thread's records, in
// order). The message names the engine, the call, what it worked on and the reason, because
// a host that reads the result file has no other way to learn that part of a job failed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vox {

class TEngine;
class TResultFile;
struct TTask;

// One engine call as the failure message names it: the function (without its _eng_ prefix),
// what it worked on ("occupation 3", "the job") and the writer of its thread.
struct EngineCall {
  const TEngine& engine;
  const char* function;
  std::string subject;
  TResultFile& writer;
};

// Runs call (the engine function of what) under the fault guard. True when it returned; on an
// exception or a fault it reports the failure (see the header comment) and yields false, and
// whatever the call would have produced is lost.
bool CallEngineGuarded(TTask& task, const EngineCall& what, const std::function<void()>& call);

// Reports a failure of what (one engine-log line, one error message in its writer, written
// under the task's solution lock): "engine '<file>': <function> on <subject> failed: <reason>".
void ReportEngineFailure(TTask& task, const EngineCall& what, const std::string& reason);

}  // namespace vox

// The engine steps of the pipeline: the raw filter run over the occupations and the group
// call of the processing engine, and the break check the callbacks run.
//
// Job thread only, except BreakCheck, which runs on any thread that calls back into the
// library while an engine runs.
#pragma once

#include <memory>

#include "base/status.h"

namespace vox {

struct TTask;
class TEngine;

// Loads the job's raw filter into raw_filter (the trusted-folder rule applies); the reason,
// "raw filter cannot be loaded: engine '<path>': ...", when it cannot be loaded.
Status LoadRawFilter(const TTask& task, std::unique_ptr<TEngine>& raw_filter);

// Runs the raw filter over every occupation; ok when the raw filter library was loaded and
// run, else why it could not be loaded. Writes "RawFilter", "RawFilter - OK" and an empty
// closing message to the result file either way, and between them an error message with the
// reason when the library could not be loaded (the job then fails: a job whose raw filter did
// not run has no result worth calling done).
Status RunRawFilterStep(TTask& task);
// Hands the job to the processing engine (after the static engine for multi-site kinematic
// jobs); true when the engine's group call succeeded. A group call that fails in any way
// (result 0 or 3, an exception, a fault, no such entry point) leaves an error message.
bool RunEngineStep(TTask& task);
// With a break requested, asks the engine being run to stop (again at every call).
void BreakCheck(TTask& task);

}  // namespace vox

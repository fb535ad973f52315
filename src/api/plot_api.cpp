// The engine's plot stream functions. None of them writes a trace line.
#include <memory>

#include "base/boundary_guard.h"
#include "platform/platform.h"
#include "results/plot_stream.h"
#include "run/current_task.h"
#include "run/task.h"
#include "vox/vox_sdk_results.h"

namespace {

// Turns the SDK's opaque plot handle back into the results room's object. No check is made.
vox::vox_PlotStream* StreamOf(vox_PlotStream* stream) {
  return reinterpret_cast<vox::vox_PlotStream*>(stream);
}

}  // namespace

extern "C" {

VOX_API vox_PlotStream* VOX_CALL vox_OpenPlotStreamEx(void* writer) {
  return vox::Guarded(__func__, [&]() -> vox_PlotStream* {
    vox::TResultFile* w = static_cast<vox::TResultFile*>(writer);
    // A null writer means the task's own result file. With no task either, no stream is opened.
    if (w == nullptr) {
      vox::TTask* task = vox::CurrentTask();
      if (task == nullptr) return nullptr;
      w = &task->result_file;
    }
    // release() hands the stream to the host, who returns it through vox_ClosePlotStream.
    return reinterpret_cast<vox_PlotStream*>(vox::OpenPlotStream(*w).release());
  });
}

VOX_API vox_PlotStream* VOX_CALL vox_OpenPlotStream(void) {
  // The plain form is the Ex form with a null writer, so it always plots into the current task's
  // result file.
  return vox::Guarded(__func__, [&]() -> vox_PlotStream* { return vox_OpenPlotStreamEx(nullptr); });
}

VOX_API int32_t VOX_CALL vox_SetLine(vox_PlotStream* stream, int32_t index, uint32_t mode,
                                     uint32_t /*unused*/, const char* name, const char* options) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    if (stream == nullptr) return 0;
    // A negative index is converted, not refused: -1 reaches SetLine as 4294967295.
    return StreamOf(stream)->SetLine(static_cast<uint32_t>(index), mode, name, options);
  });
}

VOX_API int32_t VOX_CALL vox_CreatePlot(vox_PlotStream* stream, uint32_t /*unused*/, int32_t index,
                                        uint32_t /*unused2*/) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    if (stream == nullptr) return 0;
    // The same signed-to-unsigned conversion applies here.
    return StreamOf(stream)->CreatePlot(static_cast<uint32_t>(index));
  });
}

VOX_API int32_t VOX_CALL vox_SendData(vox_PlotStream* stream, int32_t index, uint32_t epoch,
                                      double value) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::platform::QuietFloatingPoint quiet;
    if (stream == nullptr) return 0;
    // The floating-point guard covers the value handed to SendData. A null stream returns 0 before
    // anything is sent.
    return StreamOf(stream)->SendData(static_cast<uint32_t>(index), epoch, value);
  });
}

VOX_API int32_t VOX_CALL vox_ClosePlotStream(vox_PlotStream* stream) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::platform::QuietFloatingPoint quiet;
    // Unlike the other plot calls, there is no null check here: ClosePlotStream receives the
    // handle as given, and its result is returned.
    return vox::ClosePlotStream(StreamOf(stream));
  });
}

}  // extern "C"

// The reference kinematic engine: per fan, epoch-by-epoch positions of the rover file against
// the occupation on the fan's base point, from double-differenced GPS L1 observations. Every
// epoch gets a code position; the session's carrier phases are then solved together (one
// ambiguity per satellite arc) and, when the integers are found, every epoch is fixed. Where
// the ionosphere does not cancel between base and rover (as in the static engine), the
// ionosphere-free combination with float ambiguities. What it stores: fan_solver.h.
//
// Threads: the fans are processed one after the other; with _eng_ProcessGroupMT the epoch work
// of each is split over NumCPUs threads of the engine's own (see work_pool.h), with results
// identical to one thread.
#include <algorithm>

#include "dd_params.h"
#include "fan_solver.h"

namespace {

using namespace voxeng;

io::StopRequest g_stop;

uint32_t RunGroup(vox_ThreadContext* context, unsigned threads) {
  return io::RunFanGroup(
      context, "kra_kinematic.eng", "kinematic engine", g_stop,
      [threads](const io::Fan& f, io::Reporter& report, const EpochsDone& progress) {
        io::SolveFan(f, io::FanOccupationsOf(f), report, progress, threads, g_stop);
      });
}

}  // namespace

VOX_ENGINE_REQUIRED_EXPORTS(0x00010000u, "kra_kinematic", 2u)
VOX_ENGINE_EXPORT const char* VOX_CALL _eng_GetEngineDescription(void) {
  return "Kinematic GPS positions of a rover file against a base (code, float and fixed phase)";
}
VOXENG_EXPORT_DD_PARAMETERS()
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_BreakProcess(void) {
  g_stop.Request();
  return 1;
}
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_ProcessGroup(vox_ThreadContext* context) {
  return io::GuardedGroup(context, [&] { return RunGroup(context, 1); });
}
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_ProcessGroupMT(vox_ThreadContext* context) {
  return io::GuardedGroup(
      context, [&] { return RunGroup(context, std::max<uint32_t>(1, vox_GetThreadCount())); });
}

// The reference static engine of multi-site jobs. vox has fused the repeated vectors of the
// job, so each vector carries the occupations of every session that observed it. Each
// session's pair of occupations is solved on its own, as the single-baseline engine solves a
// vector (vector_solver.h), and the session baselines are then adjusted together as a network
// (network_report.h): minimally constrained to test them, then held to the known points.
//
// Sessions are told apart by time: pairs whose common spans overlap belong to one session.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "network_report.h"
#include "step_progress.h"

namespace {

using namespace voxeng;
using io::kError;
using io::kWarning;

io::StopRequest g_stop;

struct Pair {
  size_t vector = 0;
  io::Occupation first, second;  // on the vector's first and second point
  TimeMs from{}, to{};
};

std::vector<Pair> ListPairs(const std::vector<io::StaticVector>& vectors) {
  std::vector<Pair> pairs;
  for (size_t k = 0; k < vectors.size(); ++k) {
    std::vector<io::Occupation> on[2];
    io::VectorOccupations(vectors[k], on);
    for (const io::Occupation& a : on[0])
      for (const io::Occupation& b : on[1]) {
        Pair p{k, a, b, {}, {}};
        if (a.id != b.id && io::Overlap(a, b, p.from, p.to)) pairs.push_back(p);
      }
  }
  return pairs;
}

// Numbers the sessions 1, 2, ... in time order: a pair starting after every earlier pair of
// the current session has ended opens the next one.
std::vector<int> SessionsOf(const std::vector<Pair>& pairs) {
  std::vector<size_t> order(pairs.size());
  for (size_t k = 0; k < order.size(); ++k)
    order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return io::Seconds(pairs[a].from) < io::Seconds(pairs[b].from);
  });
  std::vector<int> session(pairs.size(), 0);
  int current = 0;
  double end = -1e300;
  for (size_t k : order) {
    if (io::Seconds(pairs[k].from) >= end) ++current;
    end = std::max(end, io::Seconds(pairs[k].to));
    session[k] = current;
  }
  return session;
}

// The passes the estimators make over a pair's epochs (as for the single-baseline engine).
constexpr double kPassesPerPair = 16.0;

uint32_t RunGroup(vox_ThreadContext* context) {
  g_stop.Clear();
  io::Reporter report(context);
  report.Introduce("kra_mstatic.eng");
  const std::vector<io::StaticVector> vectors = io::ListVectors();
  const std::vector<Pair> pairs = ListPairs(vectors);
  if (pairs.empty()) {
    report.Message(kWarning,
                   "multi-site static engine: the job has no vector whose "
                   "occupations overlap in time");
    report.Progress(100);
    return 1;
  }
  std::vector<uint32_t> ids;
  for (const io::StaticVector& v : vectors)
    ids.push_back(v.id);
  for (const std::string& w : RefusedDdParams(vox_GetVectorProperty, ids))
    report.Message(kWarning, "multi-site static engine: " + w);
  const std::vector<int> sessions = SessionsOf(pairs);
  std::vector<double> expected;
  for (const Pair& p : pairs) {
    const uint32_t interval_ms =
        ItemDdParams(vox_GetVectorProperty, vectors[p.vector].id).interval_ms;
    expected.push_back(kPassesPerPair * std::min(io::EpochsAtInterval(p.first, interval_ms),
                                                 io::EpochsAtInterval(p.second, interval_ms)));
  }
  const io::JobUnits units = io::CountJobUnits();
  io::StepProgress progress(report, units.occupations, units.vectors, expected);
  const unsigned epoch_threads = std::max<uint32_t>(1, vox_GetThreadCount());
  std::vector<mstatic::SessionBaseline> solved;
  for (size_t k = 0; k < pairs.size() && !g_stop.Requested(); ++k) {
    const io::StaticVector& v = vectors[pairs[k].vector];
    const std::string suffix = " session " + std::to_string(sessions[k]);
    try {
      io::VectorSolver solver(v, report, epoch_threads, progress.Counter(k), g_stop);
      solved.push_back(
          {pairs[k].vector, sessions[k], solver.RunPair(pairs[k].first, pairs[k].second, suffix)});
    } catch (const std::exception& e) {
      report.Message(kError, io::VectorLabel(v) + suffix + ": no solution: " + e.what());
    }
    progress.Finish(k);
    progress.Report(true);
  }
  if (g_stop.Requested()) {
    report.Message(kWarning, "multi-site static engine: stopped on request");
    return 1;
  }
  // A vector none of whose sessions overlap gets the single-baseline engine's failure.
  for (size_t v = 0; v < vectors.size(); ++v)
    if (std::none_of(pairs.begin(), pairs.end(), [&](const Pair& p) { return p.vector == v; }))
      io::VectorSolver(vectors[v], report, 1, progress.Counter(0), g_stop).Run();
  mstatic::AdjustAndStore(vectors, solved, report);
  progress.Report();
  return 1;
}

}  // namespace

VOX_ENGINE_REQUIRED_EXPORTS(0x00010000u, "kra_mstatic", 1u)
VOX_ENGINE_EXPORT const char* VOX_CALL _eng_GetEngineDescription(void) {
  return "Static network: session baselines and their least-squares network adjustment";
}
VOXENG_EXPORT_DD_PARAMETERS()
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_BreakProcess(void) {
  g_stop.Request();
  return 1;
}
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_ProcessGroup(vox_ThreadContext* context) {
  return io::GuardedGroup(context, [&] { return RunGroup(context); });
}

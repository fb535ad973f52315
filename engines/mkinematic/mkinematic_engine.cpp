// The reference kinematic engine of multi-site jobs. vox runs the job's static engine first
// (kra_mstatic.eng unless [STATIC] names another): it solves the vectors between the bases,
// adjusts them as a network and stores the points' solved positions, the adjusted ones. Each
// fan is then solved as the single-site engine solves it (fan_solver.h), but from the nearest
// base that has a fixed position (known, or solved by the static engine) and data over the
// rover's time, whichever base the fan names: the double differences of a shorter baseline
// keep less of the atmosphere and the orbits. The fan result holds that base's mark, and a
// message per fan names it.
//
// A fan no such base serves is solved from its own base point as vox knows it (navigation
// mean, navigation coordinates or single-point), with a warning: its rays then carry that
// position's error of metres.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dd_params.h"
#include "fan_solver.h"
#include "session.h"

namespace {

using namespace voxeng;
using io::kInfo;
using io::kWarning;

io::StopRequest g_stop;

// A point with a fixed position and its occupations with data.
struct Base {
  uint32_t point = 0;
  std::string name;
  Vec3 mark{};
  bool known = false;  // else solved by the static engine
  std::vector<io::Occupation> occupations;
};

// The point's fixed position (its known one, or the one the static engine solved), if any.
std::optional<Base> FixedPoint(uint32_t point_id) {
  const auto p = io::PointPosition(point_id);
  if (!p || (p->site_type != VOX_SITE_KNOWN && p->site_type != VOX_SITE_SOLVED))
    return std::nullopt;
  return Base{point_id, p->name, p->xyz, p->site_type == VOX_SITE_KNOWN, {}};
}

// Every point of the job with a fixed position, with its occupations.
std::vector<Base> ListBases() {
  std::vector<Base> bases;
  std::vector<uint32_t> unfixed;
  void* stream = vox_OpenSolOccupStream();
  if (stream == nullptr) return bases;
  vox_OccupationData d;
  std::memset(&d, 0, sizeof d);
  d.mask = VOX_OCC_EPOCHS;
  while (vox_GetNextSolOccup(stream, &d)) {
    const auto o = io::GetOccupation(d.occupation_id);
    std::memset(&d, 0, sizeof d);
    d.mask = VOX_OCC_EPOCHS;
    if (!o || o->epochs == 0 || o->point_id == 0) continue;
    if (std::find(unfixed.begin(), unfixed.end(), o->point_id) != unfixed.end()) continue;
    auto at = std::find_if(bases.begin(), bases.end(),
                           [&](const Base& b) { return b.point == o->point_id; });
    if (at == bases.end()) {
      auto fixed = FixedPoint(o->point_id);
      if (!fixed) {
        unfixed.push_back(o->point_id);
        continue;
      }
      at = bases.insert(bases.end(), std::move(*fixed));
    }
    at->occupations.push_back(*o);
  }
  vox_CloseSolOccupStream(stream);
  return bases;
}

// Where the rover roughly is: the navigation coordinates the raw filter stored for one of its
// occupations.
std::optional<Vec3> RoverPosition(const std::vector<io::Occupation>& rovers) {
  for (const io::Occupation& r : rovers)
    if (const auto nav = io::NavCoord(r.id)) return nav;
  return std::nullopt;
}

// A base that can serve the fan: its occupations outside the rover file, and how far it
// stands from the rover (0 when the rover's position is not known).
struct Candidate {
  const Base* base = nullptr;
  std::vector<io::Occupation> occupations;
  double distance = 0;
};

std::vector<Candidate> CandidatesFor(const io::Fan& f, const io::FanOccupations& fan,
                                     const std::vector<Base>& bases) {
  const auto rover_at = RoverPosition(fan.rovers);
  std::vector<Candidate> out;
  for (const Base& b : bases) {
    Candidate c{&b, {}, 0};
    for (const io::Occupation& o : b.occupations)
      if (vox_ItemId(VOX_TAG_FILE, o.file_id) != vox_ItemId(VOX_TAG_FILE, f.rover_file))
        c.occupations.push_back(o);
    if (!io::LongestOverlap(c.occupations, fan.rovers)) continue;
    if (rover_at) c.distance = Norm(b.mark - *rover_at);
    out.push_back(std::move(c));
  }
  // Nearest first; without the rover's position the fan's own point leads.
  std::stable_sort(out.begin(), out.end(), [&](const Candidate& a, const Candidate& b) {
    if (!rover_at) return a.base->point == f.base_point && b.base->point != f.base_point;
    return a.distance < b.distance;
  });
  return out;
}

// "base B2 (solved), 0.62 km from the rover; also B1 2.31 km, R 3.10 km"
std::string ChoiceText(const std::vector<Candidate>& candidates) {
  const Candidate& chosen = candidates.front();
  char text[200];
  std::snprintf(text, sizeof text, ": rays from base %s (%s)", chosen.base->name.c_str(),
                chosen.base->known ? "known" : "solved");
  std::string out = text;
  if (chosen.distance == 0) return out + ", the rover's position not known";
  std::snprintf(text, sizeof text, ", %.2f km from the rover", chosen.distance / 1000);
  out += text;
  // A message keeps 255 characters in the result file: the next few bases only.
  for (size_t k = 1; k < candidates.size() && k <= 4; ++k) {
    std::snprintf(text, sizeof text, "%s %s %.2f km", k == 1 ? "; also" : ",",
                  candidates[k].base->name.c_str(), candidates[k].distance / 1000);
    out += text;
  }
  return out;
}

void SolveFromNearestBase(const io::Fan& f, const std::vector<Base>& bases, io::Reporter& report,
                          const EpochsDone& progress, unsigned threads) {
  io::FanOccupations fan = io::FanOccupationsOf(f);
  const std::vector<Candidate> candidates = CandidatesFor(f, fan, bases);
  if (candidates.empty()) {
    report.Message(kWarning, io::FanLabel(f) +
                                 ": no base with a known or solved position has data over the "
                                 "rover's time; the fan's base point is used as vox knows it");
  } else {
    report.Message(kInfo, io::FanLabel(f) + ChoiceText(candidates));
    fan.bases = candidates.front().occupations;
  }
  io::SolveFan(f, fan, report, progress, threads, g_stop);
}

uint32_t RunGroup(vox_ThreadContext* context) {
  // Read once the static engine is done: the bases' solved positions are its adjusted ones.
  const std::vector<Base> bases = ListBases();
  const unsigned threads = std::max<uint32_t>(1, vox_GetThreadCount());
  return io::RunFanGroup(context, "kra_mkinematic.eng", "multi-site kinematic engine", g_stop,
                         [&](const io::Fan& f, io::Reporter& report, const EpochsDone& progress) {
                           SolveFromNearestBase(f, bases, report, progress, threads);
                         });
}

}  // namespace

VOX_ENGINE_REQUIRED_EXPORTS(0x00010000u, "kra_mkinematic", 2u)
VOX_ENGINE_EXPORT const char* VOX_CALL _eng_GetEngineDescription(void) {
  return "Kinematic positions of rover files from the nearest base of an adjusted network";
}
VOXENG_EXPORT_DD_PARAMETERS()
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_BreakProcess(void) {
  g_stop.Request();
  return 1;
}
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_ProcessGroup(vox_ThreadContext* context) {
  return io::GuardedGroup(context, [&] { return RunGroup(context); });
}

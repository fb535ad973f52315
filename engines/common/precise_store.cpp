#include "precise_store.h"

#include <cmath>

#include "vox/vox_engine.h"

namespace voxeng::io {

namespace {

struct NumberRange {
  unsigned system, first, last;
};
constexpr NumberRange kRanges[] = {{0, 1, 37}, {1, 1, 27}, {2, 1, 63}, {3, 1, 36}};

// Interpolation needs samples on both sides of the span: three hours of them.
constexpr uint32_t kMargin = 3 * 3600;
// A clock of a second or more is the files' mark of a missing clock, not a clock.
constexpr double kMaxClock = 0.1;

}  // namespace

void PreciseStore::Load(uint32_t from, uint32_t to) {
  satellites_ = 0;
  const uint32_t start = from > kMargin ? from - kMargin : 0;
  const uint32_t end = to + kMargin;
  for (const NumberRange& range : kRanges) {
    for (unsigned n = range.first; n <= range.last; ++n) {
      const SatId sat = vox_MakeSatId(range.system, n);
      by_sat_[sat & (kSlots - 1)].reset();
      void* stream = vox_OpenPreciseEphemerisStreamEx(sat, &start, &end);
      if (stream == nullptr) continue;
      std::vector<PreciseSample> samples;
      vox_PreciseEphemerisData rec;
      while (vox_GetNextPreciseEphemeris(stream, &rec) && rec.seconds <= end) {
        PreciseSample s;
        s.t = rec.seconds + rec.ms / 1000.0;
        s.position = {rec.x, rec.y, rec.z};
        s.clock = std::fabs(rec.clock) < kMaxClock ? rec.clock : 0.0;
        if (Norm(s.position) > 1.0e7) samples.push_back(s);
      }
      vox_ClosePreciseEphemerisStream(stream);
      if (samples.empty()) continue;
      by_sat_[sat & (kSlots - 1)] = std::make_unique<PreciseOrbit>(std::move(samples));
      ++satellites_;
    }
  }
}

const PreciseOrbit* PreciseStore::Find(SatId sat, double t) const {
  const PreciseOrbit* orbit = by_sat_[sat & (kSlots - 1)].get();
  return orbit != nullptr && orbit->Covers(t) ? orbit : nullptr;
}

}  // namespace voxeng::io

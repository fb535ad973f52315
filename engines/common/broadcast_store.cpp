#include "broadcast_store.h"

#include <cmath>

#include "vox/vox_engine.h"

namespace voxeng::io {

namespace {

// The satellite numbers the raw records can carry, per system bits of a SatId (GPS 33 to 37
// are QZSS).
struct NumberRange {
  unsigned system, first, last;
};
constexpr NumberRange kRanges[] = {{0, 1, 37}, {1, 1, 27}, {2, 1, 63}, {3, 1, 36}};

// Longest validity of any system: records further past the span cannot reach it.
constexpr uint32_t kLongestValidity = 7200;

}  // namespace

void BroadcastStore::Load(uint32_t from, uint32_t to) {
  for (auto& list : by_sat_)
    list.clear();
  count_ = 0;
  for (const NumberRange& range : kRanges) {
    for (unsigned n = range.first; n <= range.last; ++n) {
      const SatId sat = vox_MakeSatId(range.system, n);
      void* stream = vox_OpenEphemerisStreamEx(sat, &from, &to);
      if (stream == nullptr) continue;
      vox_EphemerisData rec;
      Broadcast b;
      while (vox_GetNextEphemerisEx(stream, &rec)) {
        if (rec.head.seconds > to + kLongestValidity) break;
        if (BroadcastFromRecord(rec, b)) {
          by_sat_[sat & (kSlots - 1)].push_back(b);
          ++count_;
        }
      }
      vox_CloseEphemerisStream(stream);
    }
  }
}

const Broadcast* BroadcastStore::Find(SatId sat, double t) const {
  const Broadcast* best = nullptr;
  double best_dt = 0;
  for (const Broadcast& b : by_sat_[sat & (kSlots - 1)]) {
    const double dt = std::fabs(b.reference - t);
    if (dt <= b.validity && (best == nullptr || dt < best_dt)) {
      best = &b;
      best_dt = dt;
    }
  }
  return best;
}

}  // namespace voxeng::io

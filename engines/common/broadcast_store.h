// The broadcast ephemerides of every constellation over a span, loaded once from vox and
// picked by satellite and time. Unlike broadcast.h this calls vox_* exports (it belongs to
// vox_engine_io). One store per thread, or shared read-only once loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "broadcast.h"

namespace voxeng::io {

class BroadcastStore {
 public:
  // Loads every healthy ephemeris of GPS, QZSS, GLONASS, Galileo and BeiDou whose window
  // overlaps [from, to] (whole GPS seconds).
  void Load(uint32_t from, uint32_t to);
  // The ephemeris whose reference time lies nearest t within its validity; null when none.
  const Broadcast* Find(SatId sat, double t) const;
  bool Empty() const { return count_ == 0; }
  size_t Count() const { return count_; }

 private:
  // Indexed by the system bits and the number of a SatId.
  static constexpr size_t kSlots = 8 * 256;
  std::vector<std::vector<Broadcast>> by_sat_ = std::vector<std::vector<Broadcast>>(kSlots);
  size_t count_ = 0;
};

}  // namespace voxeng::io

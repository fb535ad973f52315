// The precise orbit samples the job holds (its SP3 files), per satellite over a span, loaded
// once from vox. Like broadcast_store.h it calls vox_* exports (it belongs to vox_engine_io).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "precise_orbit.h"

namespace voxeng::io {

class PreciseStore {
 public:
  // Loads the samples of every satellite the raw records can carry around [from, to].
  void Load(uint32_t from, uint32_t to);
  // The satellite's orbit when its samples cover t; null otherwise.
  const PreciseOrbit* Find(SatId sat, double t) const;
  bool Empty() const { return satellites_ == 0; }
  size_t Satellites() const { return satellites_; }

 private:
  static constexpr size_t kSlots = 8 * 256;  // indexed like the broadcast store
  std::vector<std::unique_ptr<PreciseOrbit>> by_sat_ =
      std::vector<std::unique_ptr<PreciseOrbit>>(kSlots);
  size_t satellites_ = 0;
};

}  // namespace voxeng::io

// Raw files of plain GPS epochs for the whole-job tests (link vox_raw_writer): one epoch a
// second, each satellite with an L1 code and phase, between a GPS time reference and the end
// record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raw_writer.h"

namespace vox::test {

// Epochs at the seconds [first, first + count) of the given day; satellite n's code is
// code + n metres, so that the satellites are told apart.
inline bool WriteGpsEpochs(const std::string& path, uint32_t day, uint32_t first, uint32_t count,
                           const std::vector<unsigned>& satellites, double code = 2.0e7,
                           double phase = 1.0e8) {
  voxtools::RawWriter w;
  w.Header().TimeRef("GPS", {0, day});
  for (uint32_t s = first; s < first + count; ++s) {
    std::vector<voxtools::RawSatellite> sats;
    for (unsigned n : satellites)
      sats.push_back(
          {voxtools::SatCode51('G', n), 0, 0, {voxtools::RawSignal::Tag51(16, code + n, phase)}});
    w.Epoch(51, s * 1000, sats);
  }
  w.EndOfData();
  return w.Save(path);
}

}  // namespace vox::test

// Single-point positioning, part 1: the code observations of one epoch as the single-point
// solver takes them, one entry per satellite of any constellation, with the two signals the
// solver combines picked from vox's signal slots.
#pragma once

#include <vector>

#include "broadcast.h"
#include "vox/vox_sdk_epoch.h"

namespace voxeng {

// One satellite of one epoch. first and second are the codes (m) of the system's signal
// pair (see FirstFrequency/SecondFrequency): GPS and QZSS L1 C/A (else L1 P) and L2 P (else
// L2C); GLONASS G1 C/A (else P) and G2 P (else C/A); Galileo E1 and E5a; BeiDou B1I and B3I,
// the pair its broadcast clock is made for. 0 marks a missing signal.
struct SppObservation {
  SatId sat = 0;
  Gnss system = Gnss::kGps;
  double first = 0;
  double second = 0;
  const Broadcast* orbit = nullptr;  // filled by the caller: the ephemeris valid at the epoch
};

struct SppEpoch {
  TimeMs time{};
  double t = 0;  // GPS seconds of the time tag
  std::vector<SppObservation> sats;
};

// The observation of one satellite record; sat 0 when the record holds no usable first code
// (or belongs to SBAS, which the solver does not use).
SppObservation SppObservationOf(const vox_EpochSatData& record);

}  // namespace voxeng

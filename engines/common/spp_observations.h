// Single-point positioning, the first step: the code observations of one epoch as the
// single-point solver takes them, one entry per satellite of any constellation, with the two
// signals the solver combines picked from vox's signal slots and corrected for the group
// delays, so that every code refers to the clock the ephemeris broadcasts.
#pragma once

#include <vector>

#include "broadcast.h"
#include "precise_orbit.h"
#include "vox/vox_sdk_epoch.h"

namespace voxeng {

// One satellite of one epoch. first and second are the codes (m) of the system's signal
// pair (see FirstFrequency/SecondFrequency): GPS and QZSS L1 and L2, taken as a pair of the
// same kind where the receiver has one (P with P, else C/A with what L2 code there is);
// GLONASS G1 and G2 alike; Galileo E1 and E5a; BeiDou B1I and B3I. 0 marks a missing signal.
struct SppObservation {
  SatId sat = 0;
  Gnss system = Gnss::kGps;
  double first = 0;
  double second = 0;
  // GPS and GLONASS: a C/A code paired with another kind of L2 code. The broadcast clocks
  // and group delays refer to the P codes; each satellite's C/A-to-P bias then enters the
  // combination 2.5 times over (metres), which only a weight can own without bias tables.
  bool mixed = false;
  const Broadcast* orbit = nullptr;  // filled by the caller: the ephemeris valid at the epoch
  // Filled by the caller when the job's precise orbits cover the epoch: they then give the
  // satellite's position and clock, and the broadcast ephemeris its group delays.
  const PreciseOrbit* precise = nullptr;
};

struct SppEpoch {
  TimeMs time{};
  double t = 0;  // GPS seconds of the time tag
  std::vector<SppObservation> sats;
};

// The observation of one satellite record; sat 0 when the record holds no usable first code
// (or belongs to SBAS, which the solver does not use).
SppObservation SppObservationOf(const vox_EpochSatData& record);

// The group delays (s) of the first and second signal against the signal (pair) the
// broadcast clock refers to: a code minus c times its delay is what the broadcast clock
// predicts. GPS and QZSS clocks refer to the L1/L2 ionosphere-free pair (TGD on L1, gamma TGD
// on L2), Galileo's to E1/E5a (BGD alike), BeiDou's to B3I (TGD1 on B1I); GLONASS broadcasts
// none.
struct GroupDelays {
  double first = 0, second = 0;
};
GroupDelays GroupDelaysOf(const Broadcast& b);

}  // namespace voxeng

// Satellite position and clock from broadcast ephemerides of every constellation the raw
// records carry: Keplerian orbits (GPS, QZSS, Galileo, BeiDou with its geostationary
// satellites) and GLONASS's state vectors, integrated numerically. Around them, the helpers
// every pseudorange model needs: the relativistic clock term, the group delays, the Earth's
// rotation during the signal's travel, and each system's time scale.
//
// All times given to and returned by these functions are GPS time (seconds since the GPS
// time origin); each system's own time scale is applied inside.
#pragma once

#include <cstdint>

#include "geodesy.h"
#include "vox/vox_sdk_fields.h"

namespace voxeng {

struct SatelliteState {
  Vec3 position{};        // m, Earth-fixed frame at the time of evaluation
  Vec3 velocity{};        // m/s, Earth-fixed
  double clock = 0;       // s, polynomial plus relativistic term (see ClockFor)
  double relativity = 0;  // s, the relativistic part of clock
};

// ---- GPS Keplerian orbits (the original interface, still used by the GPS-only engines) ----

// Absolute GPS time (seconds since the time origin) of toe and toc.
double ToeSeconds(const vox_GpsOrbitParams& p);
double TocSeconds(const vox_GpsOrbitParams& p);

// Position, velocity and clock at GPS time t (seconds since the time origin, the
// satellite's transmit time). Valid for any t; accuracy degrades beyond the fit interval.
SatelliteState EvaluateBroadcast(const vox_GpsOrbitParams& p, double t);

// Clock offset for a single-frequency L1 user: clock minus TGD.
double L1Clock(const vox_GpsOrbitParams& p, const SatelliteState& s);

// The satellite position of the transmit time, expressed in the Earth-fixed frame of the
// receive time `travel` seconds later (the Earth turned under the signal).
Vec3 RotateForTravel(const Vec3& position, double travel);

// Transmit-time state for a pseudorange `range` (m) received at GPS time t_receive: the
// transmit time is found from the range and the satellite clock, and the position is rotated
// into the frame of the receive time. `receiver` gives the travel time for that rotation; pass
// an empty vector (all zero) before a position is known, and the range then stands in.
struct TransmitState {
  SatelliteState state;  // position already rotated into the receive frame
  double transmit_time = 0;
  double travel = 0;
};
TransmitState StateAtTransmit(const vox_GpsOrbitParams& p, double t_receive, double range,
                              const Vec3& receiver);

// ---- every constellation ---------------------------------------------------------------

// QZSS travels in the raw records as GPS satellites 33 to 37, and is told apart here.
enum class Gnss : uint8_t { kGps, kGlonass, kGalileo, kBeidou, kQzss, kSbas };
inline constexpr int kGnssCount = 6;

// The constellation of a raw satellite identifier, and a short name ("G05", "R12", "J02").
Gnss SystemOf(SatId sat);
const char* SystemLetter(Gnss system);

// GLONASS broadcast state at tb (PZ-90, Earth-fixed), with its clock and channel.
struct GlonassOrbit {
  double tb = 0;  // GPS time of the state
  Vec3 position{}, velocity{}, acceleration{};
  double tau_n = 0;    // s, subtracted from the satellite time
  double gamma_n = 0;  // relative frequency bias
  int channel = 0;     // frequency channel number, -7..+6
};

// One broadcast ephemeris of any system. kepler holds GPS, QZSS, Galileo and BeiDou orbits
// (toe and toc in the system's own time scale), glonass the GLONASS ones.
struct Broadcast {
  SatId sat = 0;
  Gnss system = Gnss::kGps;
  vox_GpsOrbitParams kepler{};
  GlonassOrbit glonass{};
  double reference = 0;  // GPS time of toe (tb for GLONASS)
  double validity = 0;   // s either side of reference the ephemeris may be used
};

// Decodes a record of vox_GetNextEphemerisEx; false for SBAS, unhealthy satellites and
// records that cannot be an orbit.
bool BroadcastFromRecord(const vox_EphemerisData& rec, Broadcast& out);

// Position, velocity and clock at GPS time t (the transmit time).
SatelliteState EvaluateBroadcast(const Broadcast& b, double t);

// The satellite clock to use with a code combination. Broadcast clocks refer to a signal
// pair of their own (GPS L1/L2 ionosphere-free, Galileo E1/E5a or E1/E5b, BeiDou B3I);
// a single-frequency user of the first signal takes the group delay off:
//   GPS, QZSS  clock - TGD                (L1 C/A)
//   Galileo    clock - BGD(E1/E5a)        (E1)
//   BeiDou     clock - TGD1               (B1I)
//   GLONASS    clock                      (its clock refers to no combination)
double SingleFrequencyClock(const Broadcast& b, const SatelliteState& s);

// Transmit-time state of a pseudorange, as for the GPS overload above; the velocity of
// Keplerian orbits is left zero (code positioning needs none, and it costs two more orbits).
TransmitState StateAtTransmit(const Broadcast& b, double t_receive, double range,
                              const Vec3& receiver);

// Carrier frequencies (Hz) of the first and second signal the engines combine for a system:
// GPS/QZSS L1, L2; GLONASS G1, G2 of the satellite's channel; Galileo E1, E5a; BeiDou B1I,
// B3I. 0 for SBAS.
double FirstFrequency(Gnss system, int glonass_channel = 0);
double SecondFrequency(Gnss system, int glonass_channel = 0);
// The third: GPS/QZSS L5, Galileo E5b, BeiDou B2I; 0 for the other systems.
double ThirdFrequency(Gnss system);

}  // namespace voxeng

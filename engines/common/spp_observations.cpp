#include "spp_observations.h"

#include <cmath>

namespace voxeng {

namespace {

// vox hands codes over as the receiver's time tag minus the transmit time on the satellite's
// own time scale, so GLONASS and BeiDou codes (and every code of a file kept in UTC) carry
// the whole seconds between the time scales. The travel itself, receiver clock included, lies
// well within half a second of a typical 0.1 s: what is beyond it is those whole seconds.
constexpr double kTypicalTravel = 0.1;

// The code of a slot in metres; 0 when the record has none.
double CodeOf(const vox_EpochSatData& s, int slot) {
  const int value = 2 * slot;
  if ((s.presence & (1u << value)) == 0 || s.values[value] == 0) return 0;
  const double seconds = s.values[value];
  return (seconds - std::round(seconds - kTypicalTravel)) * VOX_SPEED_OF_LIGHT;
}

// GPS-like pairs: the two P codes when both are there (the pair the broadcast clock and TGD
// are made for), else C/A with the P code on L2, else C/A with the civil L2 code.
void PickPair(const vox_EpochSatData& s, SppObservation& o) {
  const double c1 = CodeOf(s, VOX_SLOT_L1C), p1 = CodeOf(s, VOX_SLOT_L1P);
  const double c2 = CodeOf(s, VOX_SLOT_L2C), p2 = CodeOf(s, VOX_SLOT_L2P);
  // vox fills a missing L1 P code from C/A where the file shows that pattern: the same value
  // in both slots is no P code.
  const bool real_p1 = p1 != 0 && p1 != c1;
  if (real_p1 && p2 != 0) {
    o.first = p1;
    o.second = p2;
    return;
  }
  o.first = c1 != 0 ? c1 : p1;
  o.second = p2 != 0 ? p2 : c2;
  o.mixed = c1 != 0 && o.second == p2 && p2 != 0;
}

double Squared(double v) {
  return v * v;
}

}  // namespace

SppObservation SppObservationOf(const vox_EpochSatData& record) {
  SppObservation o;
  o.system = SystemOf(record.sat);
  switch (o.system) {
    case Gnss::kGps:
    case Gnss::kGlonass:
      PickPair(record, o);
      break;
    case Gnss::kQzss:  // the L1P slot holds QZSS's new L1C signal, not a P code
      o.first = CodeOf(record, VOX_SLOT_L1C);
      o.second = CodeOf(record, VOX_SLOT_L2C);
      break;
    case Gnss::kGalileo:  // E1, E5a
      o.first = CodeOf(record, VOX_SLOT_L1C);
      o.second = CodeOf(record, VOX_SLOT_L1P);
      break;
    case Gnss::kBeidou:  // B1I, B3I
      o.first = CodeOf(record, VOX_SLOT_L1C);
      o.second = CodeOf(record, VOX_SLOT_L5X);
      break;
    default:
      return {};
  }
  if (o.first == 0) return {};
  o.sat = record.sat;
  return o;
}

GroupDelays GroupDelaysOf(const Broadcast& b) {
  const double gamma = Squared(FirstFrequency(b.system) / SecondFrequency(b.system));
  switch (b.system) {
    case Gnss::kGps:
    case Gnss::kQzss:
    case Gnss::kGalileo:
      return {b.kepler.tgd, gamma * b.kepler.tgd};
    case Gnss::kBeidou:
      return {b.kepler.tgd, 0.0};
    default:
      return {};
  }
}

}  // namespace voxeng

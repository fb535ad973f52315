#include "spp_observations.h"

#include <initializer_list>

namespace voxeng {

namespace {

// The code of the first slot of `slots` that carries one, in metres; 0 when none does.
double CodeOf(const vox_EpochSatData& s, std::initializer_list<int> slots) {
  for (int slot : slots) {
    const int value = 2 * slot;
    if ((s.presence & (1u << value)) != 0 && s.values[value] > 0)
      return s.values[value] * VOX_SPEED_OF_LIGHT;
  }
  return 0;
}

}  // namespace

SppObservation SppObservationOf(const vox_EpochSatData& record) {
  SppObservation o;
  o.system = SystemOf(record.sat);
  switch (o.system) {
    case Gnss::kGps:
    case Gnss::kQzss:
    case Gnss::kGlonass:
      o.first = CodeOf(record, {VOX_SLOT_L1C, VOX_SLOT_L1P});
      o.second = CodeOf(record, {VOX_SLOT_L2P, VOX_SLOT_L2C});
      break;
    case Gnss::kGalileo:  // E1, E5a
      o.first = CodeOf(record, {VOX_SLOT_L1C});
      o.second = CodeOf(record, {VOX_SLOT_L1P});
      break;
    case Gnss::kBeidou:  // B1I, B3I
      o.first = CodeOf(record, {VOX_SLOT_L1C});
      o.second = CodeOf(record, {VOX_SLOT_L5X});
      break;
    default:
      return {};
  }
  if (o.first == 0) return {};
  o.sat = record.sat;
  return o;
}

}  // namespace voxeng

// Satellite identifiers (SatId) and the dense satellite index (SatIndex) of the stores: the
// C++ face of the layout the SDK header defines.
#pragma once

#include <cstdint>
#include <optional>

#include "vox/vox_sdk_core.h"

namespace vox {

enum class SatSystem : uint8_t {
  kGps = VOX_SYS_GPS,
  kGlonass = VOX_SYS_GLONASS,
  kBds = VOX_SYS_BDS,
  kGalileo = VOX_SYS_GALILEO,
  kSbas = VOX_SYS_SBAS
};
constexpr int kSystemCount = VOX_SYS_COUNT;
constexpr int kSatIndexCount = VOX_SAT_INDEX_COUNT;

// "GPS", "GLONASS", "BDS", "GALILEO", "SBAS".
const char* SystemName(SatSystem system);

inline SatId MakeSatId(SatSystem system, unsigned number) {
  return vox_MakeSatId(static_cast<unsigned>(system), number);
}
inline SatSystem SystemOf(SatId id) {
  return static_cast<SatSystem>(vox_SatSystem(id));
}
inline unsigned NumberOf(SatId id) {
  return vox_SatNumber(id);
}

inline bool IsValidSatId(SatId id) {
  return vox_SatIsValid(id) != 0;
}
inline bool IsValidSatellite(SatSystem system, unsigned number) {
  return number <= VOX_SAT_NUMBER_MASK && IsValidSatId(MakeSatId(system, number));
}

// Returns kSatIndexCount or more for an identifier that names no store entry.
inline unsigned SatIndexOf(SatId id) {
  return vox_SatIndex(id);
}
std::optional<SatId> SatIdOfIndex(unsigned index);

// Three-character name of a satellite index as the engine-log listing shows it: G01-G32,
// J01-J05, R01-R24, C01-C37, E01-E30, S20-S40.
void SatIndexName(unsigned index, char out[4]);

}  // namespace vox

/*
 * Gives display forms for satellites. System names come from a table indexed by the system value.
 * Three-character names come from the identifier that a store index maps back to. A system or
 * index out of range gives an empty name or a '?' letter.
 */
#include "base/sat.h"

#include <cstdio>

namespace vox {

const char* SystemName(SatSystem system) {
  static const char* const kNames[kSystemCount] = {"GPS", "GLONASS", "BDS", "GALILEO", "SBAS"};
  const auto i = static_cast<unsigned>(system);
  return i < kSystemCount ? kNames[i] : "";
}

std::optional<SatId> SatIdOfIndex(unsigned index) {
  if (index >= kSatIndexCount) return std::nullopt;
  return vox_SatIdOfIndex(index);
}

void SatIndexName(unsigned index, char out[4]) {
  static constexpr char kLetters[kSystemCount] = {'G', 'R', 'C', 'E', 'S'};
  char letter = '?';
  unsigned number = 0;
  if (const auto sat = SatIdOfIndex(index)) {
    number = NumberOf(*sat);
    letter = kLetters[static_cast<unsigned>(SystemOf(*sat))];
    // GPS numbers above 32 are listed as the regional satellites they carry.
    if (SystemOf(*sat) == SatSystem::kGps && number > 32) letter = 'J', number -= 32;
  }
  // number % 100 keeps the text to three characters and the zero within out's four bytes. An index
  // that names no satellite gives "?00".
  std::snprintf(out, 4, "%c%02u", letter, number % 100);
}

}  // namespace vox

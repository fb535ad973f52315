// Broadcast ephemerides of RINEX navigation records as raw records: GPS, QZSS J01-J05 (as GPS
// 33-37), GLONASS, SBAS, Galileo and BDS, in the field convention of vox/vox_sdk_fields.h.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "raw_writer.h"
#include "rinex_reader.h"

namespace voxtools::rinex {

// The system letter and number of our records for a RINEX satellite; nullopt for satellites
// our records cannot carry.
std::optional<std::pair<char, unsigned>> RawSatelliteOf(char system, unsigned n);

// True when our records have a place for a RINEX 4 message kind of the system (the legacy
// messages that earlier RINEX versions carry: GPS and QZSS LNAV, Galileo I/NAV, GLONASS FDMA,
// BDS D1 and D2, SBAS); records of earlier versions, which name no kind, always have one.
bool HasPlaceFor(char system, const std::string& message);

// Appends the record's ephemeris to w; false when our records cannot carry it. leap is GPS -
// UTC for GLONASS times (nullopt: from the table of leap seconds).
bool ConvertEphemeris(const NavRecord& r, RawWriter& w, std::optional<int> leap);

}  // namespace voxtools::rinex

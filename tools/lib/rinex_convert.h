// Turning a RINEX observation file and its navigation files into one raw observation file, for
// voxraw from-rinex and voxprocess (what goes where: see rinex_convert.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rinex_reader.h"

namespace voxtools::rinex {

struct ConvertOptions {
  std::string obs;
  std::vector<std::string> nav;
  std::string out;
  bool big_endian = false;
  double interval = 0;  // seconds between kept epochs; 0 keeps every epoch
};

// What a conversion wrote and what it left out.
struct ConvertSummary {
  ObsHeader header;  // of the observation file
  uint32_t epochs = 0, ephemerides = 0;
  double first_gps = 0, last_gps = 0;  // GPS seconds of the first and last epoch written
  uint32_t skipped_satellites = 0, skipped_ephemerides = 0;
  std::map<std::string, uint64_t> unplaced_types;    // observation values, by type
  std::map<std::string, uint64_t> skipped_messages;  // navigation messages, by kind
  // Why the output may not give what its user expects (no navigation file, none near the
  // observations, satellites without an ephemeris); one line each, empty when all is well.
  std::vector<std::string> warnings;
};

// Converts; the output appears under its name only when everything was written, and an
// output that is one of the inputs is refused before anything is read. Throws RinexError
// (file and line) or std::runtime_error (naming the file).
ConvertSummary Convert(const ConvertOptions& o);

// The summary as voxraw prints it: "OUT: N epochs, M ephemerides ..." and the counts of what
// was left out, one line each (the warnings are not part of it).
std::string SummaryText(const std::string& out, const ConvertSummary& s);

}  // namespace voxtools::rinex

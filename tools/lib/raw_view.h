// raw_view: the tools' reader of raw observation files and precise orbit files (voxraw
// dump and info).
//
// It is the one part of tools/ that reads through the library's own decoders and scan (the
// raw room, src/raw), so that the tools show exactly what a job would read; it links the
// library's internal archive and hands out plain JSON values, so that no library type
// reaches the tools that use it.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace voxtools {

// Named values in the order they are met.
using Fields = nlohmann::ordered_json;

// How a look at a file ended; also voxraw's exit code.
enum InspectEnd : int {
  kInspectComplete = 0,  // read to its end
  kInspectDamaged = 1,   // damaged, or cannot be opened
  kInspectForeign = 2,   // neither a raw observation file nor a precise orbit file
};

// Calls each() once for every record of a raw observation file (decoded, with its offset)
// or every sample of a precise orbit file, then once for the end ("end": "complete" or
// "damaged", with the reason). A file that cannot be opened or is of another kind gets no
// call, and error says why.
InspectEnd WalkRecords(const std::string& path, const std::function<void(const Fields&)>& each,
                       std::string& error);

// What the library's scan learns from a file: its kind, how the scan ended, the epochs,
// satellites and signal rules of a raw file, the ephemerides and precise samples per
// satellite, and the scan's log ("log").
struct ScanReport {
  Fields fields;
  InspectEnd end = kInspectDamaged;
};
ScanReport ScanReportOf(const std::string& path);

}  // namespace voxtools

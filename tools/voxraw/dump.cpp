// voxraw dump: every record of a raw observation file decoded, with offsets (a precise orbit
// file as its samples), one line each, as text or JSON.
#include <iostream>
#include <string>

#include "raw_view.h"
#include "voxraw.h"

namespace voxraw {

namespace {

void Print(const voxtools::Fields& record, bool as_json) {
  if (as_json) {
    std::cout << record.dump() << "\n";
    return;
  }
  std::string line;
  for (auto it = record.begin(); it != record.end(); ++it) {
    if (!line.empty()) line += ' ';
    line += it.key() + "=" + (it->is_string() ? it->get<std::string>() : it->dump());
  }
  std::cout << line << "\n";
}

}  // namespace

int Dump(const std::string& path, bool as_json) {
  std::string error;
  const voxtools::InspectEnd end = voxtools::WalkRecords(
      path, [as_json](const voxtools::Fields& record) { Print(record, as_json); }, error);
  if (!error.empty()) std::cerr << "voxraw: " << error << "\n";
  return end;
}

}  // namespace voxraw

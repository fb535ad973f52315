// voxraw info: runs the library's scan over one file and prints what it learned.
#include <iostream>
#include <string>

#include "raw_view.h"
#include "voxraw.h"

namespace voxraw {

using json = voxtools::Fields;

namespace {

// Prints each field but "log" as a key: value line, strings without quotes and other values as
// JSON text; an object field gets a heading with its members indented once, deeper nesting stays
// JSON.
void PrintText(const json& j) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "log") continue;
    if (it->is_object()) {
      std::cout << it.key() << ":\n";
      for (auto sub = it->begin(); sub != it->end(); ++sub)
        std::cout << "  " << sub.key() << ": "
                  << (sub->is_string() ? sub->get<std::string>() : sub->dump()) << "\n";
    } else {
      std::cout << it.key() << ": " << (it->is_string() ? it->get<std::string>() : it->dump())
                << "\n";
    }
  }
  // The log comes last, after every other field, and is printed as it stands.
  std::cout << "scan log:\n" << j["log"].get<std::string>();
}

}  // namespace

int Info(const std::string& path, bool as_json) {
  const voxtools::ScanReport report = voxtools::ScanReportOf(path);
  if (as_json)
    std::cout << report.fields.dump(2) << "\n";
  else
    PrintText(report.fields);
  return report.end;
}

}  // namespace voxraw

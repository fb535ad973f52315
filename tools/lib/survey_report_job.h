// What the survey report takes from a job file: the points (names, and coordinates when the
// job gives them), which points each vector joins, and the base point of each fan. Only these
// keys are read, as the job's parser reads them: "[SECTION:n]" headers and "Key=value" lines
// that start a line; the first line of a key in a section counts. Run variables ($(...)) are
// not substituted: names and coordinates do not use them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "survey_report_model.h"

namespace vox::tools::report {

struct JobPoint {
  std::string name;
  std::optional<Xyz> position;  // when the job gives coordinates other than the origin
  bool known = false;           // Type=0: the coordinates are known (fixed)
};

struct JobFile {
  std::map<uint32_t, JobPoint> points;                        // by point number
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> vectors;  // number: first, second point
  std::map<uint32_t, uint32_t> fans;                          // number: base point
};

// Reads the job file; an empty string, or why it cannot be read (naming the file).
std::string ReadJobFile(const std::string& path, JobFile& job);

}  // namespace vox::tools::report

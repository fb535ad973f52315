// The job file of a survey of receivers whose RINEX headers name them: a base on a known
// point and rovers (static vectors or kinematic fans from the base), or rovers alone (single
// point positions), with the points, antennas, receivers and antenna heights of the headers.
// voxprocess writes it; the user may edit it and run it again with voxrun.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace voxtools {

enum class SurveyKind { kStatic, kKinematic, kSingle };

// One receiver's data set, as its RINEX header describes it.
struct SurveyStation {
  std::string raw_file;  // as the job names it: relative to the job's folder, or absolute
  std::string name;      // the marker name (the point's name)
  std::string antenna;   // antenna type (with radome)
  double antenna_height = 0, antenna_east = 0, antenna_north = 0;  // metres, over the marker
  std::string receiver_type, receiver_number;
};

struct Survey {
  SurveyKind kind = SurveyKind::kStatic;
  std::optional<SurveyStation> base;      // static and kinematic surveys
  std::array<double, 3> base_position{};  // ECEF, metres
  std::vector<SurveyStation> rovers;
  std::vector<std::string> precise_orbit_files;  // SP3, named as raw_file
  std::string result_file = "result.bin";
};

// The job file's text.
std::string SurveyJobText(const Survey& survey);

}  // namespace voxtools

// The job file of a survey of receivers whose RINEX headers name them: a base on a known
// point and rovers (static vectors or kinematic fans from the base), rovers alone (single
// point positions), or a network (several receivers over several sessions, one point per
// marker name, tied to known marks), with the points, antennas, receivers and antenna heights
// of the headers. voxprocess writes it; the user may edit it and run it again with voxrun.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace voxtools {

enum class SurveyKind { kStatic, kKinematic, kSingle, kNetwork };

// One receiver's data set, as its RINEX header describes it.
struct SurveyStation {
  std::string raw_file;  // as the job names it: relative to the job's folder, or absolute
  std::string name;      // the marker name (the point's name)
  std::string antenna;   // antenna type (with radome)
  double antenna_height = 0, antenna_east = 0, antenna_north = 0;  // metres, over the marker
  std::string receiver_type, receiver_number;
  double first_gps = 0, last_gps = 0;  // its first and last epoch, GPS seconds
};

// A mark of a network held to coordinates (ECEF, metres); without a sigma the engine's own
// default holds it.
struct KnownMark {
  std::string name;
  std::array<double, 3> xyz{};
  std::optional<double> sigma;
};

struct Survey {
  SurveyKind kind = SurveyKind::kStatic;
  std::optional<SurveyStation> base;             // static and kinematic surveys
  std::array<double, 3> base_position{};         // ECEF, metres
  std::vector<SurveyStation> rovers;             // a network: every station
  std::vector<std::string> precise_orbit_files;  // SP3, named as raw_file
  std::vector<KnownMark> known;                  // a network's control
  unsigned cpus = 0;  // NumCPUs of the job; 0: not written (the runner's count)
  std::string result_file = "result.bin";
};

// In a network, two stations observed a baseline together when their spans share at least
// this long (seconds), as the multi-site engine pairs them.
inline constexpr double kNetworkMinOverlap = 1.0;

// How a network's stations become marks and baselines: the stations on one marker name stand
// on one mark (in several sessions), and every two stations on different marks that observed
// at the same time give a session baseline.
struct NetworkLayout {
  std::vector<std::string> marks;                    // by first appearance
  std::vector<int> mark_of;                          // per station: its mark's number, from 1
  std::vector<std::pair<size_t, size_t>> baselines;  // stations, the lower mark first
};
NetworkLayout LayOutNetwork(const std::vector<SurveyStation>& stations);

// The job file's text.
std::string SurveyJobText(const Survey& survey);

}  // namespace voxtools

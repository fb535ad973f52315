// voxprocess: from RINEX files to a survey report in one command (see main.cpp). Its exit
// codes, and the steps that prepare the job.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "survey_job.h"

namespace voxprocess {

// Exit codes of voxprocess's own; the job's codes (5 to 11) pass through unchanged.
constexpr int kNotStartedExitCode = 1;
constexpr int kInputExitCode = 2;  // an input is missing or does not convert
constexpr int kBasePositionExitCode =
    3;                              // the base, or a network's control, has no usable position
constexpr int kOutputExitCode = 4;  // the folder, the job file or the report not written
constexpr int kResultHoldsErrorsExitCode = 12;
constexpr int kUsageExitCode = 64;
constexpr int kAbortExitCode = 130;

struct Options {
  voxtools::SurveyKind kind = voxtools::SurveyKind::kStatic;
  std::string base;
  std::string base_position, base_llh;  // "X,Y,Z" metres; "LAT,LON,H" degrees and metres
  bool base_from_header = false;
  std::vector<std::string> rovers, navs, sp3s;
  std::string out_dir;
  bool job_only = false;  // convert and write the job file, run nothing
  unsigned cpus = 0;      // NumCPUs of the job; 0: not written
  // A network's known marks: "NAME=X,Y,Z[,SIGMA]" each, and a file of such lines.
  std::vector<std::string> known;
  std::string known_file;
};

// A step's failure: the exit code and what to tell the user (file and reason).
struct Failure {
  int exit_code = 0;
  std::string reason;
};

// Every input file exists and is a file.
std::optional<Failure> CheckInputs(const Options& o);

// Converts one RINEX observation file (with all navigation files) into a raw file of the
// output folder under a name of its own, printing what the converter reports. The station
// names its raw file relative to the folder; header receives the RINEX header.
struct Converted {
  voxtools::SurveyStation station;
  std::optional<std::array<double, 3>> approx_position;
};
std::optional<Failure> ConvertStation(const Options& o, const std::string& obs,
                                      std::vector<std::string>& used_names, Converted& out);

// Copies each precise orbit file, decompressed, into the output folder (libvox reads plain
// SP3 text); names receives their names relative to the folder.
std::optional<Failure> CopyPreciseOrbits(const Options& o, std::vector<std::string>& used_names,
                                         std::vector<std::string>& names);

// A network's known marks from --known and --known-file, each naming a mark of the stations;
// at least one.
std::optional<Failure> KnownMarks(const Options& o,
                                  const std::vector<voxtools::SurveyStation>& stations,
                                  std::vector<voxtools::KnownMark>& known);

// The base's ECEF position from the options or, with --base-from-header, from its header.
std::optional<Failure> BasePosition(const Options& o, const Converted& base,
                                    std::array<double, 3>& xyz);

// Draws the survey's picture (kinematic: the track; else the positions' scatter) into
// DIR/report.png with voxplot, found beside this program (named program by argv[0]); prints
// where it is, or in one line why there is none.
void DrawPicture(const std::string& program, voxtools::SurveyKind kind, const std::string& dir,
                 const std::string& result, const std::string& job);

}  // namespace voxprocess

// Where the reference static engine stands on the real baselines: each pair's RINEX files
// converted with voxraw, a static job with the base known run through voxrun, and the vector
// measured against the pair's published positions (or reference length). voxeval and the
// real-data tests share it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "eval_run.h"
#include "marks.h"

namespace vox::eval {

struct BaselineSet {
  std::string name;
  std::string base_obs, rover_obs, nav;  // .gz files are unpacked first
  Xyz base{};                            // the known base, ECEF m
  Xyz rover{};                           // the rover's published position
  double length = 0;  // when not 0, the reference length the result is measured against
};

// Every baseline of the shared folders present on this machine: mosaic_1m (two receivers a
// metre apart), 0759 -> 3040 (3.3 km) and delf_zegv (35 km, orbits for few satellites).
std::vector<BaselineSet> BaselineSets(const std::string& data_dir);

struct BaselineFigures {
  std::string failure;  // why the set could not be run; empty when it ran
  bool solved = false;  // a vector record with a solution
  unsigned kind = 0;    // 1 fixed, 2 float, 3 code, 0 none
  double error = 0;     // m, against the published positions or the reference length
  unsigned epochs = 0;  // common epochs
  Xyz baseline{};       // rover minus base, m
  std::string message;  // the vector's message
};

BaselineFigures RunBaseline(const BaselineSet& set, const Setup& setup, int threads = 1);

// The same pair as a kinematic fan from the known base: every epoch's ray against the
// rover's published position.
struct RayFigures {
  std::string failure;  // why the set could not be run; empty when it ran
  unsigned rays = 0, fixed = 0;
  double rms = 0, max = 0;  // m, 3D error of the rays
  std::string message;      // the fan's message
};
RayFigures RunKinematicBaseline(const BaselineSet& set, const Setup& setup);

// One line of the table, and its heading.
std::string BaselineHeading();
std::string BaselineRow(const BaselineSet& set, const BaselineFigures& f);

}  // namespace vox::eval

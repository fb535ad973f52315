// Where the raw filter's single-point positions stand on the real data sets: each set's RINEX
// files converted with voxraw, a raw-filter-only job with an NMEA file run through voxrun, and
// every epoch's position (the GGA sentences, which carry the mark) measured against the
// mark's known coordinates. voxeval and the real-data tests share it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "eval_run.h"
#include "marks.h"

namespace vox::eval {

struct SinglePointSet {
  std::string name;
  std::string obs;               // observation file (.gz is unpacked first)
  std::vector<std::string> nav;  // navigation files
  Xyz mark{};                    // ECEF of the mark, m
  double antenna_height = 0;     // m, the RINEX ANTENNA: DELTA H
  std::string precise;           // precise orbit file (SP3) of the job, if any
};

// Every data set of the shared folders that is present on this machine (the GPS stations of
// data/gnss and the multi-constellation stations of data/gnss-eval).
std::vector<SinglePointSet> SinglePointSets(const std::string& data_dir);

struct SinglePointFigures {
  std::string error;    // why the set could not be run; empty when it ran
  bool stored = false;  // the raw filter stored a navigation position
  unsigned epochs_in_file = 0;
  unsigned epochs_solved = 0;              // GGA sentences written
  double mean = 0, p95 = 0, max = 0;       // per-epoch 3D error of the mark, m
  double mean_up = 0;                      // mean height error, m
  double navigation_error = 0;             // the stored navigation mean against the mark, m
  std::array<double, 3> navigation_enu{};  // its east, north, up, m
  std::string message;                     // the raw filter's summary line
};

SinglePointFigures RunSinglePoint(const SinglePointSet& set, const Setup& setup);

// One line of the table, and its heading.
std::string TableHeading();
std::string TableRow(const SinglePointSet& set, const SinglePointFigures& f);

}  // namespace vox::eval

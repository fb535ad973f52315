// The rays of a fan solved against a base: the machinery of the kinematic engines. The
// single-site engine solves each fan from the occupations vox linked to it; the multi-site
// engine hands it the occupations of the base it chose.
//
// What is stored: the fan result is the mark of the base the rays were solved from (vox keeps
// the rays relative to it); one ray per solved epoch, at the rover's mark, with
//   flags bits 0-1: 1 fixed phase, 2 float phase, 3 code (vox makes NMEA qualities 4, 5, 2)
//   values: double differences of the epoch, reference satellite, position rms in mm
//   hdop and the satellites both receivers saw.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sdk_io.h"
#include "step_progress.h"

namespace voxeng::io {

struct Fan {
  uint32_t id = 0;
  uint32_t base_point = 0;
  uint32_t rover_file = 0;
  std::string base_name, rover_name;
};

std::vector<Fan> ListFans();
// "fan N (BASE - rover file)", the prefix of every message about the fan.
std::string FanLabel(const Fan& f);

// The fan's occupations with data: those on a base and those of its rover file.
struct FanOccupations {
  std::vector<Occupation> bases, rovers;
};
// As vox linked them: the occupations on the fan's point and those of its rover file.
FanOccupations FanOccupationsOf(const Fan& f);

// Solves the fan's rays from the base occupation and the rover occupation with the longest
// common span, and stores them with the fan result; false, with a message saying why, when
// there is no solution (the fan result then has no position).
bool SolveFan(const Fan& f, const FanOccupations& occupations, Reporter& report,
              const EpochsDone& progress, unsigned threads, const StopRequest& stop);

// A kinematic engine's group call: names the engine (`engine_file`; `engine_name` prefixes
// its job-wide messages), warns of refused parameters, then solves the fans one after the
// other with `solve`, in proportion to their rovers' epochs on the progress bar. Returns the
// group call's result.
using SolveOneFan = std::function<void(const Fan&, Reporter&, const EpochsDone&)>;
uint32_t RunFanGroup(vox_ThreadContext* context, const char* engine_file, const char* engine_name,
                     StopRequest& stop, const SolveOneFan& solve);

}  // namespace voxeng::io

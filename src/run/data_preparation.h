// Data preparation: completes the parsed task before the engines run (vector fusing for
// multi-site jobs, the raw file scans, the listing in the engine log) and sets the work
// units that drive the progress. Job thread only, before any engine thread exists.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace vox {

struct TTask;

// Ok when every raw file scan gave a usable result, else the first unusable file's reason.
// Always sets done units to 0 and total units to occupations + vectors + fans. The warnings
// it writes to the result file (damaged input, unused navigation files) are also appended to
// warnings when given.
Status PrepareData(TTask& task, std::vector<std::string>* warnings = nullptr);

}  // namespace vox

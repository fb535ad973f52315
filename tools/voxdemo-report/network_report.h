// The network part of the demo's report: the adjusted marks of a simulated control network
// against the simulator's truth (errors and sigmas along east, north and up, in mm), the
// global tests, the worst standardised residual and the largest loop misclosure.
#pragma once

#include <ostream>

#include "demo_report.h"

namespace voxdemo {

// Writes it; false when the result holds no network adjustment or had a fault.
bool ReportNetwork(const vox::tools::ReadResult& result, const Truth& truth, std::ostream& out);

}  // namespace voxdemo

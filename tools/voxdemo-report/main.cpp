// voxdemo-report RESULT TRUTH [NMEA...]: prints the demo's report (see demo_report.h).
// voxdemo-report --network RESULT TRUTH: the network's adjusted marks against the truth
// (network_report.h). Exit code 0, or 1 for bad arguments or an unreadable truth file, 2 for a
// faulty result file (or, with --network, one without an adjustment).
#include <iostream>
#include <string>

#include "demo_report.h"
#ifdef VOX_DEMO_NETWORK
#include "network_report.h"
#endif

int main(int argc, char** argv) {
  const bool network = argc > 1 && std::string(argv[1]) == "--network";
  if (network) --argc, ++argv;
  if (argc < 3 || (network && argc != 3)) {
    std::cerr << "usage: voxdemo-report RESULT TRUTH [NMEA...]\n"
                 "       voxdemo-report --network RESULT TRUTH\n";
    return 1;
  }
  voxdemo::Truth truth;
  if (!voxdemo::ReadTruth(argv[2], truth)) {
    std::cerr << "voxdemo-report: cannot read " << argv[2] << "\n";
    return 1;
  }
  const vox::tools::ReadResult result = vox::tools::ReadResultFile(argv[1]);
  if (network) {
#ifdef VOX_DEMO_NETWORK
    return voxdemo::ReportNetwork(result, truth, std::cout) ? 0 : 2;
#else
    std::cerr << "voxdemo-report: this build has no survey report library (GeographicLib)\n";
    return 1;
#endif
  }
  const std::vector<std::string> nmea(argv + 3, argv + argc);
  return voxdemo::Report(result, truth, nmea, std::cout) ? 0 : 2;
}

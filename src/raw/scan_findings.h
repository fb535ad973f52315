// What the scan of a file found that a job's result file should tell its host, beyond the
// engine-log lines of the scan: damage the scan worked around (a file cut short, records too
// short for their kind, epochs with no time reference before them), and the span of time the
// file's navigation data serves, so that a navigation file that serves none of the job's
// observations can be named once every file is scanned.
//
// The findings are plain values: the run room turns them into warning messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/items.h"

namespace vox {

struct ScanFindings {
  // Each names the file, the byte offset or line, and what happened.
  std::vector<std::string> warnings;
  // Ephemerides and orbit samples the file added to the stores, and the hull of the times they
  // serve (whole seconds, both ends inclusive); empty while navigation_items is 0.
  uint32_t navigation_items = 0;
  int64_t navigation_start = 0;
  int64_t navigation_end = 0;

  void AddNavigationSpan(int64_t start, int64_t end);
};

// A warning when file is a navigation file (no epochs of its own, navigation data stored)
// whose data serve none of the epochs of the occupations; empty otherwise, also when no
// occupation has epochs (there is nothing to serve).
std::string UncoveredNavigationWarning(const TChainItem& file, const ScanFindings& findings,
                                       const ItemList<TOccupItem>& occupations);

}  // namespace vox

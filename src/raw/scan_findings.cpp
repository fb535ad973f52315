/*
 * Widens a file's navigation time span as items are stored, and afterwards builds a warning when a
 * file with no epochs of its own stored navigation data overlapping no occupation's epochs.
 */
#include "raw/scan_findings.h"

#include "base/gps_time.h"

namespace vox {

void ScanFindings::AddNavigationSpan(int64_t start, int64_t end) {
  // The first call sets both ends outright, later calls only widen them: spans 10–20 then 5–15
  // give 5–20.
  if (navigation_items++ == 0 || start < navigation_start) navigation_start = start;
  if (navigation_items == 1 || end > navigation_end) navigation_end = end;
}

std::string UncoveredNavigationWarning(const TChainItem& file, const ScanFindings& findings,
                                       const ItemList<TOccupItem>& occupations) {
  if (file.epoch_count != 0 || findings.navigation_items == 0) return {};
  bool any_epochs = false;
  for (const TOccupItem& o : occupations) {
    if (o.epoch_count == 0) continue;
    any_epochs = true;
    // Both ends are inclusive, so merely touching an occupation counts as serving it.
    if (findings.navigation_start <= o.last_epoch.seconds &&
        o.first_epoch.seconds <= findings.navigation_end)
      return {};
  }
  if (!any_epochs) return {};
  const auto at = [](int64_t seconds) {
    // TimeMs holds unsigned 32-bit seconds, so out-of-range ends are clamped before formatting.
    const int64_t clamped = seconds < 0 ? 0 : seconds > UINT32_MAX ? UINT32_MAX : seconds;
    return CalendarText(TimeMs{static_cast<uint32_t>(clamped), 0});
  };
  return "navigation file '" + file.path + "': its data serve " + at(findings.navigation_start) +
         " to " + at(findings.navigation_end) + ", none of the occupations' epochs";
}

}  // namespace vox

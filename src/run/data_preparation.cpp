#include "run/data_preparation.h"

#include <vector>

#include "base/engine_log.h"
#include "raw/preparation_listing.h"
#include "raw/scan.h"
#include "raw/vector_fusing.h"
#include "run/task.h"

namespace vox {

namespace {

constexpr uint32_t kWarningMessage = VOX_MSG_WARNING;

// Damage the scans worked around, and navigation files that serve no observation, as warning
// messages in the result file (and lines in the engine log): a host would otherwise take a
// result made from part of the data for a result made from all of it.
std::vector<std::string> WriteFindings(TTask& task, const std::vector<ScanFindings>& findings) {
  std::vector<std::string> warnings;
  size_t index = 0;
  for (TChainItem* file = task.job.files.head(); file != nullptr; file = file->next, ++index) {
    const ScanFindings& found = findings[index];
    warnings.insert(warnings.end(), found.warnings.begin(), found.warnings.end());
    std::string uncovered = UncoveredNavigationWarning(*file, found, task.job.occupations);
    if (!uncovered.empty()) warnings.push_back(std::move(uncovered));
  }
  for (const std::string& text : warnings) {
    Trace("Warning: %s\n", text.c_str());
    task.result_file.WriteMessage(text.c_str(), kWarningMessage);
  }
  return warnings;
}

}  // namespace

Status PrepareData(TTask& task, std::vector<std::string>* warnings) {
  JobModel& job = task.job;
  if (job.multi_site) FuseVectors(job.vectors);

  ScanSinks sinks;
  sinks.ephemerides = &task.ephemerides;
  sinks.precise = &task.precise;
  sinks.meteo = &task.meteo_tracks;
  std::vector<ScanFindings> findings(job.files.Count());
  // Every file is scanned even after one has failed, so that the listing and the engine log
  // show the whole job; the first failure is the reason given.
  Status usable;
  size_t index = 0;
  for (TChainItem* file = job.files.head(); file != nullptr; file = file->next, ++index) {
    Status reason;
    sinks.failure = &reason;
    sinks.findings = &findings[index];
    const int status = ScanFile(*file, sinks);
    if ((status == kScanCannotOpen || status == kScanNotUsable) && usable.ok())
      usable =
          (reason.ok() ? Status::Failure("not usable") : reason).About("raw file " + file->path);
  }
  WritePreparationListing(task.ephemerides, task.precise, job.occupations, job.vectors);
  std::vector<std::string> written = WriteFindings(task, findings);
  if (warnings != nullptr) warnings->insert(warnings->end(), written.begin(), written.end());

  task.done_units = 0;
  task.total_units =
      static_cast<uint32_t>(job.occupations.Count() + job.vectors.Count() + job.fans.Count());
  return usable;
}

}  // namespace vox

// The progress of an engine step, in proportion to the epochs its estimators handle.
//
// vox shows a job in work units, one per occupation, vector and fan, and turns a report made
// through the task's own writer into (units done * 100 + percent) / all units. The units done
// rise only with solution-start records, which the reference engines do not write: a plain 0
// to 100 would never pass the first unit, and the bar would stand still for the whole step.
// So the engines carry the units before their own in the percent: units before * 100, plus
// their own units * 100 times the share of their work done.
//
// The work of an item (a vector, a fan) is the epoch passes it is expected to take: its epochs
// times the passes its estimators usually make over them. What the estimators report counts
// towards that, never beyond, and a finished item counts whole: the bar neither runs ahead of
// the work nor goes back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "double_difference.h"
#include "sdk_io.h"

namespace voxeng::io {

// The job's work units as vox counts them.
struct JobUnits {
  uint32_t occupations = 0, vectors = 0, fans = 0;
};
JobUnits CountJobUnits();

class StepProgress {
 public:
  // `report` is the context of the processing call (the task's own writer); `expected` holds
  // each item's expected work in epoch passes.
  StepProgress(Reporter& report, uint32_t units_before, uint32_t units,
               const std::vector<double>& expected);
  StepProgress(const StepProgress&) = delete;
  StepProgress& operator=(const StepProgress&) = delete;

  // The counter for the estimators of item k (DdOptions::progress), safe from any thread;
  // it reports when called on the thread that made this object.
  const EpochsDone& Counter(size_t item) const { return items_[item].counter; }
  // Item k is done (solved or not): it counts whole.
  void Finish(size_t item);
  // Reports the share done (with `again` even when it did not change, so that vox looks for a
  // stop request); on the thread that made this object only (the task's writer belongs to it).
  void Report(bool again = false);

 private:
  struct Item {
    double expected = 0;
    std::atomic<uint64_t> done{0};
    std::atomic<bool> finished{false};
    EpochsDone counter;
  };

  Reporter& report_;
  uint32_t before_, units_;
  double all_ = 0;
  std::unique_ptr<Item[]> items_;
  size_t count_;
  std::thread::id owner_;
};

// The epochs an occupation gives at the item's interval (0: every epoch).
double EpochsAtInterval(const Occupation& o, uint32_t interval_ms);

}  // namespace voxeng::io

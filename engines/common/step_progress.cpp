/*
 * Counts the job's occupations, vectors and fans by walking vox's streams, and turns the epoch
 * passes reported for each item into a percent that carries the units before the step. The
 * counters may run on any thread and only add atomically. A report goes out only when a counter or
 * Finish runs on the thread that built the object.
 */
#include "step_progress.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxeng::io {

JobUnits CountJobUnits() {
  JobUnits units;
  if (void* s = vox_OpenSolOccupStream()) {
    vox_OccupationData d;
    std::memset(&d, 0, sizeof d);
    while (vox_GetNextSolOccup(s, &d))
      ++units.occupations;
    vox_CloseSolOccupStream(s);
  }
  if (void* s = vox_OpenVectorStream()) {
    vox_VectorData d;
    while (vox_GetNextVector(s, &d))
      ++units.vectors;
    vox_CloseVectorStream(s);
  }
  if (void* s = vox_OpenFanStream()) {
    vox_FanData d;
    while (vox_GetNextFan(s, &d))
      ++units.fans;
    vox_CloseFanStream(s);
  }
  return units;
}

StepProgress::StepProgress(Reporter& report, uint32_t units_before, uint32_t units,
                           const std::vector<double>& expected)
    : report_(report),
      before_(units_before),
      units_(units),
      items_(new Item[expected.size()]),
      count_(expected.size()),
      owner_(std::this_thread::get_id()) {
  for (size_t k = 0; k < count_; ++k) {
    Item& item = items_[k];
    // A floor of one pass per item keeps all_ above zero, so an item expecting no epochs still
    // weighs in.
    item.expected = std::max(expected[k], 1.0);
    all_ += item.expected;
    // The counter holds a reference into the heap array, which is allocated once and never
    // resized, so the reference holds as long as this object lives.
    item.counter = [this, &item](size_t epochs) {
      item.done.fetch_add(epochs, std::memory_order_relaxed);
      if (std::this_thread::get_id() == owner_) Report();
    };
  }
}

void StepProgress::Finish(size_t item) {
  items_[item].finished.store(true);
  if (std::this_thread::get_id() == owner_) Report();
}

void StepProgress::Report(bool again) {
  double done = 0;
  for (size_t k = 0; k < count_; ++k) {
    const Item& item = items_[k];
    // Reported epochs are capped at the expected work so the bar never runs ahead, and a finished
    // item counts whole.
    done += item.finished.load() ? item.expected
                                 : std::min(item.expected, static_cast<double>(item.done.load()));
  }
  const double share = all_ > 0 ? done / all_ : 1.0;
  // Example: 3 units before, 2 own units, share 0.5 gives 300 + floor(100) = 400.
  report_.Progress(static_cast<int>(before_ * 100.0 + std::floor(share * units_ * 100.0)), again);
}

double EpochsAtInterval(const Occupation& o, uint32_t interval_ms) {
  const double span = Seconds(o.last) - Seconds(o.first);
  // With no interval, fewer than two epochs or no time span, every epoch counts.
  if (interval_ms == 0 || o.epochs < 2 || span <= 0) return o.epochs;
  // Example: a 600 s span at 30000 ms gives 600 / 30 + 1 = 21 epochs, capped at the occupation's
  // own count.
  return std::min<double>(o.epochs, span / (interval_ms / 1000.0) + 1.0);
}

}  // namespace voxeng::io

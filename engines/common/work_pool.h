// The engine's own threads for the epoch work of one solution: a fixed set of helpers, each
// registered with vox (vox_InitNewThread) for its whole life and released with
// vox_DeleteThread, that run the items of one loop at a time together with the caller.
//
// Items are taken with an atomic index, so which thread runs which item varies; callers
// that need results independent of the thread count write each item's result to its own
// place and combine them in item order (see AccumulateEpochs).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "double_difference.h"
#include "vox/vox_engine.h"

namespace voxeng::io {

class WorkPool {
 public:
  // threads: how many run a loop, the caller included (1: the caller alone, no helper).
  WorkPool(const vox_ThreadContext* context, unsigned threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Runs body(0) .. body(count - 1) and returns when all are done; the first exception of a
  // body is rethrown here.
  void For(size_t count, const std::function<void(size_t)>& body);
  // For(), in the form the estimators take (DdOptions::parallel).
  const ParallelFor& parallel() const { return parallel_; }
  size_t threads() const { return helpers_.size() + 1; }

 private:
  void Helper(vox_ThreadContext context);
  void RunItems();

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(size_t)>* body_ = nullptr;
  size_t count_ = 0, next_ = 0, finished_ = 0, generation_ = 0, busy_ = 0;
  bool closing_ = false;
  std::exception_ptr failure_;
  ParallelFor parallel_;
};

}  // namespace voxeng::io

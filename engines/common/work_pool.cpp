#include "work_pool.h"

namespace voxeng::io {

WorkPool::WorkPool(const vox_ThreadContext* context, unsigned threads) {
  parallel_ = [this](size_t count, const std::function<void(size_t)>& body) { For(count, body); };
  if (context == nullptr) return;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers_.emplace_back([this, copy = *context] { Helper(copy); });
    } catch (...) {
      break;  // no more threads: those started (and the caller) do the work
    }
  }
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (auto& t : helpers_)
    t.join();
}

// Takes items until none is left; the lock is held only to take one.
void WorkPool::RunItems() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (next_ < count_) {
    const size_t item = next_++;
    const auto* body = body_;
    lock.unlock();
    try {
      (*body)(item);
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      lock.unlock();
    }
    lock.lock();
    if (++finished_ == count_) done_.notify_all();
  }
}

void WorkPool::Helper(vox_ThreadContext context) {
  vox_InitNewThread(&context);
  size_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return closing_ || generation_ != seen; });
    if (closing_) break;
    seen = generation_;
    ++busy_;
    lock.unlock();
    RunItems();
    lock.lock();
    if (--busy_ == 0) done_.notify_all();
  }
  lock.unlock();
  vox_DeleteThread(&context);
}

void WorkPool::For(size_t count, const std::function<void(size_t)>& body) {
  if (count == 0) return;
  if (helpers_.empty() || count == 1) {
    for (size_t k = 0; k < count; ++k)
      body(k);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = &body;
    count_ = count;
    next_ = finished_ = 0;
    failure_ = nullptr;
    ++generation_;
  }
  wake_.notify_all();
  RunItems();
  std::unique_lock<std::mutex> lock(mutex_);
  // All items finished and no helper still inside this loop (it must not see the next one's
  // counters half set).
  done_.wait(lock, [&] { return finished_ == count_ && busy_ == 0; });
  body_ = nullptr;
  count_ = 0;
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace voxeng::io

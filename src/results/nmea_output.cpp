#include "results/nmea_output.h"

#include <atomic>
#include <string>

#include "base/engine_log.h"
#include "platform/platform.h"

namespace vox {
namespace {

// A name beside path (in its folder, so that the rename stays on one volume) that no other
// output writing now uses, in this process or another: the thread's id is unique among the
// live threads of the system, the count among the outputs this process opened.
std::string TemporaryName(const std::string& path) {
  static std::atomic<uint32_t> opened{0};
  return path + "." + std::to_string(platform::CurrentThreadId()) + "-" +
         std::to_string(opened.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

}  // namespace

bool NmeaOutput::Open(const std::string& path) {
  if (state_ == State::kNotOpened && !path.empty()) {
    path_ = path;
    temporary_path_ = TemporaryName(path);
    const bool opened = file_.OpenWrite(temporary_path_, kNmeaOpenMode);
    state_ = opened ? State::kOpened : State::kFailed;
    if (!opened) Failed(Status::SystemFailure("cannot create"));
  } else if (state_ == State::kNotOpened) {
    state_ = State::kFailed;
  }
  return state_ == State::kOpened;
}

bool NmeaOutput::Write(const NmeaFix& fix) {
  const bool was_good = good();
  const Status written = WriteNmeaFix(file_, sentences_, fix, leaps_);
  if (!written && was_good && !good()) Failed(written);
  return written.ok();
}

Status NmeaOutput::Close() {
  if (file_.is_open()) {
    const bool was_good = good();
    // A write that failed before was traced then; only the closing flush is new here.
    if (!file_.Close() && was_good)
      Failed(Status::SystemFailure("cannot write its last sentences"));
  }
  if (!temporary_path_.empty()) {
    if (failure_.ok() && !platform::Files().Rename(temporary_path_, path_))
      Failed(Status::SystemFailure("cannot replace the previous file"));
    if (!failure_.ok()) platform::Files().Remove(temporary_path_);
    temporary_path_.clear();
  }
  return failure_.About("NMEA output '" + path_ + "'");
}

void NmeaOutput::Failed(const Status& failure) {
  Trace("NMEA output %s: %s\n", path_.c_str(), failure.message().c_str());
  if (failure_.ok()) failure_ = failure;
}

}  // namespace vox

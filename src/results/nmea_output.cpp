#include "results/nmea_output.h"

#include "base/engine_log.h"

namespace vox {

bool NmeaOutput::Open(const std::string& path) {
  if (state_ == State::kNotOpened) {
    path_ = path;
    const bool opened = !path.empty() && file_.OpenWrite(path, kNmeaOpenMode);
    state_ = opened ? State::kOpened : State::kFailed;
    if (!opened && !path.empty()) TraceFailure(Status::SystemFailure("cannot create"));
  }
  return state_ == State::kOpened;
}

bool NmeaOutput::Write(const NmeaFix& fix) {
  const bool was_good = good();
  const Status written = WriteNmeaFix(file_, sentences_, fix, leaps_);
  if (!written && was_good && !good()) TraceFailure(written);
  return written.ok();
}

bool NmeaOutput::Close() {
  if (!file_.is_open()) return true;
  const bool was_good = good();
  if (file_.Close()) return true;
  // A write that failed before was traced then; only the closing flush is new here.
  if (was_good) TraceFailure(Status::SystemFailure("cannot write its last sentences"));
  return false;
}

void NmeaOutput::TraceFailure(const Status& failure) const {
  Trace("NMEA output %s: %s\n", path_.c_str(), failure.message().c_str());
}

}  // namespace vox

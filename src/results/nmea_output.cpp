#include "results/nmea_output.h"

namespace vox {

bool NmeaOutput::Open(const std::string& path) {
  if (state_ == State::kNotOpened) {
    const bool opened = !path.empty() && file_.OpenWrite(path, kNmeaOpenMode);
    state_ = opened ? State::kOpened : State::kFailed;
  }
  return state_ == State::kOpened;
}

bool NmeaOutput::Write(const NmeaFix& fix) {
  return WriteNmeaFix(file_, sentences_, fix, leaps_);
}

bool NmeaOutput::Close() {
  if (!file_.is_open()) return true;
  return file_.Close();
}

}  // namespace vox

// An NMEA output: the file of GGA sentences of one epoch stream (the navigation solutions an
// engine reports on it) or of one fan (its rays), with its sentence count and the leap-second
// table that turns the fixes' GPS times into UTC.
//
// An output belongs to the engine thread that owns its stream; it takes no lock (the leap
// table locks for itself).
#pragma once

#include <cstdint>
#include <string>

#include "base/buf_file.h"
#include "job/leap_seconds.h"
#include "results/nmea_writer.h"

namespace vox {

class NmeaOutput {
 public:
  explicit NmeaOutput(LeapTable& leaps) : leaps_(leaps) {}
  ~NmeaOutput() { static_cast<void>(Close()); }
  NmeaOutput(const NmeaOutput&) = delete;
  NmeaOutput& operator=(const NmeaOutput&) = delete;

  // Opens the output for path on the first call only; every call says whether that first
  // open succeeded. The sentences go to a new temporary file beside path, which Close puts
  // in the place of any earlier file there, so that a file cut short never carries the
  // output's name. An empty path opens nothing. A file that cannot be opened is not tried
  // again: the stream goes on without NMEA output.
  bool Open(const std::string& path);
  // True while the file is open with a good status.
  bool good() const { return NmeaOutputGood(file_); }
  // Writes one fix (see WriteNmeaFix); false when nothing was written.
  bool Write(const NmeaFix& fix);
  // Flushes and closes the file and puts it in place. Fails, naming the output and the
  // first thing that went wrong, when the file could not be created or written whole (the
  // partial file is removed then); ok when there was nothing to write or all was written.
  Status Close();
  // The solutions are the engine's, so a lost NMEA file does not fail the job, but it is not
  // lost in silence either: the failed create, the write that failed and a failed closing
  // flush each write "NMEA output <path>: <reason>" to the engine log, once per output (fixes
  // dropped before or after, for want of a position or a file, are not traced), and Close
  // hands the failure to its caller for the result file.

  uint32_t sentences() const { return sentences_; }

 private:
  enum class State { kNotOpened, kOpened, kFailed };

  // Traces the failure and keeps it for Close when it is the first.
  void Failed(const Status& failure);

  LeapTable& leaps_;
  std::string path_;
  std::string temporary_path_;  // what the sentences are written to until Close
  Status failure_;
  TBufFile file_;
  uint32_t sentences_ = 0;
  State state_ = State::kNotOpened;
};

}  // namespace vox

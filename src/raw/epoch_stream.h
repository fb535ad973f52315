// The epoch stream: an occupation's observations read again from its raw file, one epoch
// record and then one satellite record at a time, with code values converted to seconds on
// one time scale and the file's L2C and force-copy rules applied.
//
// The stream starts at the first epoch the scan found inside the occupation's span (its
// remembered file position and the time reference that governs it), so the scan results of
// the file item and the occupation must be in place before a stream is opened.
//
// Threads: a stream belongs to one engine thread between open and close and takes no locks;
// the items it reads are read-only while engines run (the navigation coordinates are read
// without the solution lock, as a plain copy). Leap seconds go through the leap table the
// stream is given, which locks for itself.
#pragma once

#include <cstdint>
#include <memory>

#include "base/buf_file.h"
#include "base/sat.h"
#include "base/time_ms.h"
#include "job/items.h"
#include "job/leap_seconds.h"
#include "raw/raw_records.h"
#include "raw/record_reader.h"
#include "vox/vox_sdk_epoch.h"

namespace vox {

// The raw-file time reference that dates the epochs after it.
struct EpochTimeReference {
  RawTime time;
  bool gps = false;  // time system GPS; else UTC-based
  uint32_t leap_seconds = 0;
};

class EpochStream {
 public:
  // Null when the occupation has no file or no epochs, when from lies after to (after
  // clamping to the span), or when the file or its time reference cannot be read. The stream
  // dates UTC-based epochs by the leap table and adds the counts the file reports to it.
  static std::unique_ptr<EpochStream> Open(TOccupItem& occupation, LeapTable& leaps,
                                           uint32_t interval_ms, const TimeMs* from,
                                           const TimeMs* to);
  ~EpochStream();
  EpochStream(const EpochStream&) = delete;
  EpochStream& operator=(const EpochStream&) = delete;

  // The first epoch at or after *wanted (the start when null), ignoring the interval.
  bool Find(const TimeMs* wanted, vox_EpochData& out);
  // The next epoch on the interval grid; only after an epoch was delivered.
  bool GetNext(vox_EpochData& out);
  // The next valid satellite of the delivered epoch.
  bool GetSatellite(vox_EpochSatData& out);

  const TimeMs& start() const { return start_; }
  const TimeMs& end() const { return end_; }
  uint32_t interval() const { return interval_; }
  const EpochTimeReference& time_reference() const { return time_ref_; }

 private:
  EpochStream(TOccupItem& occupation, LeapTable& leaps, const TimeMs& start, const TimeMs& end,
              uint32_t interval_ms);

  bool Position();
  void TakeTimeReference(const TimeRefRecord& r);
  // The tag of the record read next (3 is taken as the time reference first); 0 at the end
  // of the data or when the file cannot be read.
  uint8_t ReadRecord();
  // Decodes the current epoch record's header; false when it is damaged.
  bool DecodeEpoch(TimeMs& time);
  void Deliver(const TimeMs& time, vox_EpochData& out);
  bool OnGrid(const TimeMs& time);
  // One satellite block at the cursor; false when the blocks ran out.
  bool ReadSatellite(vox_EpochSatData& out, bool& valid);
  void ApplyL2cRules(vox_EpochSatData& out) const;
  void ApplyForceCopy(vox_EpochSatData& out, SatSystem system) const;
  double CodeSeconds(double pseudorange, SatSystem system) const;

  enum class State { kReady, kDelivered };

  TOccupItem& occupation_;
  TChainItem& file_;
  LeapTable& leaps_;
  TimeMs start_;
  TimeMs end_;
  State state_ = State::kReady;
  uint32_t interval_;
  uint32_t grid_base_ = 0;   // seconds
  int64_t next_wanted_ = 0;  // ms since the grid base

  TBufFile input_;
  RecordReader reader_;
  EpochTimeReference time_ref_;
  EpochTimeReference opening_time_ref_;  // the one governing the first epoch

  bool tag51_ = false;
  ByteSpan blocks_;  // the satellite blocks not yet read
  uint32_t blocks_left_ = 0;
  uint8_t sat_count_ = 0;
};

}  // namespace vox

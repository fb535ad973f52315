// TResultFile: the result writer. It frames records into the job's result file or into an
// engine thread's temporary file, writes the run's messages, and merges a thread's file
// into the job's file.
//
// File layout: a sequence of records [u8 kind][u16 length L][payload][u16 L], where L counts
// the whole record (payload + 5). The first record is the header (kind 1), the last the end
// record (kind 0).
//
// The job's file (Open) is written under a temporary name beside its own, "<path>.tmp", and
// put in the place of any earlier file at that path when Close succeeds; a run that dies or
// fails to close it leaves the earlier file as it was. While it is open the writer holds a
// claim on "<path>.lock", so that one run at a time writes a given result path.
//
// Concurrency: a writer is used by one thread at a time and has no lock of its own. The job
// thread uses the task's writer; each engine thread writes through its own thread writer.
// Records that several threads may write to the task's writer (occupation and solution
// records) are written under the task's "solution" lock, held by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/buf_file.h"
#include "base/status.h"
#include "platform/file_system.h"
#include "vox/vox_sdk_results.h"

namespace vox {

// Record kinds of the result file.
enum ResultKind : uint8_t {
  kKindEnd = 0,
  kKindHeader = 1,
  kKindPlotLineV100 = 4,
  kKindMessage = 29,
  kKindSolutionStart = 30,
  kKindVector = 33,
  kKindOccupation = 34,
  kKindFan = 35,
  kKindRay = 36,
  kKindPlotEpochV100 = 37,
  kKindSatelliteA = 38,
  kKindSatelliteB = 39,
  kKindVectorSpan = 40,
  kKindFanSpan = 41,
  kKindSatelliteC = 52,
  kKindPlotLineV101 = 53,
  kKindPlotEpochV101 = 54,
  kKindSatelliteD = 55,
};

// Largest payload a record may carry (its length field then reads 16382).
constexpr size_t kMaxRecordPayload = 16377;
constexpr uint32_t kDefaultResultVersion = 100;
// The header's format number; fixed, it does not follow the job's result version.
constexpr uint32_t kResultFormatNumber = 4178;

// Message flags of WriteMessage.
constexpr uint32_t kMessageOpenLevel = VOX_MSG_OPEN_LEVEL;    // one level deeper (before writing)
constexpr uint32_t kMessageCloseLevel = VOX_MSG_CLOSE_LEVEL;  // one level back
constexpr uint32_t kMessageMark400 = VOX_MSG_MARK;

class TResultFile {
 public:
  TResultFile() = default;
  explicit TResultFile(std::string path) : path_(std::move(path)) {}
  ~TResultFile();
  TResultFile(const TResultFile&) = delete;
  TResultFile& operator=(const TResultFile&) = delete;

  const std::string& path() const { return path_; }
  void set_path(std::string path) { path_ = std::move(path); }

  // Claims the path, creates the file under its temporary name and writes the header record.
  // Fails when another run holds the path ("in use by another run"), when the file cannot
  // be created or its header not written, with the system's reason.
  Status Open();
  // What Open would say about the path, without writing the file: the same refusals (no
  // path, a file there that cannot be written, another run holding the path, a folder that
  // is missing or cannot be written), the lock file made and removed again at once.
  Status Probe();
  // Open for an engine thread's file, which CreateUniqueTempFile made new and empty. The
  // file is kept as it is rather than emptied again (some file systems, ext4 among them,
  // write a file that was emptied out to disk when it is closed, and a thread file is
  // deleted right after the merge), and it is written through the largest buffer the
  // buffer-size rule knows, whatever its volume, as it is private and read back whole. A
  // file that is not empty is replaced as by Open.
  Status OpenThreadFile();
  // Writes the end record, then flushes and closes the file, and puts a file made by Open in
  // the place of the previous one. Ok when the end record and everything before it reached
  // the file and it is in place; otherwise the temporary file is removed (a thread file is
  // left to its owner, who removes it).
  Status Close();
  bool is_open() const;
  // False once any write failed (or the file is not open).
  bool good() const;

  // Frames and writes one record. Kinds 4 and 53 take a plot line description in its
  // in-memory form (PlotLineDescIm / PlotLineDescEx) and store it encoded. False for a
  // payload above kMaxRecordPayload (nothing is written) or when the file is not good.
  bool WriteRecord(uint8_t kind, const void* bytes, size_t count);

  // A message record (kind 29). flags: low four bits choose the message type; 0x10 nests
  // one level deeper, 0x20 one level back; 0x400 marks the type. Text is cut to 255 bytes;
  // null is stored as empty.
  bool WriteMessage(const char* text, uint32_t flags);

  // Copies the records of a closed thread file into this writer, leaving out its header and
  // stopping at its end record. A record whose framing does not fit the file ends the copy.
  // Fails when the thread file cannot be read, its records are damaged or this file cannot
  // take them; *copied (if given) receives the number of records copied either way.
  Status Append(const std::string& thread_file_path, size_t* copied = nullptr);

  // The writer's bookkeeping (see the class comment).
  int32_t nesting_depth = 0;
  uint32_t plot_counter = 0;  // raised by each plot stream opened on this writer
  uint32_t progress = 0;      // last progress percentage reported through this writer
  uint32_t result_version = kDefaultResultVersion;
  void* lock_slot = nullptr;  // reserved; no locking goes through it

 private:
  bool WriteFramed(uint8_t kind, const uint8_t* payload, size_t count);
  Status WriteHeader();
  // After a write: true when the file is still good, else false with the first failure kept.
  bool Wrote();
  // what, followed by the reason of the first failed write when there was one.
  Status FailedBecause(std::string_view what) const;
  // The failure of the last write, with the system's reason.
  Status WriteFailure(std::string_view what) const;

  // Removes the temporary file of Open, if any, and lets the path's claim go.
  void Discard();

  std::string path_;
  std::string temporary_path_;  // set by Open until Close puts the file in place
  // Open's first step: the path refused or claimed.
  Status ClaimPath();

  std::unique_ptr<platform::PathClaim> claim_;
  TBufFile file_;
  Status first_failure_;  // the first write that failed since the file was opened
};

// The message type stored for the low four bits of the message flags.
uint32_t MessageType(uint32_t flags);

}  // namespace vox

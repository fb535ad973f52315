// The epochs of one occupation cut into a fixed number of chunks of its time span, so that the
// raw filter's threads can solve them side by side. A chunk's result depends only on its own
// epochs, never on which thread ran it or how many there were.
//
// Each thread reads through an epoch stream of its own. Streams only move forward cheaply
// (finding an epoch re-reads the file from the occupation's start), and the work pool hands
// out chunks in ascending order, so a chunk takes the free stream that stands nearest before
// its start and skips ahead from there; a new stream is opened only when none is free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vox/vox_engine.h"

namespace voxeng::rawfilter {

// Enough chunks to keep two to eight threads busy to the end, few enough that each chunk's
// first epoch (solved from the Earth's centre) and the skipping between them cost little.
inline constexpr size_t kEpochChunks = 16;

// Milliseconds of a time tag, for ordering.
inline int64_t Milliseconds(const TimeMs& t) {
  return int64_t{t.seconds} * 1000 + t.ms;
}
inline int64_t Milliseconds(const vox_EpochData& e) {
  return int64_t{e.seconds} * 1000 + e.ms;
}

// Chunk c covers [Start(c), Start(c + 1)) of the occupation's span [first, last].
class EpochChunks {
 public:
  EpochChunks(const TimeMs& first, const TimeMs& last)
      : first_(Milliseconds(first)), span_(Milliseconds(last) - first_ + 1) {}
  int64_t Start(size_t chunk) const {
    return first_ + span_ * static_cast<int64_t>(chunk) / static_cast<int64_t>(kEpochChunks);
  }

 private:
  int64_t first_, span_;
};

// A stream and the epoch it delivered but nobody has used yet.
struct ChunkReader {
  void* stream = nullptr;
  bool has_epoch = false;
  vox_EpochData epoch{};
  // Moves to the first epoch at or after `start` (ms); false when the stream has none left.
  bool SkipTo(int64_t start);
  // Moves past the current epoch (whose satellites may have been read).
  void Next();
};

class ChunkReaders {
 public:
  explicit ChunkReaders(uint32_t occupation_id) : occupation_id_(occupation_id) {}
  ~ChunkReaders();
  ChunkReaders(const ChunkReaders&) = delete;
  ChunkReaders& operator=(const ChunkReaders&) = delete;

  // A stream for the chunk starting at `start` (ms), standing at its first epoch when it has
  // one; null when no stream could be opened. Give it back with Release.
  ChunkReader* Acquire(int64_t start);
  void Release(ChunkReader* reader);
  size_t opened() const { return readers_.size(); }

 private:
  uint32_t occupation_id_;
  std::mutex mutex_;
  std::vector<ChunkReader*> readers_, free_;
};

}  // namespace voxeng::rawfilter

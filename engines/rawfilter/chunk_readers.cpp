/*
 * Lends epoch streams of one occupation to threads solving chunks, and reuses them. Acquire takes
 * the free stream standing latest at or before a chunk's start and skips it forward, or else opens
 * a new one. Release puts it back on the free list. readers_ owns every stream until the
 * destructor closes them, free_ holds the idle ones, and mutex_ guards both.
 */
#include "chunk_readers.h"

#include <cstring>

namespace voxeng::rawfilter {

bool ChunkReader::SkipTo(int64_t start) {
  while (has_epoch && Milliseconds(epoch) < start)
    Next();
  return has_epoch;
}

void ChunkReader::Next() {
  // Once false it stays false, so an ended stream is never read again.
  has_epoch = has_epoch && vox_GetNextEpoch(stream, &epoch) != 0;
}

ChunkReaders::~ChunkReaders() {
  for (ChunkReader* r : readers_) {
    vox_CloseEpochStream(r->stream);
    delete r;
  }
}

ChunkReader* ChunkReaders::Acquire(int64_t start) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The free stream nearest before the start skips the least; one past it cannot go back.
    size_t best = free_.size();
    for (size_t k = 0; k < free_.size(); ++k) {
      const ChunkReader* r = free_[k];
      // Streams already past the start are skipped, because they cannot move back.
      if (!r->has_epoch || Milliseconds(r->epoch) > start) continue;
      if (best == free_.size() || Milliseconds(r->epoch) > Milliseconds(free_[best]->epoch))
        best = k;
    }
    if (best < free_.size()) {
      ChunkReader* r = free_[best];
      free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
      r->SkipTo(start);
      return r;
    }
  }
  // A new stream, found at the chunk's start (every chunk lies inside the occupation's span).
  void* stream = vox_OpenEpochStream(occupation_id_, 0, nullptr, nullptr);
  if (stream == nullptr) return nullptr;
  auto* r = new ChunkReader;
  r->stream = stream;
  std::memset(&r->epoch, 0, sizeof r->epoch);
  r->has_epoch = vox_FindEpoch(stream, nullptr, &r->epoch) != 0;
  if (r->has_epoch && Milliseconds(r->epoch) < start) {
    // A start of 12345 ms becomes 12 s and 345 ms.
    const TimeMs at{static_cast<uint32_t>(start / 1000), static_cast<uint16_t>(start % 1000)};
    r->has_epoch = vox_FindEpoch(stream, &at, &r->epoch) != 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  readers_.push_back(r);
  return r;
}

void ChunkReaders::Release(ChunkReader* reader) {
  if (reader == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(reader);
}

}  // namespace voxeng::rawfilter

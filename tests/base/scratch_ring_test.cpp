/*
 * Tests the per-thread scratch ring that hands out short-lived buffers, and the short-text copy
 * and format helpers built on it. Each take goes at the ring's current offset, or wraps to
 * kScratchRingFirstOffset when it does not fit. The tests trace exact offsets, so the ring's
 * position carries over from one take to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "base/scratch_ring.h"
#include "base/short_text.h"

namespace vox {
namespace {

// Byte distance of p from the start of the calling thread's ring block.
size_t OffsetIn(const char* p) {
  return static_cast<size_t>(reinterpret_cast<const uint8_t*>(p) - ScratchRingBlock());
}

TEST(ScratchRing, TakesWrapToTheStartWhenTheRequestDoesNotFit) {
  TakeFromRing(1);
  const char* first = TakeFromRing(10000);
  EXPECT_EQ(OffsetIn(first), kScratchRingFirstOffset + 1);
  const char* second = TakeFromRing(10000);
  EXPECT_EQ(OffsetIn(second), kScratchRingFirstOffset);
  EXPECT_EQ(ScratchRingOffset(ScratchRingBlock()), kScratchRingFirstOffset + 10000);
  // Exactly filling the ring does not wrap.
  const char* rest = TakeFromRing(kScratchRingBytes - 10004);
  // This take ends exactly at kScratchRingBytes, so even a one-byte take after it wraps.
  EXPECT_EQ(OffsetIn(rest), 10004u);
  EXPECT_EQ(OffsetIn(TakeFromRing(1)), kScratchRingFirstOffset);
  // A request larger than the whole ring is refused instead of running past the block.
  EXPECT_EQ(TakeFromRing(kScratchRingBytes), nullptr);
  EXPECT_NE(TakeFromRing(kScratchRingMaxTake), nullptr);
}

TEST(ShortText, CopyAndFormatAreCutTo255Bytes) {
  const std::string long_text(300, 'x');
  const char* copy = ShortCopy(long_text.c_str());
  EXPECT_EQ(ShortTextLength(copy), 255u);
  EXPECT_EQ(std::string(copy), long_text.substr(0, 255));

  const std::string wide(400, 'y');
  // The 400 characters are cut at 255, so the trailing '|' never appears.
  const char* formatted = ShortFormat("%s|", wide.c_str());
  EXPECT_EQ(ShortTextLength(formatted), 255u);
  EXPECT_EQ(std::string(formatted), wide.substr(0, 255));

  const char* small = ShortFormat("%d-%s", 42, "ab");
  EXPECT_STREQ(small, "42-ab");
  EXPECT_EQ(ShortTextLength(small), 5u);
  // A null source or format yields an empty text, not null.
  EXPECT_STREQ(ShortCopy(nullptr), "");
  EXPECT_EQ(ShortFormat(nullptr)[0], '\0');
}

TEST(ShortText, FormatWrapsWhenLessThanItsReserveIsLeft) {
  // Leave 999 bytes: the format wraps to the start although its text is short.
  TakeFromRing(kScratchRingBytes);  // refused, changes nothing
  const char* fill = TakeFromRing(1);
  const size_t at = OffsetIn(fill);
  // After the one-byte take the offset is at + 1, so this take leaves it at kScratchRingBytes -
  // 999.
  TakeFromRing(kScratchRingBytes - 999 - at - 1);
  EXPECT_EQ(ScratchRingOffset(ScratchRingBlock()), kScratchRingBytes - 999);
  const char* text = ShortFormat("abc");
  // "abc" starts one byte into its take and the offset moves by 5, so a one-byte prefix and the
  // terminator come with its three characters.
  EXPECT_EQ(OffsetIn(text), kScratchRingFirstOffset + 1);
  EXPECT_EQ(ScratchRingOffset(ScratchRingBlock()), kScratchRingFirstOffset + 5);
  // With exactly 1000 left it stays in place.
  TakeFromRing(kScratchRingBytes - 1000 - (kScratchRingFirstOffset + 5));
  EXPECT_EQ(OffsetIn(ShortFormat("x")), kScratchRingBytes - 1000 + 1);
}

TEST(ShortText, ThreadsFormatIntoTheirOwnRings) {
  auto work = [](char letter, bool* ok) {
    *ok = true;
    for (int i = 0; i < 20000; ++i) {
      const char* text = ShortFormat("%c%d%c", letter, i, letter);
      const std::string expected = letter + std::to_string(i) + letter;
      // Yielding between formatting and checking lets the other thread format in between; the
      // texts stay intact only if it writes into a different ring.
      std::this_thread::yield();
      if (expected != text) *ok = false;
    }
  };
  bool ok_a = false, ok_b = false;
  std::thread a(work, 'a', &ok_a);
  std::thread b(work, 'b', &ok_b);
  a.join();
  b.join();
  EXPECT_TRUE(ok_a);
  EXPECT_TRUE(ok_b);
}

}  // namespace
}  // namespace vox

/*
 * Builds short texts in the calling thread's scratch ring. Each one is a length byte, up to 255
 * text bytes and a zero byte, and the pointer returned is just past the length byte. ShortCopy
 * asks the ring for exactly the room it needs, while ShortFormatV formats in place and then moves
 * the ring offset itself.
 */
#include "base/short_text.h"

#include <cstdio>
#include <cstring>

#include "base/scratch_ring.h"

namespace vox {

namespace {

// The short format reserves room for this much formatted text in place, and wraps the ring
// first when fewer than kFormatRoom bytes are left.
constexpr size_t kFormatReserve = 998;
constexpr size_t kFormatRoom = 1000;

}  // namespace

const char* ShortCopy(const char* text) {
  if (text == nullptr) text = "";
  // strnlen stops at 255, so a longer text is cut without being read past that point.
  const size_t length = strnlen(text, kShortTextMax);
  char* area = TakeFromRing(length + 2);
  area[0] = static_cast<char>(length);
  std::memcpy(area + 1, text, length);
  area[length + 1] = '\0';
  return area + 1;
}

const char* ShortFormatV(const char* format, va_list arguments) {
  uint8_t* block = ScratchRingBlock();
  uint32_t offset = ScratchRingOffset(block);
  // The length is known only after formatting, so the ring wraps whenever fewer than 1000 bytes
  // remain: 998 text bytes plus the length byte and the zero byte.
  if (kScratchRingBytes - offset < kFormatRoom) offset = kScratchRingFirstOffset;
  char* area = reinterpret_cast<char*>(block + offset);
  int written = format ? std::vsnprintf(area + 1, kFormatReserve + 1, format, arguments) : -1;
  if (written < 0) written = 0;
  // vsnprintf returns the uncut length. A 600-byte result therefore stores 255 and puts the zero
  // at area[256].
  const size_t length = static_cast<size_t>(written) < kShortTextMax ? written : kShortTextMax;
  area[0] = static_cast<char>(length);
  area[length + 1] = '\0';
  SetScratchRingOffset(block, static_cast<uint32_t>(offset + length + 2));
  return area + 1;
}

const char* ShortFormat(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const char* text = ShortFormatV(format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace vox

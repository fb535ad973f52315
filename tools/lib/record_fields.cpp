/*
 * Spells the bit words of result records out as "|"-joined names, and holds the state that
 * RecordFields carries from one record to the next. Describe (in the header) calls Remember as it
 * visits each record, so a message record that names a reference engine switches on
 * engine-specific names for the vector and ray values after it. A newer plot line record stores
 * its name under (stream, line) for later plot epochs. Lookups therefore reflect only records
 * already visited, in file order.
 */
#include "record_fields.h"

#include <cstdio>

#include "vox/vox_sdk_results.h"

namespace vox::tools {
namespace {

// Bounded, so that a crafted file of endless distinct lines cannot exhaust memory; no real
// file comes near it.
constexpr size_t kMaxRememberedLines = 1 << 16;

// Upper-case hex with at least two digits after "0x": 0xA0 gives "0xA0" and 0x5 gives "0x05".
std::string Hex2(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

// The separator goes only between parts, so a word with no named bits gives an empty string.
void Join(std::string& out, const std::string& part) {
  if (!out.empty()) out += '|';
  out += part;
}

}  // namespace

// The type value under the mask always comes first, so the result is never empty; each set flag
// bit is then appended.
std::string MessageTypeNames(uint32_t type) {
  std::string out = "type=" + std::to_string(type & VOX_MSG_RECORD_TYPE_MASK);
  if (type & VOX_MSG_RECORD_OPENS) Join(out, "open-level");
  if (type & VOX_MSG_RECORD_CLOSES) Join(out, "close-level");
  if (type & VOX_MSG_RECORD_MARK) Join(out, "mark");
  return out;
}

// Names are appended in a fixed order, high bits before low ones. The multi-bit fields print their
// value rather than their bits: flags & 0x300 equal to 0x300 gives "bits8-9=3", and (flags & 0xF0)
// equal to 0x30 gives "kind=0x30".
std::string VectorFlagNames(uint32_t flags) {
  std::string out;
  if (flags & VOX_RESULT_SOLVED) Join(out, "solved");
  if (flags & VOX_RESULT_RMS_OVER_LIMIT) Join(out, "rms-over-limit");
  for (int bit = 29; bit >= 25; --bit) {
    if (flags & (1u << bit)) Join(out, "fail-bit" + std::to_string(bit));
  }
  if (flags & VOX_RESULT_FAILURE_BIT24) Join(out, "fail-bit24");
  if (flags & VOX_RESULT_FAILURE_BIT18) Join(out, "bit18");
  if (flags & VOX_RESULT_EXTRA_VALUE) Join(out, "extra-value");
  if (flags & VOX_RESULT_REVERSED) Join(out, "reversed");
  if (flags & 0x400) Join(out, "bit10");
  if (flags & 0x300) Join(out, "bits8-9=" + std::to_string((flags >> 8) & 3));
  if (flags & 0xF0) Join(out, "kind=" + Hex2(flags & 0xF0));
  if (flags & 0xC) Join(out, "bits2-3=" + std::to_string((flags >> 2) & 3));
  if (flags & 0x3) Join(out, "bits0-1=" + std::to_string(flags & 3));
  return out;
}

// Only the position bit is named; any other flags give an empty string.
std::string FanFlagNames(uint32_t flags) {
  return (flags & VOX_RESULT_FAN_HAS_POSITION) ? "has-position" : "";
}

// The fix kind under VOX_FIX_KIND_MASK always comes first. Then every set bit from 2 to 30 is
// named on its own as "bitN"; bit 31 is never named.
std::string RayFlagNames(uint32_t flags) {
  std::string out = "fix=" + std::to_string(flags & VOX_FIX_KIND_MASK);
  if (flags & VOX_RAY_RECORD_MARK) Join(out, "bit3");
  for (int bit = 2; bit <= 30; ++bit) {
    if (flags & (1u << bit)) Join(out, "bit" + std::to_string(bit));
  }
  return out;
}

// With 0x4000 set, only the low 10 bits are shown as a raw line number: 0x4005 gives "raw-line=5".
// Otherwise the low 3 bits index the combination table, where 0 adds nothing, and "option-m" needs
// both 0x200 and 0x10.
std::string PlotLineFlagNames(uint16_t flags) {
  if (flags & 0x4000) return "raw-line=" + std::to_string(flags & 0x3FF);
  static const char* kCombination[8] = {"",      "first-frequency", "second-frequency", "plus",
                                        "minus", "iono-free",       "third-frequency",  "7"};
  std::string out;
  if (flags & 7) Join(out, kCombination[flags & 7]);
  if ((flags & 0x210) == 0x210) Join(out, "option-m");
  if (flags & 0x20) Join(out, "option-c");
  if (flags & 0x100) Join(out, "pair");
  if (flags & 0x400) Join(out, "code-signal");
  return out;
}

// The low 3 bits use the same table positions as the plot line flags under different names; each
// remaining bit is then tested on its own.
std::string SatelliteFlagNames(uint16_t flags) {
  static const char* kCombination[8] = {"", "L1", "L2", "plus", "minus", "iono-free", "L5", "7"};
  std::string out;
  if (flags & 7) Join(out, kCombination[flags & 7]);
  if (flags & 0x100) Join(out, "pair");
  if (flags & 0x400) Join(out, "code");
  if (flags & 0x10) Join(out, "bit8");
  if (flags & 0x20) Join(out, "bit9");
  if (flags & 0x200) Join(out, "bit14");
  if (flags & 0x8000) Join(out, "bit15");
  return out;
}

// Both flags are only ever set, never cleared. Once a message names an engine, every later vector
// or ray described by this RecordFields uses the engine's names.
void RecordFields::Remember(const MessageRec& r) {
  if (const auto engine = report::ReferenceEngineOf(r.text)) {
    vector_values_ |= report::FillsVectorValues(*engine);
    ray_values_ |= report::FillsRayValues(*engine);
  }
}

void RecordFields::Remember(const PlotLineRec& r) {
  // The older records' epochs name no line, so only the newer lines are remembered.
  if (!r.v101) return;
  // Below the cap any line is stored, while at the cap only lines already known may change their
  // name. A repeated (stream, line) keeps the last name seen.
  if (v101_names_.size() < kMaxRememberedLines || v101_names_.count({r.stream_id, r.index}))
    v101_names_[{r.stream_id, r.index}] = r.name;
}

// Gives an empty name when no line record was remembered for the pair, for example when the epoch
// comes before its line record or when the cap dropped the line.
std::string RecordFields::LineName(uint16_t stream_id, uint16_t index) const {
  auto it = v101_names_.find({stream_id, index});
  return it != v101_names_.end() ? it->second : "";
}

}  // namespace vox::tools

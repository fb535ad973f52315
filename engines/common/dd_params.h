// The parameter block of the differential engines (static and kinematic), as the job file
// sets it in [JOB] for all and in [VECTOR:n] / [FAN:n] for one (docs/engine-parameters.md):
//   ElevationMask  degrees above the horizon, 0 to 60 (default 15)
//   Interval       seconds between the epochs used, 0 to 3600, 0 for every epoch (default 0)
//   MinRatio       ratio the integer fix needs to be accepted, 1 to 100 (default 3)
//   IonoFreeFrom   km from which a fixed static baseline takes its position from the
//                  ionosphere-free combination of L1 and L2, 0 to 1000 (default 4)
// vox copies blocks byte for byte, so the block is plain data with a fixed layout. It records
// which values the job set, and a tag of its layout: the raw filter, which has no block of
// its own, reads the job's mask from it when the job set one (see rawfilter.cpp).
//
// vox ignores what _eng_SetParam answers and parses the job before any engine can speak, so a
// value out of range (or not a number) is kept in the block as text, the default in force,
// and the engine says so when it runs (DdParamWarnings).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vox/vox_engine.h"

namespace voxeng {

inline constexpr size_t kDdKeyCount = 4;
inline constexpr size_t kRefusedText = 16;  // characters kept of a refused value

#pragma pack(push, 1)
struct VOX_PACKED DdParams {
  ParameterBlock head;
  float elevation_mask_deg;
  uint32_t interval_ms;
  float min_ratio;
  float iono_free_from_km;
  uint32_t layout;   // kDdParamsLayout: tells this block from another engine's of the same size
  uint32_t given;    // kGiven* bits of the values the job set; the others are defaults
  uint32_t refused;  // kGiven* bits of values out of range or not numbers; defaults in force
  char refused_text[kDdKeyCount][kRefusedText];  // per key, the refused value (cut short)
};
#pragma pack(pop)

inline constexpr uint32_t kDdParamsLayout = 0x33504444u;  // "DDP3" in memory
inline constexpr uint32_t kGivenElevationMask = 1u, kGivenInterval = 2u, kGivenMinRatio = 4u,
                          kGivenIonoFreeFrom = 8u;

// Every key with its range and default, in the order of the kGiven* bits.
struct DdKey {
  const char* name;
  double low, high, fallback;
  const char* unit;
};
inline constexpr DdKey kDdKeys[kDdKeyCount] = {
    {"ElevationMask", 0, 60, 15, " degrees"},
    {"Interval", 0, 3600, 0, " s"},
    {"MinRatio", 1, 100, 3, ""},
    // From 4 km the differential ionosphere (typically 0.5 to 1 ppm: 2 to 4 mm) biases an L1
    // baseline by more than the ionosphere-free combination's threefold noise costs an hour's
    // fixed one (docs/engine-parameters.md has the figures).
    {"IonoFreeFrom", 0, 1000, 4, " km"},
};

inline void SetDdValue(DdParams& p, size_t key, double v) {
  if (key == 0) p.elevation_mask_deg = static_cast<float>(v);
  if (key == 1) p.interval_ms = static_cast<uint32_t>(v * 1000.0 + 0.5);
  if (key == 2) p.min_ratio = static_cast<float>(v);
  if (key == 3) p.iono_free_from_km = static_cast<float>(v);
}

inline void InitDdParams(DdParams& p) {
  std::memset(reinterpret_cast<char*>(&p) + sizeof p.head, 0, sizeof p - sizeof p.head);
  p.head.size = sizeof(DdParams);
  for (size_t k = 0; k < kDdKeyCount; ++k)
    SetDdValue(p, k, kDdKeys[k].fallback);
  p.layout = kDdParamsLayout;
}

// True when a block copied out of vox is one of ours, whole.
inline bool IsDdParams(const DdParams& p) {
  return p.head.size == sizeof(DdParams) && p.layout == kDdParamsLayout;
}

inline void EnumDdParams(vox_EnumParamCallback callback, void* context) {
  if (callback == nullptr) return;
  for (const DdKey& key : kDdKeys)
    callback(context, 0, key.name);
}

// Stores one value given as text. A value out of range or not a number leaves the key at its
// default and is noted for the warning; an unknown name is ignored.
inline bool SetDdParam(ParameterBlock* block, const char* name, const char* value) {
  if (block == nullptr || name == nullptr || value == nullptr) return false;
  if (block->allocated < sizeof(DdParams)) return false;
  auto* p = reinterpret_cast<DdParams*>(block);
  size_t key = 0;
  while (key < kDdKeyCount && std::strcmp(name, kDdKeys[key].name) != 0)
    ++key;
  if (key == kDdKeyCount) return false;
  const uint32_t bit = 1u << key;
  // Job values use the point whatever the host's locale; the whole text must be the number.
  double v = 0;
  const char* end = value + std::strlen(value);
  const auto parsed = std::from_chars(value, end, v);
  const bool number = parsed.ec == std::errc() && parsed.ptr == end;
  if (number && v >= kDdKeys[key].low && v <= kDdKeys[key].high) {
    SetDdValue(*p, key, v);
    p->given |= bit;
    p->refused &= ~bit;
    return true;
  }
  SetDdValue(*p, key, kDdKeys[key].fallback);
  p->given &= ~bit;
  p->refused |= bit;
  std::snprintf(p->refused_text[key], kRefusedText, "%s", value);
  return false;
}

// One warning per refused value: the key, the value, its range and the default in force.
inline std::vector<std::string> DdParamWarnings(const DdParams& p) {
  std::vector<std::string> out;
  for (size_t k = 0; k < kDdKeyCount; ++k) {
    if ((p.refused & (1u << k)) == 0) continue;
    const DdKey& key = kDdKeys[k];
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s=%.*s is not a value from %g to %g%s; the default %g is used", key.name,
                  static_cast<int>(kRefusedText - 1), p.refused_text[k], key.low, key.high,
                  key.unit, key.fallback);
    out.push_back(text);
  }
  return out;
}

// The parameters of one item as vox copies them out of its block (or the defaults).
template <class Getter>
DdParams ItemDdParams(Getter get, uint32_t item_id) {
  DdParams p;
  std::memset(&p, 0, sizeof p);
  InitDdParams(p);
  DdParams copy = p;
  copy.head.size = 0;
  copy.head.allocated = sizeof(DdParams);
  if (get(item_id, &copy.head) && IsDdParams(copy)) p = copy;
  return p;
}

// The warnings of the items' blocks, each once (a value of [JOB] reaches every item).
template <class Getter>
std::vector<std::string> RefusedDdParams(Getter get, const std::vector<uint32_t>& item_ids) {
  std::vector<std::string> out;
  for (uint32_t id : item_ids)
    for (const std::string& w : DdParamWarnings(ItemDdParams(get, id)))
      if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  return out;
}

}  // namespace voxeng

// The four parameter-block exports of an engine whose parameters are DdParams (the static and
// the kinematic engine): one definition, expanded once at file scope in each engine.
#define VOXENG_EXPORT_DD_PARAMETERS()                                                        \
  VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_GetParamBlockSize(void) {                         \
    return sizeof(voxeng::DdParams);                                                         \
  }                                                                                          \
  VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_InitParamBlock(ParameterBlock* block) {           \
    if (block == nullptr || block->allocated < sizeof(voxeng::DdParams)) return 0;           \
    voxeng::InitDdParams(*reinterpret_cast<voxeng::DdParams*>(block));                       \
    return 1;                                                                                \
  }                                                                                          \
  VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_EnumParamName(vox_EnumParamCallback callback,     \
                                                         void* context) {                    \
    voxeng::EnumDdParams(callback, context);                                                 \
    return 1;                                                                                \
  }                                                                                          \
  VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_SetParam(ParameterBlock* block, const char* name, \
                                                    const char* value) {                     \
    return voxeng::SetDdParam(block, name, value) ? 1 : 0;                                   \
  }

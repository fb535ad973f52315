// What the library's scan learns from one file, as named values.
#include <cstdio>
#include <string>

#include "base/gps_time.h"
#include "base/sat.h"
#include "job/items.h"
#include "raw/ephemeris_store.h"
#include "raw/meteo_track.h"
#include "raw/precise_store.h"
#include "raw/raw_records.h"
#include "raw/scan.h"
#include "raw_view.h"

namespace voxtools {

using json = nlohmann::ordered_json;
using namespace vox;

namespace {

// Log callback for the scan: each piece of text is appended to the std::string given as context,
// which ScanReportOf points at its local log.
void CollectLog(void* context, const char* text) {
  *static_cast<std::string*>(context) += text;
}

// Only bits 0 to 9 are named, and higher bits are ignored: a mask of 0x5 gives the names of bits 0
// and 2, in that order.
json MaskNames(uint32_t mask) {
  json names = json::array();
  for (int bit = 0; bit < 10; ++bit)
    if (mask & (1u << bit)) names.push_back(SignalMaskBitName(bit));
  return names;
}

// Index g here must match the first index of f.force_copy[g][s] in Describe, since each set entry
// is reported under kCopyRules[g].
const char* const kCopyRules[6] = {"L1_to_CA_code",  "L1_to_CA_phase",  "CA_to_L1_code",
                                   "CA_to_L1_phase", "L2C_to_L2P_code", "L2C_to_L2P_phase"};

// The fields that come from the raw file header and its epochs are written only for a raw
// observation file. Ephemeris and precise-sample counts are written for every kind, listing only
// satellites with a non-zero count.
json Describe(const TChainItem& f, const ScanDetails& d, const EphemerisStore& eph,
              const PreciseStore& precise, const MeteoTrackList& meteo, int status,
              const std::string& log) {
  json j;
  j["file"] = f.path;
  j["kind"] = d.kind == ScanDetails::Kind::kRaw       ? "raw observation file"
              : d.kind == ScanDetails::Kind::kPrecise ? "precise orbit file"
                                                      : "unknown";
  j["status"] = status;
  // Any status other than the three named ones is reported as "can not be opened".
  j["status_text"] = status == kScanComplete     ? "read to its end"
                     : status == kScanEndedEarly ? "ended early"
                     : status == kScanNotUsable  ? "not usable"
                                                 : "can not be opened";
  if (d.kind == ScanDetails::Kind::kRaw) {
    j["byte_order"] = d.order == ByteOrder::kBig ? "big-endian" : "little-endian";
    j["receiver"] = f.receiver_text;
    j["epochs"] = f.epoch_count;
    j["first_epoch"] = CalendarText(f.first_epoch);
    j["last_epoch"] = CalendarText(f.last_epoch);
    j["interval_ms"] = f.epoch_interval_ms;
    j["max_satellites"] = f.max_satellites;
    json seen = json::array();
    for (unsigned i = 0; i < kSatIndexCount; ++i) {
      if (!d.satellites_seen.test(i)) continue;
      char name[4];
      SatIndexName(i, name);
      seen.push_back(name);
    }
    j["satellites"] = seen;
    json masks, copies;
    for (int s = 0; s < kSystemCount; ++s) {
      const char* system = SystemName(static_cast<SatSystem>(s));
      masks[system] = MaskNames(f.signal_masks[s]);
      json rules = json::array();
      for (int g = 0; g < 6; ++g)
        if (f.force_copy[g][s]) rules.push_back(kCopyRules[g]);
      copies[system] = rules;
    }
    j["signal_masks"] = masks;
    j["force_copy"] = copies;
    char mask_text[16];
    // Always eight upper-case hex digits: a mask of 0x1F prints as "0000001F".
    std::snprintf(mask_text, sizeof mask_text, "%08X", f.c2_usable_mask);
    j["c2"] = {
        {"offset", f.c2_l2_offset}, {"usable_mask", mask_text}, {"enabled", f.c2_usable_mask != 0}};
    j["stop_offset"] = d.stop_offset;
    uint32_t samples = 0;
    // The samples of all meteo tracks are summed into one count.
    for (const TMeteoTrack& t : meteo)
      samples += t.sample_count;
    j["meteo_samples"] = samples;
  }
  json ephemerides, positions;
  for (unsigned i = 0; i < kSatIndexCount; ++i) {
    char name[4];
    SatIndexName(i, name);
    if (eph.Count(i)) ephemerides[name] = eph.Count(i);
    if (precise.count(i)) positions[name] = precise.count(i);
  }
  // An ordered_json that never got a key is null, so empty counts are replaced by {} to keep the
  // field an object.
  j["ephemerides"] = ephemerides.is_null() ? json::object() : ephemerides;
  j["precise_samples"] = positions.is_null() ? json::object() : positions;
  j["log"] = log;
  return j;
}

}  // namespace

// The stores are locals whose addresses go into sinks, and ScanFile fills them during the call. A
// file of no known kind that the scan could not use becomes foreign. Every other result except a
// complete scan, including an early end and a file that cannot be opened, becomes damaged.
ScanReport ScanReportOf(const std::string& path) {
  TChainItem file(1, path, false, false);
  EphemerisStore eph;
  PreciseStore precise;
  MeteoTrackList meteo;
  ScanDetails details;
  std::string log;
  ScanSinks sinks;
  sinks.ephemerides = &eph;
  sinks.precise = &precise;
  sinks.meteo = &meteo;
  // The log sink is a function and context pair; the context must be the std::string that
  // CollectLog expects.
  sinks.log = {&CollectLog, &log};
  sinks.details = &details;
  const int status = ScanFile(file, sinks);
  ScanReport report;
  report.fields = Describe(file, details, eph, precise, meteo, status, log);
  if (details.kind == ScanDetails::Kind::kNone && status == kScanNotUsable)
    report.end = kInspectForeign;
  else
    report.end = status == kScanComplete ? kInspectComplete : kInspectDamaged;
  return report;
}

}  // namespace voxtools

// Writes one raw observation file from a RINEX observation file (2.10, 2.11, 3.0x, 4.0x; plain,
// compressed or compact, see rinex_reader.h) and any number of RINEX navigation files:
//   tag 1   the file header (type "O");
//   tag 2   the receiver identification: marker name, agency, receiver number, type, version
//           (vox shows "<type> #<number> (<version>)");
//   tag 3   a GPS time reference at the start of every day that has epochs, carrying GPS - UTC
//           from the first navigation header that states it (else the observation header's);
//   13/45, 14, 21, 47, 49  the broadcast ephemerides of GPS, QZSS J01-J05 (as GPS 33-37),
//           GLONASS, SBAS, Galileo and BDS (see rinex_ephemerides.h);
//   tag 51  one epoch record per RINEX epoch (event epochs and cycle-slip records are left out).
//
// Epoch times are moved to GPS time (BDT + 14 s; GLONASS time + leap seconds; Galileo and QZSS
// time taken as GPS time). Code values are the RINEX pseudoranges in metres, phases the RINEX
// phases in cycles, both unchanged. B2 is the L1 signal strength (the S observable of the
// chosen L1 signal, in whole dB-Hz), B3 the loss-of-lock bits of the L1 and L2 phases (bit 0 of
// the RINEX loss-of-lock indicator); the L5 loss-of-lock indicator and the strength digits
// are dropped, because the satellite block has no room for them.
//
// Observation types, satellites and navigation messages without a place in our records are
// left out and counted. Warnings (in the summary; the conversion still succeeds) name
// what makes the output unfit for processing: no navigation file, a navigation file that
// covers none of the observations, observed satellites without an ephemeris near them.
//
// The output is written under a temporary name in the output's folder and renamed at the end,
// so a failed conversion leaves nothing under the output name; an output that is one of the
// inputs is refused before anything is read.
#include "rinex_convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "conversion_warnings.h"
#include "raw_fields.h"
#include "raw_writer.h"
#include "rinex_ephemerides.h"
#include "rinex_reader.h"

namespace voxtools::rinex {

namespace {

namespace fs = std::filesystem;

// ---- observables -----------------------------------------------------------------------------

// One RINEX signal (band and attribute of its observation codes) and the signal code our
// records give it. A slot takes the first signal of its list that the satellite has.
struct SignalChoice {
  char band;
  char attr;
  uint8_t code;
};
using SlotList = std::array<std::vector<SignalChoice>, 5>;  // L1C, L1P, L2C, L2P, L5X

const SlotList& SlotsOf(char system) {
  static const SlotList kGps = {{{{'1', 'C', 16}},
                                 {{'1', 'P', 20}, {'1', 'W', 21}},
                                 {{'2', 'L', 35}, {'2', 'X', 35}, {'2', 'S', 34}, {'2', 'C', 32}},
                                 {{'2', 'P', 36}, {'2', 'W', 37}},
                                 {{'5', 'X', 83}, {'5', 'Q', 83}, {'5', 'I', 82}}}};
  // QZSS J01-J05, carried as GPS 33-37: L1C (D, P, X) fills slot L1P; no P code on L2.
  static const SlotList kQzss = {{{{'1', 'C', 16}},
                                  {{'1', 'X', 19}, {'1', 'L', 18}, {'1', 'S', 17}},
                                  {{'2', 'L', 35}, {'2', 'X', 35}, {'2', 'S', 34}},
                                  {},
                                  {{'5', 'X', 83}, {'5', 'Q', 83}, {'5', 'I', 82}}}};
  static const SlotList kGlonass = {
      {{{'1', 'C', 16}}, {{'1', 'P', 17}}, {{'2', 'C', 33}}, {{'2', 'P', 34}}, {}}};
  static const SlotList kSbas = {
      {{{'1', 'C', 16}}, {}, {}, {}, {{'5', 'X', 82}, {'5', 'Q', 82}, {'5', 'I', 82}}}};
  // Galileo: E1, E5a, E5b, E5 (AltBOC), E6.
  static const SlotList kGalileo = {
      {{{'1', 'X', 18}, {'1', 'C', 18}, {'1', 'B', 18}},
       {{'5', 'X', 83}, {'5', 'Q', 82}, {'5', 'I', 81}},
       {{'7', 'X', 115}, {'7', 'Q', 114}, {'7', 'I', 113}},
       {{'8', 'X', 67}, {'8', 'Q', 66}, {'8', 'I', 65}},
       {{'6', 'X', 102}, {'6', 'C', 100}, {'6', 'B', 98}, {'6', 'A', 97}, {'6', 'Z', 103}}}};
  // BDS: B1I (band 2 since RINEX 3.02), B2I (band 7), B3I (band 6).
  static const SlotList kBds = {{{{'2', 'I', 33}, {'2', 'X', 35}},
                                 {{'2', 'Q', 34}},
                                 {{'7', 'I', 113}, {'7', 'X', 115}},
                                 {{'7', 'Q', 114}},
                                 {{'6', 'I', 97}, {'6', 'X', 99}}}};
  static const SlotList kNone = {};
  switch (system) {
    case 'G':
      return kGps;
    case 'J':
      return kQzss;
    case 'R':
      return kGlonass;
    case 'S':
      return kSbas;
    case 'E':
      return kGalileo;
    case 'C':
      return kBds;
    default:
      return kNone;
  }
}

class EpochConverter {
 public:
  explicit EpochConverter(ObsReader& reader) : reader_(reader) {}

  // The satellite block of one RINEX satellite; false when none of its signals has a slot.
  bool Convert(const SatObservations& sat, RawSatellite& out) {
    const auto raw = RawSatelliteOf(sat.system, sat.number);
    if (!raw) return false;
    const std::vector<std::string>& types = Types(sat.system);
    const SlotList& slots = SlotsOf(sat.system);
    out = {};
    out.code = SatCode51(raw->first, raw->second);
    for (int slot = 0; slot < 5; ++slot) {
      for (const SignalChoice& s : slots[slot]) {
        const ObsValue* code = Find(sat, types, 'C', s);
        const ObsValue* phase = Find(sat, types, 'L', s);
        if (!code && !phase) continue;
        std::optional<double> c, p;
        if (code) c = code->value;
        if (phase) p = phase->value;
        out.signals.push_back(RawSignal::Tag51(s.code, c, p));
        if (phase && (phase->lli & 1)) {
          if (slot <= 1)
            out.b3 |= VOX_B3_L1_LOSS_OF_LOCK;
          else if (slot <= 3)
            out.b3 |= VOX_B3_L2_LOSS_OF_LOCK;
        }
        if (slot == 0) {
          const ObsValue* strength = Find(sat, types, 'S', s);
          if (strength)
            out.b2 = static_cast<uint8_t>(std::clamp(std::lround(strength->value), 0L, 255L));
        }
        break;
      }
    }
    CountUnplaced(sat, types, slots);
    return !out.signals.empty();
  }

  // Values of observation types our records have no place for (Doppler, receiver
  // pseudo-observables such as X1, signals without a slot), by type.
  const std::map<std::string, uint64_t>& unplaced() const { return unplaced_; }

 private:
  void CountUnplaced(const SatObservations& sat, const std::vector<std::string>& types,
                     const SlotList& slots) {
    for (size_t i = 0; i < types.size() && i < sat.values.size(); ++i) {
      if (!sat.values[i].present || HasPlace(types[i], slots)) continue;
      // Version 2 types we do not translate (D1, T1) are named as the file names them.
      const std::string& name = types[i].empty() ? reader_.header().types_v2[i] : types[i];
      ++unplaced_[name];
    }
  }

  static bool HasPlace(const std::string& t, const SlotList& slots) {
    if (t.size() != 3 || (t[0] != 'C' && t[0] != 'L' && t[0] != 'S')) return false;
    for (size_t slot = 0; slot < slots.size(); ++slot) {
      if (t[0] == 'S' && slot > 0) break;  // only the L1 strength has a place
      for (const SignalChoice& s : slots[slot])
        if (t[1] == s.band && t[2] == s.attr) return true;
    }
    return false;
  }

  // Observation types of a system, with BDS B1I as RINEX 3.02 names it (band 2). Versions
  // 3.00 and 3.01, and some writers of later versions, put B1I on band 1; band 1 X is B1I
  // only before 3.02 (later it is the B1C signal, which our records have no slot for).
  const std::vector<std::string>& Types(char system) {
    const std::vector<std::string>& types = reader_.TypesOf(system);
    if (system != 'C') return types;
    if (bds_types_.empty()) {
      const bool old = reader_.header().version < 3.02;
      bds_types_ = types;
      for (std::string& t : bds_types_)
        if (t.size() == 3 && t[1] == '1' && (t[2] == 'I' || t[2] == 'Q' || (old && t[2] == 'X')))
          t[1] = '2';
    }
    return bds_types_;
  }

  static const ObsValue* Find(const SatObservations& sat, const std::vector<std::string>& types,
                              char kind, const SignalChoice& s) {
    for (size_t i = 0; i < types.size() && i < sat.values.size(); ++i) {
      const std::string& t = types[i];
      if (t.size() == 3 && t[0] == kind && t[1] == s.band && t[2] == s.attr &&
          sat.values[i].present)
        return &sat.values[i];
    }
    return nullptr;
  }

  ObsReader& reader_;
  std::vector<std::string> bds_types_;
  std::map<std::string, uint64_t> unplaced_;
};

// ---- the conversion -------------------------------------------------------------------------

// Seconds to add to a time of the observation file's time scale to get GPS time.
double ToGpsTime(const ObsHeader& h, double seconds, std::optional<int> leap) {
  if (h.time_system == "BDT") return 14.0;
  if (h.time_system == "GLO" || h.time_system == "UTC")
    return leap ? *leap : LeapSecondsAt(seconds);
  return 0.0;  // GPS; Galileo and QZSS system time are kept within nanoseconds of it
}

class Output {
 public:
  Output(const std::string& path, RawOrder order) : path_(path), order_(order) {
    std::random_device rd;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part%08x", rd());
    temp_ = path + suffix;
    file_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!file_) throw RinexError(path, 0, "cannot create " + temp_);
  }
  ~Output() {
    if (!done_) {
      file_.close();
      std::error_code ec;
      fs::remove(temp_, ec);
    }
  }
  RawWriter Writer() const { return RawWriter(order_); }
  void Put(const RawWriter& w) {
    file_.write(reinterpret_cast<const char*>(w.bytes().data()),
                static_cast<std::streamsize>(w.size()));
  }
  void Commit() {
    file_.close();
    if (!file_) throw RinexError(path_, 0, "cannot write " + temp_);
    std::error_code ec;
    fs::rename(temp_, path_, ec);
    if (ec) throw RinexError(path_, 0, "cannot rename " + temp_ + ": " + ec.message());
    done_ = true;
  }

 private:
  std::string path_, temp_;
  RawOrder order_;
  std::ofstream file_;
  bool done_ = false;
};

// One conversion: the readers, the output and what was written.
class Conversion {
 public:
  explicit Conversion(const ConvertOptions& o)
      : o_(o),
        obs_(o.obs),
        out_(o.out, o.big_endian ? RawOrder::kBig : RawOrder::kLittle),
        warnings_(o.nav) {
    for (const std::string& path : o.nav) {
      navs_.emplace_back(path);
      if (!leap_) leap_ = navs_.back().header().leap_seconds;
    }
    if (!leap_) leap_ = obs_.header().leap_seconds;
  }

  // Writes everything and gives the file its name; throws RinexError.
  ConvertSummary Run() {
    WriteHead();
    WriteEphemerides();
    WriteEpochs();
    RawWriter w = out_.Writer();
    w.EndOfData();
    out_.Put(w);
    out_.Commit();
    s_.header = obs_.header();
    s_.warnings = warnings_.Lines();
    return s_;
  }

 private:
  void WriteHead() {
    RawWriter w = out_.Writer();
    const ObsHeader& h = obs_.header();
    w.Header('O').Receiver(h.marker_name, h.agency, h.receiver_number, h.receiver_type,
                           h.receiver_version);
    out_.Put(w);
  }

  void WriteEphemerides() {
    for (size_t i = 0; i < navs_.size(); ++i) {
      NavReader& nav = navs_[i];
      const std::optional<int> leap = nav.header().leap_seconds ? nav.header().leap_seconds : leap_;
      NavRecord r;
      while (nav.Next(r)) {
        RawWriter w = out_.Writer();
        if (ConvertEphemeris(r, w, leap)) {
          out_.Put(w);
          ++s_.ephemerides;
          warnings_.Ephemeris(i, r.system, r.number, SecondsSinceGpsOrigin(r.toc));
        } else if (!HasPlaceFor(r.system, r.message)) {
          ++s_.skipped_messages[std::string(1, r.system) + " " + r.message];
        } else {
          ++s_.skipped_ephemerides;
        }
      }
    }
  }

  // Receivers that steer their clock date epochs a millisecond or so off the second; an
  // epoch belongs to the nearest grid point within 0.1 s, and each point takes the first
  // epoch that comes to it.
  bool OnGrid(int64_t ms) {
    const auto interval = static_cast<int64_t>(std::llround(o_.interval * 1000.0));
    if (interval <= 0) return true;
    const int64_t grid = (ms + interval / 2) / interval * interval;
    if (std::llabs(ms - grid) > std::min<int64_t>(100, interval / 2) || grid <= last_grid_)
      return false;
    last_grid_ = grid;
    return true;
  }

  void WriteEpochs() {
    EpochConverter converter(obs_);
    ObsEpoch epoch;
    while (obs_.Next(epoch)) {
      const double t = SecondsSinceGpsOrigin(epoch.time);
      const int64_t ms = std::llround((t + ToGpsTime(obs_.header(), t, leap_)) * 1000.0);
      if (ms < 0) throw RinexError(o_.obs, epoch.line, "epoch before 1980-01-06");
      if (!OnGrid(ms)) continue;
      std::vector<RawSatellite> sats;
      for (const SatObservations& s : epoch.sats) {
        RawSatellite raw;
        if (converter.Convert(s, raw)) {
          sats.push_back(std::move(raw));
          warnings_.Observation(s.system, s.number, ms / 1000.0);
        } else {
          ++s_.skipped_satellites;
        }
      }
      if (!sats.empty()) WriteEpoch(ms, sats, epoch.line);
    }
    s_.unplaced_types = converter.unplaced();
  }

  void WriteEpoch(int64_t ms, const std::vector<RawSatellite>& sats, int line) {
    if (sats.size() > 255) throw RinexError(o_.obs, line, "more than 255 satellites");
    RawWriter w = out_.Writer();
    const int64_t day = ms / 86400000;
    if (day != reference_day_) {
      // Epochs carry only the milliseconds of their day: a new day needs a new reference.
      std::optional<uint32_t> leap_field;
      if (leap_) leap_field = static_cast<uint32_t>(*leap_);
      w.TimeRef("GPS", {0, static_cast<uint32_t>(day)}, {}, leap_field);
      reference_day_ = day;
    }
    const size_t epoch_at = w.size();
    w.Epoch(51, static_cast<uint32_t>(ms % 86400000), sats);
    if (w.size() - epoch_at > 16384) throw RinexError(o_.obs, line, "epoch too large for a record");
    out_.Put(w);
    if (s_.epochs++ == 0) s_.first_gps = ms / 1000.0;
    s_.last_gps = ms / 1000.0;
  }

  const ConvertOptions& o_;
  ObsReader obs_;
  std::vector<NavReader> navs_;
  std::optional<int> leap_;
  Output out_;
  ConversionWarnings warnings_;
  int64_t reference_day_ = -1;
  int64_t last_grid_ = -1;
  ConvertSummary s_;
};

void AppendCounts(std::string& text, const char* what,
                  const std::map<std::string, uint64_t>& counts) {
  if (counts.empty()) return;
  text += "  ";
  text += what;
  for (const auto& [name, count] : counts)
    text += " " + name + " " + std::to_string(count);
  text += "\n";
}

// The input that is the output file itself, if any: converting into it would destroy it.
std::optional<std::string> InputAsOutput(const ConvertOptions& o) {
  std::vector<std::string> inputs = o.nav;
  inputs.push_back(o.obs);
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (fs::equivalent(input, o.out, ec)) return input;
  }
  return std::nullopt;
}

}  // namespace

ConvertSummary Convert(const ConvertOptions& o) {
  if (const auto input = InputAsOutput(o))
    throw std::runtime_error("the output " + o.out + " is the input " + *input +
                             "; give another output path");
  Conversion c(o);
  return c.Run();
}

std::string SummaryText(const std::string& out, const ConvertSummary& s) {
  std::string text = out + ": " + std::to_string(s.epochs) + " epochs, " +
                     std::to_string(s.ephemerides) + " ephemerides";
  if (s.skipped_satellites || s.skipped_ephemerides)
    text += " (left out: " + std::to_string(s.skipped_satellites) + " satellite observations, " +
            std::to_string(s.skipped_ephemerides) +
            " ephemerides of satellites or systems without a place in the raw records)";
  text += "\n";
  AppendCounts(text, "observation types without a place, values left out:", s.unplaced_types);
  AppendCounts(text, "navigation messages without a place, left out:", s.skipped_messages);
  return text;
}

}  // namespace voxtools::rinex

// Every record of a raw observation file, decoded with the library's reader and decoders;
// a precise orbit file as its samples.
#include <cstdio>
#include <string>

#include "base/buf_file.h"
#include "base/gps_time.h"
#include "raw/precise_store.h"
#include "raw/record_reader.h"
#include "raw/signal_rules.h"
#include "raw/sp3_reader.h"
#include "raw_view.h"

namespace voxtools {

using json = nlohmann::ordered_json;
using namespace vox;

namespace {

// Keeps the raw day and millisecond count next to the calendar text from
// CalendarText(ToTimeMs(t)), so a dump shows both what was stored and what it means.
json Time(const RawTime& t) {
  const TimeMs m = ToTimeMs(t);
  return json{{"day", t.day}, {"ms_of_day", t.ms_of_day}, {"date", CalendarText(m)}};
}

// A block whose satellite did not decode as valid prints "invalid". Otherwise the system index
// picks one of the five letters and the number is printed with at least two digits: system index 2
// with number 7 gives "C07".
std::string SatName(SatId sat, bool valid) {
  if (!valid) return "invalid";
  static const char kLetters[] = {'G', 'R', 'C', 'E', 'S'};
  char text[8];
  std::snprintf(text, sizeof text, "%c%02u", kLetters[static_cast<int>(SystemOf(sat))],
                NumberOf(sat));
  return text;
}

// With tag51 the low 7 bits of flags are the signal code, and Slot51 maps them, together with the
// satellite's group, to a slot. The slot's mask-bit name is shown with its first four characters
// cut off, or "none" when there is no slot. Otherwise Kind8 reads the flags. Each measured value
// appears only when its flag bit is set, so an absent value is left out rather than shown as zero.
json Signal(const SignalBlock& s, const SatBlock& sat, bool tag51) {
  json j{{"flags", s.flags}};
  if (tag51) {
    j["signal_code"] = s.flags & 0x7F;
    const SignalSlot slot = Slot51(sat.group, s.flags & 0x7F);
    j["slot"] = slot == kNoSlot ? "none" : std::string(SignalMaskBitName(slot)).substr(4);
  } else {
    j["kind"] = Kind8(s.flags);
  }
  if (s.flags & kSigCode) j["code"] = s.code;
  if (s.flags & kSigPhase) j["phase"] = s.phase;
  if (s.flags & kSigF32A) j["f32"] = s.f32a;
  if (s.flags & kSigCorrection) j["correction"] = s.correction;
  return j;
}

// Each decoder call returns the bytes it used, or 0 when the span is too short, and b is advanced
// past them. The header's sat_count sets how many satellite blocks follow. Each satellite block is
// followed by a chain of signal blocks that goes on while kSigMore is set.
json Epoch(const RawDecoder& d, ByteSpan b, bool tag51) {
  EpochHeader h;
  size_t n = d.epoch(b, h);
  // With no header there are no blocks to walk, so only the error is returned and the object has
  // no "blocks".
  if (n == 0) return json{{"error", "too short for an epoch header"}};
  b = b.subspan(n);
  json j{{"ms_of_day", h.ms_of_day}, {"flags", h.flags}, {"satellites", h.sat_count}};
  json sats = json::array();
  for (unsigned i = 0; i < h.sat_count; ++i) {
    SatBlock sat;
    n = tag51 ? d.sat_block51(b, sat) : d.sat_block8(b, sat);
    // The satellite block itself did not fit, so nothing of it is kept and the satellites decoded
    // so far stand.
    if (n == 0) {
      j["error"] = "satellite blocks run past the record";
      break;
    }
    b = b.subspan(n);
    json js{
        {"sat", SatName(sat.sat, sat.valid)}, {"code", sat.code}, {"b2", sat.b2}, {"b3", sat.b3}};
    json sigs = json::array();
    for (;;) {
      SignalBlock s;
      n = tag51 ? d.signal51(b, s) : d.signal8(b, s);
      // Only the signal loop is left here. The satellite with the signals read so far is still
      // pushed, and the check below then stops the outer loop.
      if (n == 0) {
        j["error"] = "signal blocks run past the record";
        break;
      }
      b = b.subspan(n);
      sigs.push_back(Signal(s, sat, tag51));
      // A clear kSigMore bit ends this satellite's signals, and the next bytes belong to the next
      // satellite block.
      if (!(s.flags & kSigMore)) break;
    }
    js["signals"] = sigs;
    sats.push_back(js);
    if (j.contains("error")) break;
  }
  j["blocks"] = sats;
  return j;
}

// Returns only the decoded fields; the caller has already written offset, tag and length. A body
// too short for its decoder gives just an "error" entry with no "kind".
json Record(const RawDecoder& d, uint8_t tag, ByteSpan b) {
  auto short_record = [] { return json{{"error", "record too short"}}; };
  switch (tag) {
    case kTagReceiver: {
      ReceiverRecord r;
      if (!d.receiver(b, r)) return short_record();
      return json{{"kind", "receiver"}, {"s1", r.s1}, {"s2", r.s2},
                  {"s3", r.s3},         {"s4", r.s4}, {"s5", r.s5}};
    }
    case kTagTimeRef: {
      TimeRefRecord r;
      if (!d.time_ref(b, r)) return short_record();
      json j{{"kind", "time reference"},
             {"system", r.IsGps() ? "GPS" : "UTC-based"},
             {"time", Time(r.time)}};
      if (r.has_leap) j["leap_seconds"] = r.leap_seconds;
      return j;
    }
    case kTagEpoch8:
    case kTagEpoch51: {
      json j = Epoch(d, b, tag == kTagEpoch51);
      j["kind"] = "epoch";
      return j;
    }
    case kTagGpsEphemeris:
    case kTagGpsHighEphemeris: {
      GpsEphemerisRecord r;
      if (!d.gps_ephemeris(b, r)) return short_record();
      // The high-ephemeris tag numbers its satellites from 32 up: number 3 under
      // kTagGpsHighEphemeris is shown as 35.
      const unsigned n = tag == kTagGpsHighEphemeris ? r.number + 32u : r.number;
      return json{{"kind", "GPS ephemeris"},
                  {"sat", n},
                  {"time", Time(r.time)},
                  {"passes_check", PassesCheck(r)}};
    }
    case kTagGlonassEphemeris: {
      GlonassEphemerisRecord r;
      if (!d.glonass_ephemeris(b, r)) return short_record();
      return json{{"kind", "GLONASS ephemeris"},
                  {"slot", r.slot},
                  {"time", Time(r.time)},
                  {"position_km", r.position},
                  {"passes_check", PassesCheck(r)}};
    }
    case kTagSbasEphemeris: {
      SbasEphemerisRecord r;
      if (!d.sbas_ephemeris(b, r)) return short_record();
      return json{{"kind", "SBAS ephemeris"},
                  {"sat", r.number},
                  {"time", Time(r.time)},
                  {"reference_seconds", r.reference_seconds},
                  {"passes_check", PassesCheck(r)}};
    }
    case kTagGalileoEphemeris: {
      GalileoEphemerisRecord r;
      if (!d.galileo_ephemeris(b, r)) return short_record();
      return json{{"kind", "GALILEO ephemeris"}, {"sat", r.number}, {"time", Time(r.time)}};
    }
    case kTagBdsEphemeris: {
      BdsEphemerisRecord r;
      if (!d.bds_ephemeris(b, r)) return short_record();
      return json{{"kind", "BDS ephemeris"}, {"sat", r.number}, {"time", Time(r.time)}};
    }
    case kTagSatPosition23:
    case kTagSatPosition56: {
      SatPositionRecord r;
      if (!d.sat_position(b, tag == kTagSatPosition56, r)) return short_record();
      return json{{"kind", "satellite position"}, {"sat", SatName(r.sat, r.valid)},
                  {"time", Time(r.time)},         {"position_km", r.position},
                  {"clock_us", r.clock_us},       {"passes_check", PassesCheck(r)}};
    }
    case kTagMeteoSensor: {
      MeteoSensorRecord r;
      if (!d.meteo_sensor(b, r)) return short_record();
      return json{{"kind", "meteo sensor"},
                  {"selector", r.selector},
                  {"value", r.value},
                  {"name1", r.name1},
                  {"name2", r.name2}};
    }
    case kTagMeteoPosition: {
      MeteoPositionRecord r;
      if (!d.meteo_position(b, r)) return short_record();
      json j{{"kind", "meteo position"}, {"flags", r.flags}};
      // Each of the xyz and height values is present only when its bit in flags is set.
      if (r.flags & MeteoPositionRecord::kXyzBit) j["xyz"] = {r.x, r.y, r.z};
      if (r.flags & MeteoPositionRecord::kHeightBit) j["height"] = r.height;
      return j;
    }
    case kTagMeteoSample: {
      MeteoSampleRecord r;
      if (!d.meteo_sample(b, r)) return short_record();
      return json{
          {"kind", "meteo sample"}, {"time", Time(r.time)},         {"flags", r.flags},
          {"pressure", r.pressure}, {"temperature", r.temperature}, {"humidity", r.humidity}};
    }
    // Tags with no decoder here are still listed, since the caller has already written their
    // offset, tag and length.
    default:
      return json{{"kind", "not interpreted"}};
  }
}

// The whole file is read into the store before any call to each(). Samples are then delivered per
// satellite index in index order, following each satellite's linked list. What was read is
// reported even when the file is damaged, and the end entry comes last.
InspectEnd WalkPrecise(TBufFile& file, const std::function<void(const Fields&)>& each) {
  PreciseStore store;
  const int status = ReadPreciseOrbitFile(file, store);
  for (unsigned i = 0; i < kSatIndexCount; ++i) {
    char name[4];
    SatIndexName(i, name);
    for (const PreciseSample* p = store.first(i); p != nullptr; p = p->next)
      each(json{{"sat", name},
                {"time", CalendarText(p->time)},
                {"seconds", p->time.seconds},
                {"xyz_m", {p->x, p->y, p->z}},
                {"clock_s", p->clock}});
  }
  // The numeric status is kept next to the text, so the different damaged outcomes can still be
  // told apart.
  each(json{{"end", status == kPreciseFileComplete ? "complete" : "damaged"}, {"status", status}});
  return status == kPreciseFileComplete ? kInspectComplete : kInspectDamaged;
}

}  // namespace

// The first 7 bytes decide the kind of file. A file that is not raw gets the precise orbit check,
// and a file that is neither gets the foreign result. Only the raw path and the precise path ever
// call each().
InspectEnd WalkRecords(const std::string& path, const std::function<void(const Fields&)>& each,
                       std::string& error) {
  TBufFile file;
  if (!file.OpenRead(path)) {
    error = "can not open " + path;
    return kInspectDamaged;
  }
  // Zero-filled so that a file shorter than 7 bytes leaves the rest of the array zero; got tells
  // LooksLikeRawFile how many bytes are real.
  uint8_t first[7] = {};
  const uint32_t got = file.Read(first, sizeof first);
  if (!LooksLikeRawFile(first, got)) {
    if (IsPreciseOrbitFile(file)) return WalkPrecise(file, each);
    error = path + " is neither a raw observation file nor a precise orbit file";
    return kInspectForeign;
  }
  // Start() reads the file header. If it fails, the damaged end is reported at offset 0 and no
  // header entry is emitted.
  RecordReader reader(file);
  const RawStart start = reader.Start();
  if (start.status != 0) {
    each(json{{"end", "damaged"}, {"offset", 0}, {"reason", start.message}});
    return kInspectDamaged;
  }
  // The header is reported as an entry of its own, with tag 1 at offset 0.
  each(json{{"offset", 0},
            {"tag", 1},
            {"length", reader.length()},
            {"kind", "header"},
            {"byte_order", start.order == ByteOrder::kBig ? "big-endian" : "little-endian"},
            {"type", std::string(1, start.header.type)}});
  const RawDecoder& d = reader.decoder();
  // The offset and length are taken before Next(), so that a failing record can still be named by
  // where it starts and how long it claims to be. Its offset uses the same next_position() + 2
  // rule as the closing entry.
  while (reader.next_tag() != kTagEnd) {
    const uint32_t at = reader.next_position() + 2;
    const uint16_t length = reader.next_length();
    const ReadResult r = reader.Next();
    // The first bad record ends the walk. The entries already delivered stand, and a bad length is
    // told apart from a file that stops inside the record.
    if (r != ReadResult::kOk) {
      each(json{{"end", "damaged"},
                {"offset", at},
                {"length", length},
                {"reason", r == ReadResult::kBadLength ? "record length outside 5..16384"
                                                       : "file ends inside the record"}});
      return kInspectDamaged;
    }
    // The ordered JSON keeps offset, tag and length first, and update() appends the decoded fields
    // after them.
    json j = json{{"offset", at}, {"tag", reader.tag()}, {"length", reader.length()}};
    j.update(Record(d, reader.tag(), reader.body()));
    each(j);
  }
  each(json{{"end", "complete"}, {"offset", reader.next_position() + 2}});
  return kInspectComplete;
}

}  // namespace voxtools

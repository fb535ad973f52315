/*
 * Reads a result file as a run of framed records. Each frame is a kind byte, a 16-bit
 * little-endian length that counts the whole frame, the payload, and the same length again in the
 * last two bytes, so the payload is length - 5 bytes. ResultStream::Next checks one frame and
 * hands the payload to Decode, which reads it by kind through a bounds-checked Cursor into a typed
 * record. The first fault stops the stream and is kept with its absolute byte offset.
 * ReadResultFile and ReadResultBytes collect every record up to that point, and KindName and
 * CalendarText give readable kinds and times.
 */
#include "result_reader.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <streambuf>

#include "vox/vox_sdk_results.h"

namespace vox::tools {
namespace {

// The frame overhead, kind (1) + length (2) + trailing length (2), is also the size of a record
// with an empty payload, the smallest record there can be.
constexpr size_t kFrame = 5;

// A decoding error inside one record's payload, at a position relative to the payload.
struct PayloadError {
  // Relative to the payload's first byte; Next adds the frame start and 3 to turn it into a file
  // offset.
  size_t at;
  std::string what;
};

// Reads little-endian fields from one record's payload, refusing to pass its end.
class Cursor {
 public:
  // Holds only a view of the payload, so the bytes must outlive the cursor. The kind name is used
  // in every error message.
  Cursor(std::span<const uint8_t> payload, const std::string& kind) : p_(payload), kind_(kind) {}

  // Room is checked before any byte is read, so a short payload throws a PayloadError that names
  // the field instead of reading past the end. The bytes are copied through memcpy, so unaligned
  // positions in the payload need no special care.
  template <typename T>
  T Get(const char* field) {
    Need(sizeof(T), field);
    T v;
    uint8_t b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
      b[i] = p_[at_ + i];  // stored little-endian
    std::memcpy(&v, b, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  // Eight bytes, the millisecond of the day before the day number.
  RecTime Time(const char* field) {
    RecTime t;
    t.ms_of_day = Get<uint32_t>(field);
    t.day = Get<uint32_t>(field);
    return t;
  }
  // One count byte, then that many bytes of text, so at most 255 bytes: 03 'A' 'B' 'C' gives "ABC"
  // and uses 4 bytes.
  std::string Counted(const char* field) {
    const uint8_t n = Get<uint8_t>(field);
    Need(n, field);
    std::string s(reinterpret_cast<const char*>(p_.data() + at_), n);
    at_ += n;
    return s;
  }
  void Skip(size_t n, const char* field) {
    Need(n, field);
    at_ += n;
  }
  size_t left() const { return p_.size() - at_; }
  size_t at() const { return at_; }
  // The payload must end here.
  void End() {
    if (left() != 0) {
      throw PayloadError{at_, kind_ + " payload ends after " + std::to_string(at_) +
                                  " bytes, found " + std::to_string(p_.size())};
    }
  }
  // Checked before a fixed-size kind is read, so a wrong size is reported at payload offset 0 with
  // both sizes rather than as one field running out.
  void Exact(size_t size) {
    if (p_.size() != size) {
      throw PayloadError{0, kind_ + " payload of " + std::to_string(size) + " bytes, found " +
                                std::to_string(p_.size())};
    }
  }

 private:
  void Need(size_t n, const char* field) {
    if (left() < n) {
      throw PayloadError{at_, std::string(field) + " of " + kind_ + " (" + std::to_string(n) +
                                  " bytes), only " + std::to_string(left()) +
                                  " bytes left in the record"};
    }
  }
  std::span<const uint8_t> p_;
  size_t at_ = 0;
  std::string kind_;
};

// Two times, two words and a float make 28 bytes, followed by a counted name of 1 to 256 bytes.
SpanFields ReadSpan(Cursor& c) {
  SpanFields s;
  s.start = c.Time("span start");
  s.end = c.Time("span end");
  s.value1 = c.Get<uint32_t>("span value 1");
  s.value2 = c.Get<uint32_t>("span value 2");
  s.value = c.Get<float>("span float");
  s.name = c.Counted("span name");
  return s;
}

// A vector without a span must be exactly 104 bytes. With a span, the same leading fields are
// followed by the two point numbers, the span, and the extra marker and value only when
// VOX_RESULT_EXTRA_VALUE is set; End then rejects any bytes left over.
VectorRec ReadVector(Cursor& c, bool with_span) {
  if (!with_span) c.Exact(104);
  VectorRec v;
  v.number = c.Get<uint32_t>("vector number");
  v.flags = c.Get<uint32_t>("flags");
  for (double& d : v.base)
    d = c.Get<double>("base position");
  for (uint32_t& u : v.values_32)
    u = c.Get<uint32_t>("values");
  v.value_48 = c.Get<float>("value");
  v.value_52 = c.Get<float>("value");
  for (double& d : v.baseline)
    d = c.Get<double>("baseline");
  for (uint32_t& u : v.values_80)
    u = c.Get<uint32_t>("values");
  v.value_96 = c.Get<float>("value");
  v.value_100 = c.Get<float>("value");
  if (with_span) {
    v.has_span = true;
    v.from_point = c.Get<uint32_t>("from-point");
    v.to_point = c.Get<uint32_t>("to-point");
    v.span = ReadSpan(c);
    if (v.flags & VOX_RESULT_EXTRA_VALUE) {
      v.has_extra = true;
      v.extra_marker = c.Get<uint32_t>("extra marker");
      v.extra = c.Get<float>("extra value");
    }
  }
  c.End();
  return v;
}

// Its size varies with the three counted strings, so only End checks the total.
OccupationRec ReadOccupation(Cursor& c) {
  OccupationRec o;
  o.occupation = c.Get<uint32_t>("occupation number");
  o.point = c.Get<uint32_t>("point number");
  o.antenna = c.Get<uint32_t>("antenna number");
  o.first = c.Time("first epoch");
  o.last = c.Time("last epoch");
  o.epochs = c.Get<uint32_t>("epoch count");
  for (float& f : o.l1_offsets)
    f = c.Get<float>("L1 offsets");
  for (float& f : o.l2_offsets)
    f = c.Get<float>("L2 offsets");
  for (double& d : o.nav)
    d = c.Get<double>("navigation coordinates");
  for (float& f : o.nav_sigma)
    f = c.Get<float>("navigation deviations");
  o.point_name = c.Counted("point name");
  o.receiver = c.Counted("receiver text");
  o.antenna_name = c.Counted("antenna name");
  c.End();
  return o;
}

// A fan without a span is exactly 80 bytes. With a span, End checks that nothing follows it.
FanRec ReadFan(Cursor& c, bool with_span) {
  if (!with_span) c.Exact(80);
  FanRec f;
  f.number = c.Get<uint32_t>("fan number");
  f.flags = c.Get<uint32_t>("flags");
  for (double& d : f.position)
    d = c.Get<double>("position");
  if (with_span) {
    f.has_span = true;
    f.fan_id = c.Get<uint32_t>("fan identifier");
    f.span = ReadSpan(c);
    c.End();
  }
  return f;
}

// A fixed 60-byte payload, checked before any field is read.
RayRec ReadRay(Cursor& c) {
  c.Exact(60);
  RayRec r;
  r.fan = c.Get<uint32_t>("fan number");
  r.flags = c.Get<uint32_t>("flags");
  r.time = c.Time("time");
  for (double& d : r.offset)
    d = c.Get<double>("position");
  for (uint32_t& u : r.values)
    u = c.Get<uint32_t>("values");
  r.hdop = c.Get<float>("hdop");
  r.satellites = c.Get<uint32_t>("satellite count");
  return r;
}

// The newer layout has five 16-bit fields before the name; the older one has the line index and a
// one-byte value. Either way the counted name must be the last thing in the payload.
PlotLineRec ReadPlotLine(Cursor& c, bool v101) {
  PlotLineRec l;
  l.v101 = v101;
  if (v101) {
    l.stream_id = c.Get<uint16_t>("stream id");
    l.flags = c.Get<uint16_t>("line flags");
    l.sat_a = c.Get<uint16_t>("satellite A");
    l.sat_b = c.Get<uint16_t>("satellite B");
    l.index = c.Get<uint16_t>("line index");
  } else {
    l.index = c.Get<uint16_t>("line index");
    l.value = c.Get<uint8_t>("line value");
  }
  l.name = c.Counted("line name");
  c.End();
  return l;
}

// The 12-byte head, time (8), stream (2) and count (2), is followed by count entries of 6 bytes in
// the newer layout (index and float) or 8 in the older one (flags, two satellite bytes and float).
// The remaining size is checked once up front: a newer epoch with a count of 3 needs exactly 18
// bytes, or the whole mismatch is reported.
PlotEpochRec ReadPlotEpoch(Cursor& c, bool v101) {
  PlotEpochRec e;
  e.v101 = v101;
  e.time = c.Time("epoch time");
  e.stream_id = c.Get<uint16_t>("stream id");
  const uint16_t count = c.Get<uint16_t>("value count");
  const size_t entry = v101 ? 6 : 8;
  if (c.left() != count * entry) {
    throw PayloadError{c.at(), std::to_string(count) + " plot values (" +
                                   std::to_string(count * entry) + " bytes), found " +
                                   std::to_string(c.left()) + " bytes"};
  }
  for (uint16_t i = 0; i < count; ++i) {
    PlotValue v;
    if (v101) {
      v.index = c.Get<uint16_t>("line index");
    } else {
      v.flags = c.Get<uint16_t>("line flags");
      v.sat_a = c.Get<uint8_t>("satellite A");
      v.sat_b = c.Get<uint8_t>("satellite B");
    }
    v.value = c.Get<float>("value");
    e.values.push_back(v);
  }
  return e;
}

// Each kind has a fixed size. The timed kinds (39, 52) put flags before the plot counter and carry
// two times, a word, a float and the values array. The wide kinds (52, 55) store 16-bit satellite
// codes instead of bytes. Kind 55, for example, is 2 + 2 + 2 + 2 + 12 = 20 bytes.
SatelliteRec ReadSatellite(Cursor& c, uint8_t kind) {
  const bool timed = kind == 39 || kind == 52;
  const bool wide = kind == 52 || kind == 55;
  c.Exact(kind == 38 ? 18 : kind == 39 ? 46 : kind == 52 ? 48 : 20);
  SatelliteRec s;
  s.timed = timed;
  if (timed) {
    s.flags = c.Get<uint16_t>("flags");
    s.plot_counter = c.Get<uint16_t>("plot counter");
  } else {
    s.plot_counter = c.Get<uint16_t>("plot counter");
    s.flags = c.Get<uint16_t>("flags");
  }
  if (wide) {
    s.code_a = c.Get<uint16_t>("satellite A");
    s.code_b = c.Get<uint16_t>("satellite B");
  } else {
    s.code_a = c.Get<uint8_t>("satellite A");
    s.code_b = c.Get<uint8_t>("satellite B");
  }
  if (timed) {
    s.time1 = c.Time("time 1");
    s.time2 = c.Time("time 2");
    s.value = c.Get<uint32_t>("value");
    s.value_f = c.Get<float>("value");
    for (uint32_t& u : s.values)
      u = c.Get<uint32_t>("values");
  } else {
    for (int i = 0; i < 3; ++i)
      s.values[i] = c.Get<uint32_t>("values");
  }
  return s;
}

// Kinds with no reader keep their payload bytes as an UnknownRec, so the stream goes on past them.
// A header is exactly 10 bytes: 4 magic bytes, copied straight from the payload and then skipped,
// the format number and a reserved 16-bit word.
RecordBody Decode(uint8_t kind, std::span<const uint8_t> payload) {
  Cursor c(payload, KindName(kind));
  switch (kind) {
    case 0:
      c.Exact(0);
      return EndRec{};
    case 1: {
      c.Exact(10);
      HeaderRec h;
      h.magic.assign(reinterpret_cast<const char*>(payload.data()), 4);
      c.Skip(4, "magic");
      h.format = c.Get<uint32_t>("format number");
      h.reserved = c.Get<uint16_t>("reserved");
      return h;
    }
    case 29: {
      MessageRec m;
      m.type = c.Get<uint32_t>("message type");
      m.depth = c.Get<uint32_t>("nesting depth");
      m.text = c.Counted("message text");
      c.End();
      return m;
    }
    case 30: {
      c.Exact(8);
      SolutionStartRec s;
      s.type = c.Get<uint32_t>("solution type");
      s.flags = c.Get<uint32_t>("solution flags");
      return s;
    }
    case 33:
      return ReadVector(c, false);
    case 40:
      return ReadVector(c, true);
    case 34:
      return ReadOccupation(c);
    case 35:
      return ReadFan(c, false);
    case 41:
      return ReadFan(c, true);
    case 36:
      return ReadRay(c);
    case 4:
      return ReadPlotLine(c, false);
    case 53:
      return ReadPlotLine(c, true);
    case 37:
      return ReadPlotEpoch(c, false);
    case 54:
      return ReadPlotEpoch(c, true);
    case 38:
    case 39:
    case 52:
    case 55:
      return ReadSatellite(c, kind);
    default:
      return UnknownRec{{payload.begin(), payload.end()}};
  }
}

// Little-endian: the bytes 0x34 0x12 give 0x1234.
uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Days since 1980-01-06 to a civil date.
void CivilFromGpsDay(uint32_t gps_day, int& y, unsigned& m, unsigned& d) {
  // 3657 is the number of days from 1970-01-01 to 1980-01-06 (ten years with two leap days, plus
  // five). Adding 719468 counts from 0000-03-01, so that 400-year eras and March-based years make
  // leap days fall at the end of a year. Day 0 comes out as 1980-01-06.
  const long z = static_cast<long>(gps_day) + 3657 + 719468;  // days since 0000-03-01
  const long era = z / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // Years here begin in March, so January and February (m <= 2) belong to the next civil year.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

// A millisecond count of a day or more rolls over into whole days: day 0 with 90000000 ms prints
// as 1980-01-07 01:00:00.000.
std::string CalendarText(const RecTime& t) {
  int y;
  unsigned m, d;
  const uint32_t extra_days = t.ms_of_day / 86400000;  // tolerate an unnormalised time
  CivilFromGpsDay(t.day + extra_days, y, m, d);
  const uint32_t ms = t.ms_of_day % 86400000;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u", y, m, d, ms / 3600000,
                ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return text;
}

// Kinds with no name print their number, so 7 gives "kind-7". Decode uses the same names in its
// payload errors.
std::string KindName(uint8_t kind) {
  switch (kind) {
    case 0:
      return "end";
    case 1:
      return "header";
    case 4:
      return "plot-line-v100";
    case 29:
      return "message";
    case 30:
      return "solution-start";
    case 33:
      return "vector";
    case 34:
      return "occupation";
    case 35:
      return "fan";
    case 36:
      return "ray";
    case 37:
      return "plot-epoch-v100";
    case 38:
      return "satellite-a";
    case 39:
      return "satellite-b";
    case 40:
      return "vector-span";
    case 41:
      return "fan-span";
    case 52:
      return "satellite-c";
    case 53:
      return "plot-line";
    case 54:
      return "plot-epoch";
    case 55:
      return "satellite-d";
    default:
      return "kind-" + std::to_string(kind);
  }
}

// Once a fault is recorded, every later call returns nullopt. Nullopt with no fault means the file
// ended cleanly at a frame boundary. Faults give absolute file offsets from at_, the start of the
// current frame.
std::optional<Record> ResultStream::Next() {
  if (fault_) return std::nullopt;
  // The frame's head first: kind, length and as much of the payload as fills the smallest
  // record, so that a tail too short for any record is told apart from a cut record.
  record_.resize(kFrame);
  in_.read(reinterpret_cast<char*>(record_.data()), kFrame);
  const auto head = static_cast<size_t>(in_.gcount());
  // Zero bytes at a frame boundary is the clean end of the file.
  if (head == 0) return std::nullopt;
  if (head < kFrame) {
    fault_ = ReadFault{at_, "a record of at least 5 bytes, found " + std::to_string(head) +
                                " bytes at the end of the file"};
    return std::nullopt;
  }
  const uint8_t kind = record_[0];
  const uint16_t length = Load16(&record_[1]);
  // A length below 5 cannot hold its own frame. The fault points at the length field, one byte
  // into the frame.
  if (length < kFrame) {
    fault_ = ReadFault{at_ + 1, "a record length of at least 5, found " + std::to_string(length) +
                                    " (" + KindName(kind) + ")"};
    return std::nullopt;
  }
  // Growing the buffer keeps the five bytes already read, so only the rest of the frame is read
  // after them.
  record_.resize(length);
  in_.read(reinterpret_cast<char*>(record_.data() + kFrame),
           static_cast<std::streamsize>(length - kFrame));
  const size_t got = kFrame + static_cast<size_t>(in_.gcount());
  if (got < length) {
    fault_ = ReadFault{at_, "a " + KindName(kind) + " record of " + std::to_string(length) +
                                " bytes, only " + std::to_string(got) +
                                " bytes left: the file is cut short"};
    return std::nullopt;
  }
  // The trailing copy must equal the leading length; the fault points at the trailing two bytes.
  const uint16_t trailer = Load16(&record_[length - 2]);
  if (trailer != length) {
    fault_ = ReadFault{at_ + length - 2, "the trailing length " + std::to_string(length) +
                                             " of the " + KindName(kind) + " record, found " +
                                             std::to_string(trailer)};
    return std::nullopt;
  }
  try {
    // The payload starts after the kind and length bytes and is length - 5 bytes long. at_
    // advances only when decoding succeeds, so a fault leaves it at the start of the failing
    // record.
    Record record{at_, kind, length,
                  Decode(kind, std::span<const uint8_t>(record_).subspan(3, length - kFrame))};
    at_ += length;
    return record;
  } catch (const PayloadError& e) {
    // The cursor's position is relative to the payload, which starts 3 bytes into the frame.
    fault_ = ReadFault{at_ + 3 + e.at, e.what};
    return std::nullopt;
  }
}

namespace {

// Records are collected until Next stops, and whatever fault the stream recorded is copied out
// with them, so a damaged file still gives every record before the damage.
ReadResult ReadAll(std::istream& in) {
  ResultStream stream(in);
  ReadResult out;
  while (std::optional<Record> record = stream.Next())
    out.records.push_back(std::move(*record));
  out.fault = stream.fault();
  return out;
}

// A read-only stream over bytes in memory.
struct ByteBuffer : std::streambuf {
  // setg makes the given bytes the stream's read area without copying them, so they must outlive
  // the stream reading them.
  explicit ByteBuffer(std::span<const uint8_t> bytes) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    setg(begin, begin, begin + bytes.size());
  }
};

}  // namespace

ReadResult ReadResultBytes(std::span<const uint8_t> bytes) {
  ByteBuffer buffer(bytes);
  std::istream in(&buffer);
  return ReadAll(in);
}

ReadResult ReadResultFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives no records and a fault at offset 0.
  if (!in) {
    ReadResult out;
    out.fault = ReadFault{0, "a readable file at " + path};
    return out;
  }
  return ReadAll(in);
}

}  // namespace vox::tools

#include "raw/scan.h"

#include <bit>
#include <cmath>
#include <string>

#include "base/buf_file.h"
#include "raw/ephemeris_store.h"
#include "raw/precise_store.h"
#include "raw/raw_codec.h"
#include "raw/record_reader.h"
#include "raw/scan_rules.h"
#include "raw/sp3_reader.h"

namespace vox {

namespace {

// The GPS signal codes whose phase feeds the L2C note: 1 for L2C, 2 for L2P.
inline unsigned L2Role(uint8_t code) {
  if (code == 32 || code == 34 || code == 35) return 1;
  if (code == 36 || code == 37) return 2;
  return 0;
}

// Tables built once so that the walk of a signal block that adds nothing new (the usual case
// after the first epochs) is a few look-ups and one test.
struct ScanTables {
  // What a signal block might give, by the low seven bits of its flags: the code and phase
  // mask bits of its slot, and kRoleBit for a GPS L2C or L2P signal. Rows 0-5: tag 51 code
  // groups; row 6: unknown tag 51 groups (nothing); row 7: tag 8 (slot by the kind bits).
  static constexpr uint32_t kCodeBits = 0x1F, kPhaseBits = 0x3E0, kRoleBit = 1u << 16;
  static constexpr uint32_t kMaskBits = kCodeBits | kPhaseBits;
  static constexpr uint8_t kUnknownRow = 6, kTag8Row = 7;
  uint32_t gives[8][128] = {};

  // Which of those a block's flags let through, by the flags' present and bad bits: code
  // bits when the code is present and not bad, phase bits and kRoleBit when the phase is.
  uint32_t usable51[16] = {};
  uint32_t usable8[4] = {};

  // Every satellite code decoded: tag 51 codes by their ten meaningful bits (number and
  // group), tag 8 codes by their byte; with the mask the satellite's bits go to (kSystemCount
  // for none) and its row of gives.
  struct Sat {
    DecodedSat decoded;
    uint8_t mask_index;
    uint8_t row;
    uint16_t unused;  // eight bytes make the look-up a plain scaled index
  };
  Sat two_byte[1024];
  Sat one_byte[256];

  ScanTables() {
    for (uint8_t code = 0; code < 128; ++code) {
      for (uint8_t group = 0; group < 6; ++group) {
        const SignalSlot slot = Slot51Fast(group, code);
        if (slot != kNoSlot) gives[group][code] = CodeBit(slot) | PhaseBit(slot);
        if (group == 0 && L2Role(code) != 0) gives[group][code] |= kRoleBit;
      }
      const SignalSlot slot8 = Slot8ForMask(Kind8(code));
      gives[kTag8Row][code] = CodeBit(slot8) | PhaseBit(slot8);
    }
    for (unsigned i = 0; i < 16; ++i) {
      const auto flags = static_cast<uint16_t>(((i & 3u) << 8) | ((i & 12u) << 10));
      const bool code = (flags & kSigCode) && !(flags & kSigCodeBad);
      const bool phase = (flags & kSigPhase) && !(flags & kSigPhaseBad);
      usable51[i] = (code ? kCodeBits : 0u) | (phase ? kPhaseBits | kRoleBit : 0u);
    }
    for (unsigned i = 0; i < 4; ++i)
      usable8[i] = ((i & 1u) ? kCodeBits : 0u) | ((i & 2u) ? kPhaseBits : 0u);
    for (uint16_t c = 0; c < 1024; ++c) {
      const DecodedSat d = DecodeSatCode(c, true);
      // A two-byte code of an unknown group names no system; its blocks are only consumed.
      const bool known = d.group < 6;
      two_byte[c] = {d, known ? static_cast<uint8_t>(SystemOf(d.sat)) : uint8_t{kSystemCount},
                     known ? d.group : kUnknownRow, 0};
    }
    for (uint16_t c = 0; c < 256; ++c) {
      const DecodedSat d = DecodeSatCode(c, false);
      one_byte[c] = {d, static_cast<uint8_t>(SystemOf(d.sat)), kTag8Row, 0};
    }
  }
  template <bool kTag51>
  const Sat& SatOf(uint16_t code) const {
    if constexpr (kTag51) return two_byte[code & 1023u];
    return one_byte[code & 255u];
  }
  template <bool kTag51>
  uint32_t Usable(uint16_t flags) const {
    static_assert(kSigCode == 1u << 8 && kSigPhase == 1u << 9 && kSigPhaseBad == 1u << 12 &&
                  kSigCodeBad == 1u << 13);
    if constexpr (kTag51) return usable51[((flags >> 8) & 3u) | ((flags >> 10) & 12u)];
    return usable8[(flags >> 8) & 3u];
  }
};

const ScanTables& GetScanTables() {
  static const ScanTables tables;
  return tables;
}

// The working state of one raw file walk.
struct ScanState {
  TChainItem& file;
  const ScanSinks& sinks;
  ScanDetails* details;
  RawTime time_ref;
  uint32_t time_ref_position = 0;
  IntervalTable intervals;
  C2Collector c2;
  const ScanTables& tables;
  // Damage worked around, for the findings: records too short for their kind (or whose
  // blocks run past their end), and epochs with no time reference before them.
  uint32_t damaged = 0, first_damaged = 0;
  uint32_t undated = 0, first_undated = 0;
  uint32_t cut_at = 0;  // where a file cut short ends inside a record
};

// A record's byte offset in the file from its position (the check field in front of its tag).
uint32_t TagOffset(uint32_t position) {
  return position + 2;
}

void Count(uint32_t& count, uint32_t& first, uint32_t position) {
  if (count++ == 0) first = TagOffset(position);
}

std::string ReceiverText(const ReceiverRecord& r) {
  std::string text = r.s4;
  if (r.s3[0] != '\0') text += std::string(" #") + r.s3;
  if (r.s5[0] != '\0') text += std::string(" (") + r.s5 + ")";
  return text;
}

void RegisterEpochTime(ScanState& st, const TimeMs& t, uint32_t position) {
  TChainItem& file = st.file;
  if (file.epoch_count == 0) file.first_epoch = t;
  file.last_epoch = t;
  ++file.epoch_count;
  for (const TROccupItem& ref : file.occupations) {
    TOccupItem* occ = ref.occupation;
    if (occ == nullptr || t < occ->begin || t > occ->end) continue;
    if (occ->epoch_count == 0) {
      occ->first_epoch = t;
      occ->first_epoch_position = position;
      occ->time_ref_position = st.time_ref_position;
    }
    occ->last_epoch = t;
    ++occ->epoch_count;
  }
  st.intervals.Add(t);
}

// The layout bits and size of the last signal block walked. Blocks of one file nearly always
// share their layout, so testing the flags against it (a branch the processor predicts) lets
// the walk step on without waiting for a table look-up after every flags word.
struct LayoutCache {
  uint32_t key = 0xFFFFFFFF;  // no flags word has these bits
  uint32_t size = 0;
};

// The bytes of one epoch record's satellite and signal blocks being walked.
struct BlockCursor {
  const uint8_t* p;
  const uint8_t* end;
  uintptr_t safe;  // up to this address a block of the largest size surely fits
};

// The L2C and L2P phases of one GPS satellite's epoch for the L2C note, as bit patterns; a
// zero of either sign means none.
struct L2Phases {
  uint64_t l2c = 0, l2p = 0;
  bool Both() const { return (l2c << 1) != 0 && (l2p << 1) != 0; }
};

// A block whose slot may add mask bits (may: the bits it could give that are still missing,
// and kRoleBit for a GPS L2C or L2P signal): its present, bad and window-checked values
// decide. A value outside its window counts as absent. Only here are values read.
template <typename Order, bool kTag51>
void LearnFromBlock(ScanState& st, const uint8_t* block, uint16_t flags, uint32_t may, SatId sat,
                    uint32_t& missing, L2Phases& l2) {
  may &= st.tables.Usable<kTag51>(flags);
  if (may == 0) return;
  const SignalLayout& layout = SignalLayoutOf<kTag51>(flags);
  uint32_t code_bit = may & ScanTables::kCodeBits, phase_bit = may & ScanTables::kPhaseBits;
  if (code_bit != 0 && !CodeBitsOk(Order::template Load<uint64_t>(block + layout.code_at)))
    code_bit = 0;
  uint64_t phase = 0;
  bool phase_ok = false;
  if (may & (ScanTables::kPhaseBits | ScanTables::kRoleBit)) {
    phase = Order::template Load<uint64_t>(block + layout.phase_at);
    phase_ok = PhaseBitsOk(phase);
  }
  if (!phase_ok) phase_bit = 0;
  missing &= ~(code_bit | phase_bit);
  if ((may & ScanTables::kRoleBit) && phase_ok) {
    if (L2Role(flags & 0x7F) == 1) {
      l2.l2c = phase;
      const unsigned number = NumberOf(sat);
      if (number >= 1 && number <= 32) st.c2.working_l2c_mask |= 1u << (number - 1);
    } else {
      l2.l2p = phase;
    }
  }
}

// Walks the signal blocks of one satellite, advancing the cursor past them, and adds their
// signal mask bits to mask. Returns true when the record ended inside a block. Only the flags
// are decoded as a rule: a value's window check can only withhold a mask bit, so once the
// bits a block could give are all in the mask its values need no look (the phase of a GPS L2C
// or L2P signal is always looked at, for the L2C note). A block that does not fit whole
// before the end is never read beyond the end and contributes nothing.
template <typename Order, bool kTag51>
bool WalkSignals(ScanState& st, BlockCursor& c, SatId sat, const uint32_t* gives, uint32_t& mask,
                 LayoutCache& cache, L2Phases& l2) {
  // The flag bits that decide a block's layout.
  constexpr uint16_t kLayoutBits = kSigCode | kSigPhase | kSigF32A | kSigCorrection |
                                   (kTag51 ? kSig51I16 | kSig51U16 : kSig8ByteA | kSig8ByteB);
  const uint8_t* p = c.p;
  uint32_t missing = ~mask | ScanTables::kRoleBit;
  bool truncated = false;
  for (;;) {
    uint16_t flags;
    uint32_t size;
    if (reinterpret_cast<uintptr_t>(p) <= c.safe) [[likely]] {
      flags = Order::template Load<uint16_t>(p);
      if ((flags & kLayoutBits) != cache.key) [[unlikely]]
        cache = {static_cast<uint32_t>(flags & kLayoutBits), SignalLayoutOf<kTag51>(flags).size};
      size = cache.size;
    } else {
      // Near the end of the record: the block must fit whole.
      if (c.end - p < 2) {
        truncated = true;
        break;
      }
      flags = Order::template Load<uint16_t>(p);
      size = SignalLayoutOf<kTag51>(flags).size;
      if (c.end - p < static_cast<ptrdiff_t>(size)) {
        truncated = true;
        break;
      }
    }
    const uint8_t* const block = p;
    p += size;
    if (const uint32_t may = gives[flags & 0x7F] & missing; may != 0) [[unlikely]]
      LearnFromBlock<Order, kTag51>(st, block, flags, may, sat, missing, l2);
    if (!(flags & kSigMore)) break;
  }
  c.p = p;
  mask |= ~missing & ScanTables::kMaskBits;
  return truncated;
}

// The signal masks and L2C notes of one epoch record. Kept out of line so that its walk gets
// the registers to itself.
// False when the record is damaged: too short to hold an epoch, or ending before its last
// satellite's blocks (what it holds before that is used).
template <typename Order, bool kTag51>
[[gnu::noinline]] bool ScanEpoch(ScanState& st, ByteSpan body, uint32_t position) {
  EpochHeader h;
  const size_t n = RawCodec<Order>::Epoch(body, h);
  if (n == 0) return false;
  constexpr size_t kMaxSignal = RawCodec<Order>::kMaxSignal;
  const uintptr_t start = reinterpret_cast<uintptr_t>(body.data());
  BlockCursor c{body.data() + n, body.data() + body.size(),
                body.size() >= kMaxSignal ? start + body.size() - kMaxSignal : 0};

  RawTime raw{h.ms_of_day, st.time_ref.day};
  if (h.ms_of_day < st.time_ref.ms_of_day) ++raw.day;
  const TimeMs t = ToTimeMs(raw);

  // The file's masks only ever gain bits, so blocks add theirs to them directly; the extra
  // entry takes the (no) bits of satellites of no system.
  uint32_t masks[kSystemCount + 1];
  for (int k = 0; k < kSystemCount; ++k)
    masks[k] = st.file.signal_masks[k];
  masks[kSystemCount] = 0;
  ScanDetails* const details = st.details;
  const ScanTables& tables = st.tables;
  LayoutCache cache;
  bool whole = true;
  for (unsigned left = h.sat_count; left != 0; --left) {
    // Both kinds of satellite block take four bytes: the code (two bytes for tag 51, one and
    // a byte not interpreted for tag 8), B2 and B3.
    static_assert(RawCodec<Order>::kMaxSatBlock == 4);
    if (c.end - c.p < 4) {
      whole = false;
      break;
    }
    const uint16_t code = kTag51 ? Order::template Load<uint16_t>(c.p) : c.p[0];
    c.p += 4;
    const ScanTables::Sat& sat = tables.SatOf<kTag51>(code);
    if (details != nullptr && sat.decoded.valid)
      details->satellites_seen.set(SatIndexOf(sat.decoded.sat));

    L2Phases l2;
    const bool truncated = WalkSignals<Order, kTag51>(st, c, sat.decoded.sat, tables.gives[sat.row],
                                                      masks[sat.mask_index], cache, l2);
    // Only GPS satellites of group 0 have L2 phases.
    if (l2.Both())
      st.c2.Add(NumberOf(sat.decoded.sat), std::bit_cast<double>(l2.l2c),
                std::bit_cast<double>(l2.l2p));
    if (truncated) {
      whole = false;
      break;
    }
  }
  for (int k = 0; k < kSystemCount; ++k)
    st.file.signal_masks[k] = masks[k];

  RegisterEpochTime(st, t, position);
  if (h.sat_count > st.file.max_satellites) st.file.max_satellites = h.sat_count;
  return whole;
}

// The findings note the time a stored ephemeris serves (an SBAS one without rates serves any).
void NoteEphemeris(ScanState& st, const vox_EphemerisData& d) {
  if (st.sinks.findings == nullptr) return;
  if (IsStaticSbas(d)) {
    st.sinks.findings->AddNavigationSpan(0, INT64_MAX);
  } else {
    const EphemerisWindow w = ValidityWindow(d);
    st.sinks.findings->AddNavigationSpan(w.start, w.end);
  }
}

// False when the record is too short for its kind.
template <typename Order, typename Record, typename Insert, typename Make>
bool StoreEphemeris(ScanState& st, ByteSpan body, size_t (*decode)(ByteSpan, Record&),
                    bool (*check)(const Record&), Insert insert, Make make) {
  Record r;
  if (decode(body, r) == 0) {
    if (st.details) ++st.details->ephemerides_dropped;
    return false;
  }
  bool stored = false;
  if ((check == nullptr || check(r)) && st.sinks.ephemerides != nullptr)
    stored = insert(*st.sinks.ephemerides, r);
  if (stored) NoteEphemeris(st, make(r));
  if (st.details) ++(stored ? st.details->ephemerides_stored : st.details->ephemerides_dropped);
  return true;
}

// False when the record is too short for its kind.
template <typename Order>
bool StorePosition(ScanState& st, ByteSpan body, bool two_byte) {
  SatPositionRecord r;
  if (RawCodec<Order>::SatPosition(body, two_byte, r) == 0) {
    if (st.details) ++st.details->positions_dropped;
    return false;
  }
  bool stored = false;
  if (PassesCheck(r) && st.sinks.precise != nullptr) {
    const TimeMs t = ToTimeMs(r.time);
    stored =
        st.sinks.precise->Insert(r.sat, t, r.position[0] * 1000.0, r.position[1] * 1000.0,
                                 r.position[2] * 1000.0, static_cast<float>(r.clock_us * 1e-6));
    if (stored && st.sinks.findings != nullptr)
      st.sinks.findings->AddNavigationSpan(int64_t{t.seconds} - PreciseStore::kWindowSeconds,
                                           int64_t{t.seconds} + PreciseStore::kWindowSeconds);
  }
  if (st.details) ++(stored ? st.details->positions_stored : st.details->positions_dropped);
  return true;
}

// False when the record is too short for its kind (only told when meteo data are kept).
template <typename Order>
bool StoreMeteo(ScanState& st, ByteSpan body, uint8_t tag) {
  using C = RawCodec<Order>;
  if (st.sinks.meteo == nullptr) return true;
  switch (tag) {
    case kTagMeteoSensor: {
      MeteoSensorRecord r;
      if (C::MeteoSensor(body, r) == 0) return false;
      if (TMeteoTrack* t = TrackForFile(*st.sinks.meteo, st.file.id)) t->SetSensor(r);
      break;
    }
    case kTagMeteoPosition: {
      MeteoPositionRecord r;
      if (C::MeteoPosition(body, r) == 0) return false;
      if (TMeteoTrack* t = TrackForFile(*st.sinks.meteo, st.file.id)) t->SetPosition(r);
      break;
    }
    default: {
      MeteoSampleRecord r;
      if (C::MeteoSample(body, r) == 0) return false;
      if (TMeteoTrack* t = TrackForFile(*st.sinks.meteo, st.file.id)) t->Append(r);
      break;
    }
  }
  return true;
}

// Routes one record to its store; false when the record is too short for its kind (it is
// then skipped, or for an epoch used as far as it goes).
template <typename Order>
bool Dispatch(ScanState& st, uint8_t tag, ByteSpan body, uint32_t position) {
  using C = RawCodec<Order>;
  switch (tag) {
    case kTagReceiver: {
      ReceiverRecord r;
      if (C::Receiver(body, r) == 0) return false;
      st.file.receiver_text = ReceiverText(r);
      return true;
    }
    case kTagTimeRef: {
      TimeRefRecord r;
      if (C::TimeRef(body, r) == 0) return false;
      st.time_ref = r.time;
      st.time_ref_position = position;
      return true;
    }
    case kTagEpoch8:
    case kTagEpoch51:
      // No record sits at position 0 (the file header is there), so 0 means none seen yet.
      if (st.time_ref_position == 0) Count(st.undated, st.first_undated, position);
      return tag == kTagEpoch8 ? ScanEpoch<Order, false>(st, body, position)
                               : ScanEpoch<Order, true>(st, body, position);
    case kTagGpsEphemeris:
    case kTagGpsHighEphemeris: {
      const bool high = tag == kTagGpsHighEphemeris;
      return StoreEphemeris<Order, GpsEphemerisRecord>(
          st, body, &C::GpsEphemeris, &PassesCheck,
          [high](EphemerisStore& s, const GpsEphemerisRecord& r) { return s.InsertGps(r, high); },
          [high](const GpsEphemerisRecord& r) { return MakeGpsEphemeris(r, high); });
    }
    case kTagGlonassEphemeris:
      return StoreEphemeris<Order, GlonassEphemerisRecord>(
          st, body, &C::GlonassEphemeris, &PassesCheck,
          [](EphemerisStore& s, const GlonassEphemerisRecord& r) { return s.Insert(r); },
          &MakeGlonassEphemeris);
    case kTagSbasEphemeris:
      return StoreEphemeris<Order, SbasEphemerisRecord>(
          st, body, &C::SbasEphemeris, &PassesCheck,
          [](EphemerisStore& s, const SbasEphemerisRecord& r) { return s.Insert(r); },
          &MakeSbasEphemeris);
    case kTagGalileoEphemeris:
      return StoreEphemeris<Order, GalileoEphemerisRecord>(
          st, body, &C::GalileoEphemeris, nullptr,
          [](EphemerisStore& s, const GalileoEphemerisRecord& r) { return s.Insert(r); },
          &MakeGalileoEphemeris);
    case kTagBdsEphemeris:
      return StoreEphemeris<Order, BdsEphemerisRecord>(
          st, body, &C::BdsEphemeris, nullptr,
          [](EphemerisStore& s, const BdsEphemerisRecord& r) { return s.Insert(r); },
          &MakeBdsEphemeris);
    case kTagSatPosition23:
      return StorePosition<Order>(st, body, false);
    case kTagSatPosition56:
      return StorePosition<Order>(st, body, true);
    case kTagMeteoSensor:
    case kTagMeteoPosition:
    case kTagMeteoSample:
      return StoreMeteo<Order>(st, body, tag);
    default:
      return true;
  }
}

// Keeps the reason a file is not usable, when the caller asked for it.
void Explain(const ScanSinks& sinks, std::string reason) {
  if (sinks.failure != nullptr) *sinks.failure = Status::Failure(std::move(reason));
}

template <typename Order>
int WalkRecords(ScanState& st, RecordReader& reader) {
  while (reader.next_tag() != kTagEnd) {
    const ReadResult result = reader.Next();
    if (result != ReadResult::kOk) {
      if (st.details) st.details->stop_offset = reader.position();
      if (result == ReadResult::kBadLength) {
        ScanLogf(st.sinks.log, " - Unexpected record length\n");
        Explain(st.sinks,
                "unexpected record length at offset " + std::to_string(reader.position()));
        return kScanNotUsable;
      }
      ScanLogf(st.sinks.log, " - Unexpected EOF\n");
      st.cut_at = TagOffset(reader.position());
      return kScanEndedEarly;
    }
    if (st.details) ++st.details->records_by_tag[reader.tag()];
    if (!Dispatch<Order>(st, reader.tag(), reader.body(), reader.position()))
      Count(st.damaged, st.first_damaged, reader.position());
  }
  if (st.details) st.details->stop_offset = reader.next_position();
  ScanLogf(st.sinks.log, " - Reached EOF\n");
  return kScanComplete;
}

void Warn(const ScanSinks& sinks, const std::string& text) {
  if (sinks.findings != nullptr) sinks.findings->warnings.push_back(text);
}

// The findings of a raw file walk that ended with status.
void ReportDamage(const ScanState& st, int status) {
  const std::string file = "raw file '" + st.file.path + "': ";
  if (st.damaged != 0)
    Warn(st.sinks, file + std::to_string(st.damaged) +
                       " damaged record(s) (too short for their kind) skipped in whole or in "
                       "part, the first at byte offset " +
                       std::to_string(st.first_damaged));
  if (st.undated != 0)
    Warn(st.sinks, file + std::to_string(st.undated) +
                       " epoch record(s) before any time reference, the first at byte offset " +
                       std::to_string(st.first_undated) + "; their dates are unknown");
  if (status == kScanEndedEarly)
    Warn(st.sinks, file + "cut short inside the record at byte offset " +
                       std::to_string(st.cut_at) + "; nothing after it was read");
}

int ScanRawFile(TChainItem& file, const ScanSinks& sinks, TBufFile& buf) {
  ScanLogf(sinks.log, "Scan file: %s\n", file.path.c_str());
  ScanState st{file, sinks, sinks.details, RawTime{}, 0, {}, {}, GetScanTables()};
  RecordReader reader(buf);
  const RawStart start = reader.Start();
  if (start.status != 0) {
    ScanLogf(sinks.log, "%s", start.message);
    if (start.status == kScanNotUsable) Explain(sinks, start.reason);
    if (start.status == kScanEndedEarly)
      Warn(sinks, "raw file '" + file.path + "': " + start.reason);
    return start.status;
  }
  if (st.details) st.details->order = start.order;
  const int status = start.order == ByteOrder::kBig ? WalkRecords<BigEndianOrder>(st, reader)
                                                    : WalkRecords<LittleEndianOrder>(st, reader);
  ReportDamage(st, status);
  if (status != kScanComplete) return status;
  DecideC2(st.c2, file, sinks.log);
  ReportSignalsAndForceCopy(file, sinks.log);
  file.epoch_interval_ms = st.intervals.Interval();
  return kScanComplete;
}

}  // namespace

int ScanFile(TChainItem& file, const ScanSinks& sinks) {
  TBufFile buf;
  if (!buf.OpenRead(file.path)) {
    if (sinks.failure != nullptr) *sinks.failure = Status::SystemFailure("cannot open");
    ScanLogf(sinks.log, "Can not open file: %s\n", file.path.c_str());
    return kScanCannotOpen;
  }
  uint8_t first[7] = {};
  const uint32_t got = buf.Read(first, sizeof first);
  int status = kScanNotUsable;
  if (LooksLikeRawFile(first, got)) {
    if (sinks.details) sinks.details->kind = ScanDetails::Kind::kRaw;
    status = ScanRawFile(file, sinks, buf);
  } else if (IsPreciseOrbitFile(buf)) {
    if (sinks.details) sinks.details->kind = ScanDetails::Kind::kPrecise;
    PreciseReadReport report;
    if (sinks.precise != nullptr) {
      status = ReadPreciseOrbitFile(buf, *sinks.precise, &report);
    } else {
      PreciseStore scratch;
      status = ReadPreciseOrbitFile(buf, scratch, &report);
    }
    const std::string line = std::to_string(report.lines);
    if (status == kScanNotUsable)
      Explain(sinks, "precise orbit file not usable: line " + line + " is not as expected");
    if (status == kScanEndedEarly)
      Warn(sinks, "precise orbit file '" + file.path + "': cut short after line " + line +
                      ", before all the epochs its header announces");
    if (sinks.findings != nullptr && report.samples != 0)
      sinks.findings->AddNavigationSpan(int64_t{report.first} - PreciseStore::kWindowSeconds,
                                        int64_t{report.last} + PreciseStore::kWindowSeconds);
  } else {
    Explain(sinks, "neither a raw observation file nor a precise orbit file");
  }
  buf.Close();
  return status;
}

}  // namespace vox

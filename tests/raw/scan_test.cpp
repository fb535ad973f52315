/*
 * Tests the raw-file scan, which walks a whole file once and fills the file's chain item, its
 * occupations, the ephemeris, precise-position and meteo stores, the signal masks, the force-copy
 * table and the C2 decisions, writing a text log as it goes. Each test builds a file with a
 * RawWriter (header, usually a GPS time reference, records, end record). It runs the file through
 * test::ScanRun, optionally with occupation windows given as time pairs, and compares the status,
 * the stored facts and the log text. The cases cover byte-order twins, walk statuses, epoch
 * intervals and day rollover, occupation windows, masks, force-copy rules, the L2C-L2P offset vote
 * and records dropped by range checks.
 */
#include "raw/scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <tuple>

#include "scan_test_util.h"

namespace vox {
namespace {

using test::ScanRun;
using voxtools::RawOrder;
using voxtools::RawSatellite;
using voxtools::RawSignal;
using voxtools::RawWriter;
using voxtools::SatCode51;
using voxtools::SatCode8;

constexpr uint32_t kDay = 9000;  // a day number in 2004

// Satellite bytes b2 and b3 are left at 0; only the system code differs between the tag-51 and
// tag-8 helpers.
RawSatellite Sat51(char sys, unsigned n, std::vector<RawSignal> signals) {
  return RawSatellite{SatCode51(sys, n), 0, 0, std::move(signals)};
}
RawSatellite Sat8(char sys, unsigned n, std::vector<RawSignal> signals) {
  return RawSatellite{SatCode8(sys, n), 0, 0, std::move(signals)};
}
// Converts ms of day and day number into the scan's TimeMs, for comparing epochs and for
// occupation windows.
TimeMs T(uint32_t ms_of_day, uint32_t day = kDay) {
  return ToTimeMs(RawTime{ms_of_day, day});
}

// Epochs written after this reference fall on kDay by their ms of day.
RawWriter& Start(RawWriter& w) {
  return w.Header().TimeRef("GPS", {0, kDay});
}

// Epochs with a single GPS satellite.
void Epochs(RawWriter& w, std::vector<uint32_t> ms) {
  // Each epoch holds one GPS 1 satellite with code and phase for code 16, which the masks show as
  // L1C.
  for (uint32_t m : ms)
    w.Epoch(51, m, {Sat51('G', 1, {RawSignal::Tag51(16, 2e7, 1e8)})});
}

// Scans a file of the header, a time reference, what build writes and the end record.
template <typename Build>
void ScanBuilt(ScanRun& run, Build build) {
  RawWriter w;
  Start(w);
  build(w);
  w.EndOfData();
  run.Run(w);
}

// ---- a file with every record kind, for the byte-order twins

void WriteEverything(RawWriter& w) {
  // Two GPS ephemerides and one each for GLONASS, SBAS, Galileo and BDS give the six counted
  // below.
  const voxtools::RawStamp t{3600000, kDay};
  w.Header().Receiver("x", "y", "SN42", "Model", "1.2").TimeRef("GPS", t, {}, 13);
  voxtools::RawGpsEphemeris g;
  g.number = 7, g.time = t, g.g8 = 0.005, g.g20 = 1e-5, g.g3_g7[0] = 1.5f;
  w.GpsEphemeris(g);
  g.number = 2;
  w.GpsEphemeris(g, 45);
  voxtools::RawGlonassEphemeris r;
  r.slot = 4, r.time = t, r.position[0] = 1000.0;
  voxtools::RawSbasEphemeris s;
  s.number = 33, s.time = t, s.reference_seconds = 3590;
  voxtools::RawGalileoEphemeris e;
  e.number = 12, e.time = t, e.e7_e10[2] = 3.25;
  voxtools::RawBdsEphemeris c;
  c.number = 30, c.time = t, c.c25 = 9;
  w.GlonassEphemeris(r).SbasEphemeris(s).GalileoEphemeris(e).BdsEphemeris(c);
  w.SatPosition({SatCode51('E', 3), t, {20000.0, 10000.0, 5000.0}, 12.5}, 56);
  w.SatPosition({SatCode8('R', 3), t, {20000.0, 10000.0, 5000.0}, 1.5}, 23);
  w.MeteoSensor(1, 2.0f, "baro", "B1").MeteoPosition(1, {}, 123.5);
  w.MeteoSample({t, 1001.0f, 15.0f, {}, {}});
  // Five seconds, each with a tag-51 epoch of four satellites and a tag-8 epoch 500 ms later. That
  // gives 10 epochs 500 ms apart, at most 4 satellites at once, and 5 distinct satellites in all.
  for (uint32_t ms = 3600000; ms < 3605000; ms += 1000) {
    w.Epoch(
        51, ms,
        {Sat51('G', 3, {RawSignal::Tag51(16, 2.1e7, 1.1e8), RawSignal::Tag51(36, 2.1e7, 8.6e7)}),
         Sat51('E', 12, {RawSignal::Tag51(18, 2.3e7, 1.2e8)}),
         Sat51('C', 7, {RawSignal::Tag51(33, 2.3e7, {})}),
         Sat51('S', 33, {RawSignal::Tag51(16, 3.8e7, {})})});
    w.Epoch(8, ms + 500, {Sat8('R', 4, {RawSignal::Tag8(2, 2.0e7, 1.0e8)})});
  }
  w.EndOfData();
}

// The file's facts that a scan decides, as one comparable value.
auto FileFacts(const ScanRun& r) {
  const TChainItem& f = *r.file;
  // The mask array is copied into a vector so that the whole set compares as one tuple.
  return std::tuple(f.receiver_text, f.epoch_count, f.epoch_interval_ms, f.max_satellites,
                    f.first_epoch.seconds, f.first_epoch.ms, f.last_epoch.seconds, f.last_epoch.ms,
                    std::vector<uint32_t>(std::begin(f.signal_masks), std::end(f.signal_masks)),
                    r.occupations[0]->epoch_count, r.occupations[0]->first_epoch_position,
                    r.occupations[0]->time_ref_position, r.ephemerides.Total(),
                    r.details.satellites_seen.count());
}

// The stores are compared record by record; how they are listed is the listing's own test.
TEST(ScanByteOrder, BigEndianTwinGivesIdenticalResults) {
  ScanRun runs[2];
  const RawOrder orders[2] = {RawOrder::kLittle, RawOrder::kBig};
  for (int i = 0; i < 2; ++i) {
    RawWriter w(orders[i]);
    WriteEverything(w);
    // The window 3600000 to 3602000 holds the epochs at 0, 500, 1000, 1500 and 2000 ms past its
    // start, which is the 5 expected for the occupation.
    runs[i].Run(w, {{T(3600000), T(3602000)}});
    ASSERT_EQ(runs[i].status, kScanComplete) << runs[i].log;
  }
  const ScanRun& a = runs[0];
  const ScanRun& b = runs[1];
  // The log is compared from its first newline on; only its first line may differ between the two
  // runs.
  EXPECT_EQ(a.log.substr(a.log.find('\n')), b.log.substr(b.log.find('\n')));
  EXPECT_EQ(FileFacts(a), FileFacts(b));
  EXPECT_EQ(std::memcmp(a.file->force_copy, b.file->force_copy, sizeof a.file->force_copy), 0);
  EXPECT_EQ(std::tuple(a.file->receiver_text, a.file->epoch_count, a.file->epoch_interval_ms,
                       a.file->max_satellites, a.occupations[0]->epoch_count),
            std::tuple("Model #SN42 (1.2)", 10u, 500u, 4u, 5u));
  EXPECT_EQ(a.ephemerides.Total(), 6u);
  EXPECT_EQ(a.details.satellites_seen.count(), 5u);
  // For each satellite index, the ephemeris lists must match node by node in raw bytes, and the
  // first precise samples in position and clock.
  for (unsigned i = 0; i < kSatIndexCount; ++i) {
    ASSERT_EQ(a.ephemerides.Count(i), b.ephemerides.Count(i)) << i;
    for (auto *p = a.ephemerides.head(i), *q = b.ephemerides.head(i); p; p = p->next, q = q->next)
      EXPECT_EQ(std::memcmp(&p->data, &q->data, sizeof p->data), 0) << i;
    ASSERT_EQ(a.precise.count(i), b.precise.count(i)) << i;
    if (const PreciseSample* p = a.precise.first(i)) {
      EXPECT_EQ(std::tuple(p->x, p->clock),
                std::tuple(b.precise.first(i)->x, b.precise.first(i)->clock));
    }
  }
  const unsigned e3 = SatIndexOf(MakeSatId(SatSystem::kGalileo, 3));
  EXPECT_EQ(a.precise.count(e3), 1u);
  // The Galileo 3 position was written as 20000.0 and is stored as 2e7, scaled by 1000.
  EXPECT_DOUBLE_EQ(a.precise.first(e3)->x, 2e7);
  EXPECT_EQ(a.precise.count(SatIndexOf(MakeSatId(SatSystem::kGlonass, 3))), 1u);
  ASSERT_NE(a.meteo.head(), nullptr);
  ASSERT_NE(b.meteo.head(), nullptr);
  EXPECT_EQ(a.meteo.head()->sample_count, 1u);
  EXPECT_EQ(std::memcmp(&a.meteo.head()->first->data, &b.meteo.head()->first->data,
                        sizeof(vox_MeteoData)),
            0);
  // Height comes from the meteo position record, not from the sample.
  EXPECT_FLOAT_EQ(a.meteo.head()->first->data.height, 123.5f);
  // Humidity is 50 though the sample left it unset, as it also is for the sample dropped-records
  // case below.
  EXPECT_EQ(a.meteo.head()->first->data.humidity, 50.0f);
}

// ---- walk statuses

TEST(ScanStatus, MissingFileAndForeignFile) {
  ScanRun missing;
  missing.Run("/nonexistent/vox/file.bin");
  EXPECT_EQ(missing.status, kScanCannotOpen);
  EXPECT_EQ(missing.log, "Can not open file: /nonexistent/vox/file.bin\n");

  ScanRun foreign;
  foreign.Run(test::TempRawFile(std::vector<uint8_t>(64, 'z')).path());
  EXPECT_EQ(foreign.status, kScanNotUsable);
  // A file of 64 'z' bytes is not usable, and nothing is logged for it.
  EXPECT_EQ(foreign.log, "");
}

TEST(ScanStatus, EarlyEndKeepsEpochsButDecidesNothing) {
  RawWriter w;
  Start(w);
  Epochs(w, {1000, 2000, 3000});
  w.EndOfData(/*cut=*/true);
  ScanRun run;
  run.Run(w);
  EXPECT_EQ(run.status, kScanEndedEarly);
  // The last epoch cannot be read whole: its read includes the next record's length.
  EXPECT_EQ(run.file->epoch_count, 2u);
  // The interval stays 0 after an early end, though the signal masks are already filled.
  EXPECT_EQ(run.file->epoch_interval_ms, 0u);
  EXPECT_NE(run.file->signal_masks[0], 0u);
  EXPECT_EQ(run.log.substr(run.log.find('\n') + 1), " - Unexpected EOF\n");
}

TEST(ScanStatus, HeaderThenEndRecord) {
  RawWriter w;
  w.Header().EndOfData();
  ScanRun run;
  run.Run(w);
  EXPECT_EQ(run.status, kScanComplete);
  EXPECT_EQ(run.file->epoch_count, 0u);
  // Even with no epochs, the log lists every system in the order GPS, GLONASS, BDS, GALILEO, SBAS,
  // and C2 is disabled.
  EXPECT_NE(
      run.log.find(" - Reached EOF\nGPS C2 disabled\nGPS:\nGLONASS:\nBDS:\nGALILEO:\nSBAS:\n"),
      std::string::npos)
      << run.log;
}

TEST(ScanStatus, BadLengthEndsTheWalkAsUnusable) {
  ScanRun run;
  ScanBuilt(run, [](RawWriter& w) {
    Epochs(w, {1000});
    // A record that claims a length of 3 stops the walk; the epoch before it stays counted.
    w.Begin(2).Str("abc").End(3);
  });
  EXPECT_EQ(run.status, kScanNotUsable);
  EXPECT_EQ(run.file->epoch_count, 1u);
}

// ---- epochs, intervals and occupations

// The file's interval: the most frequent spacing, out-of-range spacings ignored, the one seen
// first on equal counts, none for a single epoch.
TEST(ScanEpochs, IntervalIsTheMostFrequentSpacingInRange) {
  // In the second case, 2000 and 1000 both occur twice, and the tie goes to 2000, seen first.
  const std::pair<std::vector<uint32_t>, uint32_t> cases[] = {
      // Spacings: 1000 x3, 5000, 1, 1, 1 (ignored), 3600000 (ignored).
      {{1000, 2000, 3000, 8000, 9000, 9001, 9002, 9003, 3609003}, 1000},
      {{1000, 3000, 5000, 6000, 7000}, 2000},  // 2000, 2000, 1000, 1000
      {{1000}, 0},
  };
  for (const auto& [epochs, interval] : cases) {
    ScanRun run;
    ScanBuilt(run, [&](RawWriter& w) { Epochs(w, epochs); });
    EXPECT_EQ(run.file->epoch_interval_ms, interval) << epochs.size() << " epochs";
  }
}

TEST(ScanEpochs, EpochBeforeTheReferenceTimeOfDayIsOnTheNextDay) {
  RawWriter w;
  w.Header().TimeRef("GPS", {86399000, kDay});
  // 500 ms of day is below the reference's 86399000, so that epoch is placed on kDay + 1.
  Epochs(w, {86399500, 500});
  w.EndOfData();
  ScanRun run;
  run.Run(w);
  EXPECT_TRUE(run.file->first_epoch == T(86399500));
  EXPECT_TRUE(run.file->last_epoch == T(500, kDay + 1));
}

TEST(ScanEpochs, OccupationWindowsAreInclusiveAndRememberPositions) {
  RawWriter w;
  w.Header();
  const size_t ref_at = w.offset();
  w.TimeRef("GPS", {0, kDay});
  Epochs(w, {1000});
  const size_t second_at = w.offset();
  Epochs(w, {2000, 3000, 4000});
  w.EndOfData();
  ScanRun run;
  // The windows are inclusive, so [1500, 3000] holds the epochs at 2000 and 3000. The second
  // window holds none, and the file still counts all four epochs.
  run.Run(w, {{T(1500), T(3000)}, {T(5000), T(6000)}});
  const TOccupItem& o = *run.occupations[0];
  EXPECT_TRUE(o.first_epoch == T(2000) && o.last_epoch == T(3000));
  // Both positions are two bytes before the writer offsets taken just before those records, the
  // same relation the record reader tests show.
  EXPECT_EQ(std::tuple(o.epoch_count, o.first_epoch_position, o.time_ref_position),
            std::tuple(2u, second_at - 2, ref_at - 2));
  EXPECT_EQ(run.occupations[1]->epoch_count, 0u);
  EXPECT_EQ(run.file->epoch_count, 4u);
}

// ---- signal masks

TEST(ScanSignals, Tag8KindsFillTheScanTableSlots) {
  ScanRun run;
  ScanBuilt(run, [](RawWriter& w) {
    // Kind 0 carries no phase here and kind 1 no code, so they add CodeL1P and PhaseL2C only.
    w.Epoch(8, 1000,
            {Sat8('G', 1,
                  {RawSignal::Tag8(2, 2e7, 1e8), RawSignal::Tag8(0, 2e7, {}),
                   RawSignal::Tag8(1, {}, 1e8)})});
  });
  // The report shows the file's own mask: kind 2 L1C, kind 0 L1P, kind 1 L2C.
  EXPECT_NE(run.log.find("GPS: CodeL1C CodeL1P PhaseL1C PhaseL2C\n"), std::string::npos) << run.log;
}

TEST(ScanSignals, UnusableFlagsAndUnknownCodesLeaveNoBits) {
  RawWriter w;
  Start(w);
  // Flag bit 13 removes the code bit and bit 12 the phase bit, so GLONASS keeps only PhaseL1C from
  // code 16 and CodeL2C from code 33.
  RawSignal bad_code = RawSignal::Tag51(16, 2e7, 1e8);
  bad_code.flags |= 1u << 13;
  RawSignal bad_phase = RawSignal::Tag51(33, 2e7, 1e8);
  bad_phase.flags |= 1u << 12;
  w.Epoch(
      51, 1000,
      {Sat51('R', 1, {bad_code, bad_phase}), Sat51('E', 1, {RawSignal::Tag51(20, 2e7, 1e8)}),
       RawSatellite{static_cast<uint16_t>((9 << 6) | 1), 0, 0, {RawSignal::Tag51(16, 2e7, 1e8)}},
       Sat51('S', 20, {RawSignal::Tag51(16, 4e7, {})})});
  w.EndOfData();
  ScanRun run;
  run.Run(w);
  EXPECT_NE(run.log.find("GLONASS: CodeL2C PhaseL1C\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.file->signal_masks[3], 0u);
  EXPECT_EQ(run.file->signal_masks[4], CodeBit(kL1C));
}

// ---- force copy

TEST(ScanForceCopy, EachRuleFiresOnItsCondition) {
  ScanRun run;
  ScanBuilt(run, [](RawWriter& w) {
    w.Epoch(51, 1000,
            {Sat51('G', 1, {RawSignal::Tag51(16, 2e7, {}), RawSignal::Tag51(36, 2e7, {})}),
             Sat51('R', 1, {RawSignal::Tag51(16, {}, 1e8), RawSignal::Tag51(33, {}, 1e8)}),
             Sat51('E', 1, {RawSignal::Tag51(81, 2e7, 1e8), RawSignal::Tag51(113, 2e7, {})}),
             Sat51('C', 1, {RawSignal::Tag51(34, 2e7, 1e8), RawSignal::Tag51(113, 2e7, 1e8)})});
  });
  // force_copy has six rule rows, with columns in the mask order GPS, GLONASS, BDS, Galileo, SBAS.
  const TChainItem& f = *run.file;
  // GPS: CodeL1C CodeL2P -> rule 2 (CA to L1 code).
  EXPECT_EQ(f.signal_masks[0], CodeBit(kL1C) | CodeBit(kL2P) | CodeBit(kL1P));
  EXPECT_EQ(f.force_copy[2][0], 1);
  EXPECT_NE(run.log.find("GPS: CodeL1C CodeL2P\nGPS: force_copy_CA_to_L1_code\n"),
            std::string::npos);
  // GLONASS: PhaseL1C PhaseL2C -> rule 4 (CA to L1 phase), then rule 5 (L2C to L2P phase).
  EXPECT_EQ(f.force_copy[3][1], 1);
  EXPECT_EQ(f.force_copy[5][1], 1);
  EXPECT_NE(run.log.find("GLONASS: force_copy_CA_to_L1_phase\nGLONASS: "
                         "force_copy_L2C_to_L2P_phase\n"),
            std::string::npos);
  // GALILEO: CodeL1P PhaseL1P CodeL2C -> rule 1 (L1 to CA code), rule 6 (L2C to L2P code);
  // no L2 phase, so no phase rule.
  EXPECT_EQ(f.force_copy[0][3], 1);
  EXPECT_EQ(f.force_copy[4][3], 1);
  EXPECT_EQ(f.force_copy[1][3], 0);
  // BDS: L1P and L2C only, but never a rule.
  for (int g = 0; g < 6; ++g)
    EXPECT_EQ(f.force_copy[g][2], 0) << g;
  EXPECT_EQ(run.log.find("BDS: force"), std::string::npos);
  // GPS with L1P and L2P phases alone: rule 3 (L1 to CA phase).
  ScanRun phases;
  ScanBuilt(phases, [](RawWriter& w) {
    w.Epoch(51, 1000,
            {Sat51('G', 2, {RawSignal::Tag51(20, {}, 1e8), RawSignal::Tag51(36, {}, 1e8)})});
  });
  EXPECT_EQ(phases.file->force_copy[1][0], 1);
  EXPECT_NE(phases.log.find("GPS: force_copy_L1_to_CA_phase\n"), std::string::npos);
}

// ---- C2-L2

// Adds epochs with L2C - L2P phases whose fractional parts fall in the given bins.
void C2Epochs(RawWriter& w, unsigned sat, int bin, int count, uint32_t& ms) {
  for (int i = 0; i < count; ++i) {
    const double l2p = 1000.0;
    // L2P is 1000, so L2C - L2P is bin/12, at the lower edge of the bin; bin 3 gives 0.25.
    const double l2c = l2p + bin / 12.0;  // + 1/24 puts it in the middle of the bin
    w.Epoch(51, ms,
            {Sat51('G', sat, {RawSignal::Tag51(32, {}, l2c), RawSignal::Tag51(36, {}, l2p)})});
    // ms is shared across runs, so all epochs of the file stay one second apart.
    ms += 1000;
  }
}

// Scans a file of C2Epochs runs: (satellite, bin, count) each.
void ScanC2Runs(ScanRun& run, std::initializer_list<std::array<int, 3>> runs) {
  ScanBuilt(run, [&](RawWriter& w) {
    uint32_t ms = 1000;
    for (const auto& [sat, bin, count] : runs)
      C2Epochs(w, static_cast<unsigned>(sat), bin, count, ms);
  });
}

TEST(ScanC2, TenAgainstSevenDisablesTenAgainstSixDecides) {
  {
    ScanRun run;
    // Ten epochs of satellite 4 in bin 3 against seven of satellite 5 in bin 7 disable C2; against
    // six, bin 3 is chosen.
    ScanC2Runs(run, {{4, 3, 10}, {5, 7, 7}});
    EXPECT_NE(run.log.find("GPS C2 disabled\n"), std::string::npos);
    EXPECT_EQ(run.file->c2_usable_mask, 0u);
  }
  {
    ScanRun run;
    ScanC2Runs(run, {{4, 3, 10}, {5, 7, 6}});
    // The chosen offset is 3/12 = 0.25, the lower edge of bin 3.
    EXPECT_DOUBLE_EQ(run.file->c2_l2_offset, 3 / 12.0);
    EXPECT_NE(run.log.find("GPS C2-L2: "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("G04 C2-L2: "), std::string::npos);
    EXPECT_NE(run.log.find("G05 C2-L2: "), std::string::npos);
    // Bit n-1 stands for satellite n: only satellite 4, in the chosen bin, agrees and is usable.
    EXPECT_EQ(run.file->c2_agreeing_mask, 1u << 3);
    EXPECT_EQ(run.file->c2_usable_mask, 1u << 3);
  }
  ScanRun run;  // the mean and the offset as logged
  ScanC2Runs(run, {{1, 0, 4}});
  // With every difference exactly 0, the logged mean is 0.041667, that is 1/24, the middle of bin
  // 0, and the offset is 0.
  EXPECT_NE(run.log.find("GPS C2-L2: 0.041667 0.000000\nG01 C2-L2: 0.041667 0.000000\n"),
            std::string::npos)
      << run.log;
}

TEST(ScanRecords, RecordsFailingTheirChecksAreDroppedSilently) {
  RawWriter w(RawOrder::kBig);
  Start(w);
  voxtools::RawGpsEphemeris g;
  // 2^8 is 256.
  g.number = 9, g.time = {0, kDay}, g.g8 = 300.0;  // at least 2^8
  w.GpsEphemeris(g);
  // 2^-33 is about 1.16e-10.
  g.g8 = 0.0, g.g20 = 1e-11;  // below 2^-33
  w.GpsEphemeris(g);
  voxtools::RawGlonassEphemeris r;
  // 2^18 is 262144.
  r.slot = 2, r.position[1] = 300000.0;  // at least 2^18 km
  voxtools::RawSbasEphemeris s;
  s.number = 41;  // out of range
  w.GlonassEphemeris(r).SbasEphemeris(s);
  // Scaled by 1000, 3.0e5 becomes 3e8, above 2^28 = 268435456; the group-7 code below is not a
  // valid satellite, so two positions are dropped.
  w.SatPosition({SatCode51('G', 9), {0, kDay}, {3.0e5, 0, 0}, 0}, 56);  // X at least 2^28
  w.SatPosition({static_cast<uint16_t>(7 << 6 | 1), {0, kDay}, {2e4, 0, 0}, 0}, 56);
  w.SatPosition({SatCode8('G', 9), {0, kDay}, {2e4, 1e4, 0}, 0}, 23);  // kept
  w.MeteoSample({{1000, kDay}, {}, 10.0f, {}, {}});
  w.EndOfData();
  ScanRun run;
  run.Run(w);
  EXPECT_EQ(run.status, kScanComplete);
  EXPECT_EQ(std::tuple(run.ephemerides.Total(), run.details.ephemerides_dropped,
                       run.details.positions_stored, run.details.positions_dropped),
            std::tuple(0u, 4u, 1u, 2u));
  ASSERT_NE(run.meteo.head(), nullptr);
  const vox_MeteoData& m = run.meteo.head()->first->data;
  uint32_t bits;
  // The bits are copied out so that the default pressure is compared exactly, not as a float.
  std::memcpy(&bits, &m.pressure, 4);
  EXPECT_EQ(bits, 0x447D4FBEu);  // the default pressure
  EXPECT_EQ(std::tuple(m.temperature, m.humidity), std::tuple(10.0f, 50.0f));
  // The meteo sample is tied to the scanned file through its id.
  EXPECT_EQ(run.meteo.head()->file_id, run.file->id);
}

}  // namespace
}  // namespace vox

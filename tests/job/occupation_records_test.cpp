/*
 * Checks how a job built by BuildStreamJob is turned into the occupation, antenna and
 * linked-occupation records the engine reads. The fixture builds the job before each test; each
 * test changes a few item fields, calls a Fill function or a cursor, and compares what was
 * written. Record fields without a named member are read back by byte offset with memcpy. The two
 * helpers decode the packed two-bit satellite states of the plain and the extended record.
 */
#include "job/occupation_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "stream_job.h"
#include "support/fields.h"

namespace vox {
namespace {

class OccupationRecordsTest : public ::testing::Test {
 protected:
  // gtest makes a new fixture for each test, so every test starts from a freshly built job and
  // item changes do not carry over.
  void SetUp() override { testing::BuildStreamJob(job); }
  // Dereferences the lookup without a check, so it may only be called with a number the built job
  // holds (occupations 1 to 3).
  TOccupItem& Occupation(uint32_t n) { return *job.FindOccup(n); }

  JobModel job;
};

// Reads the two-bit state of satellite n of a system from the plain record: eight states per
// 16-bit word, five words (10 bytes) per system, starting at offset 474. For system 1, satellite 7
// this reads bytes 484..485 and shifts by 14.
unsigned PlainState(const vox_OccupationData& r, int system, unsigned n) {
  uint16_t word;
  // memcpy gives an unaligned-safe read of the packed table without type punning the record.
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&r) + 474 + system * 10 + (n / 8) * 2, 2);
  return (word >> (2 * (n % 8))) & 3;
}

// Extended layout: sixteen states per 32-bit word and four words (16 bytes, so 64 satellites) per
// system, starting at offset 1512. For system 4, satellite 40 this reads at 1512 + 64 + 8 = 1584
// and shifts by 16.
unsigned ExState(const vox_OccupationDataEx& r, int system, unsigned n) {
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&r) + 1512 + system * 16 + (n / 16) * 4, 4);
  return (word >> (2 * (n % 16))) & 3;
}

// The three occupations come out in list order. After the last one, every further Next keeps
// returning null rather than starting over, and a cursor built on a null head is at its end at
// once.
TEST_F(OccupationRecordsTest, StreamYieldsEveryOccupationOnceThenStaysAtTheEnd) {
  OccupationCursor cursor(job.occupations.head());
  for (uint32_t id : {VOX_TAG_OCCUPATION | 1u, VOX_TAG_OCCUPATION | 2u, VOX_TAG_OCCUPATION | 3u})
    EXPECT_EQ(cursor.Next()->id, id);
  EXPECT_EQ(cursor.Next(), nullptr);
  EXPECT_EQ(cursor.Next(), nullptr);

  OccupationCursor empty(nullptr);
  EXPECT_EQ(empty.Next(), nullptr);
}

// Even with mask 0, the identifier, epoch and count fields are written and the returned mask
// reports VOX_OCC_EPOCHS. The numbers come from the built job: first epoch 1000 + 1, last epoch ms
// 500, and an epoch count of 10 * 1. The interval 5000 matches epoch_gap 5 times the file's 1000
// ms.
TEST_F(OccupationRecordsTest, RequestMaskZeroStillGivesIdentifiersTimesAndCounts) {
  Occupation(1).SetReceiver(job.FindReceiver(1));
  Occupation(1).epoch_gap = 5;
  vox_OccupationData r;
  // The 0xAB fill shows which bytes the fill writes and which it clears.
  std::memset(&r, 0xAB, sizeof(r));
  r.mask = 0;
  ASSERT_TRUE(FillOccupationData(job, Occupation(1), r));
  EXPECT_EQ(
      test::Fields(r.mask, r.occupation_id, r.id, r.receiver_id, r.point_id, r.file_id, r.file_id2),
      test::Fields(VOX_OCC_EPOCHS, VOX_TAG_OCCUPATION | 1u, VOX_TAG_OCCUPATION | 1u,
                   VOX_TAG_RECEIVER | 1u, VOX_TAG_POINT | 1u, VOX_TAG_FILE | 1u,
                   (VOX_TAG_FILE | 1u)));
  EXPECT_EQ(test::Fields(r.first_epoch.seconds, r.last_epoch.ms, r.epoch_interval_ms,
                         r.epoch_interval_ms2, r.file_interval_ms, r.epoch_count, r.max_satellites),
            test::Fields(1001u, 500u, 5000u, 5000u, 1000u, 10u, 12u));
  // Everything not requested is cleared, the name included.
  EXPECT_EQ(test::Fields(r.name[0], r.antenna.id, r.meteo_present), test::Fields(0, 0u, 0u));
}

// An occupation with a point but no file makes the fill return false and report mask 0, even when
// every request bit is set. It still writes the occupation and point identifiers and leaves
// file_id at 0.
TEST_F(OccupationRecordsTest, OccupationWithoutFileGivesOnlyIdentifiers) {
  auto* o = job.occupations.Append(new TOccupItem(9));
  o->SetPoint(job.FindPoint(3));
  vox_OccupationDataEx r{};
  r.mask = 0xFFFF;
  EXPECT_FALSE(FillOccupationDataEx(job, *o, r));
  EXPECT_EQ(test::Fields(r.mask, r.occupation_id, r.point_id, r.file_id),
            test::Fields(0u, VOX_TAG_OCCUPATION | 9u, VOX_TAG_POINT | 3u, 0u));
}

// Occupation 1 keeps its default humidity, which counts as no meteorological data, so the METEO
// request is dropped from the returned mask. Humidity 0 on occupation 2 counts as present, so the
// extended record gets the values and both the METEO and METEO_FILLED bits.
TEST_F(OccupationRecordsTest, DefaultHumidityMeansNoMeteorologicalValues) {
  vox_OccupationData r{};
  r.mask = VOX_OCC_METEO;
  ASSERT_TRUE(FillOccupationData(job, Occupation(1), r));
  EXPECT_EQ(r.mask, VOX_OCC_EPOCHS);
  EXPECT_EQ(r.meteo_present, 0u);

  TOccupItem& o = Occupation(2);
  o.humidity = 0;  // zero humidity is a value
  o.temperature = 21.5f, o.pressure = 1013.0f, o.meteo_height = 1.5f;
  vox_OccupationDataEx ex{};
  ex.mask = VOX_OCC_METEO;
  ASSERT_TRUE(FillOccupationDataEx(job, o, ex));
  EXPECT_EQ(ex.mask, VOX_OCC_EPOCHS | VOX_OCC_METEO | VOX_OCC_METEO_FILLED);
  EXPECT_EQ(test::Fields(ex.meteo_present, ex.temperature, ex.pressure, ex.meteo_height),
            test::Fields(1u, 21.5f, 1013.0f, 1.5f));
}

// The returned mask is not the request echoed back: an antenna request comes back as
// VOX_OCC_ANTENNA_ALT, and a signal request adds VOX_OCC_SIGNALS_FILLED.
TEST_F(OccupationRecordsTest, FilledBitsFollowTheRequest) {
  TOccupItem& o = Occupation(1);
  o.SetAntenna(job.FindAntenna(1));
  o.l1_up = 1.25, o.l1_east = -0.5, o.l1_north = 0.75;
  vox_OccupationData r{};
  r.mask = VOX_OCC_ANTENNA | VOX_OCC_L1_OFFSETS | VOX_OCC_NAME | VOX_OCC_SIGNALS;
  ASSERT_TRUE(FillOccupationData(job, o, r));
  EXPECT_EQ(r.mask, VOX_OCC_EPOCHS | VOX_OCC_ANTENNA_ALT | VOX_OCC_L1_OFFSETS | VOX_OCC_NAME |
                        VOX_OCC_SIGNALS | VOX_OCC_SIGNALS_FILLED);
  EXPECT_EQ(r.antenna.id, VOX_TAG_ANTENNA | 1u);
  float l1[3];
  // The L1 offsets have no named member and are read as three floats at byte 404, in up, east,
  // north order, narrowed from the doubles set above.
  std::memcpy(l1, reinterpret_cast<const uint8_t*>(&r) + 404, sizeof(l1));
  EXPECT_EQ(test::Fields(l1[0], l1[1], l1[2]), test::Fields(1.25f, -0.5f, 0.75f));
  EXPECT_STREQ(r.name, "O1");
}

// Two satellites go on the omit list. The plain record marks system 1, number 7 as excluded while
// its neighbours keep their own states. The extended record, which holds more systems and 64 slots
// each, also marks system 3, number 11 as excluded.
TEST_F(OccupationRecordsTest, OmittedSatellitesAreExcludedInTheTablesThatHoldThem) {
  job.omit_list[0] = MakeSatId(SatSystem::kGlonass, 7);
  job.omit_list[1] = MakeSatId(SatSystem::kGalileo, 11);
  job.omit_count = 2;
  vox_OccupationData plain{};
  plain.mask = VOX_OCC_SAT_STATES;
  ASSERT_TRUE(FillOccupationData(job, Occupation(1), plain));
  EXPECT_EQ(plain.mask & VOX_OCC_SAT_STATES, VOX_OCC_SAT_STATES);
  // (system, number, state) of the plain and of the extended record.
  const std::tuple<int, unsigned, unsigned> plain_states[] = {
      {1, 7, VOX_SAT_EXCLUDED}, {1, 6, VOX_SAT_USABLE},  {1, 25, VOX_SAT_NONE},
      {0, 0, VOX_SAT_NONE},     {0, 37, VOX_SAT_USABLE}, {0, 38, VOX_SAT_NONE}};
  // A failing case prints its system and satellite number.
  for (const auto& [system, n, state] : plain_states)
    EXPECT_EQ(PlainState(plain, system, n), state) << system << " " << n;

  vox_OccupationDataEx ex{};
  ex.mask = VOX_OCC_SAT_STATES;
  ASSERT_TRUE(FillOccupationDataEx(job, Occupation(1), ex));
  const std::tuple<int, unsigned, unsigned> ex_states[] = {
      {1, 7, VOX_SAT_EXCLUDED}, {3, 11, VOX_SAT_EXCLUDED}, {3, 30, VOX_SAT_USABLE},
      {3, 31, VOX_SAT_NONE},    {4, 19, VOX_SAT_NONE},     {4, 20, VOX_SAT_USABLE},
      {4, 40, VOX_SAT_USABLE},  {2, 37, VOX_SAT_USABLE}};
  for (const auto& [system, n, state] : ex_states)
    EXPECT_EQ(ExState(ex, system, n), state) << system << " " << n;
}

// Set output bits mark absent signals. The plain form has eight bits and still gives 0xC0 when all
// ten file bits are set. The extended form is not a plain bit flip of the file bits: 0x21 gives
// 0x3FC, while 0x200 gives 0x3FF ^ 0x200.
TEST(SignalMasks, AreInvertedSoThatSetBitsMarkAbsentSignals) {
  // All ten signals present.
  EXPECT_EQ(AbsentSignalsPlain(0x3FF), 0xC0);
  EXPECT_EQ(AbsentSignalsExtended(0x3FF), 0u);
  // Code and phase of L1C only (file bits 0 and 5).
  EXPECT_EQ(AbsentSignalsPlain(0x21), static_cast<uint8_t>(~0x09u));
  EXPECT_EQ(AbsentSignalsExtended(0x21), 0x3FCu);
  // Phase of L5X only (file bit 9): no plain bit for it.
  EXPECT_EQ(AbsentSignalsPlain(0x200), 0xFF);
  EXPECT_EQ(AbsentSignalsExtended(0x200), 0x3FFu ^ 0x200u);
  EXPECT_EQ(AbsentSignalsExtended(0), 0x3FFu);
}

// Antenna 2 has only pattern slot 4. The 304 bytes from offset 40 in the plain record (four
// 76-byte slots) must match a zeroed record despite the 0x5A fill. The extended record reports
// mask 0x10 and five slots, with slot 4's first value at 48 + 4 * 76.
TEST_F(OccupationRecordsTest, PatternOnlyInSlotFourReachesOnlyTheExtendedRecord) {
  const TAntennItem& antenna = *job.FindAntenna(2);
  vox_AntennaData plain;
  std::memset(&plain, 0x5A, sizeof(plain));
  FillAntennaData(antenna, plain);
  const vox_AntennaData zero{};
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&plain) + 40,
                        reinterpret_cast<const uint8_t*>(&zero) + 40, 304),
            0);

  vox_AntennaDataEx ex;
  FillAntennaDataEx(antenna, ex);
  // slot_count is 5 although only one slot bit is set.
  EXPECT_EQ(test::Fields(ex.pattern_mask, ex.slot_count), test::Fields(0x10u, 5u));
  float first;
  std::memcpy(&first, reinterpret_cast<const uint8_t*>(&ex) + 48 + 4 * 76, 4);
  EXPECT_EQ(first, 44.0f);
}

TEST_F(OccupationRecordsTest, AntennaRecordCarriesOffsetsUpEastNorthAndAcceptedPatterns) {
  vox_AntennaData r;
  FillAntennaData(*job.FindAntenna(1), r);
  // The antenna record's id carries the receiver tag, not the antenna tag.
  EXPECT_EQ(r.id, VOX_TAG_RECEIVER | 1u);
  float l2[3];
  // The L2 offsets sit at byte 28 as three floats, in up, east, north order.
  std::memcpy(l2, reinterpret_cast<const uint8_t*>(&r) + 28, sizeof(l2));
  EXPECT_EQ(test::Fields(l2[0], l2[1], l2[2]), test::Fields(0.1f, 0.2f, 0.3f));
  float last_of_l2;
  // Slot 1 starts 76 bytes after slot 0 at offset 40. Its value at index 18 was set to 100 + 18 =
  // 118.
  std::memcpy(&last_of_l2, reinterpret_cast<const uint8_t*>(&r) + 40 + 76 + 18 * 4, 4);
  EXPECT_EQ(last_of_l2, 118.0f);

  vox_AntennaDataEx none;
  // An antenna with no patterns gives mask 0 and zero slots.
  FillAntennaDataEx(TAntennItem(7), none);
  EXPECT_EQ(test::Fields(none.pattern_mask, none.slot_count), test::Fields(0u, 0u));
}

// With a second argument of 1, or an identifier carrying the vector tag, the number names a
// vector. With 0 and an untagged number it names a fan. A fan without occupations returns null,
// just like a missing fan.
TEST_F(OccupationRecordsTest, LinkedOccupationsOfVectorsAndFans) {
  auto* vector = job.vectors.Append(new TVectorItem(3, job.FindPoint(1), job.FindPoint(2)));
  vector->occupations.Append(new TROccupItem(&Occupation(3)));
  job.fans.Append(new TFanItem(1, job.FindPoint(1), job.FindFile(2)));

  EXPECT_EQ(LinkedOccupations(job, 3, 1)->occupation, &Occupation(3));
  EXPECT_EQ(LinkedOccupations(job, VOX_TAG_VECTOR | 3u, 7)->occupation, &Occupation(3));
  EXPECT_EQ(LinkedOccupations(job, 3, 0), nullptr);  // no fan 3
  EXPECT_EQ(LinkedOccupations(job, 1, 0), nullptr);  // fan 1 has none

  vox_ROccupData r;
  std::memset(&r, 0xCD, sizeof(r));
  // Occupation 3 is on point 2 and file 1; reserved is cleared over the 0xCD fill.
  FillLinkedOccupation(Occupation(3), r);
  EXPECT_EQ(test::Fields(r.occupation_id3, r.point_id, r.file_id2, r.reserved),
            test::Fields(VOX_TAG_OCCUPATION | 3u, VOX_TAG_POINT | 2u, VOX_TAG_FILE | 1u, 0u));
  TOccupItem fileless(8);
  // With no file set, both file identifiers become 0 over the values left by the previous fill.
  FillLinkedOccupation(fileless, r);
  EXPECT_EQ(test::Fields(r.file_id, r.file_id2), test::Fields(0u, 0u));
}

}  // namespace
}  // namespace vox

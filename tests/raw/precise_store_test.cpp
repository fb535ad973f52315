/*
 * Tests PreciseStore, which keeps one linked list of precise samples per satellite index. Insert
 * keeps each list in time order, accepts one sample per whole second and drops identifiers that
 * name no satellite. Open and OpenShort return a cursor that starts at the first sample whose
 * validity window reaches the asked span and then runs to the list's end. GetNextPrecise turns
 * each sample into a packed vox_PreciseEphemerisData record.
 */
#include "raw/precise_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace vox {
namespace {

const SatId kG05 = MakeSatId(SatSystem::kGps, 5);
const SatId kR01 = MakeSatId(SatSystem::kGlonass, 1);

using Time = std::pair<uint32_t, uint16_t>;

// Walks one satellite's list from its head through the next links, collecting each time.
std::vector<Time> Times(const PreciseStore& store, SatId sat) {
  std::vector<Time> times;
  for (const PreciseSample* s = store.first(SatIndexOf(sat)); s != nullptr; s = s->next)
    times.emplace_back(s->time.seconds, s->time.ms);
  return times;
}

// Drains a cursor over the span. The result is empty when Open returns no cursor.
std::vector<uint32_t> StreamSeconds(const PreciseStore& store, SatId sat, uint32_t from,
                                    uint32_t to) {
  std::vector<uint32_t> seconds;
  auto cursor = store.Open(sat, from, to);
  if (!cursor) return seconds;
  vox_PreciseEphemerisData record;
  while (GetNextPrecise(*cursor, record))
    seconds.push_back(record.seconds);
  return seconds;
}

TEST(PreciseStore, KeepsTimeOrderAndOneSamplePerSecond) {
  PreciseStore store;
  // The times arrive out of order. The list must still come out sorted.
  for (const TimeMs t : {TimeMs{300, 0}, {100, 0}, {200, 250}, {400, 500}})
    EXPECT_TRUE(store.Insert(kG05, t, 1, 2, 3, 4)) << t.seconds;
  // The same whole second again, whatever its content or milliseconds, before or after.
  for (const TimeMs t : {TimeMs{300, 0}, {200, 0}, {200, 999}, {400, 100}})
    EXPECT_FALSE(store.Insert(kG05, t, 9, 9, 9, 9)) << t.seconds << "." << t.ms;
  // A second earlier than any stored one is still accepted and becomes the new head.
  EXPECT_TRUE(store.Insert(kG05, {50, 0}, 1, 2, 3, 4));

  const std::vector<Time> expected = {{50, 0}, {100, 0}, {200, 250}, {300, 0}, {400, 500}};
  EXPECT_EQ(Times(store, kG05), expected);
  EXPECT_EQ(store.count(SatIndexOf(kG05)), 5u);
  EXPECT_TRUE(store.first(SatIndexOf(kG05))->time == (TimeMs{50, 0}));
  EXPECT_TRUE(store.last(SatIndexOf(kG05))->time == (TimeMs{400, 500}));
  EXPECT_EQ(store.first(SatIndexOf(kG05))->next->x, 1.0);  // the first one stored won

  // Each satellite has its own list.
  EXPECT_TRUE(store.Insert(kR01, {300, 0}, 1, 2, 3, 4));
  EXPECT_EQ(store.count(SatIndexOf(kR01)), 1u);
  EXPECT_EQ(store.count(SatIndexOf(kG05)), 5u);

  // Identifiers that name no satellite are dropped, also those that would map onto another
  // satellite's list (GLONASS 0 onto GPS 37).
  for (SatId sat : {MakeSatId(SatSystem::kGps, 0), MakeSatId(SatSystem::kGlonass, 0),
                    MakeSatId(SatSystem::kSbas, 41), static_cast<SatId>(0x0701)})
    EXPECT_FALSE(store.Insert(sat, {1, 0}, 0, 0, 0, 0)) << sat;
  // Index 36 is the list GLONASS 0 would have landed in. It must stay empty.
  EXPECT_EQ(store.count(36), 0u);

  // After Clear every count and head is reset, and the store accepts samples again.
  store.Clear();
  EXPECT_EQ(store.count(SatIndexOf(kG05)), 0u);
  EXPECT_EQ(store.first(SatIndexOf(kG05)), nullptr);
  EXPECT_TRUE(store.Insert(kG05, {300, 0}, 1, 2, 3, 4));
}

// The window here is 900 s on each side of a sample.
TEST(PreciseStore, StreamStartsAtTheFirstSampleWhoseWindowOverlapsTheSpan) {
  PreciseStore store;
  const SatId a = MakeSatId(SatSystem::kGps, 1);
  const SatId b = MakeSatId(SatSystem::kGps, 2);
  store.Insert(a, {2900, 0}, 0, 0, 0, 0);
  store.Insert(b, {2901, 0}, 0, 0, 0, 0);
  // 2900 - 900 = 2000 just reaches the span's end, so a opens. For b, 2901 - 900 = 2001 misses it.
  EXPECT_EQ(StreamSeconds(store, a, 1000, 2000), std::vector<uint32_t>{2900});
  EXPECT_FALSE(store.Open(b, 1000, 2000).has_value());

  // The window's lower end, and times too small to subtract the window from.
  const SatId c = MakeSatId(SatSystem::kGps, 3);
  store.Insert(c, {10, 0}, 0, 0, 0, 0);
  store.Insert(c, {100, 0}, 0, 0, 0, 0);
  // 10 and 100 are below 900, so their window's lower end cannot be subtracted. They are still
  // taken to cover time 0.
  EXPECT_EQ(StreamSeconds(store, c, 0, 0), (std::vector<uint32_t>{10, 100}));
  // 100 + 900 = 1000 touches the span's start, while 10 + 900 = 910 does not.
  EXPECT_EQ(StreamSeconds(store, c, 1000, 5000), std::vector<uint32_t>{100});
  EXPECT_FALSE(store.Open(c, 1001, 5000).has_value());
  // GPS 4 has no samples, and GPS 0 names no satellite, so neither opens.
  EXPECT_FALSE(store.Open(MakeSatId(SatSystem::kGps, 4), 0, 0xFFFFFFFF).has_value());
  EXPECT_FALSE(store.Open(MakeSatId(SatSystem::kGps, 0), 0, 0xFFFFFFFF).has_value());
}

// The span's end does not stop the stream. It starts at 900, whose window reaches 1800, and runs
// on to 9000.
TEST(PreciseStore, StreamRunsToTheEndOfTheList) {
  PreciseStore store;
  for (uint32_t t = 0; t <= 9000; t += 900)
    store.Insert(kG05, {t, 0}, t, 0, 0, 0);
  EXPECT_EQ(StreamSeconds(store, kG05, 1800, 1800),
            (std::vector<uint32_t>{900, 1800, 2700, 3600, 4500, 5400, 6300, 7200, 8100, 9000}));

  // The span 9000 is first reached by the 8100 sample, since 8100 + 900 = 9000.
  auto cursor = store.Open(kG05, 9000, 9000);
  ASSERT_TRUE(cursor.has_value());
  EXPECT_EQ(cursor->sat, kG05);
  vox_PreciseEphemerisData record;
  EXPECT_TRUE(GetNextPrecise(*cursor, record));  // 8100
  EXPECT_TRUE(GetNextPrecise(*cursor, record) && record.seconds == 9000u);
  // Once the list is exhausted, further calls keep returning false.
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(GetNextPrecise(*cursor, record));
}

// The record is read as packed bytes: seconds at 0, milliseconds at 4 (two little-endian bytes), x
// at 6, z at 22 and the clock float at 42.
TEST(PreciseStore, RecordCarriesTheSampleAndZeroesTheRest) {
  PreciseStore store;
  store.Insert(kG05, {123456, 789}, 18392619.117, 7490690.408, -17846346.485, 2.69108429e-4f);
  auto cursor = store.Open(kG05, 123456, 123456);
  ASSERT_TRUE(cursor.has_value());
  vox_PreciseEphemerisData record;
  // Filling the record with 0xFF first shows that GetNextPrecise writes the bytes it is expected
  // to zero.
  std::memset(&record, 0xFF, sizeof record);
  ASSERT_TRUE(GetNextPrecise(*cursor, record));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  uint32_t seconds;
  double x, z;
  float clock;
  std::memcpy(&seconds, bytes + 0, 4);
  std::memcpy(&x, bytes + 6, 8);
  std::memcpy(&z, bytes + 22, 8);
  std::memcpy(&clock, bytes + 42, 4);
  EXPECT_EQ(std::tuple(seconds, bytes[4] | bytes[5] << 8, x, z, clock),
            std::tuple(123456u, 789, 18392619.117, -17846346.485, 2.69108429e-4f));
  for (int i = 30; i < 51; ++i)  // all but the clock at 42
    EXPECT_TRUE(bytes[i] == 0 || (i >= 42 && i < 46)) << i;
}

// Short numbers 1 to 37 reach the first 37 lists directly. 38 and 128 + slot both reach GLONASS,
// so 38 and 129 both give R01.
TEST(PreciseStore, ShortSatelliteNumbers) {
  PreciseStore store;
  store.Insert(MakeSatId(SatSystem::kGps, 1), {1000, 0}, 0, 0, 0, 0);
  store.Insert(kR01, {1000, 0}, 0, 0, 0, 0);
  store.Insert(MakeSatId(SatSystem::kGps, 37), {1000, 0}, 0, 0, 0, 0);
  EXPECT_EQ(store.OpenShort(1, 0, 5000)->sat, MakeSatId(SatSystem::kGps, 1));
  EXPECT_EQ(store.OpenShort(38, 0, 5000)->sat, kR01);  // index 37
  EXPECT_EQ(store.OpenShort(129, 0, 5000)->sat, kR01);
  EXPECT_EQ(store.OpenShort(37, 0, 5000)->sat, MakeSatId(SatSystem::kGps, 37));
  EXPECT_FALSE(store.OpenShort(0, 0, 5000).has_value());
  // Slot 0 is no GLONASS satellite, even though its index would be GPS 37's.
  EXPECT_FALSE(store.OpenShort(128, 0, 5000).has_value());
  // 128 + 25 is GLONASS 25, which holds no sample here.
  EXPECT_FALSE(store.OpenShort(128 + 25, 0, 5000).has_value());
}

}  // namespace
}  // namespace vox

/*
 * Tests two steps of job preparation. WritePreparationListing writes the ephemeris store, the
 * precise store, the occupations and the vectors as text through a callback. FuseVectors merges
 * the occupations of vectors that join the same two points. The expected listing is a template
 * whose time marks are replaced with CalendarText before comparing.
 */
#include "raw/preparation_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/gps_time.h"
#include "raw/ephemeris_store.h"
#include "raw/precise_store.h"
#include "raw/vector_fusing.h"

namespace vox {
namespace {

// Callback that appends each text piece to the std::string passed as context, so the whole listing
// ends up in one string.
void Collect(void* context, const char* text) {
  *static_cast<std::string*>(context) += text;
}

TEST(PreparationListing, ListsEphemeridesPreciseOccupationsAndVectors) {
  EphemerisStore eph;
  GpsEphemerisRecord g;
  g.number = 32;
  // 3600250 ms of day 9000 is 3600.250 s into that day. The listing prints 9000 * 86400 + 3600.25
  // = 777603600.250.
  g.time = RawTime{3600250, 9000};
  ASSERT_TRUE(eph.InsertGps(g, false));
  g.number = 1;
  // The same record inserted again with the flag set is listed separately, as J01.
  ASSERT_TRUE(eph.InsertGps(g, true));  // J01
  SbasEphemerisRecord s;
  s.number = 20;
  s.time = RawTime{0, 9000};
  ASSERT_TRUE(eph.Insert(s));
  PreciseStore precise;
  const SatId r01 = MakeSatId(SatSystem::kGlonass, 1);
  // Two samples 900 s apart. The listing gives the first time, the last time and the count 2.
  precise.Insert(r01, TimeMs{9000 * 86400, 0}, 1, 2, 3, 0);
  precise.Insert(r01, TimeMs{9000 * 86400 + 900, 0}, 1, 2, 3, 0);

  TPointItem p(1), q(2);
  p.name = "P";
  q.name = "Q";
  TChainItem file(3, "/tmp/f.bin", false, false);
  file.c2_l2_offset = 0.25;
  // The file's offset and mask show up on the occupation line as dL2X=0.2500 and (00000081).
  file.c2_usable_mask = 0x81;
  ItemList<TOccupItem> occupations;
  TOccupItem* a = occupations.Append(new TOccupItem(1));
  a->name = "occA";
  a->SetPoint(&p);
  a->SetFile(&file);
  a->epoch_count = 42;
  a->first_epoch = TimeMs{9000 * 86400, 0};
  a->last_epoch = TimeMs{9000 * 86400 + 60, 0};
  // An occupation with no point or file is listed as Move, with zero times and 0 epochs.
  TOccupItem* b = occupations.Append(new TOccupItem(2));
  b->name = "occB";
  ItemList<TVectorItem> vectors;
  TVectorItem* v = vectors.Append(new TVectorItem(1, &p, &q));
  v->occupations.Append(new TROccupItem(a));

  std::string log;
  WritePreparationListing(eph, precise, occupations, vectors, {&Collect, &log});
  std::string expected = R"(Ephemeris:
032 - G32 - 777603600.250 <t1>
033 - J01 - 777603600.250 <t1>
129 - S20 - 777600000.000 <t0>

Precise Ephemeris:
R01 - <t0> - <t900> - 2
Occupation:
OCCUP#02000001 P, beg=<t0> end=<t60>,     42 epochs, CHAIN#04000003 GPS: dL2X=0.2500 (00000081)
OCCUP#02000002 Move, beg=<zero> end=<zero>,      0 epochs

VECTOR: P - Q
OCCUP: occA <t0>-<t60>

)";
  // The marks stand for times written as calendar text.
  const uint32_t day = 9000 * 86400;
  const std::pair<std::string, TimeMs> marks[] = {{"<t0>", {day, 0}},
                                                  {"<t1>", {day + 3600, 250}},
                                                  {"<t60>", {day + 60, 0}},
                                                  {"<t900>", {day + 900, 0}},
                                                  {"<zero>", {0, 0}}};
  // Each mark is replaced wherever it occurs, because the search restarts from the beginning after
  // every replacement.
  for (const auto& [mark, t] : marks)
    for (size_t at; (at = expected.find(mark)) != std::string::npos;)
      expected.replace(at, mark.size(), CalendarText(t));
  EXPECT_EQ(log, expected);
}

// Vectors 1, 2 and 5 join P to Q, vector 3 joins Q to P, and vector 4 joins P to R. All P and Q
// occupations must gather, in list order, in the first P–Q vector that has occupations, and the
// others are emptied.
TEST(VectorFusing, DuplicatesInEitherDirectionJoinTheFirstWithOccupations) {
  TPointItem p(1), q(2), r(3);
  TOccupItem o1(1), o2(2), o3(3), o4(4);
  ItemList<TVectorItem> vectors;
  TVectorItem* empty = vectors.Append(new TVectorItem(1, &p, &q));
  TVectorItem* first = vectors.Append(new TVectorItem(2, &p, &q));
  TVectorItem* reversed = vectors.Append(new TVectorItem(3, &q, &p));
  TVectorItem* other = vectors.Append(new TVectorItem(4, &p, &r));
  TVectorItem* again = vectors.Append(new TVectorItem(5, &p, &q));
  first->occupations.Append(new TROccupItem(&o1));
  reversed->occupations.Append(new TROccupItem(&o2));
  reversed->occupations.Append(new TROccupItem(&o3));
  other->occupations.Append(new TROccupItem(&o4));
  again->occupations.Append(new TROccupItem(&o4));
  EXPECT_TRUE(FuseVectors(vectors));
  std::vector<TOccupItem*> got;
  for (const TROccupItem& ref : first->occupations)
    got.push_back(ref.occupation);
  EXPECT_EQ(got, (std::vector<TOccupItem*>{&o1, &o2, &o3, &o4}));
  EXPECT_TRUE(empty->occupations.empty());
  EXPECT_TRUE(reversed->occupations.empty());
  EXPECT_TRUE(again->occupations.empty());
  // o4 is also in the fused vector, through again, but other keeps its own reference.
  EXPECT_EQ(other->occupations.Count(), 1u);  // shares one point only
}

}  // namespace
}  // namespace vox

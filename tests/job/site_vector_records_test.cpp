/*
 * Checks the site, vector, fan and solution records, and the copy and compare of parameter blocks,
 * on the same stream job. Site lookups first fill the whole record with 0x77, so each compared
 * field shows whether GetSiteData wrote it. Vectors are read through a cursor that passes over
 * vectors without occupations, while the fan cursor yields every fan. The parameter-block tests
 * work on raw 32-byte buffers whose first two 16-bit words hold the meaningful and the allocated
 * size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "job/navigation_mean.h"
#include "job/parameter_assign.h"
#include "job/site_records.h"
#include "job/vector_records.h"
#include "stream_job.h"
#include "support/fields.h"

namespace vox {
namespace {

class SiteRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::BuildStreamJob(job); }
  // Only the id is input. The result is GetSiteData's return value, and the 0x77 fill exposes any
  // field left unwritten.
  bool Site(uint32_t id) {
    std::memset(&site, 0x77, sizeof(site));
    site.id = id;
    return GetSiteData(job, lock, site);
  }
  JobModel job;
  // The same lock goes to GetSiteData and to SetNavCoord, so a navigation mean set in a test is
  // seen by the next site lookup.
  TLock lock{"solution"};
  vox_SiteData site;
};

// Type 0 with non-zero known coordinates gives a known site even though a solved position is also
// set. occupation_count is 2 because occupations 1 and 2 are on point 1.
TEST_F(SiteRecordsTest, KnownCoordinatesOfTypeZero) {
  TPointItem& p = *job.FindPoint(1);
  p.type = 0, p.x = 4000000, p.z = 5000000, p.rms = 0.01f;
  p.solved_set = true, p.solved_x = 1;  // a known position wins
  EXPECT_TRUE(Site(1));
  EXPECT_EQ(test::Fields(site.id, site.site_type, site.x, site.y, site.z, site.rms,
                         site.occupation_count, site.reserved, std::string(site.name)),
            test::Fields(1u, VOX_SITE_KNOWN, 4000000.0, 0.0, 5000000.0, 0.01f, 2u, 0u, "P1"));
}

TEST_F(SiteRecordsTest, PointWithNothingKnownGivesTypeZeroAndAnUnknownOneOnlyItsIdentifier) {
  // Point 3 has no occupations and no coordinates: the lookup returns false with type NONE but
  // still writes the name. Site ids work with or without the point tag, and 42 matches no point.
  EXPECT_FALSE(Site(VOX_TAG_POINT | 3u));
  EXPECT_EQ(test::Fields(site.site_type, site.x, site.occupation_count, std::string(site.name)),
            test::Fields(VOX_SITE_NONE, 0.0, 0u, "P3"));
  // An unknown point leaves the record cleared but for its identifier.
  EXPECT_FALSE(Site(42));
  EXPECT_EQ(test::Fields(site.id, site.name[0], site.occupation_count), test::Fields(42u, 0, 0u));
}

// Type 0 with all coordinates at zero counts as unknown. With no solved position, the navigation
// mean of occupation 1 is used, its rms being sqrt(2² + 2² + 2²) = sqrt(12). Once a solved
// position exists, it is preferred over the mean.
TEST_F(SiteRecordsTest, KnownCoordinatesAtTheOriginFallBackToSolvedThenMean) {
  TPointItem& p = *job.FindPoint(1);
  p.type = 0;
  NavCoord c;
  c.x = 10;
  c.sx = c.sy = c.sz = 2.0f;
  SetNavCoord(*job.FindOccup(1), c, lock);
  EXPECT_TRUE(Site(1));
  EXPECT_EQ(site.site_type, VOX_SITE_NAV_MEAN);
  EXPECT_NEAR(site.x, 10.0, 1e-9);
  EXPECT_NEAR(site.rms, std::sqrt(12.0f), 1e-5);

  p.solved_set = true, p.solved_x = 7, p.solved_rms = 0.5f;
  EXPECT_TRUE(Site(1));
  EXPECT_EQ(test::Fields(site.site_type, site.x, site.rms),
            test::Fields(VOX_SITE_SOLVED, 7.0, 0.5f));
}

// Type 2 gives SOLVED with its coordinates. Any other type, such as 5, still copies the
// coordinates but returns false with type NONE.
TEST_F(SiteRecordsTest, PointOfJobTypeOneIsReportedAsTypeTwo) {
  TPointItem& p = *job.FindPoint(2);
  p.type = 2;  // how the parser stores the job's type 1
  p.x = 1;
  EXPECT_TRUE(Site(2));
  EXPECT_EQ(test::Fields(site.site_type, site.x), test::Fields(VOX_SITE_SOLVED, 1.0));
  p.type = 5;  // other types: coordinates copied, no site type
  EXPECT_FALSE(Site(2));
  EXPECT_EQ(test::Fields(site.site_type, site.x), test::Fields(VOX_SITE_NONE, 1.0));
}

class VectorRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::BuildStreamJob(job); }
  // Every vector joins points 1 and 2; with_occupation links it to occupation 1.
  TVectorItem* AddVector(uint32_t n, bool with_occupation) {
    auto* v = job.vectors.Append(new TVectorItem(n, job.FindPoint(1), job.FindPoint(2)));
    if (with_occupation) v->occupations.Append(new TROccupItem(job.FindOccup(1)));
    return v;
  }
  JobModel job;
};

// A list holding only vectors without occupations gives null at once, and again on the next call.
TEST_F(VectorRecordsTest, VectorsWithoutOccupationsAreSkipped) {
  AddVector(1, false);
  AddVector(2, false);
  VectorCursor none{job.vectors.head()};
  EXPECT_EQ(NextVector(none), nullptr);
  EXPECT_EQ(NextVector(none), nullptr);

  AddVector(3, true);
  AddVector(4, false);
  VectorCursor cursor{job.vectors.head()};
  EXPECT_EQ(NextVector(cursor)->id, VOX_TAG_VECTOR | 3u);
  EXPECT_EQ(NextVector(cursor), nullptr);
}

// A 63-character name is kept whole, a 68-character one is cut to its first 63, and the reserved
// bytes are zeroed over the 0xEE fill.
TEST_F(VectorRecordsTest, NamesOf63BytesAreKeptAndLongerOnesCut) {
  const std::string name63(63, 'a');
  job.FindPoint(1)->name = name63;
  job.FindPoint(2)->name = std::string(64, 'b') + "tail";
  vox_VectorData r;
  std::memset(&r, 0xEE, sizeof(r));
  FillVectorData(*AddVector(3, true), r);
  EXPECT_EQ(test::Fields(r.id, r.first_point_id, r.second_point_id, std::string(r.first_point_name),
                         std::string(r.second_point_name)),
            test::Fields(VOX_TAG_VECTOR | 3u, VOX_TAG_POINT | 1u, VOX_TAG_POINT | 2u, name63,
                         std::string(63, 'b')));
  EXPECT_EQ(std::count(std::begin(r.reserved), std::end(r.reserved), 0), std::ssize(r.reserved));
}

TEST_F(VectorRecordsTest, FanRecordNamesTheRoverFileWithoutFolder) {
  // The rover file /data/site2.raw is named by its last component only.
  auto* fan = job.fans.Append(new TFanItem(1, job.FindPoint(3), job.FindFile(2)));
  vox_FanData r;
  std::memset(&r, 0xEE, sizeof(r));
  FillFanData(*fan, r);
  EXPECT_EQ(test::Fields(r.base_point_id, r.rover_file_id, std::string(r.base_point_name),
                         std::string(r.rover_file_name), r.reserved2),
            test::Fields(VOX_TAG_POINT | 3u, VOX_TAG_FILE | 2u, "P3", "site2.raw", 0u));

  FanCursor cursor(job.fans.head());
  EXPECT_EQ(cursor.Next(), fan);  // a fan without occupations is streamed
  EXPECT_EQ(cursor.Next(), nullptr);
  EXPECT_EQ(cursor.Next(), nullptr);
}

// The first word keeps its 0xEE fill while reserved, job_kind and job_name are written. In the
// extended record, untouched[7] also keeps the fill.
TEST_F(VectorRecordsTest, SolutionRecordsLeaveTheLeadingWordsAlone) {
  job.job_name = "Survey", job.job_kind = 2, job.max_extra_bases = 3;
  vox_SolutionData r;
  std::memset(&r, 0xEE, sizeof(r));
  FillSolutionData(job, r);
  EXPECT_EQ(test::Fields(r.untouched, r.reserved, r.job_kind, std::string(r.job_name)),
            test::Fields(0xEEEEEEEEu, 0u, 2u, "Survey"));
  vox_SolutionDataEx ex;
  std::memset(&ex, 0xEE, sizeof(ex));
  FillSolutionDataEx(job, ex);
  EXPECT_EQ(ex.untouched[7], 0xEE);
  EXPECT_EQ(ex.max_extra_bases, 3u);
}

// A parameter block of 4 + payload bytes with the given header.
struct Block {
  // Fills the whole buffer, then writes the meaningful size at byte 0 and the allocated size at
  // byte 2.
  Block(uint16_t size, uint16_t allocated, uint8_t fill) {
    std::memset(bytes, fill, sizeof(bytes));
    std::memcpy(bytes, &size, 2);
    std::memcpy(bytes + 2, &allocated, 2);
  }
  // Reads a 16-bit header word by memcpy, so alignment does not matter.
  uint16_t Word(int at) const {
    uint16_t v;
    std::memcpy(&v, bytes + at, 2);
    return v;
  }
  uint8_t bytes[32];
};

// Each case: source and destination headers, then the destination's header after the copy
// and the end of the payload bytes taken from the source (the rest keep the destination's).
TEST(ParameterAssign, CopiesNoMoreThanBothHeadersAllow) {
  struct Case {
    const char* what;
    uint16_t src_size, src_allocated, dst_size, dst_allocated;
    uint16_t want_size, want_allocated, copied_to;
  };
  // Tracing the second case: source size 10, allocated 16, into a destination allocated 32.
  // Payload bytes 4..9 come from the source and the destination size becomes 10. In the third case
  // the destination holds only 8, so the copy and the size stop at 8.
  const Case cases[] = {
      {"caller block of allocated size zero receives nothing", 16, 16, 12, 0, 0, 0, 4},
      {"allocated source sets the destination's meaningful size", 10, 16, 0, 32, 10, 32, 10},
      {"... limited by what the destination holds", 10, 16, 0, 8, 8, 8, 8},
      {"unallocated source copies the smaller size, header kept", 20, 0, 8, 32, 8, 32, 8},
      {"meaningful size inside the header copies nothing", 2, 16, 0, 32, 2, 32, 4},
      {"a size beyond what the source holds", 30000, 12, 0, 32, 12, 32, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block source(c.src_size, c.src_allocated, 0x11);
    Block destination(c.dst_size, c.dst_allocated, 0x22);
    AssignParameterBlock(destination.bytes, source.bytes);
    EXPECT_EQ(test::Fields(destination.Word(0), destination.Word(2)),
              test::Fields(c.want_size, c.want_allocated));
    // The payload check starts after the 4-byte header; copied_to 4 means no payload byte came
    // from the source.
    for (uint16_t i = 4; i < sizeof destination.bytes; ++i)
      ASSERT_EQ(destination.bytes[i], i < c.copied_to ? 0x11 : 0x22) << i;
  }
  Block block(4, 16, 0x11);
  // A null destination or source must return without touching memory.
  AssignParameterBlock(nullptr, block.bytes);
  AssignParameterBlock(block.bytes, nullptr);
}

// Only bytes below the smaller meaningful size are compared. A difference at byte 11, past a's
// size of 10, is ignored, but one at byte 9 is not.
TEST(ParameterCompare, ComparesPayloadsOverTheSmallerMeaningfulSize) {
  Block a(10, 16, 0x11);
  Block b(12, 16, 0x11);
  b.bytes[11] = 0x99;  // beyond a's size
  EXPECT_TRUE(CompareParameterBlocks(a.bytes, b.bytes));
  b.bytes[9] = 0x99;
  EXPECT_FALSE(CompareParameterBlocks(a.bytes, b.bytes));
  Block empty(0, 16, 0x11);
  // A size-0 block differs from a non-empty one, yet two size-0 blocks are equal.
  EXPECT_FALSE(CompareParameterBlocks(a.bytes, empty.bytes));
  EXPECT_TRUE(CompareParameterBlocks(empty.bytes, empty.bytes));
  EXPECT_FALSE(CompareParameterBlocks(a.bytes, nullptr));
  Block header_only(3, 16, 0x44);
  // A size of 3 lies inside the 4-byte header, so no payload is compared and the blocks are equal
  // despite different fill bytes.
  EXPECT_TRUE(CompareParameterBlocks(a.bytes, header_only.bytes));
}

}  // namespace
}  // namespace vox

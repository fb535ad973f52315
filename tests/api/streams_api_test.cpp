// The exported stream functions against a task set up by hand: argument checks, trace
// lines, and the cases where the adapters themselves decide (ray stream modes, null records).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "job/stream_job.h"
#include "job/trace_capture.h"
#include "run/run_state.h"
#include "run/task.h"
#include "support/fields.h"
#include "support/scratch.h"
#include "vox/vox_engine.h"

namespace vox {
namespace {

// Fixture shared by every test here. SetUp fills the job with the prepared stream data and then
// publishes this task as the run's current task, so the exported functions act on it. TearDown
// clears the pointer again before the task member is destroyed, so no later call reaches a task
// that is gone.
class StreamsApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::BuildStreamJob(task.job);
    TheRun().current_task.store(&task);
  }
  void TearDown() override { TheRun().current_task.store(nullptr); }

  TTask task;
};

// With the occupation and point lists emptied, each open function returns null instead of a stream
// over nothing. Closing a null stream still returns 1, and a null record gives point id 0.
TEST_F(StreamsApiTest, EmptyListsOrNoTaskGiveNoStreams) {
  task.job.occupations.Clear();
  task.job.points.Clear();
  EXPECT_EQ(vox_OpenSolOccupStream(), nullptr);
  EXPECT_EQ(vox_OpenPointStream(), nullptr);
  EXPECT_EQ(vox_OpenVectorStream(), nullptr);
  EXPECT_EQ(vox_OpenFanStream(), nullptr);
  EXPECT_EQ(vox_OpenROccupStream(1, 1), nullptr);
  EXPECT_EQ(vox_GetPointId(nullptr), 0u);
  EXPECT_EQ(vox_CloseSolOccupStream(nullptr), 1);
  // No task at all: nothing is found.
  TheRun().current_task.store(nullptr);
  // With no current task, lookups report 0 even for a record that would otherwise be valid.
  vox_SiteData site{};
  site.id = 1;
  EXPECT_EQ(vox_GetSiteData(&site), 0);
  EXPECT_EQ(vox_OpenSolOccupStream(), nullptr);
  EXPECT_EQ(vox_GetSolutionType(), 0u);
}

// Neither vector has an occupation yet. The stream still opens because the vector list is not
// empty, but the first GetNextVector returns 0, so vectors without occupations are never handed
// out.
TEST_F(StreamsApiTest, VectorStreamOverVectorsWithoutOccupationsEndsAtOnce) {
  task.job.vectors.Append(new TVectorItem(1, task.job.FindPoint(1), task.job.FindPoint(2)));
  auto* third =
      task.job.vectors.Append(new TVectorItem(3, task.job.FindPoint(2), task.job.FindPoint(3)));
  void* stream = vox_OpenVectorStream();
  ASSERT_NE(stream, nullptr);
  vox_VectorData record{};
  EXPECT_EQ(vox_GetNextVector(stream, &record), 0);
  EXPECT_EQ(vox_CloseVectorStream(stream), 1);

  // Lookup by bare number and by full identifier finds the same vector, stream or not.
  third->occupations.Append(new TROccupItem(task.job.FindOccup(3)));
  record.id = 3;
  ASSERT_EQ(vox_GetVectorData(&record), 1);
  EXPECT_EQ(record.id, VOX_TAG_VECTOR | 3u);
  EXPECT_STREQ(record.first_point_name, "P2");
  record.id = VOX_TAG_VECTOR | 3u;
  EXPECT_EQ(vox_GetVectorData(&record), 1);
  record.id = 2;
  EXPECT_EQ(vox_GetVectorData(&record), 0);
  EXPECT_EQ(vox_GetVectorData(nullptr), 0);

  void* linked = vox_OpenROccupStream(VOX_TAG_VECTOR | 3u, 1);
  ASSERT_NE(linked, nullptr);
  vox_ROccupData occupation{};
  EXPECT_EQ(vox_GetNextROccup(linked, &occupation), 1);
  EXPECT_EQ(occupation.occupation_id, VOX_TAG_OCCUPATION | 3u);
  EXPECT_EQ(vox_GetNextROccup(linked, &occupation), 0);
  EXPECT_EQ(vox_CloseROccupStream(linked), 1);
}

// Each refusal in this test still writes its trace line. Occupation ids are traced as eight hex
// digits, while the fan stream opens silently.
TEST_F(StreamsApiTest, VectorFunctionsTraceEvenWhenTheyRefuse) {
  testing::TraceCapture capture;
  EXPECT_EQ(vox_OpenVectorStream(), nullptr);
  EXPECT_EQ(vox_GetNextVector(nullptr, nullptr), 0);
  EXPECT_EQ(vox_GetVectorData(nullptr), 0);
  EXPECT_EQ(vox_GetVectorProperty(1, nullptr), 0);
  EXPECT_EQ(vox_GetSolutionProperty(0, nullptr), 0);
  // The result is preset to 7 so that the test can see GetVectorResult clear it to 0 when it
  // fails.
  uint32_t result = 7;
  EXPECT_EQ(vox_GetVectorResult(0, &result), 0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(vox_CloseVectorStream(nullptr), 1);
  vox_OccupationData occupation{};
  occupation.id = 0x2A;
  EXPECT_EQ(vox_GetOccupationData(&occupation), 0);
  EXPECT_EQ(vox_OpenFanStream(), nullptr);  // writes nothing
  EXPECT_EQ(capture.Text(),
            "open vector stream\nget next vector\nget vector data\nget vector property\n"
            "get solution property\nget vector result\nclose vector stream\n"
            "get occupation data #0000002A\n");
}

// The mask is set before every call so that each request asks for the name. The prepared job holds
// three occupations, so the third call leaves "O3" in the record. A call after the end keeps
// returning 0, and only opening and closing are traced.
TEST_F(StreamsApiTest, OccupationStreamTracesAndFillsByRequest) {
  testing::TraceCapture capture;
  void* stream = vox_OpenSolOccupStream();
  ASSERT_NE(stream, nullptr);
  vox_OccupationDataEx record{};
  int count = 0;
  for (;;) {
    record.mask = VOX_OCC_NAME;
    if (vox_GetNextSolOccupEx(stream, &record) == 0) break;
    ++count;
  }
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(record.name, "O3");
  EXPECT_EQ(vox_GetNextSolOccupEx(stream, &record), 0);
  EXPECT_EQ(vox_CloseSolOccupStream(stream), 1);
  EXPECT_EQ(capture.Text(), "open occupation stream\nclose occupation stream\n");
}

// Occupation 4 has no point. GetNavCoord returns 0 before anything is set, and SetNavCoord also
// returns 0 even though it stores the values. The null set leaves them in place, because the later
// read by tagged id returns all bytes unchanged. The trace shows each id as it was passed, bare
// for the set and tagged for the get.
TEST_F(StreamsApiTest, NavCoordWithoutPointIsStoredButReportsZero) {
  task.job.occupations.Append(new TOccupItem(4));
  vox_NavCoordData in{};
  in.x = 1, in.y = 2, in.z = 3, in.sx = in.sy = in.sz = 0.5f;
  vox_NavCoordData out{};
  EXPECT_EQ(vox_GetNavCoord(4, &out), 0);
  testing::TraceCapture capture;
  EXPECT_EQ(vox_SetNavCoord(4, &in), 0);
  EXPECT_EQ(vox_SetNavCoord(4, nullptr), 0);
  EXPECT_EQ(vox_GetNavCoord(VOX_TAG_OCCUPATION | 4u, &out), 1);
  EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0);
  EXPECT_EQ(capture.Text(), "set occupation coord #00000004\nget occupation coord #02000004\n");
  EXPECT_EQ(vox_SetNavCoord(9, &in), 0);
}

// The 0x33 fill marks untouched bytes. A failed antenna lookup clears the id, while a failed
// receiver lookup leaves it as it was.
TEST_F(StreamsApiTest, AntennaReceiverAndTrackLookups) {
  vox_AntennaData antenna;
  std::memset(&antenna, 0x33, sizeof(antenna));
  EXPECT_EQ(vox_GetAntennaType(9, &antenna), 0);
  EXPECT_EQ(antenna.id, 0u);  // cleared even when not found
  EXPECT_EQ(vox_GetAntennaType(1, &antenna), 1);
  EXPECT_EQ(vox_GetAntennaType(1, nullptr), 0);

  vox_ReceiverData receiver;
  std::memset(&receiver, 0x33, sizeof(receiver));
  EXPECT_EQ(vox_GetReceiverData(5, &receiver), 0);
  EXPECT_EQ(receiver.id, 0x33333333u);  // untouched when not found
  EXPECT_EQ(vox_GetReceiverData(1, &receiver), 1);
  EXPECT_EQ(test::Fields(receiver.id, std::string(receiver.vendor), std::string(receiver.serial)),
            test::Fields(1u, "Acme", "SN1"));  // the identifier as passed

  // Track lookup by the tagged file identifier 2 succeeds, and the bare number 3 finds nothing.
  vox_TrackData track{};
  track.id = VOX_TAG_FILE | 2u;
  EXPECT_EQ(vox_GetTrackData(&track), 1);
  EXPECT_STREQ(track.file_name, "site2.raw");
  track.id = 3;
  EXPECT_EQ(vox_GetTrackData(&track), 0);
}

// The job block holds 16 bytes: byte 0 is set to the meaningful size 16, and bytes 4 to 15 carry
// 0x5A. The first caller block has zero in bytes 2 and 3. It gets success but no data, and its
// byte 0 drops from 12 to 0. The second block has 20 in byte 2 and receives size 16 and the data
// through byte 15. Its byte 16 stays 0, and it then compares equal to the job block.
TEST_F(StreamsApiTest, SolutionPropertyIntoACallerBlockWithoutAllocatedSize) {
  task.job.engine_params = ParamBlock::Create(16);
  uint8_t* job_block = task.job.engine_params->data();
  job_block[0] = 16;  // meaningful size 16
  std::memset(job_block + 4, 0x5A, 12);
  uint8_t caller[16] = {12, 0, 0, 0};
  EXPECT_EQ(vox_GetSolutionProperty(0, reinterpret_cast<ParameterBlock*>(caller)), 1);
  EXPECT_EQ(test::Fields(caller[0], caller[4]), test::Fields(0, 0));
  uint8_t sized[20] = {0, 0, 20, 0};
  EXPECT_EQ(vox_GetSolutionProperty(0, reinterpret_cast<ParameterBlock*>(sized)), 1);
  EXPECT_EQ(test::Fields(sized[0], sized[15], sized[16]), test::Fields(16, 0x5A, 0));
  EXPECT_EQ(vox_CompareVectorProperty(reinterpret_cast<ParameterBlock*>(sized),
                                      reinterpret_cast<ParameterBlock*>(job_block)),
            1);
}

// The fan's NMEA file starts out holding text, so the test can see whether the ray stream replaces
// it.
TEST_F(StreamsApiTest, FanStreamRaysAndSolutionQueries) {
  test::ScratchDir scratch;
  auto* fan = task.job.fans.Append(new TFanItem(1, task.job.FindPoint(1), task.job.FindFile(2)));
  fan->nmea_path = scratch.File("fan.gga");
  test::WriteFile(fan->nmea_path, "old contents");

  void* stream = vox_OpenFanStream();
  vox_FanData record{};
  // The fan stream yields the single fan once, then keeps returning 0.
  for (int expected : {1, 0, 0})
    EXPECT_EQ(vox_GetNextFan(stream, &record), expected);
  EXPECT_EQ(vox_CloseFanStream(stream), 1);

  // Only the argument pair (1, 0) opens a ray stream here. Closing it leaves the NMEA file empty.
  EXPECT_EQ(vox_OpenRayStream(1, 1), nullptr);  // reading rays back is not offered
  EXPECT_EQ(vox_OpenRayStream(2, 0), nullptr);
  TRayStream* rays = vox_OpenRayStream(1, 0);
  ASSERT_NE(rays, nullptr);
  EXPECT_EQ(vox_CloseRayStream(rays), 1);
  EXPECT_EQ(test::ReadFile(fan->nmea_path), "");  // replaced
  EXPECT_EQ(vox_CloseRayStream(nullptr), 1);

  uint32_t solution = 0;
  EXPECT_EQ(vox_GetSolutionByVector(5, &solution), 1);
  EXPECT_EQ(solution, 1u);
  EXPECT_EQ(vox_GetSolutionBySolXOccup(5, nullptr), 0);
  // GetSolutionType reports the job's job_kind directly, here 3.
  task.job.job_kind = 3;
  EXPECT_EQ(vox_GetSolutionType(), 3u);
  EXPECT_EQ(vox_GetSolutionData(nullptr), 0);
  EXPECT_EQ(vox_SetSolutionProcessed(), 1);
}

}  // namespace
}  // namespace vox

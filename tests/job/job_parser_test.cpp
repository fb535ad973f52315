/*
 * Drives ParseJob over job texts and checks the JobModel it builds. A fake binder stands in for
 * the engines, so each load request and each parameter fill can be inspected afterwards. The
 * fixture resolves relative job paths against /jobs/ and default engine names against the folder
 * of a fixed library path, and shares one leap table across its parses. The tests cover engine
 * choice, item counts and their limit, links between files, points, occupations, vectors and fans,
 * the trace lines the parser writes, and the warnings it collects with their line numbers.
 */
#include "job/job_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "job/job_paths.h"
#include "job/leap_seconds.h"
#include "job/trace_capture.h"
#include "support/scratch.h"

namespace vox {
namespace {

// Records what the parser asks of the engines. Loading fails for the paths in `missing` and
// for a path that names a folder (what an empty engine name completes to).
class FakeBinder : public EngineBinder {
 public:
  // One FillParameters call: the engine role, the section it was filled from, and the values that
  // section gave for the two watched keys.
  struct Fill {
    EngineRole role;
    std::string section;
    std::map<std::string, std::string> values;
  };

  // Every request is recorded before the outcome is decided; an empty path, a path ending in '/',
  // or the path in missing fails, so a test can make the parse fail on one chosen engine.
  Status LoadEngine(EngineRole role, const std::string& path) override {
    loads.push_back({role, path});
    if (!path.empty() && path.back() != '/' && path != missing) return Status::Ok();
    return Status::Failure("not found");
  }
  // A zero block_size stands for an engine without a parameter block. Byte 4 marks the role (0x5
  // static, 0x1 otherwise), so a test can tell whose block a vector or fan was given.
  std::unique_ptr<ParamBlock> CreateJobBlock(EngineRole role) override {
    if (block_size == 0) return nullptr;
    auto block = ParamBlock::Create(block_size);
    block->data()[4] = role == EngineRole::kStatic ? 0x5 : 0x1;
    return block;
  }
  // Byte 5 gets the 1-based position of this fill, so each block shows which fill wrote it; the
  // job's own fill comes first and marks 1.
  bool FillParameters(EngineRole role, const JobSection& section, ParamBlock& block) override {
    Fill fill{role, section.section_name(), {}};
    for (const char* name : {"Elevation", "StartPoint"}) {
      const std::string value = EngineParameterValue(section, name);
      if (!value.empty()) fill.values[name] = value;
    }
    block.data()[5] = static_cast<uint8_t>(fills.size() + 1);
    fills.push_back(fill);
    return true;
  }
  // Until an engine has been loaded no parameter names are known, so a job that loads no engine
  // has no engine keys to check against.
  std::vector<std::string> ParameterNames(EngineRole) override {
    if (loads.empty()) return {};
    return {"Elevation", "StartPoint"};
  }

  std::vector<std::pair<EngineRole, std::string>> loads;
  std::vector<Fill> fills;
  std::string missing;
  uint16_t block_size = 16;
};

// Default engine names are completed in this path's folder, /opt/vox/lib/.
constexpr const char* kModule = "/opt/vox/lib/libvox.so";

class JobParserTest : public ::testing::Test {
 protected:
  // cpus is the processor count the caller reports; a job without NumCPUs takes it.
  bool Parse(const std::string& text, uint32_t cpus = 4) {
    return ParseInto(text, binder, model, cpus).ok();
  }
  // A parse of its own, for cases that compare jobs.
  Status ParseInto(const std::string& text, FakeBinder& b, JobModel& m, uint32_t cpus = 4) {
    JobParseInput input;
    input.job_folder = folder;
    input.module_path = kModule;
    input.cpu_count = cpus;
    return ParseJob(text, input, b, leaps, m);
  }

  // Relative paths in a job resolve against this folder, so Name=base.raw becomes /jobs/base.raw.
  std::string folder = "/jobs/";
  FakeBinder binder;
  LeapTable leaps;
  JobModel model;
};

// Type 1, 2 and 3 map to kinds 1, 3 and 2; Type 4 or no Type gives kind 0, which runs the raw
// filter only and loads no engine.
TEST_F(JobParserTest, TypeMapsToJobKindAndUnknownTypesRunTheRawFilterOnly) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"Type=1\n", 1}, {"Type=2\n", 3}, {"Type=3\n", 2}, {"Type=4\n", 0}, {"", 0}};
  for (const auto& [line, kind] : cases) {
    JobModel m;
    FakeBinder b;
    ASSERT_TRUE(ParseInto(std::string("[JOB]\nEnginePath=x.eng\n") + line, b, m));
    EXPECT_EQ(m.job_kind, kind) << line;
    EXPECT_EQ(m.raw_filter_only, kind == 0) << line;
    EXPECT_EQ(b.loads.empty(), kind == 0) << line;
  }
  // RunRawFilterOnly keeps the kind from Type but still loads no engine and fills no block, so
  // vectors get no property; the raw filter then falls back to kra_rawfilter.dll beside the
  // library.
  ASSERT_TRUE(
      Parse("[JOB]\nType=1\nRunRawFilterOnly=1\nNumVectors=1\nNumPoints=2\n"
            "[VECTOR:1]\nPoints=1,2\n"));
  EXPECT_EQ(model.job_kind, 1u);
  EXPECT_TRUE(binder.loads.empty());
  EXPECT_TRUE(binder.fills.empty());
  EXPECT_EQ(model.vectors.head()->property, nullptr);
  EXPECT_EQ(model.raw_filter_path, "/opt/vox/lib/kra_rawfilter.dll");
}

TEST_F(JobParserTest, DefaultEngineNamesAreTakenInTheLibraryFolder) {
  // Type and Multisite choose the default engine: 1 is static and 2 kinematic, while with
  // Multisite 1 becomes mstatic and 3 becomes mkinematic.
  const std::tuple<const char*, const char*> cases[] = {
      {"Type=1\n", "kra_static.eng"},
      {"Type=2\n", "kra_kinematic.eng"},
      {"Type=1\nMultisite=1\n", "kra_mstatic.eng"},
      {"Type=3\nMultisite=1\n", "kra_mkinematic.eng"},
  };
  for (const auto& [lines, engine] : cases) {
    JobModel m;
    FakeBinder b;
    ASSERT_TRUE(ParseInto(std::string("[JOB]\n") + lines, b, m));
    ASSERT_FALSE(b.loads.empty());
    EXPECT_EQ(b.loads[0].second, std::string("/opt/vox/lib/") + engine);
  }
  // An EnginePath with a separator is taken as given, while a bare RawfiltPath is completed in the
  // library folder.
  ASSERT_TRUE(Parse("[JOB]\nType=2\nEnginePath=engines\\kra_static.eng\nRawfiltPath=rf.so\n"));
  EXPECT_EQ(binder.loads[0].second, "engines\\kra_static.eng");
  EXPECT_EQ(model.raw_filter_path, "/opt/vox/lib/rf.so");
}

// Without [JOB] the parse fails before any engine is requested; a failed load fails it with a
// trace line naming the completed path.
TEST_F(JobParserTest, MissingJobSectionOrAnEngineThatCannotBeLoadedFailsTheParse) {
  EXPECT_FALSE(Parse("[FILE:1]\nName=a.raw\n"));  // no [JOB] section: nothing is loaded
  EXPECT_TRUE(binder.loads.empty());
  testing::TraceCapture trace;
  binder.missing = "/opt/vox/lib/kra_static.eng";
  EXPECT_FALSE(Parse("[JOB]\nType=1\n"));
  EXPECT_NE(trace.Text().find("Engine '/opt/vox/lib/kra_static.eng' not found\n"),
            std::string::npos);
}

// A count far beyond any survey (a typo, a damaged file) is limited, with a trace line, so
// that the parse neither stalls over billions of section searches nor exhausts memory.
TEST_F(JobParserTest, AbsurdItemCountsAreLimited) {
  testing::TraceCapture trace;
  ASSERT_TRUE(Parse("[JOB]\nNumPoints=2000000000\nNumFans=1999999999\nNumFiles=65535\n"));
  // Both oversized counts are cut to 65535 with a trace line each, while NumFiles=65535, already
  // at the limit, gives none; points without sections are still made and named after their
  // section.
  EXPECT_EQ(model.points.Count(), 65535u);
  EXPECT_EQ(model.points.FindById(kPointTag + 65535)->name, "POINT:65535");
  EXPECT_NE(trace.Text().find("NumPoints=2000000000 limited to 65535\n"), std::string::npos);
  EXPECT_NE(trace.Text().find("NumFans=1999999999 limited to 65535\n"), std::string::npos);
  EXPECT_EQ(trace.Text().find("NumFiles="), std::string::npos);
}

TEST_F(JobParserTest, ControlFlagsScalarsAndThreadCount) {
  ASSERT_TRUE(Parse("[JOB]\nProcessControlFlags=7\nMaxExtraBases=-3\nResultVersion=101\n"));
  // ProcessControlFlags=7 comes out as 6, with bit 0 dropped; the defaults below are 4, 2 and 100.
  EXPECT_EQ(std::tuple(model.engine_flags, model.max_extra_bases, model.result_version),
            std::tuple(6u, -3, 101));
  JobModel defaults;
  ASSERT_TRUE(ParseInto("[JOB]\n", binder, defaults));
  EXPECT_EQ(std::tuple(defaults.engine_flags, defaults.max_extra_bases, defaults.result_version),
            std::tuple(4u, 2, 100));
  // NumCPUs is clamped, and defaults to the caller's count.
  for (const auto& [line, threads] :
       {std::pair{"NumCPUs=0\n", 1u}, {"NumCPUs=64\n", 32u}, {"", 6u}}) {
    JobModel m;
    // NumCPUs=0 rises to 1, 64 falls to 32, and a job without NumCPUs takes the caller's 6.
    ASSERT_TRUE(ParseInto(std::string("[JOB]\n") + line, binder, m, 6));
    EXPECT_EQ(m.thread_count, threads) << line;
  }
}

TEST_F(JobParserTest, ExistingResultIsNeverOverwrittenWhenAsked) {
  test::ScratchDir scratch;
  folder = scratch.File("");
  test::WriteFile(folder + "r.bin", "x");
  testing::TraceCapture trace;
  // r.bin already exists, so the first free numbered name r_0.bin is taken and the job name gets
  // (0); the text after ';' is not part of the path, and the chosen path is traced.
  ASSERT_TRUE(Parse("[JOB]\nName=Job\nResultPath=r.bin ; result\nAutoIncrementResultPath=1\n"));
  EXPECT_EQ(std::tuple(model.result_path, model.job_name),
            std::tuple(folder + "r_0.bin", "Job(0)"));
  EXPECT_EQ(trace.Text(), "ResultPath=" + folder + "r_0.bin\n");

  test::WriteFile(folder + "r_0.bin", "x");
  JobModel next;
  ASSERT_TRUE(
      ParseInto("[JOB]\nName=Job\nResultPath=r.bin\nAutoIncrementResultPath=1\n", binder, next));
  EXPECT_EQ(std::tuple(next.result_path, next.job_name), std::tuple(folder + "r_1.bin", "Job(1)"));

  JobModel plain;
  // Without AutoIncrementResultPath the existing file is named as it stands.
  ASSERT_TRUE(ParseInto("[JOB]\nName=Job\nResultPath=r.bin\n", binder, plain));
  EXPECT_EQ(std::tuple(plain.result_path, plain.job_name), std::tuple(folder + "r.bin", "Job"));
  // A name without an extension is numbered at its end.
  std::string path = test::WriteFile(folder + "result", "x"), name = "J";
  AutoIncrementResultPath(path, name);
  EXPECT_EQ(std::tuple(path, name), std::tuple(folder + "result_0", "J(0)"));
}

TEST(JobPaths, CompletionFollowsBothSeparators) {
  // JobFolderOf keeps everything up to the last slash or backslash; a bare name gives "./".
  EXPECT_EQ(JobFolderOf("C:\\jobs\\a.job"), "C:\\jobs\\");
  EXPECT_EQ(JobFolderOf("/jobs/sub\\a.job"), "/jobs/sub\\");
  EXPECT_EQ(JobFolderOf("a.job"), "./");
  // ResolveJobPath keeps empty, POSIX absolute, UNC and drive paths; a root-relative backslash
  // path takes the drive of a drive-letter folder and is appended otherwise, as is a
  // drive-relative E:r.bin.
  EXPECT_EQ(ResolveJobPath("", "/jobs/"), "");
  EXPECT_EQ(ResolveJobPath("r.bin", "/jobs/"), "/jobs/r.bin");
  EXPECT_EQ(ResolveJobPath("/abs/r.bin", "/jobs/"), "/abs/r.bin");
  EXPECT_EQ(ResolveJobPath("\\\\srv\\r.bin", "/jobs/"), "\\\\srv\\r.bin");
  EXPECT_EQ(ResolveJobPath("\\data\\r.bin", "D:\\jobs\\"), "D:\\data\\r.bin");
  EXPECT_EQ(ResolveJobPath("\\data\\r.bin", "/jobs/"), "/jobs/\\data\\r.bin");
  EXPECT_EQ(ResolveJobPath("E:\\r.bin", "/jobs/"), "E:\\r.bin");
  EXPECT_EQ(ResolveJobPath("E:r.bin", "/jobs/"), "/jobs/E:r.bin");
  // ResolveModulePath completes a bare name in the library's folder, or in "./" when the library
  // path has no folder; a name with a separator stays as given.
  EXPECT_EQ(ResolveModulePath("kra_static.eng", "/lib/libvox.so"), "/lib/kra_static.eng");
  EXPECT_EQ(ResolveModulePath("kra_static.eng", "libvox.so"), "./kra_static.eng");
  EXPECT_EQ(ResolveModulePath("kra_static.eng", ""), "./kra_static.eng");
  EXPECT_EQ(ResolveModulePath("e\\k.eng", "/lib/libvox.so"), "e\\k.eng");
}

TEST_F(JobParserTest, TheTwoPointExampleJob) {
  ASSERT_TRUE(Parse(
      "[JOB]\nName=Bridge control\nType=1\nResultPath=result.bin\nNumFiles=2\nNumPoints=2\n"
      "NumOccups=2\nNumVectors=1\nNumAntennas=1\nNumReceivers=1\n[FILE:1]\nName=base.raw\n"
      "[FILE:2]\nName=rover.raw\n[POINT:1]\nName=BASE\nPosX=2849000.125\nPosY=2196000.250\n"
      "PosZ=5249000.375\nType=0\n[POINT:2]\nName=ROVER\n[ANTENNA:1]\nName=A1\n[RECEIVER:1]\n"
      "Name=R1\n[OCCUP:1]\nFile=1\nPoint=1\nAntenna=1\nReceiver=1\nOffsetL1_U=1.5\n[OCCUP:2]\n"
      "File=2\nPoint=2\nAntenna=1\nReceiver=1\n[VECTOR:1]\nPoints=1,2\n"));
  EXPECT_EQ(binder.loads[0].second, "/opt/vox/lib/kra_static.eng");
  EXPECT_EQ(model.result_path, "/jobs/result.bin");
  ASSERT_EQ(model.files.Count(), 2u);
  EXPECT_EQ(model.files.head()->id, VOX_TAG_FILE | 1u);
  EXPECT_EQ(model.files.head()->file_name, "base.raw");
  EXPECT_EQ(model.files.head()->path, "/jobs/base.raw");
  EXPECT_EQ(std::tuple(model.points.head()->type, model.points.head()->z),
            std::tuple(0, 5249000.375));
  EXPECT_EQ(model.FindAntenna(1)->id, VOX_TAG_ANTENNA | 1u);
  EXPECT_EQ(model.FindReceiver(1)->name, "R1");
  const TOccupItem* first = model.FindOccup(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::tuple(first->l1_up, first->name, first->file),
            std::tuple(1.5, "OCCUP:1", model.FindFile(VOX_TAG_FILE | 1u)));
  // An occupation without Start or End spans from zero to kOpenEnd.
  EXPECT_TRUE(first->begin == (TimeMs{0, 0}) && first->end == kOpenEnd);
  EXPECT_EQ(model.FindFile(1)->occupations.Count(), 1u);
  const TVectorItem* vector = model.FindVector(1);
  ASSERT_NE(vector, nullptr);
  EXPECT_EQ(std::tuple(vector->id, vector->occupations.Count()),
            std::tuple(VOX_TAG_VECTOR | 1u, 2u));
  // Indexes beyond the counts find nothing.
  EXPECT_EQ(model.FindOccup(3), nullptr);
  EXPECT_EQ(model.FindPoint(3), nullptr);
}

TEST_F(JobParserTest, PointsWithoutSectionsAreStillMade) {
  ASSERT_TRUE(
      Parse("[JOB]\nNumPoints=3\nNumFiles=2\n[POINT:1]\nType=1\nPosRms=0.5\n"
            "[FILE:1]\nName=\n[FILE:2]\nName=b.raw\nTemp=1\n"));
  ASSERT_EQ(model.points.Count(), 3u);
  // Type=1 given with PosRms is read back as type 2; a point with no section gets type -1 and its
  // section's name.
  EXPECT_EQ(std::tuple(model.FindPoint(1)->type, model.FindPoint(1)->name),
            std::tuple(2, "POINT:1"));
  EXPECT_EQ(std::tuple(model.FindPoint(3)->type, model.FindPoint(3)->name),
            std::tuple(-1, "POINT:3"));
  ASSERT_EQ(model.files.Count(), 1u);  // an empty name makes no file
  // Temp=1 marks the file temporary and leaves it unsmoothed.
  EXPECT_TRUE(model.FindFile(2)->temporary && !model.FindFile(2)->smooth);
}

// Point 2 is occupied twice, by OCCUP:1 and OCCUP:2, and point 1 once, all in file 1.
constexpr const char* kReoccupiedJob =
    "NumPoints=3\nNumOccups=3\nNumFiles=1\n[FILE:1]\nName=a.raw\n[POINT:2]\nName=P2\n"
    "PosX=10\nType=0\n[OCCUP:1]\nPoint=2\nFile=1\n[OCCUP:2]\nPoint=2\nFile=1\n[OCCUP:3]\nPoint=1\n";

TEST_F(JobParserTest, ReoccupiedPointsGetCopiesUnlessReoccupationsAreOn) {
  ASSERT_TRUE(Parse(std::string("[JOB]\n") + kReoccupiedJob));
  ASSERT_EQ(model.points.Count(), 4u);
  // The second occupation of point 2 gets a copy with the next free id (4, after three points),
  // its own id as base id, and the original's name, position and type; each point then holds one
  // occupation.
  const TPointItem* copy = model.FindOccup(2)->point;
  EXPECT_EQ(std::tuple(copy->id, copy->base_id, copy->name, copy->x, copy->type),
            std::tuple(VOX_TAG_POINT | 4u, VOX_TAG_POINT | 4u, "P2", 10.0, 0));
  EXPECT_EQ(copy->occupations.Count(), 1u);
  EXPECT_EQ(model.FindPoint(2)->occupations.Count(), 1u);
  EXPECT_EQ(model.FindOccup(3)->point, model.FindPoint(1));
  EXPECT_EQ(model.FindFile(1)->occupations.Count(), 2u);

  JobModel shared;
  // EnableReoccupations lets both occupations share point 2, so no copy is made.
  ASSERT_TRUE(
      ParseInto(std::string("[JOB]\nEnableReoccupations=1\n") + kReoccupiedJob, binder, shared));
  EXPECT_EQ(shared.points.Count(), 3u);
  EXPECT_EQ(shared.FindOccup(2)->point, shared.FindPoint(2));
  EXPECT_EQ(shared.FindPoint(2)->occupations.Count(), 2u);
}

TEST_F(JobParserTest, OccupationsAreClampedToTheJobWindow) {
  testing::TraceCapture trace;
  ASSERT_TRUE(
      Parse("[JOB]\nStart=10:0\nEnd=20:0\nNumOccups=5\n"
            "[OCCUP:1]\nStart=5:0\nEnd=12:500\nHumidity=55\n[OCCUP:2]\nStart=21:0\n"
            "[OCCUP:3]\nEnd=9:0\n[OCCUP:4]\nStart=20:0\nFile=7\nPoint=9\n"));
  // The first number counts days of 86400 s and the second milliseconds: Start=10:0 is 864000 s,
  // End=12:500 is 1036800 s and 500 ms.
  EXPECT_EQ(model.window.start.seconds, 864000u);
  const TOccupItem* first = model.FindOccup(1);
  ASSERT_NE(first, nullptr);
  // Occupation 1 starts on day 5 and is pulled up to the window's start; its end lies inside the
  // window and stays.
  EXPECT_TRUE(first->begin == (TimeMs{864000, 0}) && first->end == (TimeMs{1036800, 500}));
  EXPECT_EQ(first->humidity, 55.0f);
  // Occupation 2 starts after the window and occupation 3 ends before it, so neither is kept.
  EXPECT_EQ(model.FindOccup(2), nullptr);
  EXPECT_EQ(model.FindOccup(3), nullptr);
  const TOccupItem* edge = model.FindOccup(4);  // starts where the window ends: kept
  ASSERT_NE(edge, nullptr);
  // File 7 and point 9 lie beyond the counts, so those references stay null; humidity without a
  // value is -1.
  EXPECT_TRUE(edge->file == nullptr && edge->point == nullptr);
  EXPECT_EQ(edge->humidity, -1.0f);
  // The first trace line is the resolved result path, empty here, followed by the missing fifth
  // section.
  EXPECT_EQ(trace.Text(), "ResultPath=\nNot found section: [OCCUP:5]\n");
}

// Three points, two files and three occupations, with vector and fan sections that carry
// out-of-range indexes, and no [VECTOR:4] or [FAN:5].
constexpr const char* kLinkJob =
    "[JOB]\nType=1\nNumPoints=3\nNumFiles=2\nNumOccups=3\nNumVectors=5\nNumFans=5\n"
    "[FILE:1]\nName=a.raw\n[FILE:2]\nName=b.raw\n"
    "[OCCUP:1]\nPoint=1\nFile=1\n[OCCUP:2]\nPoint=2\nFile=2\n[OCCUP:3]\nFile=2\n"
    "[VECTOR:1]\nPoints=1,4\n[VECTOR:2]\nPoints=1,2\nOccup=2,9,3\nStartPoint=5\n"
    "[VECTOR:3]\nPoints=3\n[VECTOR:5]\nPoints=x\n"
    "[FAN:1]\nPoint=4\nRover=1\n[FAN:2]\nPoint=1\nRover=3\n[FAN:3]\nPoint=1\nRover=2\n"
    "GGAPath=fan.gga\n[FAN:4]\nPoint=3\nRover=2\nOccup=2,3,1\n";

TEST_F(JobParserTest, VectorAndFanIndexesAreCheckedAndTraced) {
  testing::TraceCapture trace;
  ASSERT_TRUE(Parse(kLinkJob));
  // The trace follows section order; in VECTOR:2 both occupation 9 and occupation 3 are refused,
  // and Points=x in VECTOR:5 reads as point 0.
  EXPECT_EQ(trace.Text(),
            "ResultPath=\n"
            "Invalid point index: 4 in section: [VECTOR:1]\n"
            "Invalid occup index: 9 in section: [VECTOR:2]\n"
            "Invalid occup index: 3 in section: [VECTOR:2]\n"
            "Not found section: [VECTOR:4]\n"
            "Invalid point index: 0 in section: [VECTOR:5]\n"
            "Invalid point index: 4 in section: [FAN:1]\n"
            "Invalid rover index: 3 in section: [FAN:2]\n"
            "Invalid occup index: 1 in section: [FAN:4]\n"
            "Not found section: [FAN:5]\n");
  // Vectors 1 and 5 are dropped for their bad points and vector 4 has no section, so only 2 and 3
  // remain.
  ASSERT_EQ(model.vectors.Count(), 2u);
  const TVectorItem* v2 = model.FindVector(2);
  ASSERT_EQ(v2->occupations.Count(), 1u);
  EXPECT_EQ(v2->occupations.head()->occupation, model.FindOccup(2));
  const TVectorItem* v3 = model.FindVector(3);  // "3" alone: both ends are point 3
  EXPECT_EQ(v3->first_point, model.FindPoint(3));
  EXPECT_EQ(v3->second_point, model.FindPoint(3));
  EXPECT_TRUE(v3->occupations.empty());

  const TFanItem* f3 = model.FindFan(3);  // empty Occup: on the point or in the rover file
  ASSERT_NE(f3, nullptr);
  // With no Occup, fan 3 collects three occupations, the one on its point 1 and both in rover file
  // 2; its GGAPath resolves in the job folder.
  EXPECT_EQ(std::tuple(f3->occupations.Count(), f3->nmea_path), std::tuple(3u, "/jobs/fan.gga"));
  const TFanItem* f4 = model.FindFan(4);  // occupation 2 moves the fan to its point
  ASSERT_NE(f4, nullptr);
  // Occupation 1 is refused, and occupation 2 moves the fan's base to point 2.
  EXPECT_EQ(std::tuple(f4->base_point, f4->occupations.Count()),
            std::tuple(model.FindPoint(2), 2u));
}

TEST_F(JobParserTest, VectorsAndFansGetTheirOwnParameterBlocks) {
  // The trailing [JOB2] section adds no fill of its own.
  ASSERT_TRUE(Parse(std::string(kLinkJob) + "[JOB2]\n"));
  // [JOB] first, then VECTOR:2 and VECTOR:3, then fans 3 and 4, all on the job's engine.
  ASSERT_EQ(binder.fills.size(), 5u);
  EXPECT_EQ(binder.fills[0].section, "JOB");
  EXPECT_EQ(binder.fills[1].section, "VECTOR:2");
  // StartPoint=5 reaches the engine as 16777221, which is 5 with bit 24 set.
  EXPECT_EQ(binder.fills[1].values["StartPoint"], "16777221");
  EXPECT_EQ(binder.fills[3].section, "FAN:3");
  const TVectorItem* v2 = model.FindVector(2);
  ASSERT_NE(v2->property, nullptr);
  EXPECT_NE(v2->property.get(), model.engine_params.get());
  // Byte 5 = 2 marks the second fill, from VECTOR:2 itself; the job's block still shows 1, so the
  // vector's block is a separate one.
  EXPECT_EQ(v2->property->data()[5], 2);         // filled from its own section
  EXPECT_EQ(model.engine_params->data()[5], 1);  // the job's block is untouched
  // The vector's block has the 16 bytes the binder allocates.
  EXPECT_EQ(v2->property->allocated(), 16);
}

TEST_F(JobParserTest, EngineWithoutBlockGetsNoParameters) {
  binder.block_size = 0;
  ASSERT_TRUE(Parse("[JOB]\nType=1\nNumPoints=2\nNumVectors=1\n[VECTOR:1]\nPoints=1,2\n"));
  EXPECT_TRUE(binder.fills.empty());
  EXPECT_EQ(model.engine_params, nullptr);
  EXPECT_EQ(model.vectors.head()->property, nullptr);
}

TEST_F(JobParserTest, MultiSiteKinematicJobLoadsAStaticEngine) {
  const std::string job =
      "[JOB]\nType=2\nMultisite=1\nNumPoints=2\nNumVectors=1\nNumFans=1\n"
      "NumFiles=1\n[FILE:1]\nName=a.raw\n[VECTOR:1]\nPoints=1,2\n"
      "[FAN:1]\nPoint=1\nRover=1\n";
  ASSERT_TRUE(Parse(job));
  // A second load, for the static role, names kra_mstatic.eng.
  ASSERT_EQ(binder.loads.size(), 2u);
  EXPECT_EQ(binder.loads[1].first, EngineRole::kStatic);
  EXPECT_EQ(binder.loads[1].second, "/opt/vox/lib/kra_mstatic.eng");
  ASSERT_NE(model.static_params, nullptr);
  // Without [STATIC] the static engine keeps its defaults; the vector uses its block, the
  // fan the job engine's.
  ASSERT_EQ(binder.fills.size(), 3u);
  EXPECT_EQ(std::tuple(binder.fills[1].role, binder.fills[1].section),
            std::tuple(EngineRole::kStatic, "VECTOR:1"));
  // Byte 4 shows the static engine's block (0x5) on the vector and the processing engine's (0x1)
  // on the fan.
  EXPECT_EQ(model.FindVector(1)->property->data()[4], 0x5);
  EXPECT_EQ(binder.fills[2].role, EngineRole::kProcessing);
  EXPECT_EQ(model.FindFan(1)->property->data()[4], 0x1);

  testing::TraceCapture trace;
  FakeBinder with_static;
  JobModel m;
  EXPECT_FALSE(ParseInto(job + "[STATIC]\nElevation=10\n", with_static, m));
  // A [STATIC] section without EnginePath resolves the static engine to the bare library folder,
  // which the fake binder fails to load, so the parse fails.
  EXPECT_EQ(trace.Text(), "ResultPath=\nEngine '/opt/vox/lib/' not found\n");
}

TEST_F(JobParserTest, StaticSectionNamesTheStaticEngineAndItsParameters) {
  ASSERT_TRUE(
      Parse("[JOB]\nType=3\nMultisite=1\nOmitSV=G3\n[STATIC]\nEnginePath=st.eng\n"
            "Elevation=12\n"));
  // EnginePath in [STATIC] is completed in the library folder.
  EXPECT_EQ(binder.loads[1].second, "/opt/vox/lib/st.eng");
  ASSERT_EQ(binder.fills.size(), 2u);
  EXPECT_EQ(binder.fills[1].section, "STATIC");
  EXPECT_EQ(binder.fills[1].values["Elevation"], "12");
  EXPECT_EQ(model.omit_count, 1u);  // [JOB] is read again after [STATIC]
}

TEST_F(JobParserTest, AntennaPatternsNeedNineteenValues) {
  std::string values18, values20;
  // values18 holds 0.5 up to 17.5; values20 adds 18.5 and 99.
  for (int i = 0; i < 18; ++i)
    values18 += std::to_string(i) + ".5,";
  values18.pop_back();
  values20 = values18 + ",18.5,99";
  testing::TraceCapture trace;
  ASSERT_TRUE(
      Parse("[JOB]\nNumAntennas=2\n[ANTENNA:1]\nOffsetL2_U=0.25\nDirPat_GPS_L1=" + values18 +
            "\nDirPat_GPS_L2=" + values20 + "\nDirPat_BDS_B3=" + values20 + "\n"));
  const TAntennItem* a = model.FindAntenna(1);
  // Only the 20-value lists are accepted: GPS L2 sets bit 1 and BDS B3 bit 9, 18.5 lands at index
  // 18, and the 18-value GPS L1 pattern stays zero.
  EXPECT_EQ(std::tuple(a->pattern_mask, a->patterns[1][18], a->patterns[0][0], a->l2_up, a->name),
            std::tuple((1u << 1) | (1u << 9), 18.5f, 0.0f, 0.25, "ANTENNA:1"));
  EXPECT_EQ(model.FindAntenna(2)->name, "ANTENNA:2");
  EXPECT_EQ(trace.Text(),
            "ResultPath=\nPCV correction is accepted: DirPat_GPS_L2\n"
            "PCV correction is accepted: DirPat_BDS_B3\n");
}

TEST_F(JobParserTest, OmitListTakesValidSatellitesOnlyAndAtMost149) {
  testing::TraceCapture trace;
  // G5, R7, J2 and " E 30" are taken, blanks included; X1 and S19 are refused and traced with
  // their numbers.
  ASSERT_TRUE(Parse("[JOB]\nOmitSV=G5, R7,J2,X1,S19,  E 30\n"));
  ASSERT_EQ(model.omit_count, 4u);
  EXPECT_EQ(std::vector<uint16_t>(model.omit_list, model.omit_list + 4),
            (std::vector<uint16_t>{0x0005, 0x0107, 34, 0x031E}));
  EXPECT_EQ(trace.Text(),
            "ResultPath=\nInvalid sv index: 1 in section: [JOB]\n"
            "Invalid sv index: 19 in section: [JOB]\n");
  std::string list = "G1";  // one more than the list holds
  for (int i = 1; i < 150; ++i)
    list += ",G1";
  JobModel full;
  ASSERT_TRUE(ParseInto("[JOB]\nOmitSV=" + list + "\n", binder, full));
  // Of the 150 entries, 149 are kept.
  EXPECT_EQ(full.omit_count, 149u);
}

TEST_F(JobParserTest, LeapSectionOfTheJobIsReadLast) {
  // One row from 1980.0 to 2100.0, whose end is the largest 32-bit value.
  ASSERT_TRUE(Parse("[JOB]\n[LEAP_SEC]\nNum=1\n0=1980.0,2100.0\n"));
  ASSERT_EQ(leaps.Rows().size(), 1u);
  EXPECT_EQ(leaps.Rows()[0].end, 0xFFFFFFFFu);
}

// Mistakes the parser reads past as it always has, each with the warning that names it.
TEST_F(JobParserTest, JobFileMistakesBecomeWarnings) {
  const std::pair<const char*, const char*> cases[] = {
      {"Type=1\nNumPoints=1\n[POINT:1]\nPosx=1.5\n",
       "5: unknown key Posx in [POINT:1] is ignored; did you mean PosX?"},
      {"Type=1\nElevaton=15\nElevation=10\nStartPoint=1\n",
       "3: unknown key Elevaton in [JOB] is ignored; did you mean Elevation?"},
      {"NumPoints=1\n[POINT:1]\nPosX=-3976219,5082\nPosY=1e3 ; comment\n",
       "4: PosX=-3976219,5082 in [POINT:1] is read as -3976219; decimal point expected"},
      {"Type=1.0\nNumCPUs= 2\n",
       "2: Type=1.0 in [JOB] is read as 1; whole number expected\n"
       "3: NumCPUs= 2 in [JOB] is read as 0; no number found"},
      {"ResultPath = r.bin\n",
       "2: key \"ResultPath \" in [JOB] is ignored: a key has no blanks around it; without "
       "ResultPath the result path is the job's folder, which cannot be opened as the result "
       "file"},
      {"Name=a\nName=b\nPosX 5\n",
       "3: Name is given again in [JOB]; only line 2 is read\n"
       "4: line in [JOB] without '=' is ignored"},
      {"NumPoints=2\nNumFiles=1\n[POINT:1]\n[POINT:3]\n[FILE:1]\n[FILE:1]\n",
       "7: [FILE:1] appears again; only the one at line 6 is read\n"
       "5: [POINT:3] is not read: NumPoints is 2\n"
       "2: NumPoints=2 but 1 of its sections are missing, the first [POINT:2]"},
      // Without an engine its keys are unknown: only near misses of known keys are named.
      {"Elevation=3\nNumfiles=1\n[OTHER]\nAnything=1\n",
       "3: unknown key Numfiles in [JOB] is ignored; did you mean NumFiles?"},
  };
  for (const auto& [lines, expected] : cases) {
    FakeBinder b;
    JobModel m;
    // Each case still parses: the mistakes become warnings and never fail the parse.
    ASSERT_TRUE(ParseInto(std::string("[JOB]\n") + lines, b, m).ok());
    std::string warnings;
    for (const JobWarning& w : m.warnings)
      warnings += (warnings.empty() ? "" : "\n") + std::to_string(w.line) + ": " + w.text;
    EXPECT_EQ(warnings, expected) << lines;
  }
  // A damaged or generated file cannot flood the result file.
  std::string many = "[JOB]\nNumPoints=1\n[POINT:1]\n";
  for (int i = 0; i < 500; ++i)
    many += "Posx=1\n";
  ASSERT_TRUE(Parse(many));
  // Of the 500 misspelt keys, kMaxJobWarnings are reported, followed by one closing notice.
  ASSERT_EQ(model.warnings.size(), kMaxJobWarnings + 1);
  EXPECT_EQ(model.warnings.back().text, "more warnings follow; fix these first");
}

}  // namespace
}  // namespace vox

// voxprocess from the RINEX files of stations 0759 and 3040 to coordinates, as a user runs
// it: one command per kind of survey, the job file it leaves run again by voxrun, and the
// inputs it cannot process refused with the file, the reason and a documented exit code.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "marks.h"
#include "realdata.h"
#include "result_reader.h"

namespace vox::test {
namespace {

#ifdef VOX_REFERENCE_ENGINES
#define REQUIRE_REFERENCE_ENGINES() REQUIRE_GNSS_DATA()
#else
#define REQUIRE_REFERENCE_ENGINES() \
  GTEST_SKIP() << "the reference engines are not part of this build"
#endif

struct Survey {
  ScratchDir scratch;
  std::string dir = scratch.File("survey");
  ToolRun run;
  tools::ReadResult result;
};

// voxprocess KIND with 0759 as the base (when the kind has one) and 3040 (or the file given)
// as the rover, both stations' navigation files, and the extra arguments.
std::unique_ptr<Survey> Process(const std::string& kind, std::vector<std::string> extra = {},
                                std::string rover = GnssDir() + "/30400920.05o") {
  auto s = std::make_unique<Survey>();
  const std::string g = GnssDir();
  std::vector<std::string> args = {kind};
  if (kind != "single") args.insert(args.end(), {"--base", g + "/07590920.05o"});
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(),
              {"--rover", rover, "--nav", g + "/07590920.05n", g + "/30400920.05n", "-o", s->dir});
  s->run = RunTool(VOXPROCESS_PATH, args, s->scratch.path().string());
  s->result = tools::ReadResultFile(s->dir + "/result.bin");
  return s;
}

// The point 3040 where a reader of an export finds it.
struct Place {
  double lat, lon, height;
};

void ExpectAt3040(const Place& p, const Place& expected, const std::string& where) {
  EXPECT_NEAR(p.lat, expected.lat, 1e-8) << where;
  EXPECT_NEAR(p.lon, expected.lon, 1e-8) << where;
  EXPECT_NEAR(p.height, expected.height, 1e-3) << where;
}

// The rows of a CSV text (no quoted commas in this survey), each as many fields as the header.
std::vector<std::map<std::string, std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) {
    if (line.empty()) continue;
    rows.emplace_back();
    std::stringstream fields(line);
    for (std::string f; std::getline(fields, f, ',');)
      rows.back().push_back(f);
    if (line.back() == ',') rows.back().emplace_back();
  }
  std::vector<std::map<std::string, std::string>> out;
  for (size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].size(), rows[0].size()) << "CSV row " << r;
    out.emplace_back();
    for (size_t c = 0; c < rows[r].size() && c < rows[0].size(); ++c)
      out.back()[rows[0][c]] = rows[r][c];
  }
  return out;
}

TEST(Voxprocess, StaticSurveyWithTheBaseFromItsHeaderReportsTheFixedBaselineInEveryExport) {
  REQUIRE_REFERENCE_ENGINES();
  const auto s = Process("static", {"--base-from-header"});
  ASSERT_EQ(s->run.exit_code, 0) << s->run.out << s->run.err;
  EXPECT_NE(s->run.out.find("0759 -> 3040, fixed"), std::string::npos) << s->run.out;
  // The picture is drawn when the build has voxplot, and its absence is said, not fatal.
  if (std::filesystem::exists(std::filesystem::path(VOXPROCESS_PATH).parent_path() / "voxplot"))
    EXPECT_EQ(ReadFile(s->dir + "/report.png").substr(1, 3), "PNG") << s->run.out;
  else
    EXPECT_NE(s->run.out.find("plot: not drawn"), std::string::npos) << s->run.out;

  const auto json = nlohmann::json::parse(ReadFile(s->dir + "/report.json"));
  ASSERT_EQ(json["vectors"].size(), 1u);
  const auto& v = json["vectors"][0];
  EXPECT_EQ(v["from"], "0759");
  EXPECT_EQ(v["to"], "3040");
  EXPECT_EQ(v["status"], "fixed");
  EXPECT_NEAR(v["length"].get<double>(), eval::k0759To3040Length, 0.005);
  const auto& point = json["points"][1];
  ASSERT_EQ(point["name"], "3040");
  const Place at{point["lat"], point["lon"], point["height"]};
  EXPECT_NEAR(at.lat, 35.132, 0.001);
  EXPECT_NEAR(at.lon, 139.624, 0.001);
  EXPECT_NEAR(at.height, 75.68, 0.2);
  // The antenna and receiver of the headers reach the report.
  EXPECT_EQ(json["occupations"][1]["antenna"], "TRM29659.00");
  EXPECT_NE(json["occupations"][1]["receiver"].get<std::string>().find("TRIMBLE 5700"),
            std::string::npos);

  int fixed_positions = 0;  // .pos: time, latitude, longitude, height, quality (1 fixed)...
  for (const std::string& line : Lines(ReadFile(s->dir + "/report.pos"))) {
    std::stringstream fields(line);
    std::string date, time;
    Place p;
    int quality = 0;
    if (line.empty() || line[0] == '%' ||
        !(fields >> date >> time >> p.lat >> p.lon >> p.height >> quality))
      continue;
    if (quality != 1) continue;
    ++fixed_positions;
    ExpectAt3040(p, at, ".pos");
  }
  EXPECT_EQ(fixed_positions, 1);

  int csv_points = 0;
  for (const auto& row : CsvRows(ReadFile(s->dir + "/report.csv"))) {
    if (row.at("kind") != "point" || row.at("name") != "3040") continue;
    ++csv_points;
    ExpectAt3040({std::stod(row.at("lat")), std::stod(row.at("lon")), std::stod(row.at("height"))},
                 at, ".csv");
  }
  EXPECT_EQ(csv_points, 1);

  int geojson_points = 0, geojson_lines = 0;
  const auto geojson = nlohmann::json::parse(ReadFile(s->dir + "/report.geojson"));
  for (const auto& f : geojson["features"]) {
    const auto& c = f["geometry"]["coordinates"];
    geojson_lines += f["geometry"]["type"] == "LineString" ? 1 : 0;
    if (f["geometry"]["type"] != "Point" || f["properties"]["name"] != "3040") continue;
    ++geojson_points;
    ExpectAt3040({c[1], c[0], c[2]}, at, ".geojson");
  }
  EXPECT_EQ(geojson_points, 1);
  EXPECT_EQ(geojson_lines, 1);  // the vector

  tinyxml2::XMLDocument kml;
  ASSERT_EQ(kml.LoadFile((s->dir + "/report.kml").c_str()), tinyxml2::XML_SUCCESS);
  int kml_points = 0;
  for (auto* m = kml.RootElement()->FirstChildElement("Document")->FirstChildElement("Placemark");
       m; m = m->NextSiblingElement("Placemark")) {
    const auto* coordinates = m->FirstChildElement("Point")
                                  ? m->FirstChildElement("Point")->FirstChildElement("coordinates")
                                  : nullptr;
    if (coordinates == nullptr || std::string(m->FirstChildElement("name")->GetText()) != "3040")
      continue;
    ++kml_points;
    Place p;
    ASSERT_EQ(std::sscanf(coordinates->GetText(), "%lf,%lf,%lf", &p.lon, &p.lat, &p.height), 3);
    ExpectAt3040(p, at, ".kml");
  }
  EXPECT_EQ(kml_points, 1);

  // The job file stays for the user to edit and run again.
  const ToolRun again = RunTool(VOXRUN_PATH, {s->dir + "/job.ini"}, s->scratch.path().string());
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
}

// The other two kinds, cheaply: a fan of one ray per epoch, and the station's own position
// with the antenna height and eccentricities of its header.
TEST(Voxprocess, KinematicAndSingleSurveysGiveRaysAndPositionsOfTheAntennaOfTheHeader) {
  REQUIRE_REFERENCE_ENGINES();
  const auto kinematic = Process("kinematic", {"--base-llh", "35.160875039,139.613837253,70.153"});
  ASSERT_EQ(kinematic->run.exit_code, 0) << kinematic->run.out << kinematic->run.err;
  EXPECT_EQ(tools::RecordsOf<tools::RayRec>(kinematic->result).size(), 120u);

  ScratchDir scratch;
  std::string obs = ReadFile(GnssDir() + "/30400920.05o");
  const size_t delta = obs.find("        0.0000        0.0000        0.0000");
  obs.replace(delta, 42, "        1.5000        0.1000        0.2000");  // H/E/N
  // The original file too: two stations with one marker name give two points with names
  // of their own.
  const auto single = Process("single", {"--rover", GnssDir() + "/30400920.05o"},
                              WriteFile(scratch.File("3040.05o"), obs));
  ASSERT_EQ(single->run.exit_code, 0) << single->run.out << single->run.err;
  const auto occupations = tools::RecordsOf<tools::OccupationRec>(single->result);
  ASSERT_EQ(occupations.size(), 2u);
  EXPECT_NE(occupations[0].point_name, occupations[1].point_name);
  const tools::OccupationRec& o = occupations[1];
  EXPECT_LT(Distance({o.nav[0], o.nav[1], o.nav[2]}, eval::k3040Header), 10.0);
  EXPECT_FLOAT_EQ(o.l1_offsets[0], 0.1f);  // east
  EXPECT_FLOAT_EQ(o.l1_offsets[1], 0.2f);  // north
  EXPECT_FLOAT_EQ(o.l1_offsets[2], 1.5f);  // up
}

// Each station's hour cut into two half-hour sessions: a network of two marks whose baseline
// was observed twice. The files are grouped into marks by marker name and into baselines by
// time (the halves of different sessions share no time), the known mark comes from a
// coordinates file, and the report holds the adjustment.
TEST(Voxprocess, NetworkOfTwoSessionsGroupsTheFilesAndAdjustsTheRepeatedBaseline) {
  REQUIRE_REFERENCE_ENGINES();
  ScratchDir scratch;
  std::vector<std::string> files;
  for (const char* station : {"0759", "3040"}) {
    const std::string obs = ReadFile(GnssDir() + "/" + station + "0920.05o");
    const size_t body = obs.find('\n', obs.find("END OF HEADER")) + 1;
    // The epoch of 00:30 (dated a few milliseconds off the second by one receiver).
    size_t half = obs.find("\n 05  4  2  0 30  0.00");
    if (half == std::string::npos) half = obs.find("\n 05  4  2  0 29 59.99");
    ASSERT_NE(half, std::string::npos);
    files.push_back(
        WriteFile(scratch.File(station + std::string("a.05o")), obs.substr(0, half + 1)));
    files.push_back(WriteFile(scratch.File(station + std::string("b.05o")),
                              obs.substr(0, body) + obs.substr(half + 1)));
  }
  const auto& x = eval::k0759Header;
  const std::string known = WriteFile(scratch.File("known.txt"),
                                      "# name X Y Z\n0759 " + std::to_string(x[0]) + " " +
                                          std::to_string(x[1]) + " " + std::to_string(x[2]) + "\n");
  const std::string g = GnssDir(), dir = scratch.File("net");
  std::vector<std::string> args = {"network"};
  args.insert(args.end(), files.begin(), files.end());
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--nav", g + "/07590920.05n", g + "/30400920.05n", "-o", dir});
    all.insert(all.end(), extra.begin(), extra.end());
    return RunTool(VOXPROCESS_PATH, all, scratch.path().string());
  };
  const ToolRun r = run({"--known-file", known, "--cpus", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string job = ReadFile(dir + "/job.ini");
  for (const char* line :
       {"Multisite=1", "NumPoints=2", "NumOccups=4", "NumVectors=2", "NumCPUs=1"})
    EXPECT_NE(job.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << job;
  const auto json = nlohmann::json::parse(ReadFile(dir + "/report.json"));
  const auto& a = json["adjustment"];
  ASSERT_EQ(a["residuals"].size(), 2u);
  EXPECT_EQ(a["residuals"][1]["session"], 2);
  EXPECT_TRUE(a["tests"][0]["passed"].get<bool>());
  ASSERT_EQ(json["vectors"].size(), 1u);  // the two sessions' vectors fused into one
  EXPECT_NEAR(json["vectors"][0]["length"].get<double>(), eval::k0759To3040Length, 0.005);
  EXPECT_EQ(json["points"][1]["source"], "adjusted");

  // Control that cannot be used: its exit code and why.
  const struct {
    std::vector<std::string> extra;
    int exit_code;
    const char* said;
  } cases[] = {
      {{}, 3, "needs at least one known mark"},
      {{"--known", "0795=1,2,3"}, 3, "not near its surface"},
      {{"--known", "0795=-3976219.5,3382372.6,3652513.0"},
       3,
       "no RINEX file is of the mark '0795'"},
      {{"--known", "0759=-3976219.5,3382372.6"}, 64, "NAME=X,Y,Z[,SIGMA]"},
  };
  for (const auto& c : cases) {
    const ToolRun bad = run(c.extra);
    EXPECT_EQ(bad.exit_code, c.exit_code) << c.said;
    EXPECT_NE(bad.err.find(c.said), std::string::npos) << bad.err;
  }
}

// Many baselines are prepared this way and then run together by voxbatch.
TEST(Voxprocess, JobOnlyConvertsAndWritesTheJobFileButRunsNothing) {
  REQUIRE_GNSS_DATA();
  const auto s = Process("static", {"--base-from-header", "--job-only"});
  ASSERT_EQ(s->run.exit_code, 0) << s->run.out << s->run.err;
  EXPECT_NE(ReadFile(s->dir + "/job.ini").find("NumVectors=1"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(s->dir + "/30400920.raw"));
  EXPECT_FALSE(std::filesystem::exists(s->dir + "/result.bin"));
}

TEST(Voxprocess, InputsThatCannotBeProcessedNameTheFileTheReasonAndTheirExitCode) {
  REQUIRE_GNSS_DATA();
  ScratchDir scratch;
  const std::string cut = scratch.File("cut.05o"), headless = scratch.File("nopos.05o");
  const std::string obs = ReadFile(GnssDir() + "/07590920.05o");
  WriteFile(cut, obs.substr(0, 3000) + "not an epoch line\n");
  std::string no_position = obs;
  no_position.erase(no_position.find(" -3976219.5082"), 81);
  WriteFile(headless, no_position);
  const struct {
    std::string base, option;
    int exit_code;
    std::string said;
  } cases[] = {
      {scratch.File("none.05o"), "--base-from-header", 2, "none.05o: no such file"},
      {cut, "--base-from-header", 2, "cut.05o:45: epoch line expected"},
      {headless, "--base-from-header", 3, "nopos.05o: the header gives no position"},
      {headless, "--base-position=1,2,3", 3, "not near its surface"},
  };
  for (const auto& c : cases) {
    const ToolRun run =
        RunTool(VOXPROCESS_PATH,
                {"static", "--base", c.base, c.option, "--rover", GnssDir() + "/30400920.05o",
                 "--nav", GnssDir() + "/30400920.05n", "-o", scratch.File("out")},
                scratch.path().string());
    EXPECT_EQ(run.exit_code, c.exit_code) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace vox::test

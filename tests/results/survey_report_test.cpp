// The survey report (vox_survey_report, voxreport, and voxdump's names of the engine's values):
// on simulated surveys run through voxrun with the reference engines, checked against the
// simulator's truth and against PROJ's own conversions (cs2cs, cct) rather than our geodesy;
// and on result files written here, for what only the reference engines' files carry and for
// files that are no whole result file.
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "network.h"
#include "result_test_util.h"
#include "results/occupation_record.h"
#include "results/result_file.h"
#include "results/result_functions.h"
#include "support/process.h"
#include "survey.h"
#include "survey_report.h"

namespace vox {
namespace {

using Json = nlohmann::json;
namespace report = tools::report;
using test::RunCommand;

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// The whitespace-separated numbers of each line of a command's output.
std::vector<std::vector<double>> Table(const std::string& command) {
  int status = 0;
  std::istringstream lines(RunCommand(command, status));
  EXPECT_EQ(status, 0) << command;
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    rows.emplace_back();
    for (double v; fields >> v;)
      rows.back().push_back(v);
  }
  return rows;
}

// East/north/up of Earth-centred points in the local frame at origin, by PROJ.
std::vector<std::vector<double>> ProjEnu(const voxeng::Vec3& origin,
                                         const std::vector<voxeng::Vec3>& points,
                                         const std::string& folder) {
  std::ofstream in(folder + "/enu.txt");
  in.precision(12);
  for (const auto& p : points)
    in << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
  in.close();
  char command[400];
  std::snprintf(command, sizeof command,
                "cct -d 6 +proj=topocentric +ellps=WGS84 +X_0=%.6f +Y_0=%.6f +Z_0=%.6f '%s'",
                origin[0], origin[1], origin[2], (folder + "/enu.txt").c_str());
  return Table(command);
}

voxeng::Vec3 At(const Json& j) {
  return {j["x"].get<double>(), j["y"].get<double>(), j["z"].get<double>()};
}

Json ReadJson(const std::string& path) {
  return Json::parse(test::ReadFile(path));
}

// The data lines of a position file, split into their fields.
std::vector<std::vector<std::string>> PosRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : test::FileLines(path)) {
    if (line.empty() || line[0] == '%') continue;
    std::istringstream fields(line);
    rows.emplace_back();
    for (std::string f; fields >> f;)
      rows.back().push_back(f);
  }
  return rows;
}

class SurveyReportRun : public ::testing::Test {
 protected:
  // Simulates a survey, runs its job through voxrun and writes every report file.
  void Run(double duration, double interval, int job_type, int bases = 1) {
    voxsim::SurveyOptions o;
    o.start = voxsim::GpsSecondsOf(2024, 3, 15, 9, 0, 0);
    o.duration = duration, o.interval = interval, o.job_type = job_type, o.bases = bases;
    o.folder = folder_;
    survey_ = voxsim::MakeSurvey(o);
    ASSERT_EQ(voxsim::WriteSurvey(survey_), "");
    ASSERT_EQ(test::RunVoxrun(folder_ + "/survey.job"), 0);
    std::ostringstream text;
    ASSERT_EQ(report::WriteAll(folder_ + "/result.bin", folder_ + "/survey.job", stem_, text), "");
    text_ = text.str();
    json_ = ReadJson(stem_ + ".json");
  }

  void ExpectFanFollowsTheTruth(const std::string& base_name);

  void ExpectFilesParse(size_t features) {
    const Json geo = ReadJson(stem_ + ".geojson");
    EXPECT_EQ(geo["type"], "FeatureCollection");
    EXPECT_EQ(geo["features"].size(), features);
    tinyxml2::XMLDocument kml;
    ASSERT_EQ(kml.LoadFile((stem_ + ".kml").c_str()), tinyxml2::XML_SUCCESS);
    size_t placemarks = 0;
    const auto* document = kml.FirstChildElement("kml")->FirstChildElement("Document");
    for (auto* p = document->FirstChildElement("Placemark"); p; p = p->NextSiblingElement())
      ++placemarks;
    EXPECT_EQ(placemarks, features);
    const auto csv = test::FileLines(stem_ + ".csv");
    for (const std::string& line : csv)
      EXPECT_EQ(std::count(line.begin(), line.end(), ','), 18) << line;
  }

  test::ScratchDir scratch_;
  std::string folder_ = scratch_.path().string();
  std::string stem_ = folder_ + "/report";
  voxsim::Survey survey_;
  std::string text_;
  Json json_;
};

TEST_F(SurveyReportRun, StaticVectorAgreesWithTheTruthAndWithProj) {
  Run(1800, 10, 1);
  EXPECT_NE(text_.find("vector 1: BASE -> ROVER, fixed"), std::string::npos) << text_;
  const Json& v = json_["vectors"][0];
  EXPECT_EQ(v["status"], "fixed");
  // The static engine named itself: its values are read, by the names of the field table.
  EXPECT_EQ(v["epochs"].get<size_t>(), survey_.EpochCount());
  EXPECT_LT(v["rms"].get<double>(), 0.02);
  const voxeng::Vec3 truth = voxeng::operator-(survey_.rover.mark, survey_.base.mark);
  EXPECT_NEAR(v["length"].get<double>(), voxeng::Norm(truth), 0.02);

  // East/north/up: the truth's within the vector's accuracy, our rover's to 0.1 mm.
  const auto enu = ProjEnu(survey_.base.mark, {survey_.rover.mark, At(v["rover"])}, folder_);
  ASSERT_EQ(enu.size(), 2u);
  const char* axes[3] = {"east", "north", "up"};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(v[axes[c]].get<double>(), enu[0][c], 0.02) << axes[c];
    EXPECT_NEAR(v[axes[c]].get<double>(), enu[1][c], 1e-4) << axes[c];
  }

  // Latitude, longitude and height of both points as PROJ computes them, and the
  // degrees-minutes-seconds text that says the same angle.
  ASSERT_EQ(json_["points"].size(), 2u);
  for (const Json& p : json_["points"]) {
    char command[200];
    std::snprintf(command, sizeof command,
                  "echo %.6f %.6f %.6f | cs2cs -f %%.11f EPSG:4978 EPSG:4979", p["x"].get<double>(),
                  p["y"].get<double>(), p["z"].get<double>());
    const auto llh = Table(command);
    ASSERT_EQ(llh.size(), 1u);
    EXPECT_NEAR(p["lat"].get<double>(), llh[0][0], 1e-9);
    EXPECT_NEAR(p["lon"].get<double>(), llh[0][1], 1e-9);
    EXPECT_NEAR(p["height"].get<double>(), llh[0][2], 1e-4);
    unsigned d, m;
    double s;
    ASSERT_EQ(std::sscanf(p["lat_dms"].get<std::string>().c_str(), "%u\u00B0%u'%lf\"N", &d, &m, &s),
              3);
    EXPECT_NEAR(d + m / 60.0 + s / 3600.0, llh[0][0], 1e-8);
  }
  EXPECT_EQ(json_["points"][0]["source"], "known");
  EXPECT_EQ(json_["points"][1]["source"], "vector");
  EXPECT_TRUE(json_["adjustment"].is_null());  // a single-baseline engine adjusts nothing

  // Position file: the rover (fixed) and the three navigation positions (single), with the
  // fifteen fields of the layout.
  const auto rows = PosRows(stem_ + ".pos");
  ASSERT_EQ(rows.size(), 4u);
  size_t fixed = 0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 15u);
    if (row[5] != "1") continue;
    ++fixed;
    EXPECT_NEAR(std::stod(row[2]), v["rover"]["lat"].get<double>(), 1e-9);
  }
  EXPECT_EQ(fixed, 1u);
  ExpectFilesParse(3);  // two points, one vector
}

// With a second base nearer the track, the multi-site engine hangs the rays on it: the report
// must name that base, not the fan's own point, beside the coordinates it prints.
TEST_F(SurveyReportRun, FanRaysAndTheirSpreadAgreeWithTheTruthTrack) {
  for (const int bases : {1, 2}) {
    SCOPED_TRACE(bases);
    Run(600, 5, 2, bases);
    ExpectFanFollowsTheTruth(bases == 1 ? "BASE" : "BASE2");
    // The points (BASE known), the vectors (two with BASE2: to the rover and to BASE2), a track.
    ExpectFilesParse(bases == 1 ? 3 : 6);
  }
}

void SurveyReportRun::ExpectFanFollowsTheTruth(const std::string& base_name) {
  const Json& fan = json_["fans"][0];
  EXPECT_EQ(fan["base_name"], base_name);
  EXPECT_EQ(fan["point_name"], "BASE");
  ASSERT_EQ(fan["rays"].get<size_t>(), survey_.EpochCount());
  EXPECT_EQ(fan["fixed"], fan["rays"]);
  EXPECT_LT(fan["ray_list"][0]["rms"].get<double>(), 0.05);  // the kinematic engine's value
  // The spread of the rays is the spread of the simulated track, computed by PROJ.
  std::vector<voxeng::Vec3> track;
  for (size_t k = 0; k < survey_.EpochCount(); ++k)
    track.push_back(survey_.KinematicAt(survey_.EpochTime(k)));
  const voxeng::Vec3 base = At(fan["base"]);
  const auto enu = ProjEnu(base, track, folder_);
  const char* axes[3] = {"east", "north", "up"};
  for (int c = 0; c < 3; ++c) {
    double sum = 0, square = 0;
    for (const auto& row : enu)
      sum += row[c], square += row[c] * row[c];
    const double n = static_cast<double>(enu.size());
    EXPECT_NEAR(fan["spread"][axes[c]].get<double>(), std::sqrt(square / n - sum * sum / n / n),
                0.05)
        << axes[c];
  }
  size_t fixed_rows = 0;
  for (const auto& row : PosRows(stem_ + ".pos"))
    fixed_rows += row.at(5) == "1";
  EXPECT_EQ(fixed_rows, survey_.EpochCount() + json_["vectors"].size());
}

// A network with a wrong antenna height in session 2: the report shows the adjustment, names
// that session's occupations, and the job with them put out as the report says passes.
TEST_F(SurveyReportRun, NetworkAdjustmentNamesTheSessionToDropAndDroppingItPasses) {
  voxsim::NetworkOptions o;
  o.survey.start = voxsim::GpsSecondsOf(2024, 3, 15, 9, 0, 0);
  o.survey.duration = 3600, o.survey.interval = 30, o.survey.folder = folder_;
  o.blunder_session = 2;
  const voxsim::Network net = voxsim::MakeNetwork(o);
  ASSERT_EQ(voxsim::WriteNetwork(net), "");
  const std::string job = folder_ + "/network.job";
  ASSERT_EQ(test::RunVoxrun(job), 0);
  std::ostringstream text;
  ASSERT_EQ(report::WriteAll(folder_ + "/result.bin", job, stem_, text), "");
  const Json a = ReadJson(stem_ + ".json")["adjustment"];
  ASSERT_EQ(a["tests"].size(), 2u);
  EXPECT_FALSE(a["tests"][0]["passed"].get<bool>());
  EXPECT_EQ(a["tests"][0]["degrees_of_freedom"], 12);
  // Every mark with its sigmas; the unknown ones placed by the adjustment.
  ASSERT_EQ(a["points"].size(), 6u);
  for (const Json& p : a["points"]) {
    const int k = std::stoi(p["name"].get<std::string>().substr(1)) - 1;
    EXPECT_EQ(p["known"].get<bool>(), k < o.known);
    EXPECT_LT(voxeng::Norm(voxeng::operator-(At(p), net.marks[k].mark)), 0.05);
    EXPECT_GT(p["sigma_up"].get<double>(), p["sigma_east"].get<double>());
  }
  EXPECT_EQ(ReadJson(stem_ + ".json")["points"][2]["source"], "adjusted");
  EXPECT_EQ(a["loops"].size(), 20u);  // every triangle of the six marks
  EXPECT_EQ(a["left_out"].size(), 9u);
  size_t flagged = 0;
  for (const Json& r : a["residuals"])
    flagged += r["flagged"].get<bool>();
  EXPECT_GE(flagged, 1u);
  std::vector<uint32_t> second;
  for (size_t k = 0; k < net.occupations.size(); ++k)
    if (net.occupations[k].session == 1) second.push_back(k + 1);
  EXPECT_EQ(a["suspect"]["session"], 2);
  EXPECT_EQ(a["suspect"]["occupations"].get<std::vector<uint32_t>>(), second);
  EXPECT_NE(text.str().find("To drop it, put ';' before every line of those [OCCUP:n]"),
            std::string::npos)
      << text.str();

  // Done as the report says: every line of those sections commented out.
  std::string dropped, section;
  for (const std::string& line : test::FileLines(job)) {
    if (line.starts_with("[")) section = line;
    bool drop = false;
    for (uint32_t n : second)
      drop |= section == "[OCCUP:" + std::to_string(n) + "]";
    dropped += (drop ? ";" : "") + line + "\n";
  }
  test::WriteFile(job, dropped);
  ASSERT_EQ(test::RunVoxrun(job), 0);
  report::SurveyReport again;
  std::string why;
  ASSERT_EQ(report::ReadReport(folder_ + "/result.bin", job, again, why),
            report::ReadStatus::kWhole);
  ASSERT_EQ(again.adjustment.tests.size(), 2u);
  EXPECT_TRUE(again.adjustment.tests[0].passed);
  EXPECT_FALSE(again.adjustment.suspect);
}

// A result file written here as our static engine would (with its statement as the first
// message), or as any other engine would (no statement, or only the raw filter's).
std::string WriteVectorFile(const std::string& name, const std::string& statement) {
  const std::string path = test::TempPath(name);
  TResultFile writer(path);
  EXPECT_TRUE(writer.Open());
  if (!statement.empty()) writer.WriteMessage(statement.c_str(), VOX_MSG_INFO);
  writer.WriteMessage("vector 1 (A - B): cycle slips", VOX_MSG_WARNING);
  // An adjusted point as the multi-site engine reports it, and a line that only starts alike.
  writer.WriteMessage(
      "adjusted B: X 4433824.0 Y 456101.0 Z 4547622.0 m, sigma X 1.0 Y 2.0 Z 3.0 "
      "mm, E 1.5 N 1.6 U 3.1 mm",
      VOX_MSG_INFO);
  writer.WriteMessage("adjusted A: X 1 Y 2", VOX_MSG_INFO);
  writer.WriteMessage(
      "constrained adjustment: global test passed, v'Pv 0.00 with 0 degrees of "
      "freedom (bound 0.00 at 95%), variance factor 0.00",
      VOX_MSG_INFO);
  TPointItem a(1), b(2);
  a.name = "A", b.name = "B";
  TOccupItem oa(1), ob(2);
  oa.SetPoint(&a), ob.SetPoint(&b);
  TVectorItem vector(1, &a, &b);
  TLock lock("solution");
  vox_VectorResult vr{};
  vr.solved = 1;
  vr.base[0] = 4433794.0, vr.base[1] = 456061.0, vr.base[2] = 4547622.0;
  vr.baseline[0] = 30.0, vr.baseline[1] = 40.0;
  vr.solution_flags = VOX_FIX_FLOAT;
  vr.stored_a[0] = 900, vr.stored_a[1] = 120, vr.stored_a[3] = 7;
  vr.stored_b = 0.0125f, vr.stored_c = 2.5f;
  vr.stored_d[0] = oa.id, vr.stored_d[1] = ob.id;
  WriteOccupationRecord(writer, oa);
  WriteOccupationRecord(writer, ob);
  SetVectorResult(writer, &vector, 1, &vr, lock);
  EXPECT_TRUE(writer.Close());
  return path;
}

TEST(SurveyReport, EngineValuesOnlyFromFilesOfTheReferenceEngines) {
  for (const char* statement :
       {"vox reference engine: kra_static.eng", "vox reference engine: kra_mstatic.eng",
        "vox reference engine: kra_rawfilter.dll", ""}) {
    const bool reference = std::string(statement).ends_with("static.eng");
    const bool network = std::string(statement).ends_with("mstatic.eng");
    const std::string path = WriteVectorFile("vector.res", statement);
    report::SurveyReport r;
    std::string why;
    ASSERT_EQ(report::ReadReport(path, "", r, why), report::ReadStatus::kWhole) << why;
    ASSERT_EQ(r.vectors.size(), 1u);
    const report::Vector& v = r.vectors[0];
    // Only the multi-site engine's lines are its adjustment; B then has its coordinates.
    ASSERT_EQ(r.adjustment.points.size(), network ? 1u : 0u);
    if (network) {
      EXPECT_EQ(r.adjustment.points[0].name, "B");
      EXPECT_NEAR(r.adjustment.points[0].sigma_enu.up, 0.0031, 1e-12);
      EXPECT_EQ(r.points[1].source, "adjusted");
    }
    EXPECT_EQ(std::tuple(v.status, v.length, r.warnings), std::tuple("float", 50.0, size_t{1}));
    std::ostringstream text;
    report::WriteText(r, text);
    // One baseline once: the engine's "passed" tested nothing, and the report says so.
    EXPECT_EQ(text.str().find("constrained: nothing tested, no redundancy") != std::string::npos,
              network);
    int status = 0;
    const std::string dump =
        RunCommand(Quoted(VOXDUMP_PATH) + " --kind 33 " + Quoted(path), status);
    if (reference) {
      // The engine's occupations name the vector's points; its values are read.
      EXPECT_EQ(std::tuple(v.from, v.to), std::tuple("A", "B"));
      EXPECT_EQ(std::tuple(*v.rms, *v.ratio, *v.epochs), std::tuple(0.0125f, 2.5f, 120u));
      EXPECT_NE(text.str().find("rms 0.0125 m  ratio 2.5  epochs 120"), std::string::npos);
      EXPECT_NE(dump.find("double_differences=900 common_epochs=120"), std::string::npos) << dump;
      EXPECT_NE(dump.find("rms=0.0125 ratio=2.5"), std::string::npos) << dump;
    } else {
      EXPECT_FALSE(v.rms || v.ratio || v.epochs);
      EXPECT_NE(text.str().find("not interpreted"), std::string::npos);
      EXPECT_NE(dump.find("stored_a=(900, 120, 0, 7) stored_b=0.0125"), std::string::npos) << dump;
    }
  }
}

TEST(Voxreport, ExitCodesForFilesThatAreNoWholeResultFile) {
  const std::string whole = WriteVectorFile("whole.res", "vox reference engine: kra_static.eng");
  const auto bytes = test::ReadBytes(whole);
  const std::string cut = test::TempPath("cut.res");
  test::WriteBytes(cut, {bytes.begin(), bytes.end() - 3});
  const std::string empty = test::WriteFile(test::TempPath("empty.res"), "");
  const std::string folder = std::filesystem::path(whole).parent_path().string();
  struct Case {
    std::string arguments;
    int code;
    const char* output;  // what the standard output holds
  } cases[] = {
      {Quoted(whole), 0, "vector 1: A -> B, float"},
      {Quoted(cut), 2, "vector 1: A -> B, float"},  // the report of what came before
      {Quoted(empty), 3, ""},
      {"/dev/zero", 3, ""},
      {Quoted(folder), 4, ""},
      {Quoted(folder + "/missing.res"), 4, ""},
      {Quoted(whole) + " --job " + Quoted(folder + "/missing.job"), 5, "vector 1"},
      {Quoted(whole) + " -o " + Quoted(folder + "/no/such/folder.txt"), 6, ""},
      {Quoted(whole) + " --json --kml", 64, ""},
      {"", 64, ""},
  };
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit = "";  // the sanitizer's shadow memory needs far more address space
#else
  const std::string limit = "ulimit -v 100000; ";
#endif
  for (const Case& c : cases) {
    int status = 0;
    const std::string out = RunCommand(
        limit + "timeout 10 " + Quoted(VOXREPORT_PATH) + " " + c.arguments + " 2>/dev/null",
        status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.code) << c.arguments;
    EXPECT_NE(out.find(c.output), std::string::npos) << c.arguments << "\n" << out;
  }
}

}  // namespace
}  // namespace vox

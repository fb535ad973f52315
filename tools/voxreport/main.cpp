// voxreport: the survey report of a result file, for a surveyor (text) or for other tools
// (JSON, position files, CSV, GeoJSON, KML).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "survey_report.h"

namespace {

namespace report = vox::tools::report;

// voxreport's exit codes (listed in --help and docs/voxreport.md).
enum ExitCode {
  kWhole = 0,          // read up to its end record
  kDamaged = 2,        // damaged or cut short: the report holds what came before the fault
  kNotResultFile = 3,  // empty, or not a result file
  kUnreadable = 4,     // missing, a folder, or it cannot be opened
  kJobUnreadable = 5,  // the job file given with --job cannot be read
  kCannotWrite = 6,    // the output file of -o cannot be written
  kUsage = 64,         // bad options or arguments
};

const char* kExitCodes =
    "Exit codes:\n"
    "   0  the result file was read up to its end record\n"
    "   2  the result file is damaged or cut short: the report holds what was read before\n"
    "      the fault\n"
    "   3  not a result file: empty, or it does not begin with a result file's header\n"
    "   4  the result file cannot be read: missing, a folder, or no permission\n"
    "   5  the job file of --job cannot be read (the report is printed without it)\n"
    "   6  the output file of -o cannot be written\n"
    "  64  usage error: bad options or arguments";

int CodeOf(report::ReadStatus status) {
  switch (status) {
    case report::ReadStatus::kWhole:
      return kWhole;
    case report::ReadStatus::kDamaged:
      return kDamaged;
    case report::ReadStatus::kNotResultFile:
      return kNotResultFile;
    case report::ReadStatus::kUnreadable:
      return kUnreadable;
    case report::ReadStatus::kJobUnreadable:
      return kJobUnreadable;
  }
  return kDamaged;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Print the survey report of a vox result file", "voxreport"};
  app.footer(kExitCodes);
  std::string result_path, job_path, output;
  bool json = false, pos = false, csv = false, geojson = false, kml = false;
  app.add_option("RESULT", result_path, "result file")->required();
  app.add_option("--job", job_path, "the job file: point names and known coordinates");
  auto* formats = app.add_option_group("format", "print this format instead of the text");
  formats->add_flag("--json", json, "the report as JSON");
  formats->add_flag("--pos", pos, "a position file (rays, rovers, navigation positions)");
  formats->add_flag("--csv", csv, "one CSV table");
  formats->add_flag("--geojson", geojson, "points, vectors and ray tracks as GeoJSON");
  formats->add_flag("--kml", kml, "points, vectors and ray tracks as KML");
  formats->require_option(0, 1);
  app.add_option("-o,--output", output, "write to this file instead of the standard output");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kWhole : kUsage;  // --help ends well
  }

  report::SurveyReport survey;
  std::string why;
  const report::ReadStatus status = report::ReadReport(result_path, job_path, survey, why);
  if (status == report::ReadStatus::kNotResultFile || status == report::ReadStatus::kUnreadable) {
    std::fprintf(stderr, "voxreport: %s\n", why.c_str());
    return CodeOf(status);
  }
  auto write = json      ? report::WriteJson
               : pos     ? report::WritePos
               : csv     ? report::WriteCsv
               : geojson ? report::WriteGeoJson
               : kml     ? report::WriteKml
                         : report::WriteText;
  if (output.empty()) {
    write(survey, std::cout);
    std::cout.flush();
  } else {
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (out) write(survey, out);
    if (out) out.close();
    if (!out) {
      std::fprintf(stderr, "voxreport: %s: cannot be written: %s\n", output.c_str(),
                   std::strerror(errno));
      return kCannotWrite;
    }
  }
  if (status != report::ReadStatus::kWhole) std::fprintf(stderr, "voxreport: %s\n", why.c_str());
  return CodeOf(status);
}

// voxprocess: from RINEX files to a survey report in one command.
//
//   voxprocess static|kinematic --base OBS (--base-position X,Y,Z | --base-llh LAT,LON,H |
//              --base-from-header) --rover OBS... --nav NAV... [--sp3 SP3...] -o DIR [--job-only]
//   voxprocess single --rover OBS... --nav NAV... [--sp3 SP3...] -o DIR [--job-only]
//   voxprocess network OBS... --nav NAV... (--known NAME=X,Y,Z[,SIGMA]... | --known-file FILE)
//              [--sp3 SP3...] -o DIR [--job-only]
//   every kind: [--cpus N] (NumCPUs of the job)
//
// Converts the RINEX files into DIR, writes the job file DIR/job.ini from their headers, runs
// it through libvox in this process with voxrun's progress display, prints and writes the
// survey report (DIR/report.txt, .json, .pos, .csv, .geojson, .kml) and has voxplot draw its
// picture (DIR/report.png). The job file stays, so the user can edit it and run it again with
// voxrun; --job-only stops there, so that many jobs can be prepared and run by voxbatch.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include <CLI/CLI.hpp>

#include "job_run.h"
#include "result_reader.h"
#include "survey_job.h"
#include "vox/vox_host.h"
#include "vox/vox_sdk_results.h"
#include "voxprocess.h"
#ifdef VOX_HAVE_SURVEY_REPORT
#include "survey_report.h"
#endif

namespace voxprocess {

namespace {

namespace fs = std::filesystem;
using voxtools::SurveyKind;

// The help text of the whole program; its list of exit codes must stay in step with the constants
// of voxprocess.h and the codes Process returns.
const char* kDescription =
    "From RINEX files to a survey report in one command.\n\n"
    "  static     the rovers stood still: one vector from the base to each rover\n"
    "  kinematic  the rovers moved: one fan of positions per epoch from the base to each\n"
    "  single     each receiver on its own: single-point positions, no base\n"
    "  network    several receivers over several sessions: one point per marker name, a\n"
    "             baseline per session between stations observing at the same time, adjusted\n"
    "             together and held to the known marks (docs/network.md)\n\n"
    "Converts every RINEX observation file (with all navigation files) into DIR, writes the\n"
    "job file DIR/job.ini (points, antennas with their heights, receivers and occupations from\n"
    "the RINEX headers), runs it with a progress display into DIR/result.bin, prints the\n"
    "report and writes DIR/report.txt, .json, .pos, .csv, .geojson and .kml, and the picture\n"
    "DIR/report.png when the build has the Python package (voxplot). Edit job.ini and run\n"
    "`voxrun DIR/job.ini` to process again. --job-only converts and writes job.ini but runs\n"
    "nothing: prepare many baselines, then run them all with `voxbatch DIR*/job.ini`.\n\n"
    "Exit codes:\n"
    "   0  done, report written\n"
    "   1  the job could not be started\n"
    "   2  an input file is missing or does not convert (the file and why are printed)\n"
    "   3  the base has no usable position; a network has no known mark, or one names no\n"
    "      station's marker or lies far from the Earth's surface\n"
    "   4  the output folder, the job file or the report cannot be written\n"
    "5-11  the job's own codes, as voxrun shows them (6: an engine cannot be loaded, 8: data\n"
    "      preparation failed, 10: stopped by Ctrl-C, ...)\n"
    "  12  the job was done, but its result file holds errors (they are in the report)\n"
    "  64  usage error: bad options or arguments\n"
    " 130  aborted by a second Ctrl-C";

// Every subcommand gets these options, all writing into the one shared Options; without --cpus,
// o.cpus stays 0 and the job file gets no NumCPUs.
void AddCommonOptions(CLI::App* cmd, Options& o) {
  cmd->add_option("--nav", o.navs, "RINEX navigation files")->required()->type_name("NAV");
  cmd->add_option("--sp3", o.sp3s, "precise orbit files (SP3, plain or compressed)")
      ->type_name("SP3");
  cmd->add_option("-o,--output", o.out_dir, "folder to write into (made when missing)")
      ->required()
      ->type_name("DIR");
  cmd->add_flag("--job-only", o.job_only,
                "convert and write DIR/job.ini, run nothing (for voxrun or voxbatch later)");
  // The range check rejects 0 as well as values above 32, so 0 can only mean that the option was
  // not given.
  cmd->add_option("--cpus", o.cpus,
                  "threads of the job (NumCPUs; default: every core). With many jobs at once "
                  "(voxbatch), 1")
      ->check(CLI::Range(1, 32))
      ->type_name("N");
}

// The positional files go into o.rovers, so the network's stations take the same conversion path
// in PrepareJob as rovers do. Neither --known nor --known-file is required here; KnownMarks later
// demands at least one known mark.
void AddNetworkCommand(CLI::App& app, Options& o) {
  CLI::App* cmd = app.add_subcommand(
      "network", "control network: several receivers over several sessions, adjusted together");
  cmd->add_option("rinex", o.rovers,
                  "RINEX observation files of every station and session (the marker name of "
                  "the header names the mark)")
      ->required()
      ->type_name("OBS");
  cmd->add_option("--known", o.known,
                  "a mark held to its coordinates: its marker name, ECEF X,Y,Z in metres and "
                  "optionally its sigma in metres (default 0.001); repeat for every known mark")
      ->type_name("NAME=X,Y,Z[,SIGMA]");
  cmd->add_option("--known-file", o.known_file,
                  "known marks, one a line: NAME X Y Z [SIGMA] (blanks or commas between), or "
                  "NAME=X,Y,Z[,SIGMA]; # starts a comment")
      ->type_name("FILE");
  AddCommonOptions(cmd, o);
}

// Builds the static, kinematic and single subcommands; only "single" lacks the base options, and
// PrepareJob reads them only for static and kinematic.
void AddCommand(CLI::App& app, const char* name, const char* help, Options& o) {
  CLI::App* cmd = app.add_subcommand(name, help);
  const bool single = std::string(name) == "single";
  if (!single) {
    cmd->add_option("--base", o.base, "RINEX observation file of the base")
        ->required()
        ->type_name("OBS");
    auto* group = cmd->add_option_group("base position", "where the base stands (give one)");
    group->add_option("--base-position", o.base_position, "ECEF position in metres")
        ->type_name("X,Y,Z");
    group
        ->add_option("--base-llh", o.base_llh,
                     "latitude and longitude in degrees, ellipsoidal height in metres (WGS84)")
        ->type_name("LAT,LON,H");
    group->add_flag("--base-from-header", o.base_from_header,
                    "the approximate position of the base's RINEX header");
    // Exactly one of the three options of the group must be given, so BasePosition sees a single
    // source for the base.
    group->require_option(1);
  }
  cmd->add_option("--rover", o.rovers,
                  single ? "RINEX observation files" : "RINEX observation files of the rovers")
      ->required()
      ->type_name("OBS");
  AddCommonOptions(cmd, o);
}

// Prints the reason on stderr with the program's prefix and hands back the step's exit code for
// main to return.
int Fail(const Failure& f) {
  std::fprintf(stderr, "voxprocess: %s\n", f.reason.c_str());
  return f.exit_code;
}

// What the grouping made of the files: marks, known marks, session baselines.
void PrintNetwork(const voxtools::Survey& s) {
  // The layout is derived from the station files alone: how many marks and session baselines the
  // network has, as printed below.
  const voxtools::NetworkLayout n = voxtools::LayOutNetwork(s.rovers);
  std::string known;
  for (const voxtools::KnownMark& k : s.known)
    known += (known.empty() ? "" : ", ") + k.name;
  std::printf("network: %zu marks (known: %s), %zu station files, %zu session baselines\n",
              n.marks.size(), known.c_str(), s.rovers.size(), n.baselines.size());
  // An empty baseline list is only a warning: the job file is still written and PrepareJob goes
  // on.
  if (n.baselines.empty())
    std::fprintf(stderr,
                 "voxprocess: warning: no two stations on different marks observed at the same "
                 "time: the network has no baseline\n");
}

// Converts the stations and writes the job file; the survey it describes.
std::optional<Failure> PrepareJob(const Options& o, const std::string& job_path) {
  voxtools::Survey survey;
  survey.kind = o.kind;
  survey.cpus = o.cpus;
  // Names already taken in the output folder: "result.raw" is reserved from the start, and each
  // conversion and orbit copy adds its own, so no two files get the same name.
  std::vector<std::string> used = {"result.raw"};
  // Only static and kinematic surveys have a base; it is converted before the rovers because
  // BasePosition can take its position from the converted base's header.
  if (o.kind == SurveyKind::kStatic || o.kind == SurveyKind::kKinematic) {
    Converted base;
    if (auto f = ConvertStation(o, o.base, used, base)) return f;
    if (auto f = BasePosition(o, base, survey.base_position)) return f;
    survey.base = base.station;
  }
  // Rovers are converted in command-line order and the first failure returns at once; files
  // converted before it stay in the folder.
  for (const std::string& rover : o.rovers) {
    Converted c;
    if (auto f = ConvertStation(o, rover, used, c)) return f;
    survey.rovers.push_back(c.station);
  }
  // Known marks are matched against the converted stations, so they can only be checked after
  // every rover has been converted.
  if (o.kind == SurveyKind::kNetwork) {
    if (auto f = KnownMarks(o, survey.rovers, survey.known)) return f;
  }
  if (auto f = CopyPreciseOrbits(o, used, survey.precise_orbit_files)) return f;
  // An existing job.ini is overwritten in full.
  std::ofstream job(job_path, std::ios::binary | std::ios::trunc);
  job << voxtools::SurveyJobText(survey);
  // The network summary is printed before the write is checked, so it appears even when the job
  // file turns out not to be written.
  if (o.kind == SurveyKind::kNetwork) PrintNetwork(survey);
  if (!job.flush()) return Failure{kOutputExitCode, job_path + ": cannot be written"};
  std::printf("job file: %s\n", job_path.c_str());
  return std::nullopt;
}

// The number of error records of the result file.
int ResultErrors(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  vox::tools::ResultStream stream(in);
  int errors = 0;
  // Reads records until Next yields none; only message records whose masked type is the error type
  // are counted, every other record is skipped.
  while (std::optional<vox::tools::Record> record = stream.Next()) {
    const auto* message = std::get_if<vox::tools::MessageRec>(&record->body);
    if (message && (message->type & VOX_MSG_RECORD_TYPE_MASK) == VOX_MSG_RECORD_ERROR) ++errors;
  }
  return errors;
}

std::optional<Failure> Report(const std::string& result, const std::string& job,
                              const std::string& stem) {
#ifdef VOX_HAVE_SURVEY_REPORT
  // WriteAll prints the text report on std::cout and writes the files under the stem; an empty
  // string means it succeeded, anything else is the reason it did not.
  const std::string failure = vox::tools::report::WriteAll(result, job, stem, std::cout);
  // Flushed so the report text comes out before the printf line that follows.
  std::cout.flush();
  if (!failure.empty()) return Failure{kOutputExitCode, "the report: " + failure};
  std::printf("report: %s.txt, .json, .pos, .csv, .geojson, .kml\n", stem.c_str());
#else
  (void)job;
  (void)stem;
  // Without the report code there is nothing to write, yet success is returned so Process still
  // draws the picture and counts the errors.
  std::printf("the survey report is not part of this build: read %s with voxdump\n",
              result.c_str());
#endif
  return std::nullopt;
}

int Process(const Options& o, const std::string& program) {
  // Inputs are checked before the folder is made, so a missing file leaves nothing behind.
  if (auto f = CheckInputs(o)) return Fail(*f);
  std::error_code ec;
  // create_directories reports no error when the folder already exists, so a folder from an
  // earlier run is reused.
  fs::create_directories(o.out_dir, ec);
  if (ec) return Fail({kOutputExitCode, o.out_dir + ": cannot be made: " + ec.message()});
  const std::string job_path = (fs::path(o.out_dir) / "job.ini").string();
  if (auto f = PrepareJob(o, job_path)) return Fail(*f);
  // With --job-only the run ends here with 0, after conversion and the job file.
  if (o.job_only) {
    std::printf("not run (--job-only): voxrun or voxbatch %s runs it\n", job_path.c_str());
    return 0;
  }

  // Flushed so the lines printed so far come before the progress display that RunJob writes to
  // stdout.
  std::fflush(stdout);
  bool started = false;
  const JobEnd end = RunJob(job_path, started);
  if (!started) return Fail({kNotStartedExitCode, "the job could not be started"});
  // The job's failure text is printed whenever there is one, even when the exit code turns out to
  // be done.
  if (!end.failure.empty()) std::fprintf(stderr, "voxprocess: %s\n", end.failure.c_str());
  // Any code other than done is returned unchanged, so these exit codes match voxrun's; no report
  // or picture is made then.
  if (end.exit_code != VOX_EXIT_DONE) {
    std::printf("exit code %u: %s; job file: %s\n", end.exit_code, JobExitMeaning(end.exit_code),
                job_path.c_str());
    return static_cast<int>(end.exit_code);
  }
  // The stem is DIR/report, so the files become DIR/report.txt, DIR/report.json and so on.
  if (auto f = Report(end.result_path, job_path, (fs::path(o.out_dir) / "report").string()))
    return Fail(*f);
  // A picture that is not drawn prints one line but never changes the exit code.
  DrawPicture(program, o.kind, o.out_dir, end.result_path, job_path);
  // Errors are counted last, so the report and the picture exist even when 12 is returned.
  if (ResultErrors(end.result_path) > 0) {
    std::printf("exit code %d: the job was done, but its result file holds errors\n",
                kResultHoldsErrorsExitCode);
    return kResultHoldsErrorsExitCode;
  }
  return 0;
}

}  // namespace

}  // namespace voxprocess

int main(int argc, char** argv) {
  using namespace voxprocess;
  // The description is shown by --help; the program name is the one the help uses.
  CLI::App app{kDescription, "voxprocess"};
  // Exactly one subcommand must be given; none or two is a usage error.
  app.require_subcommand(1);
  // One Options serves every subcommand; only the chosen subcommand's options are parsed, so the
  // fields do not clash.
  Options o;
  AddCommand(app, "static", "static survey: vectors from the base to the rovers", o);
  AddCommand(app, "kinematic", "kinematic survey: fans from the base to the moving rovers", o);
  AddCommand(app, "single", "single-point positions of each receiver, no base", o);
  AddNetworkCommand(app, o);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the parse error; help and version end with 0, every other parse
    // error with the usage code.
    return app.exit(e) == 0 ? 0 : kUsageExitCode;  // --help ends well
  }
  // "static" sets nothing because kStatic is the default kind of Options.
  if (app.got_subcommand("kinematic")) o.kind = SurveyKind::kKinematic;
  if (app.got_subcommand("single")) o.kind = SurveyKind::kSingle;
  if (app.got_subcommand("network")) o.kind = SurveyKind::kNetwork;
  // argv[0] is passed on so DrawPicture can find voxplot beside this program when /proc/self/exe
  // cannot be read.
  return Process(o, argv[0]);
}

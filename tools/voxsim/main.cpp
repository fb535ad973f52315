// voxsim: writes a complete simulated GPS survey into a folder (raw observation files of a
// base, a static rover and a moving rover, a job file and the truth), the same for the same
// seed.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <string>

#include "network.h"
#include "survey.h"

int main(int argc, char** argv) {
  CLI::App app{"voxsim: simulate a GPS survey (raw files, job file and truth)"};
  // The option defaults come from SurveyOptions, and capture_default_str shows them in --help.
  voxsim::SurveyOptions o;
  std::string start = "2024-03-15T09:00:00";
  std::string order = "little";
  app.add_option("-o,--output", o.folder, "output folder (created if missing)")->required();
  // The range runs from one second to seven days (7 × 86400 s).
  app.add_option("-d,--duration", o.duration, "survey length in seconds")
      ->check(CLI::Range(1.0, 7.0 * 86400.0))
      ->capture_default_str();
  app.add_option("-i,--interval", o.interval, "seconds between epochs")
      ->check(CLI::Range(0.05, 3600.0))
      ->capture_default_str();
  app.add_option("-s,--seed", o.seed, "random seed")->capture_default_str();
  app.add_option("-b,--byte-order", order, "byte order of the raw files")
      ->check(CLI::IsMember({"little", "big"}))
      ->capture_default_str();
  app.add_option("--start", start, "first epoch, GPS time, YYYY-MM-DDTHH:MM:SS")
      ->capture_default_str();
  // The accepted range is 24 to 31 satellites.
  app.add_option("--satellites", o.satellites, "constellation size")
      ->check(CLI::Range(24, 31))
      ->capture_default_str();
  app.add_option("--job-type", o.job_type, "Type key of the job (1 static, 2 or 3 kinematic)")
      ->check(CLI::Range(1, 3))
      ->capture_default_str();
  app.add_option("--rover-tec", o.rover_extra_tec,
                 "vertical TEC (TECU) the rovers see on top of the base's ionosphere")
      ->check(CLI::Range(-5.0, 50.0))
      ->capture_default_str();
  app.add_flag("--l5", o.l5,
               "the receivers track L5 as a third frequency (two satellites in three send it)");
  app.add_option("--bases", o.bases,
                 "2: a second base (BASE2, unknown) beside the track; the job is multi-site")
      ->check(CLI::Range(1, 2))
      ->capture_default_str();
  voxsim::NetworkOptions net;
  // There is no default here, because whether the flag was given at all (app.count below) is what
  // switches to network mode.
  app.add_option("--network", net.marks,
                 "simulate a control network of this many marks instead (network.job)")
      ->check(CLI::Range(3, 50));
  app.add_option("--sessions", net.sessions, "network: sessions of -d seconds each")
      ->check(CLI::Range(1, 20))
      ->capture_default_str();
  app.add_option("--receivers", net.receivers, "network: receivers in every session")
      ->check(CLI::Range(2, 10))
      ->capture_default_str();
  app.add_option("--known", net.known, "network: marks with known coordinates (the first ones)")
      ->check(CLI::Range(1, 50))
      ->capture_default_str();
  // Left at its default 0, no session matches, because MakeNetwork compares s + 1, which is never
  // 0.
  app.add_option("--blunder", net.blunder_session,
                 "network: in this session (1-based) one antenna height in the job is wrong")
      ->check(CLI::Range(1, 20));
  app.add_option("--blunder-size", net.blunder, "network: metres added to that antenna height")
      ->check(CLI::Range(-1.0, 1.0))
      ->capture_default_str();
  // On a parse error or --help this returns from main with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);

  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // All six fields must parse and each must lie in its range. The day is checked only against 31,
  // not against the length of the month.
  if (std::sscanf(start.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6 || y < 1980 ||
      mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) {
    std::fprintf(stderr, "voxsim: --start must look like 2024-03-15T09:00:00\n");
    return 2;
  }
  o.start = voxsim::GpsSecondsOf(y, mo, d, h, mi, s);
  // Starts that GpsSecondsOf places less than 86400 s after the origin are rejected.
  if (o.start < 86400) {
    std::fprintf(stderr, "voxsim: --start lies before the GPS time origin\n");
    return 2;
  }
  // Epoch times are whole milliseconds of the day in the raw files.
  const double interval_ms = o.interval * 1000.0;
  // For example, 0.05 s is 50 ms and passes, while 0.0125 s is 12.5 ms and is rejected. The 1e-6
  // tolerance absorbs binary rounding of the product.
  if (std::fabs(interval_ms - std::round(interval_ms)) > 1e-6) {
    std::fprintf(stderr, "voxsim: --interval must be a whole number of milliseconds\n");
    return 2;
  }
  o.order = order == "big" ? voxtools::RawOrder::kBig : voxtools::RawOrder::kLittle;

  // Network options are checked only here, so with a single survey they are ignored.
  if (app.count("--network") != 0) {
    // For example, --network 6 --known 7 fails, and so does --sessions 3 --blunder 4. These limits
    // depend on two options at once, so CLI::Range cannot check them.
    if (net.known > net.marks || net.blunder_session > net.sessions) {
      std::fprintf(stderr, "voxsim: --known must not exceed --network, --blunder --sessions\n");
      return 2;
    }
    // Every session shares this copy's duration, interval, seed, order and folder; only the start
    // is shifted per session.
    net.survey = o;
    const voxsim::Network network = voxsim::MakeNetwork(net);
    const std::string error = voxsim::WriteNetwork(network);
    if (!error.empty()) {
      std::fprintf(stderr, "voxsim: %s\n", error.c_str());
      return 1;
    }
    std::printf("voxsim: %d marks in %d sessions (%zu occupations) written to %s\n", net.marks,
                net.sessions, network.occupations.size(), o.folder.c_str());
    return 0;
  }
  // Without --network, one survey is generated and written to the folder.
  const voxsim::Survey survey = voxsim::MakeSurvey(o);
  const std::string error = voxsim::WriteSurvey(survey);
  if (!error.empty()) {
    std::fprintf(stderr, "voxsim: %s\n", error.c_str());
    return 1;
  }
  // The counts come from the generated survey, not from the options.
  std::printf("voxsim: %zu epochs of %zu satellites written to %s\n", survey.EpochCount(),
              survey.satellites.size(), o.folder.c_str());
  return 0;
}

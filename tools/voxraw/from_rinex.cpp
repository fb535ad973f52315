// voxraw from-rinex OBS NAV... -o OUT [--big-endian] [--interval S] [--position]
//
// The conversion itself is the tools' converter library (rinex_convert.h); this file gives it
// its command line and prints what it did: the summary on the standard output, the warnings
// and failures on the error output.
#include "from_rinex.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "rinex_convert.h"

namespace voxraw {

namespace {

namespace rinex = voxtools::rinex;

struct Options {
  rinex::ConvertOptions convert;
  bool position = false;
};

void PrintPosition(const Options& o, const rinex::ObsHeader& header) {
  const auto& xyz = header.approx_position;
  if (!xyz)
    std::fprintf(stderr, "%s: the header gives no approximate position\n", o.convert.obs.c_str());
  else
    std::printf("PosX=%.4f\nPosY=%.4f\nPosZ=%.4f\n", (*xyz)[0], (*xyz)[1], (*xyz)[2]);
}

int Run(const Options& o) {
  try {
    const rinex::ConvertSummary s = rinex::Convert(o.convert);
    std::fputs(rinex::SummaryText(o.convert.out, s).c_str(), stdout);
    for (const std::string& line : s.warnings)
      std::fprintf(stderr, "voxraw from-rinex: warning: %s\n", line.c_str());
    if (o.position) PrintPosition(o, s.header);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "voxraw from-rinex: %s\n", e.what());
    return 1;
  }
}

}  // namespace

void AddFromRinex(CLI::App& app) {
  auto options = std::make_shared<Options>();
  rinex::ConvertOptions& c = options->convert;
  CLI::App* cmd = app.add_subcommand(
      "from-rinex", "convert a RINEX observation file and its navigation files to a raw file");
  cmd->add_option(
         "OBS", c.obs,
         "RINEX observation file (2.10 to 4.0x; plain, .gz, .Z, .bz2 or compact .YYd/.crx)")
      ->required();
  cmd->add_option("NAV", c.nav, "RINEX navigation files (2.x to 4.0x; plain or compressed)");
  cmd->add_option("-o,--output", c.out, "raw observation file to write")->required();
  cmd->add_flag("--big-endian", c.big_endian, "write the big-endian byte order");
  cmd->add_option("--interval", c.interval,
                  "keep one epoch per grid point of this spacing (seconds from the GPS time "
                  "origin), the first within 0.1 s of it")
      ->check(CLI::NonNegativeNumber);
  cmd->add_flag("--position", options->position,
                "print the header's approximate position as PosX=, PosY=, PosZ= lines");
  cmd->callback([options]() {
    const int code = Run(*options);
    if (code == 0) throw CLI::Success();
    throw CLI::RuntimeError(code);
  });
}

}  // namespace voxraw

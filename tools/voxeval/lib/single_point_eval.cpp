/*
 * Runs the raw filter alone on each single-station data set and scores its per-epoch positions
 * against the mark. RunSinglePoint converts the observation file, unpacks any SP3 file, and writes
 * a job whose GGAPath makes voxrun write epochs.nmea into the scratch folder. GgaPositions turns
 * those sentences into ECEF points and Measure reduces them to mean, 95th percentile, maximum and
 * mean up error. The occupation record of result.bin then supplies the epoch count and the stored
 * navigation position, and TableRow prints either those figures or the reason there are none.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <variant>

#include "geodesy.h"
#include "marks.h"
#include "result_reader.h"
#include "single_point_eval.h"

namespace vox::eval {

namespace fs = std::filesystem;
using voxeng::operator-;

namespace {

// ddmm.mmmmmmm (or dddmm...) and the hemisphere letter of a GGA field, in degrees.
double NmeaDegrees(const std::string& value, const std::string& hemisphere) {
  // strtod yields 0 for an empty or non-numeric field.
  const double v = std::strtod(value.c_str(), nullptr);
  // Splits ddmm.mmmm into degrees and minutes: 4807.038 gives 48 degrees and 7.038 minutes,
  // 48.1173 degrees in all.
  const double degrees = std::floor(v / 100.0);
  const double angle = degrees + (v - 100.0 * degrees) / 60.0;
  return hemisphere == "S" || hemisphere == "W" ? -angle : angle;
}

std::vector<voxeng::Vec3> GgaPositions(const std::string& path) {
  std::vector<voxeng::Vec3> out;
  std::stringstream text(ReadText(path));
  for (std::string line; std::getline(text, line);) {
    // Only sentences with the GP talker are read; other GGA sentences are skipped.
    if (line.rfind("$GPGGA,", 0) != 0) continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string item; std::getline(ss, item, ',');)
      f.push_back(item);
    // Field 9 is the last one used, so shorter sentences are skipped.
    if (f.size() < 10) continue;
    // Fields 2 to 5 are latitude, longitude and their hemispheres; field 9 is passed as the
    // height.
    out.push_back(FromLatLonHeight(NmeaDegrees(f[2], f[3]), NmeaDegrees(f[4], f[5]),
                                   std::strtod(f[9].c_str(), nullptr)));
  }
  return out;
}

std::string JobText(const std::string& raw, const std::string& precise, const SinglePointSet& set) {
  // An SP3 file becomes the job's second file, raising NumFiles to 2.
  const std::string files = precise.empty() ? "1" : "2";
  const std::string precise_file = precise.empty() ? "" : "[FILE:2]\nName=" + precise + "\n";
  char offsets[64];
  // The antenna height is written as the L1 up offset to 0.1 mm.
  std::snprintf(offsets, sizeof offsets, "OffsetL1_U=%.4f\n", set.antenna_height);
  // GGAPath=epochs.nmea is what makes voxrun write the sentences that RunSinglePoint hands to
  // Measure.
  return "[JOB]\nName=" + set.name + "\nType=0\nResultPath=result.bin\nNumFiles=" + files +
         "\nNumPoints=1\nNumOccups=1\n"
         "NumAntennas=1\nNumReceivers=1\n" +
         "[FILE:1]\nName=" + raw + "\n" + precise_file + "\n[POINT:1]\nName=" + set.name +
         "\n[ANTENNA:1]\nName=ANT\n[RECEIVER:1]\nName=RCV\n"
         "[OCCUP:1]\nFile=1\nPoint=1\nAntenna=1\nReceiver=1\nGGAPath=epochs.nmea\n" +
         offsets;
}

void Measure(const std::vector<voxeng::Vec3>& fixes, const voxeng::Vec3& mark,
             SinglePointFigures& f) {
  // The mark's geodetic position sets the east-north-up frame for the height error.
  const voxeng::Geodetic place = voxeng::EcefToGeodetic(mark);
  std::vector<double> errors;
  for (const voxeng::Vec3& p : fixes) {
    errors.push_back(voxeng::Norm(p - mark));
    // Dividing each up error by the count builds the mean as it goes; with no fixes the loop never
    // runs, so there is no division by zero.
    f.mean_up += voxeng::EcefToEnu(p - mark, place)[2] / fixes.size();
  }
  f.epochs_solved = static_cast<unsigned>(errors.size());
  if (errors.empty()) return;
  for (double e : errors)
    f.mean += e / errors.size();
  std::sort(errors.begin(), errors.end());
  // The 95th percentile index is n*95/100, clamped to n-1: 100 errors give index 95, 20 give 19
  // (the maximum), 1 gives 0.
  f.p95 = errors[std::min(errors.size() - 1, errors.size() * 95 / 100)];
  f.max = errors.back();
}

}  // namespace

// Sets are added only when their folder or file is present; each becomes one table row.
std::vector<SinglePointSet> SinglePointSets(const std::string& data_dir) {
  std::vector<SinglePointSet> sets;
  const auto add = [&](const std::string& name, const std::string& obs, const std::string& nav,
                       const std::array<double, 3>& mark, double antenna_height) {
    SinglePointSet s;
    s.name = name;
    s.obs = obs;
    s.nav = {nav};
    s.mark = mark;
    s.antenna_height = antenna_height;
    sets.push_back(s);
  };
  const std::string gnss = data_dir + "/data/gnss";
  const std::string eval = data_dir + "/data/gnss-eval";
  if (fs::exists(eval + "/mosaic_1m/base.obs.gz")) {
    // Each mosaic receiver is a set of its own; both use base.nav.gz, and a receiver whose
    // position file does not read is left out.
    for (const std::string receiver : {"base", "rover"}) {
      const auto mark = ReadPositionFile(eval + "/mosaic_1m/" + receiver + "_position.txt");
      if (mark)
        add("mosaic_1m_" + receiver, eval + "/mosaic_1m/" + receiver + ".obs.gz",
            eval + "/mosaic_1m/base.nav.gz", *mark, 0);
    }
  }
  if (fs::exists(eval + "/tlse_2022")) {
    const std::string d = eval + "/tlse_2022/";
    add("tlse_2022", d + "TLSE00FRA_R_20220010000_01H_30S_MO.rnx.gz",
        d + "BRDC00IGS_R_20220010000_01D_MN.rnx.gz", kTlseMark, 1.053);
    // The same hour with the IGS final orbits and clocks of the day.
    sets.push_back(sets.back());
    // The copy differs from tlse_2022 only in its name and precise file, so the two rows compare
    // broadcast and precise orbits on the same data.
    sets.back().name = "tlse_2022_sp3";
    sets.back().precise = d + "igs21906.sp3.gz";
  }
  if (fs::exists(eval + "/esbc_2020")) {
    const std::string d = eval + "/esbc_2020/";
    add("esbc_2020", d + "ESBC00DNK_R_20201770200_02H_30S_MO.rnx.gz",
        d + "ESBC00DNK_R_20201770000_01D_MN.rnx.gz", kEsbcMark, 0.216);
  }
  if (fs::exists(gnss + "/07590920.05o")) {
    // These stations are scored against their RINEX header positions, with no antenna height.
    add("0759", gnss + "/07590920.05o", gnss + "/07590920.05n", k0759Header, 0);
    add("3040", gnss + "/30400920.05o", gnss + "/30400920.05n", k3040Header, 0);
  }
  if (fs::exists(eval + "/delf_zegv")) {
    const std::string d = eval + "/delf_zegv/";
    add("delf", d + "delf0010.21o.gz", d + "cbw10010.21n.gz", kDelfMark, 0.05);
    add("zegv", d + "zegv0010.21o.gz", d + "cbw10010.21n.gz", kZegvMark, 0);
  }
  return sets;
}

SinglePointFigures RunSinglePoint(const SinglePointSet& set, const Setup& setup) {
  SinglePointFigures f;
  Scratch scratch;
  // error holds the failure text; an empty text means the step worked.
  f.error = ConvertRinex(setup, set.obs, set.nav, "data.raw", scratch);
  if (!f.error.empty()) return f;
  // The SP3 file is unpacked into the scratch folder, and the job names it by that path.
  const std::string precise = set.precise.empty() ? "" : Plain(set.precise, scratch);
  f.error = RunJob(setup, JobText("data.raw", precise, set), scratch);
  if (!f.error.empty()) return f;
  const voxeng::Vec3 mark{set.mark[0], set.mark[1], set.mark[2]};
  // The GGA figures are taken first; the occupation record then adds the file's epoch count and
  // the stored navigation position.
  Measure(GgaPositions(scratch.File("epochs.nmea")), mark, f);
  const tools::ReadResult result = tools::ReadResultFile(scratch.File("result.bin"));
  bool stored = false;
  for (const tools::Record& r : result.records) {
    if (const auto* o = std::get_if<tools::OccupationRec>(&r.body)) {
      f.epochs_in_file = o->epochs;
      const voxeng::Vec3 nav{o->nav[0], o->nav[1], o->nav[2]};
      // A navigation position counts as stored only when its norm is above 0; the ENU error uses
      // the same frame as Measure.
      stored = voxeng::Norm(nav) > 0;
      f.navigation_error = voxeng::Norm(nav - mark);
      const voxeng::Vec3 enu = voxeng::EcefToEnu(nav - mark, voxeng::EcefToGeodetic(mark));
      f.navigation_enu = {enu[0], enu[1], enu[2]};
    } else if (const auto* m = std::get_if<tools::MessageRec>(&r.body)) {
      // The summary kept is the last message that contains "epochs".
      if (m->text.find("epochs") != std::string::npos) f.message = m->text;
    }
  }
  f.stored = stored;
  return f;
}

std::string TableHeading() {
  return "data set        epochs  solved   mean    95%     max   up(mean)  nav.mean  (east north "
         "up)\n";
}

std::string TableRow(const SinglePointSet& set, const SinglePointFigures& f) {
  char row[256];
  // Without a run or a stored position the row gives the reason: the run's error text, else the
  // raw filter's message.
  if (!f.error.empty() || !f.stored) {
    const std::string& why = f.error.empty() ? f.message : f.error;
    std::snprintf(row, sizeof row, "%-15s no position: %s\n", set.name.c_str(), why.c_str());
    return row;
  }
  // snprintf truncates at 256 bytes rather than overflowing when a long set name widens the row.
  std::snprintf(
      row, sizeof row, "%-15s %6u  %6u  %5.2f  %5.2f  %6.2f   %6.2f    %6.2f   (%.2f %.2f %.2f)\n",
      set.name.c_str(), f.epochs_in_file, f.epochs_solved, f.mean, f.p95, f.max, f.mean_up,
      f.navigation_error, f.navigation_enu[0], f.navigation_enu[1], f.navigation_enu[2]);
  return row;
}

}  // namespace vox::eval

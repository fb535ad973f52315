/*
 * Runs the static engine on each baseline pair found on disk and scores the vector it reports.
 * BaselineSets lists the pairs whose files exist. RunBaseline builds a job text with Job, converts
 * both observation files and runs the job through ConvertAndRun, all inside one Scratch folder,
 * then reads result.bin from that folder before the Scratch is destroyed. The score is the length
 * difference when the set carries a reference length, otherwise the 3D distance from rover minus
 * base. RunKinematicBaseline follows the same path with a fan job and scores every ray, and
 * BaselineRow turns the figures into a table line.
 */
#include "baseline_eval.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "marks.h"
#include "result_reader.h"
#include "vox/vox_sdk_results.h"

namespace vox::eval {

namespace {

namespace fs = std::filesystem;

// Euclidean norm of an ECEF vector in metres; {3, 4, 0} gives 5.
double Length(const Xyz& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// A job over base.raw and rover.raw with the base known: one static vector, or one fan.
std::string Job(const Xyz& base, int threads, bool fan) {
  // snprintf truncates at 1024 bytes rather than writing past the buffer if the job text ever
  // grows beyond it.
  char text[1024];
  // The fan flag switches the job: with a fan it is Type=2 with one point, NumFans=1, no Point
  // line in occupation 2 and a [FAN:1] block; without it, it is Type=1 with a second point ROVER
  // and a [VECTOR:1] joining points 1 and 2. The file names must match the raw names ConvertAndRun
  // writes, and the base is written to 0.1 mm.
  std::snprintf(text, sizeof text,
                "[JOB]\nName=baseline\nType=%d\nResultPath=result.bin\nNumFiles=2\nNumPoints=%d\n"
                "NumOccups=2\n%s\nNumAntennas=1\nNumReceivers=1\nNumCPUs=%d\n"
                "[FILE:1]\nName=base.raw\n[FILE:2]\nName=rover.raw\n"
                "[POINT:1]\nName=BASE\nPosX=%.4f\nPosY=%.4f\nPosZ=%.4f\nType=0\n%s"
                "[ANTENNA:1]\nName=ANT\n[RECEIVER:1]\nVendor=X\nName=Y\n"
                "[OCCUP:1]\nFile=1\nPoint=1\nAntenna=1\nReceiver=1\n"
                "[OCCUP:2]\nFile=2\n%sAntenna=1\nReceiver=1\n%s",
                fan ? 2 : 1, fan ? 1 : 2, fan ? "NumFans=1" : "NumVectors=1", threads, base[0],
                base[1], base[2], fan ? "" : "[POINT:2]\nName=ROVER\n", fan ? "" : "Point=2\n",
                fan ? "[FAN:1]\nPoint=1\nRover=2\n" : "[VECTOR:1]\nPoints=1,2\n");
  return text;
}

// Converts both receivers' files and runs the job; an empty text when it ran, else why not.
std::string ConvertAndRun(const BaselineSet& set, const Setup& setup, const std::string& job,
                          const Scratch& scratch) {
  // The base is converted first and the rover only when the base worked, so the text reports the
  // first failure; both use the pair's single navigation file.
  std::string failure = ConvertRinex(setup, set.base_obs, {set.nav}, "base.raw", scratch);
  if (failure.empty())
    failure = ConvertRinex(setup, set.rover_obs, {set.nav}, "rover.raw", scratch);
  // The job only runs when both raw files were written.
  return failure.empty() ? RunJob(setup, job, scratch) : failure;
}

// Component-wise a minus b; rover minus base gives the true baseline vector.
Xyz Difference(const Xyz& a, const Xyz& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

}  // namespace

// Sets are added only when their files are present, always in the order mosaic_1m, 0759_3040,
// delf_zegv, so the table keeps a stable row order.
std::vector<BaselineSet> BaselineSets(const std::string& data_dir) {
  const std::string eval = data_dir + "/data/gnss-eval";
  const std::string gnss = data_dir + "/data/gnss";
  std::vector<BaselineSet> sets;
  const std::string mosaic = eval + "/mosaic_1m";
  // The mosaic pair needs both position files to read as numbers; if either is missing or
  // malformed the pair is skipped.
  const auto base = ReadPositionFile(mosaic + "/base_position.txt");
  const auto rover = ReadPositionFile(mosaic + "/rover_position.txt");
  if (base && rover)
    sets.push_back({"mosaic_1m", mosaic + "/base.obs.gz", mosaic + "/rover.obs.gz",
                    mosaic + "/base.nav.gz", *base, *rover});
  // Only the 0759 observation file is checked before the set is added. This set also carries a
  // reference length, so RunBaseline scores it by length rather than by the header positions.
  if (fs::exists(gnss + "/07590920.05o"))
    sets.push_back({"0759_3040", gnss + "/07590920.05o", gnss + "/30400920.05o",
                    gnss + "/07590920.05n", k0759Header, k3040Header, k0759To3040Length});
  // Only the delf observation file is checked; the marks are the constants of marks.h.
  if (fs::exists(eval + "/delf_zegv/delf0010.21o.gz")) {
    const std::string d = eval + "/delf_zegv";
    sets.push_back({"delf_zegv", d + "/delf0010.21o.gz", d + "/zegv0010.21o.gz",
                    d + "/cbw10010.21n.gz", kDelfMark, kZegvMark});
  }
  return sets;
}

// Runs the pair as one static vector from the known base; the figures stay at their defaults apart
// from failure when conversion or the job fails.
BaselineFigures RunBaseline(const BaselineSet& set, const Setup& setup, int threads) {
  BaselineFigures f;
  Scratch scratch;
  f.failure = ConvertAndRun(set, setup, Job(set.base, threads, false), scratch);
  if (!f.failure.empty()) return f;
  const tools::ReadResult result = tools::ReadResultFile(scratch.File("result.bin"));
  // If there are several vector records the last one wins, and the message is the last one
  // starting with "vector 1".
  for (const tools::Record& r : result.records) {
    if (const auto* v = std::get_if<tools::VectorRec>(&r.body)) {
      // The low two bits give the kind (1 fixed, 2 float, 3 code); kind 0 means no solution.
      f.kind = v->flags & 3u;
      f.solved = f.kind != 0;
      f.epochs = v->values_80[1];  // the epochs both receivers have
      f.baseline = {v->baseline[0], v->baseline[1], v->baseline[2]};
    }
    if (const auto* m = std::get_if<tools::MessageRec>(&r.body))
      if (m->text.rfind("vector 1", 0) == 0) f.message = m->text;
  }
  // Scoring by length: a vector 3335.391 m long against 3335.389 gives 0.002 m; otherwise the
  // error is the distance between the vector and rover minus base.
  const Xyz truth = Difference(set.rover, set.base);
  f.error = set.length != 0 ? std::fabs(Length(f.baseline) - set.length)
                            : Length(Difference(f.baseline, truth));
  return f;
}

// Same conversion as RunBaseline, but a single-thread fan job whose rays are each compared with
// rover minus base.
RayFigures RunKinematicBaseline(const BaselineSet& set, const Setup& setup) {
  RayFigures f;
  Scratch scratch;
  f.failure = ConvertAndRun(set, setup, Job(set.base, 1, true), scratch);
  if (!f.failure.empty()) return f;
  const Xyz truth = Difference(set.rover, set.base);
  double sum2 = 0;
  const tools::ReadResult result = tools::ReadResultFile(scratch.File("result.bin"));
  for (const tools::Record& r : result.records) {
    if (const auto* ray = std::get_if<tools::RayRec>(&r.body)) {
      // Each ray's offset is taken as a vector from the base, so its error is its distance from
      // the true rover offset.
      const double e = Length(Difference({ray->offset[0], ray->offset[1], ray->offset[2]}, truth));
      ++f.rays;
      // A ray counts as fixed when its low two flag bits are 1.
      f.fixed += (ray->flags & 3u) == 1 ? 1 : 0;
      sum2 += e * e;
      f.max = std::max(f.max, e);
    }
    if (const auto* m = std::get_if<tools::MessageRec>(&r.body))
      if (m->text.rfind("fan 1", 0) == 0) f.message = m->text;
  }
  // RMS is left at 0 with no rays; errors of 0.03 and 0.04 m give sqrt((0.0009 + 0.0016) / 2) ≈
  // 0.035 m.
  if (f.rays > 0) f.rms = std::sqrt(sum2 / f.rays);
  return f;
}

std::string BaselineHeading() {
  return "data set     status     error       epochs  message\n";
}

std::string BaselineRow(const BaselineSet& set, const BaselineFigures& f) {
  // Indexed by f.kind, which RunBaseline masks to 0..3, so the index stays in range.
  static const char* const kKinds[] = {"none", "fixed", "float", "code"};
  char text[1200];
  // Three row forms: not run with the failure text, no solution with a dash for the error, or the
  // kind and the error in mm.
  if (!f.failure.empty()) {
    std::snprintf(text, sizeof text, "%-12s not run: %s\n", set.name.c_str(), f.failure.c_str());
  } else if (!f.solved) {
    std::snprintf(text, sizeof text, "%-12s %-10s %-11s %6u  %s\n", set.name.c_str(), "none", "-",
                  f.epochs, f.message.c_str());
  } else {
    char error[32];
    // Metres to mm with one decimal: 0.0023 m prints "2.3 mm", with " (len)" added for sets scored
    // by length.
    std::snprintf(error, sizeof error, "%.1f mm%s", f.error * 1000,
                  set.length != 0 ? " (len)" : "");
    std::snprintf(text, sizeof text, "%-12s %-10s %-11s %6u  %s\n", set.name.c_str(),
                  kKinds[f.kind], error, f.epochs, f.message.c_str());
  }
  return text;
}

}  // namespace vox::eval

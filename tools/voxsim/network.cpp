/*
 * Builds a simulated control network and writes it out. MakeNetwork places marks round a random
 * centre and assigns each session's receivers to marks through MarksOf, drawing the antenna
 * heights. WriteNetwork then simulates each session with MakeSurvey, starting at SessionStart, and
 * writes one station file per occupation, then the job file and truth.txt. Both steps draw from
 * Random instances derived from the survey seed, so the same options give the same files.
 */
#include "network.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>

#include "sim_random.h"

namespace voxsim {

namespace {

// Formats v with a fixed number of decimals, as used for coordinates and heights in the job and
// truth files.
std::string Fixed(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// Splits a time in seconds into whole days and milliseconds of the day, joined by a colon. For
// example, t = 90061.5 gives ms = 90061500, which prints as "1:3661500".
std::string JobTime(double t) {
  const int64_t ms = std::llround(t * 1000.0);
  return std::to_string(ms / 86400000) + ":" + std::to_string(ms % 86400000);
}

// Copies the shared survey options and moves only the start to the given session's.
SurveyOptions SessionOptions(const Network& n, int session) {
  SurveyOptions o = n.options.survey;
  o.start = n.SessionStart(session);
  return o;
}

}  // namespace

// For example, with duration 3600 and gap 1800, session 2 starts 2 × 5400 = 10800 s after the
// first.
double Network::SessionStart(int session) const {
  return options.survey.start + session * (options.survey.duration + options.gap);
}

// Each session moves the receivers on by `step` marks, fewer than there are receivers, so
// that neighbouring sessions share marks (and the baselines between them) and the network
// holds together.
std::vector<int> Network::MarksOf(int session) const {
  // The receiver count is capped at the number of marks, so one session never repeats a mark.
  const int n = options.marks, r = std::min(options.receivers, n);
  // The step is n / sessions rounded, and at least 1. For example, with 6 marks, 3 sessions and 4
  // receivers, step = 2: session 0 occupies 0,1,2,3, session 1 occupies 2,3,4,5 and session 2
  // occupies 4,5,0,1 (wrapping modulo n).
  const int step = std::max(
      1, static_cast<int>(std::lround(static_cast<double>(n) / std::max(1, options.sessions))));
  std::vector<int> out;
  for (int k = 0; k < r; ++k)
    out.push_back((session * step + k) % n);
  return out;
}

Network MakeNetwork(const NetworkOptions& options) {
  Network net;
  net.options = options;
  Random rng(options.survey.seed ^ 0x6e6574776f726bull);
  // The centre lies within a degree of 46.5° N, 6.6° E, at 300 to 700 m, converted to radians.
  const voxeng::Geodetic centre{(46.5 + rng.Uniform(-1, 1)) * std::numbers::pi / 180,
                                (6.6 + rng.Uniform(-1, 1)) * std::numbers::pi / 180,
                                rng.Uniform(300, 700)};
  const Vec3 middle = voxeng::GeodeticToEcef(centre);
  for (int k = 0; k < options.marks; ++k) {
    // Spread round the centre, 1 to 6 km out, each at a bearing of its own.
    const double bearing = 2 * std::numbers::pi * (k + rng.Uniform(0, 0.5)) / options.marks;
    const double distance = rng.Uniform(1e3, 6e3);
    // The east/north/up offset is turned into an Earth-centred offset at the centre's geodetic
    // position.
    const Vec3 enu{distance * std::sin(bearing), distance * std::cos(bearing),
                   rng.Uniform(-40, 40)};
    net.marks.push_back({"M" + std::to_string(k + 1),
                         middle + voxeng::EnuToEcef(enu, voxeng::EcefToGeodetic(middle)), 0});
  }
  for (int s = 0; s < options.sessions; ++s) {
    const std::vector<int> marks = net.MarksOf(s);
    for (int r = 0; r < static_cast<int>(marks.size()); ++r) {
      NetworkOccupation o;
      o.session = s;
      o.receiver = r;
      o.mark = marks[r];
      // The true height is drawn between 1.2 and 1.8 m and rounded to the millimetre, so it prints
      // exactly with three decimals.
      o.height = std::round(rng.Uniform(1.2, 1.8) * 1000) / 1000;
      o.job_height = o.height;
      // The blunder goes to the last receiver of its session.
      if (s + 1 == options.blunder_session && r + 1 == static_cast<int>(marks.size()))
        o.job_height += options.blunder;
      // For example, session index 1 with receiver index 2 gives "s2_r3.raw".
      o.file = "s" + std::to_string(s + 1) + "_r" + std::to_string(r + 1) + ".raw";
      net.occupations.push_back(o);
    }
  }
  return net;
}

namespace {

void WriteJob(const Network& n, std::ostream& out) {
  // Every pair of marks occupied together in a session is a vector of that session, from that
  // session's two occupations; pairs seen in several sessions come more than once, and vox
  // fuses them.
  struct SessionVector {
    size_t occupations[2];
  };
  std::vector<SessionVector> vectors;
  // Each pair of occupations in the same session becomes one vector. For example, 4 receivers give
  // 6 vectors per session.
  for (size_t a = 0; a < n.occupations.size(); ++a)
    for (size_t b = a + 1; b < n.occupations.size(); ++b)
      if (n.occupations[a].session == n.occupations[b].session) {
        // The marks within a session differ (see MarksOf), so the occupation on the lower-numbered
        // mark always comes first.
        const bool ordered = n.occupations[a].mark < n.occupations[b].mark;
        vectors.push_back({{ordered ? a : b, ordered ? b : a}});
      }
  const size_t occupations = n.occupations.size();
  // Each occupation has its own file and its own receiver entry, so the file, receiver and
  // occupation counts are equal.
  out << "[JOB]\nName=voxsim network, seed " << n.options.survey.seed
      << "\nType=1\nMultisite=1\nEnableReoccupations=1\nResultPath=result.bin\nNumFiles="
      << occupations << "\nNumPoints=" << n.marks.size()
      << "\nNumAntennas=1\nNumReceivers=" << occupations << "\nNumOccups=" << occupations
      << "\nNumVectors=" << vectors.size() << "\nNumFans=0\n";
  for (size_t k = 0; k < occupations; ++k)
    out << "[FILE:" << k + 1 << "]\nName=" << n.occupations[k].file << "\n";
  for (size_t k = 0; k < n.marks.size(); ++k) {
    out << "[POINT:" << k + 1 << "]\nName=" << n.marks[k].name << "\n";
    // Only the first `known` marks get coordinates and an rms. The others are left for vox to
    // solve.
    if (static_cast<int>(k) < n.options.known)
      out << "PosX=" << Fixed(n.marks[k].mark[0], 4) << "\nPosY=" << Fixed(n.marks[k].mark[1], 4)
          << "\nPosZ=" << Fixed(n.marks[k].mark[2], 4) << "\nPosRms=0.001\nType=0\n";
  }
  out << "[ANTENNA:1]\nName=SIM-GEODETIC\n";
  for (size_t k = 0; k < occupations; ++k) {
    const NetworkOccupation& o = n.occupations[k];
    const double start = n.SessionStart(o.session);
    // The serial number is 2000 plus the 1-based receiver index, the same number WriteNetwork
    // gives the raw file.
    out << "[RECEIVER:" << k + 1 << "]\nVendor=voxsim\nName=SIMRX\nSN=" << 2000 + o.receiver + 1
        << "\n";
    // The offset written is job_height, which includes any blunder, while the raw data were
    // simulated with the true height.
    out << "[OCCUP:" << k + 1 << "]\nName=" << n.marks[o.mark].name << " session " << o.session + 1
        << "\nFile=" << k + 1 << "\nPoint=" << o.mark + 1 << "\nAntenna=1\nReceiver=" << k + 1
        << "\nOffsetL1_U=" << Fixed(o.job_height, 3) << "\nStart=" << JobTime(start)
        << "\nEnd=" << JobTime(start + n.options.survey.duration) << "\n";
  }
  for (size_t k = 0; k < vectors.size(); ++k) {
    const size_t* o = vectors[k].occupations;
    // The point and occupation numbers are 1-based, matching the [POINT:] and [OCCUP:] sections
    // above.
    out << "[VECTOR:" << k + 1 << "]\nPoints=" << n.occupations[o[0]].mark + 1 << ","
        << n.occupations[o[1]].mark + 1 << "\nOccup=" << o[0] + 1 << "," << o[1] + 1 << "\n";
  }
}

// Both heights are listed, so a blunder can be checked against what the adjustment finds.
void WriteTruth(const Network& n, std::ostream& out) {
  out << "# voxsim network truth, seed " << n.options.survey.seed << "\n"
      << "# mark: name, X Y Z (m, Earth-centred), known or unknown in the job.\n"
      << "# occupation: file, session, mark, true antenna height, height in the job (m).\n";
  for (size_t k = 0; k < n.marks.size(); ++k)
    out << "mark " << n.marks[k].name << " " << Fixed(n.marks[k].mark[0], 4) << " "
        << Fixed(n.marks[k].mark[1], 4) << " " << Fixed(n.marks[k].mark[2], 4) << " "
        << (static_cast<int>(k) < n.options.known ? "known" : "unknown") << "\n";
  for (const NetworkOccupation& o : n.occupations)
    out << "occupation " << o.file << " " << o.session + 1 << " " << n.marks[o.mark].name << " "
        << Fixed(o.height, 3) << " " << Fixed(o.job_height, 3) << "\n";
}

}  // namespace

std::string WriteNetwork(const Network& n) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(n.options.survey.folder, ec);
  if (ec) return "cannot create folder " + n.options.survey.folder + ": " + ec.message();
  const fs::path dir(n.options.survey.folder);
  // This draw stream is separate from MakeNetwork's, so the marks do not depend on how many draws
  // the sessions take.
  Random rng(n.options.survey.seed ^ 0x73657373696f6eull);
  for (int s = 0; s < n.options.sessions; ++s) {
    // Each session's satellites and epochs start at that session's start time.
    const Survey session = MakeSurvey(SessionOptions(n, s));
    // One weather for the session; the sites' wet delays differ by a centimetre or so.
    const double wet = rng.Uniform(0.05, 0.2);
    for (const NetworkOccupation& o : n.occupations) {
      if (o.session != s) continue;
      // The mark's station is copied and given this occupation's true height, so the marks stay
      // unchanged.
      Station st = n.marks[o.mark];
      st.height = o.height;
      const std::string path = (dir / o.file).string();
      // The session's wet delay, jittered by up to ±1 cm per site, and a fresh seed per file make
      // each receiver's noise its own.
      if (!WriteStationFile(session, st, path, std::to_string(2000 + o.receiver + 1),
                            wet + rng.Uniform(-0.01, 0.01), rng.Next()))
        return "cannot write " + path;
    }
  }
  // The job and truth are written only after every raw file succeeded. Stream errors are caught
  // through good().
  std::ofstream job(dir / "network.job"), truth(dir / "truth.txt");
  WriteJob(n, job);
  WriteTruth(n, truth);
  if (!job.good() || !truth.good())
    return "cannot write network.job or truth.txt in " + n.options.survey.folder;
  return {};
}

}  // namespace voxsim

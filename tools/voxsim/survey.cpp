/*
 * Turns a set of options into a seeded simulated survey and writes it out as files. MakeSurvey
 * draws the constellation, the stations, the track and the list of broadcast toes, and it must run
 * before WriteSurvey or WriteStationFile, which only read the Survey. Each receiver file walks the
 * survey's epochs in order. It logs a time reference at each new day and each ephemeris set as its
 * fit window opens, then the observations its own ReceiverSim gives for every satellite above the
 * mask. The job and truth files are written from the same Survey, so they match the raw files.
 */
#include "survey.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "raw_fields.h"
#include "sim_signals.h"

namespace voxsim {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kToeSpacing = 7200;   // broadcast sets every two hours
// A set is logged once t reaches toe - kFitHalf and skipped once t has reached toe + kFitHalf.
constexpr double kFitHalf = 7200;      // a set is broadcast from two hours before its toe
constexpr uint8_t kSignalGpsL5Q = 83;  // the signal code of GPS L5 (quadrature channel)

// Proleptic Gregorian count with the year starting in March, so the leap day falls last and eras
// repeat every 400 years (146097 days). Example: 1970-01-01 gives y=1969, era=4, yoe=369, doy=306,
// doe=135080, and 4*146097+135080-719468 = 0.
int64_t DaysFromCivil(int y, int m, int d) {  // days since 1970-01-01
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The east/north/up offset is turned into an Earth-centred vector using the geodetic position of
// `from`, so "up" is the local vertical there.
Vec3 Offset(const Vec3& from, double east, double north, double up) {
  return from + voxeng::EnuToEcef({east, north, up}, voxeng::EcefToGeodetic(from));
}

}  // namespace

// No leap seconds enter, so 1980-01-06 00:00:00 gives 0 and one calendar day later gives 86400.
double GpsSecondsOf(int year, int month, int day, int hour, int minute, double second) {
  const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1980, 1, 6);
  return static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

Vec3 Station::Antenna() const {
  return Offset(mark, 0, 0, height);
}

// With track_speed 4 m/s and radius 300 m, one lap takes about 471 s, and the height swings ±1.5 m
// twice per lap.
Vec3 Survey::KinematicAt(double t) const {
  // A circle driven at constant speed, with a gentle up-and-down over it.
  const double angle = track_speed * (t - options.start) / track_radius;
  return Offset(track_centre, track_radius * std::cos(angle), track_radius * std::sin(angle),
                1.5 * std::sin(2 * angle));
}

// Both ends are counted, and the 1e-9 keeps a quotient such as 3599.9999… from losing an epoch:
// 3600 s at 1 s gives 3601 epochs.
size_t Survey::EpochCount() const {
  return static_cast<size_t>(std::floor(options.duration / options.interval + 1e-9)) + 1;
}

// Times are built from whole milliseconds times k rather than by repeated addition, so no rounding
// error accumulates: interval 0.1 and k=3 give start+0.3.
double Survey::EpochTime(size_t k) const {
  const int64_t step_ms = std::llround(options.interval * 1000.0);
  return options.start + static_cast<double>(static_cast<int64_t>(k) * step_ms) / 1000.0;
}

// The toe is t rounded to the nearest multiple of 7200 (t=8000 gives 7200), and the set number is
// toe/7200 kept to its low eight bits, as WriteEphemerides uses.
vox_GpsOrbitParams Survey::BroadcastAt(const SimSatellite& s, double t) const {
  const double toe = std::round(t / kToeSpacing) * kToeSpacing;
  return BroadcastFor(s, toe, static_cast<unsigned>(std::llround(toe / kToeSpacing)) & 0xFFu);
}

// All draws come from one generator in a fixed order, so reordering or adding a draw changes every
// survey made from a given seed.
Survey MakeSurvey(const SurveyOptions& options) {
  Survey s;
  s.options = options;
  Random rng(options.seed);
  // Orbits are referenced to the start of the survey's week, so the seed alone decides them.
  const double week_start = std::floor(options.start / VOX_GPS_WEEK_SECONDS) * VOX_GPS_WEEK_SECONDS;
  s.satellites = MakeConstellation(options.seed, week_start, options.satellites);
  const voxeng::Geodetic base_place{(46.5 + rng.Uniform(-1, 1)) * kDeg,
                                    (6.6 + rng.Uniform(-1, 1)) * kDeg, rng.Uniform(300, 700)};
  s.base = {"BASE", voxeng::GeodeticToEcef(base_place), 1.5};
  const double bearing = rng.Uniform(0, 2 * std::numbers::pi), distance = rng.Uniform(2e3, 5e3);
  s.rover = {"ROVER",
             Offset(s.base.mark, distance * std::sin(bearing), distance * std::cos(bearing),
                    rng.Uniform(-30, 30)),
             1.65};
  // The centre lies half the rover's distance from the base (1 to 2.5 km), with the bearing turned
  // by 0.5 rad and raised 2 m.
  s.track_centre = Offset(s.base.mark, distance * 0.5 * std::sin(bearing + 0.5),
                          distance * 0.5 * std::cos(bearing + 0.5), 2.0);
  s.track_radius = 300;
  s.track_speed = 4;
  // The second base stands 600 m from the track's centre, nearer to every point of the track
  // than the first base (at least 1 km from the centre) and the static rover.
  if (options.bases >= 2)
    s.more_bases.push_back({"BASE2",
                            Offset(s.track_centre, 600 * std::sin(bearing + 2.5),
                                   600 * std::cos(bearing + 2.5), rng.Uniform(-20, 20)),
                            1.55});
  // floor((start-3600)/7200) is one set before the nearest toe at start (start=3500 gives
  // first=-7200, nearest 0). The list runs to at least one spacing past the last epoch.
  const double first = std::floor((options.start - kToeSpacing / 2) / kToeSpacing) * kToeSpacing;
  for (double toe = first; toe <= options.start + options.duration + kToeSpacing;
       toe += kToeSpacing)
    s.toes.push_back(toe);
  return s;
}

namespace {

using voxtools::RawWriter;

// `file` is only joined to the folder by WriteSurvey, and `station` is null exactly when `moving`
// is set.
struct ReceiverFile {
  std::string file;
  std::string serial;
  double zenith_wet;
  double extra_tec;
  uint64_t seed;
  bool moving;
  const Station* station;
};

// Uses the same set number as BroadcastAt, so the logged sets and BroadcastAt agree for a given
// toe.
void WriteEphemerides(RawWriter& w, const Survey& s, double toe) {
  for (const SimSatellite& sat : s.satellites) {
    const vox_GpsOrbitParams p =
        BroadcastFor(sat, toe, static_cast<unsigned>(std::llround(toe / kToeSpacing)) & 0xFFu);
    uint8_t tag = 13;
    const voxtools::RawGpsEphemeris r = voxtools::GpsEphemerisFromOrbit(p, sat.prn, &tag);
    w.GpsEphemeris(r, tag);
  }
}

// Each file gets its own ReceiverSim, so its clock, ambiguities and noise follow only rf.seed.
// `day` starts at -1 so the first epoch logs a time reference.
void WriteReceiverFile(const Survey& s, const ReceiverFile& rf, RawWriter& w) {
  const SurveyOptions& o = s.options;
  ReceiverSim rx(rf.seed, o.start, rf.zenith_wet, rf.extra_tec, o.l5);
  w.Header('O');
  w.Receiver("voxsim", "simulated survey", rf.serial, "SIMRX", "1.0");
  size_t next_toe = 0;
  int64_t day = -1;
  for (size_t k = 0; k < s.EpochCount(); ++k) {
    const double t = s.EpochTime(k);
    const int64_t t_ms = std::llround(t * 1000.0);
    if (t_ms / 86400000 != day) {
      // Epochs carry the millisecond of the day only: a time reference gives their day.
      day = t_ms / 86400000;
      w.TimeRef("GPS", voxtools::StampOfSeconds(t), std::nullopt, o.leap_seconds);
    }
    // Example: with start=10000 and toes 0, 7200, 14400, at the first epoch toe 0 is skipped (its
    // window closed at 7200) and both 7200 and 14400 are logged, since 14400-7200 ≤ 10000.
    while (next_toe < s.toes.size() && s.toes[next_toe] - kFitHalf <= t) {
      if (s.toes[next_toe] + kFitHalf > t)  // sets already out of date are not logged
        WriteEphemerides(w, s, s.toes[next_toe]);
      ++next_toe;
    }
    const Vec3 antenna = rf.moving ? s.KinematicAt(t) : rf.station->Antenna();
    std::vector<voxtools::RawSatellite> sats;
    for (const SimSatellite& sat : s.satellites) {
      Observables ob;
      if (!rx.Observe(sat, t, antenna, ob)) continue;
      voxtools::RawSatellite rs;
      rs.code = voxtools::SatCode51('G', sat.prn);
      rs.b2 = ob.cn0;
      // A freshly drawn arc raises loss of lock on both L1 and L2, telling a reader that the
      // ambiguities may have changed.
      rs.b3 = ob.new_arc ? (VOX_B3_L1_LOSS_OF_LOCK | VOX_B3_L2_LOSS_OF_LOCK) : 0;
      rs.signals.push_back(voxtools::RawSignal::Tag51(VOX_SIGNAL_GPS_L1CA, ob.p1, ob.l1));
      rs.signals.push_back(voxtools::RawSignal::Tag51(VOX_SIGNAL_GPS_L2P, ob.p2, ob.l2));
      // Like the real constellation, only the newer satellites (two in three here) send L5.
      if (o.l5 && sat.prn % 3 != 2)
        rs.signals.push_back(voxtools::RawSignal::Tag51(kSignalGpsL5Q, ob.p5, ob.l5));
      sats.push_back(std::move(rs));
    }
    // Each epoch carries its millisecond of the day only, so it relies on the latest TimeRef for
    // its day.
    w.Epoch(51, static_cast<uint32_t>(t_ms % 86400000), sats);
  }
  w.EndOfData();
}

// Day count since the GPS origin, then millisecond of that day: t=90000.5 gives "1:3600500".
std::string JobTime(double t) {
  const int64_t ms = std::llround(t * 1000.0);
  return std::to_string(ms / 86400000) + ":" + std::to_string(ms % 86400000);
}

std::string Fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// BASE2 adds one file, point, receiver, occupation and vector. Only BASE gets coordinates, and the
// TRACK occupation names no point. Receiver serials 1001 onwards match those WriteSurvey gives the
// files.
void WriteJob(const Survey& s, std::ostream& out) {
  const double first = s.EpochTime(0), last = s.EpochTime(s.EpochCount() - 1);
  const std::string span = "Start=" + JobTime(first) + "\nEnd=" + JobTime(last) + "\n";
  const size_t more = s.more_bases.size();
  out << "[JOB]\nName=voxsim survey, seed " << s.options.seed << "\nType=" << s.options.job_type
      << (more > 0 ? "\nMultisite=1" : "") << "\nResultPath=result.bin\nNumFiles=" << 3 + more
      << "\nNumPoints=" << 2 + more << "\nNumAntennas=2\nNumReceivers=" << 3 + more
      << "\nNumOccups=" << 3 + more << "\nNumVectors=" << 1 + more << "\nNumFans=1\n";
  out << "[FILE:1]\nName=base.raw\n[FILE:2]\nName=rover.raw\n[FILE:3]\nName=kinematic.raw\n";
  if (more > 0) out << "[FILE:4]\nName=base2.raw\n";
  out << "[POINT:1]\nName=BASE\nPosX=" << Fixed(s.base.mark[0], 4)
      << "\nPosY=" << Fixed(s.base.mark[1], 4) << "\nPosZ=" << Fixed(s.base.mark[2], 4)
      << "\nPosRms=0.001\nType=0\n[POINT:2]\nName=ROVER\n";
  if (more > 0) out << "[POINT:3]\nName=BASE2\n";
  out << "[ANTENNA:1]\nName=SIM-GEODETIC\n[ANTENNA:2]\nName=SIM-ROVER\n";
  for (size_t k = 1; k <= 3 + more; ++k)
    out << "[RECEIVER:" << k << "]\nVendor=voxsim\nName=SIMRX\nSN=" << 1000 + k << "\n";
  out << "[OCCUP:1]\nName=BASE\nFile=1\nPoint=1\nAntenna=1\nReceiver=1\nOffsetL1_U="
      << Fixed(s.base.height, 3) << "\n"
      << span;
  out << "[OCCUP:2]\nName=ROVER\nFile=2\nPoint=2\nAntenna=1\nReceiver=2\nOffsetL1_U="
      << Fixed(s.rover.height, 3) << "\n"
      << span;
  out << "[OCCUP:3]\nName=TRACK\nFile=3\nAntenna=2\nReceiver=3\n" << span;
  if (more > 0)
    out << "[OCCUP:4]\nName=BASE2\nFile=4\nPoint=3\nAntenna=1\nReceiver=4\nOffsetL1_U="
        << Fixed(s.more_bases[0].height, 3) << "\n"
        << span;
  out << "[VECTOR:1]\nPoints=1,2\n";
  // The vector that ties the second base to the first, for the static part of the job.
  if (more > 0) out << "[VECTOR:2]\nPoints=1,3\n";
  out << "[FAN:1]\nPoint=1\nRover=3\nGGAPath=fan.gga\n";
}

// Stations are listed in the order BASE, ROVER, then any extra bases, followed by one kinematic
// line per epoch with the same times as the raw files.
void WriteTruth(const Survey& s, std::ostream& out) {
  out << "# voxsim truth, seed " << s.options.seed << "\n"
      << "# Times: GPS seconds since 1980-01-06 00:00:00. Positions: Earth-centred X Y Z in\n"
      << "# metres. station: name, mark X Y Z, antenna height above the mark (m), antenna X Y Z.\n"
      << "# kinematic: epoch time and antenna X Y Z of the moving rover (file kinematic.raw).\n";
  std::vector<const Station*> stations = {&s.base, &s.rover};
  for (const Station& b : s.more_bases)
    stations.push_back(&b);
  for (const Station* st : stations) {
    const Vec3 a = st->Antenna();
    out << "station " << st->name << " " << Fixed(st->mark[0], 4) << " " << Fixed(st->mark[1], 4)
        << " " << Fixed(st->mark[2], 4) << " " << Fixed(st->height, 4) << " " << Fixed(a[0], 4)
        << " " << Fixed(a[1], 4) << " " << Fixed(a[2], 4) << "\n";
  }
  for (size_t k = 0; k < s.EpochCount(); ++k) {
    const double t = s.EpochTime(k);
    const Vec3 p = s.KinematicAt(t);
    out << "kinematic " << Fixed(t, 3) << " " << Fixed(p[0], 4) << " " << Fixed(p[1], 4) << " "
        << Fixed(p[2], 4) << "\n";
  }
}

}  // namespace

// A lone station file sees no extra TEC and never moves.
bool WriteStationFile(const Survey& survey, const Station& station, const std::string& path,
                      const std::string& serial, double zenith_wet, uint64_t seed) {
  RawWriter w(survey.options.order);
  WriteReceiverFile(survey, {path, serial, zenith_wet, 0, seed, false, &station}, w);
  return w.Save(path);
}

// A failure returns at the first file that cannot be saved, and files already written stay in the
// folder.
std::string WriteSurvey(const Survey& s) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(s.options.folder, ec);
  if (ec) return "cannot create folder " + s.options.folder + ": " + ec.message();
  const fs::path dir(s.options.folder);
  // Mixing a constant into the seed gives this generator a stream apart from MakeSurvey's.
  Random rng(s.options.seed ^ 0x7265636569766572ull);
  // The wet troposphere of nearby places differs by a centimetre or so, not by decimetres.
  const double wet = rng.Uniform(0.05, 0.2);
  const double tec = s.options.rover_extra_tec;
  std::vector<ReceiverFile> files = {
      {"base.raw", "1001", wet, 0, rng.Next(), false, &s.base},
      {"rover.raw", "1002", wet + rng.Uniform(-0.01, 0.01), tec, rng.Next(), false, &s.rover},
      {"kinematic.raw", "1003", wet + rng.Uniform(-0.01, 0.01), tec, rng.Next(), true, nullptr},
  };
  // Draws stay in file order, so whether or not BASE2 is added, the first three files keep their
  // values.
  for (const Station& b : s.more_bases)
    files.push_back(
        {"base2.raw", "1004", wet + rng.Uniform(-0.01, 0.01), 0, rng.Next(), false, &b});
  for (const ReceiverFile& rf : files) {
    RawWriter w(s.options.order);
    WriteReceiverFile(s, rf, w);
    if (!w.Save((dir / rf.file).string())) return "cannot write " + (dir / rf.file).string();
  }
  // Both streams are checked only after writing, so a failure on either reports both names.
  std::ofstream job(dir / "survey.job"), truth(dir / "truth.txt");
  WriteJob(s, job);
  WriteTruth(s, truth);
  if (!job.good() || !truth.good())
    return "cannot write survey.job or truth.txt in " + s.options.folder;
  return {};
}

}  // namespace voxsim

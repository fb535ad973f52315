/*
 * Turns navigation records from the RINEX reader into ephemeris records appended to a RawWriter.
 * ConvertEphemeris first asks HasPlaceFor whether the record's message kind has a place, then
 * builds a short-lived NavConverter that dispatches on the system letter. Each system method maps
 * the satellite with RawSatelliteOf, checks the value count, fills a record and hands it to the
 * writer. GPS, QZSS, Galileo and BDS go through KeplerParams, which reads the shared orbit layout
 * and derives the week from the time of clock; GLONASS and SBAS read their shorter layout
 * directly.
 */
#include "rinex_ephemerides.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "raw_fields.h"

namespace voxtools::rinex {

namespace {

constexpr double kWeek = VOX_GPS_WEEK_SECONDS;

// The absolute time (same scale, seconds since the GPS origin) of a second of week that lies
// within half a week of `near`.
double NearestWeekTime(double near, double second_of_week) {
  // Rounds the whole number of weeks between the two to the nearest. Example in weeks w: near = 3w
  // + 10 s and second_of_week = w - 10 s give (2w + 20 s)/w + 0.5, floored to 2, so the result is
  // 3w - 10 s, 20 s before near.
  const double week = std::floor((near - second_of_week) / kWeek + 0.5);
  return week * kWeek + second_of_week;
}

// Index of the first limit that metres does not exceed. Example: 5.0 m lies above 4.85 and at or
// below 6.85, giving 4. A negative value, or one above the last limit, gives 15.
uint8_t UraIndex(double metres) {
  static const double kLimits[] = {2.4,  3.4,   4.85,  6.85,  9.65,   13.65,  24.0,  48.0,
                                   96.0, 192.0, 384.0, 768.0, 1536.0, 3072.0, 6144.0};
  if (metres < 0) return 15;
  for (uint8_t i = 0; i < 15; ++i)
    if (metres <= kLimits[i]) return i;
  return 15;
}

uint8_t SisaIndex(double m) {
  if (m < 0 || m > 6.0) return 255;  // no accuracy prediction available
  // Piecewise linear in four ranges. Examples: 0.3 m gives 30; 0.7 m gives 50 + 10 = 60; 1.5 m
  // gives 75 + lround(12.5) = 88; 3.0 m gives 100 + lround(6.25) = 106; the upper bound 6.0 m
  // gives 125.
  if (m < 0.5) return static_cast<uint8_t>(std::lround(m * 100));
  if (m < 1.0) return static_cast<uint8_t>(50 + std::lround((m - 0.5) * 50));
  if (m < 2.0) return static_cast<uint8_t>(75 + std::lround((m - 1.0) * 25));
  return static_cast<uint8_t>(100 + std::lround((m - 2.0) * 6.25));
}

// The Keplerian record values (GPS, QZSS, Galileo and BDS share the layout up to index 22).
vox_GpsOrbitParams KeplerParams(const NavRecord& r, double toc_scale_seconds) {
  const std::vector<double>& v = r.values;
  vox_GpsOrbitParams p{};
  p.af0 = v[0], p.af1 = v[1], p.af2 = v[2];
  p.iode = static_cast<uint32_t>(v[3]);
  p.crs = v[4], p.delta_n = v[5], p.m0 = v[6];
  p.cuc = v[7], p.e = v[8], p.cus = v[9], p.sqrt_a = v[10];
  p.toe = v[11], p.cic = v[12], p.omega0 = v[13], p.cis = v[14];
  p.i0 = v[15], p.crc = v[16], p.omega = v[17], p.omega_dot = v[18];
  p.idot = v[19];
  // The week comes from the time of clock rather than the week field, which older writers
  // fill modulo 1024.
  const double toe_abs = NearestWeekTime(toc_scale_seconds, p.toe);
  // toe_abs - toe is a whole number of weeks up to rounding, so llround gives the week count from
  // the origin of the time scale toc_scale_seconds is counted in.
  p.week = static_cast<uint32_t>(std::llround((toe_abs - p.toe) / kWeek));
  // toc becomes a second of week in [0, kWeek); fmod keeps the sign of a negative input, hence the
  // correction on the next line.
  p.toc = std::fmod(toc_scale_seconds, kWeek);
  if (p.toc < 0) p.toc += kWeek;
  return p;
}

class NavConverter {
 public:
  NavConverter(RawWriter& w, std::optional<int> leap) : w_(w), leap_(leap) {}

  // Appends the record's ephemeris; false when our records cannot carry it.
  bool Convert(const NavRecord& r) {
    // The calendar time of clock is in the record's own time scale (UTC for GLONASS, BDT for BDS),
    // so the same scale carries through to each system method.
    const double toc = rinex::SecondsSinceGpsOrigin(r.toc);
    switch (r.system) {
      case 'G':
      case 'J':
        return Gps(r, toc);
      case 'E':
        return Galileo(r, toc);
      case 'C':
        return Bds(r, toc);
      case 'R':
        return Glonass(r, toc);
      case 'S':
        return Sbas(r, toc);
      default:
        return false;
    }
  }

 private:
  // Index 28 needs 29 values. A Keplerian record has 3 values from its first line and 4 from each
  // of seven orbit lines, 31 in all; GLONASS and SBAS records of three orbit lines have 15.
  static bool Enough(const NavRecord& r, size_t n) { return r.values.size() >= n; }

  bool Gps(const NavRecord& r, double toc) {
    const auto sat = RawSatelliteOf(r.system, r.number);
    if (!sat || !Enough(r, 29)) return false;
    vox_GpsOrbitParams p = KeplerParams(r, toc);
    // Values 0-19 are taken by KeplerParams; 23, 24, 25 and 28 follow the shared layout.
    p.ura = UraIndex(r.values[23]);
    p.health = static_cast<uint32_t>(r.values[24]);
    p.tgd = r.values[25];
    p.fit_flag = r.values[28] > 4.0 ? 1u : 0u;  // fit interval in hours; 0 means four
    // tag starts at 13 and is passed by pointer, and the value GpsEphemerisFromOrbit leaves in it
    // goes to the writer with the record.
    uint8_t tag = 13;
    const RawGpsEphemeris e = GpsEphemerisFromOrbit(p, sat->second, &tag);
    w_.GpsEphemeris(e, tag);
    return true;
  }

  bool Galileo(const NavRecord& r, double toc) {
    const auto sat = RawSatelliteOf(r.system, r.number);
    if (!sat || !Enough(r, 27)) return false;
    const vox_GpsOrbitParams p = KeplerParams(r, toc);
    const std::vector<double>& v = r.values;
    RawGalileoEphemeris e;
    e.number = static_cast<uint8_t>(sat->second);
    // The record time is the absolute toe, rebuilt from the week KeplerParams derived.
    e.time = StampOfSeconds(p.week * kWeek + p.toe);
    e.e1 = static_cast<uint32_t>(p.toe);
    e.e2 = static_cast<uint32_t>(p.toc);
    // The two values after health (indices 25 and 26) join af2 and af1, all narrowed to float.
    const double e3_e6[4] = {p.af2, p.af1, v[25], v[26]};
    for (int k = 0; k < 4; ++k)
      e.e3_e6[k] = static_cast<float>(e3_e6[k]);
    e.e7_e10[0] = p.af0, e.e7_e10[1] = p.e, e.e7_e10[2] = p.sqrt_a, e.e7_e10[3] = p.m0;
    const double e11_e17[7] = {p.delta_n, p.omega_dot, p.idot, p.cuc, p.cus, p.crc, p.crs};
    for (int k = 0; k < 7; ++k)
      e.e11_e17[k] = static_cast<float>(e11_e17[k]);
    e.e18 = p.omega0, e.e19 = p.omega;
    e.e20 = static_cast<float>(p.cic);
    e.e21 = p.i0;
    e.e22 = static_cast<float>(p.cis);
    // The issue of data is read again from the raw value here, not from p.iode, and narrowed to 16
    // bits.
    e.e23 = static_cast<uint16_t>(v[3]);
    e.e24 = SisaIndex(v[23]);
    e.e25 = static_cast<uint8_t>(v[24]);
    w_.GalileoEphemeris(e);
    return true;
  }

  bool Bds(const NavRecord& r, double toc_bdt) {
    const auto sat = RawSatelliteOf(r.system, r.number);
    if (!sat || !Enough(r, 29)) return false;
    vox_GpsOrbitParams p = KeplerParams(r, toc_bdt);  // toe, toc in BDT seconds of week
    p.ura = UraIndex(r.values[23]);
    p.health = static_cast<uint32_t>(r.values[24]);
    p.tgd = r.values[25];
    double g[VOX_G_COUNT];
    // The orbit is first turned into the g field array, and the BDS record copies fields 1 to 23
    // from it with per-field narrowing.
    vox_GpsOrbitToFields(&p, g);
    RawBdsEphemeris e;
    e.number = static_cast<uint8_t>(sat->second);
    // The record time is toe as GPS time: BDT runs 14 s behind GPS time.
    e.time = StampOfSeconds(p.week * kWeek + p.toe + 14.0);
    e.c1 = static_cast<uint32_t>(g[1]);
    e.c2 = static_cast<uint32_t>(g[2]);
    for (int k = 0; k < 5; ++k)
      e.c3_c7[k] = static_cast<float>(g[3 + k]);
    e.c8 = g[8], e.c9 = g[9], e.c10 = g[10];
    for (int k = 0; k < 6; ++k)
      e.c11_c16[k] = static_cast<float>(g[11 + k]);
    e.c17 = g[17], e.c18 = g[18];
    e.c19 = static_cast<float>(g[19]);
    e.c20 = g[20];
    e.c21 = static_cast<float>(g[21]);
    e.c22 = static_cast<uint8_t>(g[22]);
    e.c23 = static_cast<uint8_t>(g[23]);
    e.c24 = static_cast<uint8_t>(p.health);
    e.c25 = static_cast<uint8_t>(r.values[28]);  // AODC
    w_.BdsEphemeris(e);
    return true;
  }

  bool Glonass(const NavRecord& r, double toc_utc) {
    const auto sat = RawSatelliteOf(r.system, r.number);
    if (!sat || !Enough(r, 15)) return false;
    const std::vector<double>& v = r.values;
    // A leap count given by the caller overrides the table, which is looked up at the record's own
    // UTC time.
    const int leap = leap_ ? *leap_ : rinex::LeapSecondsAt(toc_utc);
    RawGlonassEphemeris e;
    e.slot = static_cast<uint8_t>(sat->second);
    // GLONASS times are UTC; adding GPS - UTC puts the record on the GPS time scale of the other
    // records.
    e.time = StampOfSeconds(toc_utc + leap);
    e.r1 = static_cast<float>(-v[0]);  // RINEX gives -tau_n
    e.r2 = static_cast<float>(v[1]);
    for (int k = 0; k < 3; ++k) {
      e.position[k] = v[3 + 4 * k];
      e.velocity[k] = static_cast<float>(v[4 + 4 * k]);
      e.acceleration[k] = static_cast<float>(v[5 + 4 * k]);
    }
    // Going through int8_t first keeps a negative value as its two's complement byte instead of an
    // out-of-range conversion to uint8_t.
    e.r3 = static_cast<uint8_t>(static_cast<int8_t>(v[10]));
    e.r4 = static_cast<uint8_t>(v[6]);
    w_.GlonassEphemeris(e);
    return true;
  }

  bool Sbas(const NavRecord& r, double toc) {
    const auto sat = RawSatelliteOf(r.system, r.number);
    if (!sat || !Enough(r, 15)) return false;
    const std::vector<double>& v = r.values;
    RawSbasEphemeris e;
    e.number = static_cast<uint8_t>(sat->second);
    e.time = StampOfSeconds(toc);
    e.s1 = static_cast<uint8_t>(v[14]);
    e.s2 = UraIndex(v[10]);
    // Whole seconds of day of the record time, truncated from milliseconds.
    e.reference_seconds = e.time.ms_of_day / 1000;
    for (int k = 0; k < 3; ++k) {
      // The same three-line layout as GLONASS; the values are scaled by 1000 before they are
      // stored.
      e.s3_s5[k] = v[3 + 4 * k] * 1000.0;
      e.s6_s13[k] = static_cast<float>(v[4 + 4 * k] * 1000.0);
      e.s6_s13[3 + k] = static_cast<float>(v[5 + 4 * k] * 1000.0);
    }
    e.s6_s13[6] = static_cast<float>(v[0]);
    e.s6_s13[7] = static_cast<float>(v[1]);
    w_.SbasEphemeris(e);
    return true;
  }

  RawWriter& w_;
  std::optional<int> leap_;
};

}  // namespace

// The system letter and number of our records for a RINEX satellite; nullopt for satellites
// our records cannot carry.
std::optional<std::pair<char, unsigned>> RawSatelliteOf(char system, unsigned n) {
  switch (system) {
    case 'G':
      // Each system keeps only the numbers our records can hold. QZSS J03, for example, becomes
      // G35, and SBAS numbers 20 to 40 keep their value.
      if (n >= 1 && n <= 32) return std::make_pair('G', n);
      break;
    case 'J':  // QZSS PRN 193-197 are J01-J05
      if (n >= 1 && n <= 5) return std::make_pair('G', n + 32);
      break;
    case 'R':
      if (n >= 1 && n <= 24) return std::make_pair('R', n);
      break;
    case 'E':
      if (n >= 1 && n <= 30) return std::make_pair('E', n);
      break;
    case 'C':
      if (n >= 1 && n <= 37) return std::make_pair('C', n);
      break;
    case 'S':  // RINEX numbers SBAS satellites by PRN - 100
      if (n >= 20 && n <= 40) return std::make_pair('S', n);
      break;
    default:
      break;
  }
  return std::nullopt;
}

bool HasPlaceFor(char system, const std::string& message) {
  // Records before version 4 name no message kind, so they always pass here.
  if (message.empty()) return true;
  switch (system) {
    case 'G':
    case 'J':
      return message == "LNAV";
    case 'E':
      return message == "INAV";
    case 'R':
      return message == "FDMA";
    case 'C':
      return message == "D1" || message == "D2";
    case 'S':
      return message == "SBAS";
    default:
      return false;
  }
}

bool ConvertEphemeris(const NavRecord& r, RawWriter& w, std::optional<int> leap) {
  // The message kind is checked first, so a record with a kind that has no place never reaches the
  // converter. Each call builds a new converter that refers to w.
  return HasPlaceFor(r.system, r.message) && NavConverter(w, leap).Convert(r);
}

}  // namespace voxtools::rinex

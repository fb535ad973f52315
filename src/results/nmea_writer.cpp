/*
 * Turns a position fix into NMEA text. ECEF coordinates become geodetic latitude, longitude and
 * height, and the GPS time is shifted by leap seconds into a UTC calendar time; both are formatted
 * into a GGA sentence, with a ZDA date-and-zone sentence before it for the first fix of an output.
 * Each sentence is formatted with a "*00" placeholder that PutNmeaChecksum then overwrites, so
 * formatting must come before the checksum. WriteNmeaFix ties the steps together through the
 * caller's sentence counter, which decides whether the ZDA sentence is due and whether the time
 * zone is read at all.
 */
#include "results/nmea_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/ellipsoid.h"
#include "base/gps_time.h"

namespace vox {
namespace {

// 180/π: turns the radian angles from CartesianToGeodetic into degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;
// The minutes' fraction is kept as an integer count of 1e-7 minutes, matching the seven digits of
// the %07u fields.
constexpr double kFractionScale = 1e7;

// Degrees (not negative) as degrees-and-minutes with the minutes' fraction; a fraction that
// rounds up to a whole minute carries into the minutes.
NmeaAngle DegreesToField(double degrees, char hemisphere) {
  const double minutes = degrees * 60.0;
  auto whole = static_cast<uint32_t>(std::floor(minutes));
  auto fraction =
      static_cast<uint32_t>(std::nearbyint((minutes - std::floor(minutes)) * kFractionScale));
  // Example: 0.9999999999 minutes gives a fraction that rounds to 10000000, so the fraction
  // becomes 0 and one whole minute is added.
  if (fraction >= 10000000) {
    fraction -= 10000000;
    whole += 1;
  }
  // Each full 60 minutes adds 40, so 12.5 degrees (750 whole minutes) becomes 750 + 12 × 40 =
  // 1230, read as 12 degrees 30 minutes.
  return NmeaAngle{whole + (whole / 60) * 40, fraction, hemisphere};
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Counts years from March so the leap day falls at the end of the year; 400-year eras hold
  // 146097 days and 719468 moves day 0 to 1970-01-01, e.g. 1970-01-01 gives era 4, doe 135080 and
  // 584388 + 135080 − 719468 = 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

char HexDigit(unsigned v) {
  return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10));
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char small[256];
  // n is the full length snprintf wanted, even when it wrote less, so it sizes the second buffer.
  const int n = std::snprintf(small, sizeof small, format, args...);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // A sentence never needs more than the fixed buffer unless a field is absurd (a height of
  // 1e300); it is then written whole rather than cut mid-field without its checksum.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, args...);
  big.resize(static_cast<size_t>(n));
  return big;
}

}  // namespace

NmeaAngle NmeaLatitude(double latitude) {
  double d = latitude * kDegreesPerRadian;
  char hemisphere = 'N';
  if (d < 0) {
    hemisphere = 'S';
    d = std::fabs(d);
  }
  return DegreesToField(d, hemisphere);
}

NmeaAngle NmeaLongitude(double longitude) {
  double d = longitude * kDegreesPerRadian;
  char hemisphere = 'E';
  if (d < 0) {
    d = std::fabs(d);
    hemisphere = 'W';
  }
  if (d > 180) {
    d = 360 - d;
    hemisphere = 'W';
  }
  return DegreesToField(d, hemisphere);
}

void PutNmeaChecksum(std::string& sentence) {
  const size_t n = sentence.size();
  // Shorter than "$*00\r\n" there is no place for a checksum; the text must also start with '$'.
  if (n < 6 || sentence[0] != '$') return;
  unsigned sum = 0;
  for (size_t i = 1; i < n - 5; ++i)
    sum ^= static_cast<uint8_t>(sentence[i]);
  // With n bytes, '*' sits at n − 5 and the two placeholder digits at n − 4 and n − 3, so the XOR
  // above covers the bytes from 1 up to the '*'.
  sentence[n - 4] = HexDigit((sum >> 4) & 0xF);
  sentence[n - 3] = HexDigit(sum & 0xF);
}

long NmeaZoneSeconds(long time_zone_value, const platform::LocalDateTime& local,
                     const platform::UtcDateTime& utc) {
  // Any other value is returned as it is; only 28800 is recomputed from the clocks.
  if (time_zone_value != 28800) return time_zone_value;
  long z = (utc.hour * 3600L + utc.minute * 60L + utc.second) -
           (local.hour * 3600L + local.minute * 60L + local.second);
  const long day_difference =
      DaysFromCivil(local.year, static_cast<unsigned>(local.month),
                    static_cast<unsigned>(local.day)) -
      DaysFromCivil(utc.year, static_cast<unsigned>(utc.month), static_cast<unsigned>(utc.day));
  // Example: local 01:00 on the 2nd and UTC 17:00 on the 1st give 61200 − 3600 = 57600 and a day
  // difference of 1, so z becomes −28800, east of Greenwich.
  if (day_difference == 1) z -= 86400;
  if (day_difference == -1) z += 86400;
  return z;
}

long NmeaZoneSeconds() {
  const long value = platform::TimeZoneSeconds();
  // The clocks are read only when the platform value is 28800.
  if (value != 28800) return value;
  return NmeaZoneSeconds(value, platform::LocalClock(), platform::UtcClock());
}

uint32_t NmeaLeapSeconds(LeapTable& leaps, const TimeMs& t) {
  const uint32_t leap = leaps.Get(t);
  if (leap != kLeapUnknown) return leap;
  // A time past the table's last span (the built-in table stops in 2017) would otherwise be
  // shifted by 0xFFFFFFFF seconds, i.e. one second forward. The count of the latest span
  // that began before the time is the best knowledge there is, as leap seconds only grow.
  uint32_t best = 0;
  uint32_t best_begin = 0;
  for (const LeapRow& row : leaps.Rows()) {
    // Picks the row with the latest begin not after t; on equal begins the later row wins.
    if (row.begin <= t.seconds && row.begin >= best_begin) {
      best = row.leap_seconds;
      best_begin = row.begin;
    }
  }
  return best;
}

NmeaUtc NmeaUtcTime(const TimeMs& gps_time, uint32_t leap_seconds) {
  // Subtracting the leap seconds gives UTC seconds; the week split hands milliseconds of the week
  // to WeekToCalendar, whose month and year are shifted below by 1 and 1900 into the sentence's
  // form.
  const uint32_t s = gps_time.seconds - leap_seconds;
  const GpsWeekTime week{s / kSecondsPerWeek, (s % kSecondsPerWeek) * 1000};
  const CalendarTime c = WeekToCalendar(week);
  NmeaUtc out;
  out.hhmmss = static_cast<uint32_t>((c.hour * 100 + c.min) * 100 + c.sec);
  out.day = c.mday;
  out.month = c.month + 1;
  out.year = c.year + 1900;
  return out;
}

std::string FormatNmeaFix(const NmeaFix& fix, bool first, long zone_seconds,
                          uint32_t leap_seconds) {
  const Geodetic g = CartesianToGeodetic(GpsEllipsoid(), Cartesian{fix.x, fix.y, fix.z});
  const double latitude = g.latitude, longitude = g.longitude, height = g.height;
  // A non-finite result yields empty text, which WriteNmeaFix reports as a failure.
  if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(height)) return {};
  const NmeaUtc utc = NmeaUtcTime(fix.time, leap_seconds);
  const NmeaAngle lat = NmeaLatitude(latitude);
  const NmeaAngle lon = NmeaLongitude(longitude);
  std::string out;
  if (first) {
    const long z = std::labs(zone_seconds);
    // The sign goes on the hours only: −19800 seconds gives z 19800, hours −5 and minutes 30.
    const long hours = zone_seconds < 0 ? -(z / 3600) : z / 3600;
    const auto minutes = static_cast<unsigned>(z / 60 - (z / 3600) * 60);
    // The ZDA time carries hundredths (ms / 10), the GGA time milliseconds.
    std::string zda = Format("$GPZDA,%06u.%02u,%02u,%02u,%04u,%d,%02u*00\r\n", utc.hhmmss,
                             static_cast<unsigned>(fix.time.ms / 10), utc.day, utc.month, utc.year,
                             static_cast<int>(hours), minutes);
    PutNmeaChecksum(zda);
    out += zda;
  }
  std::string gga =
      Format("$GPGGA,%06u.%03u,%04u.%07u,%c,%05u.%07u,%c,%u,%02u,%.1f,%.4f,M,0.0,M,,0000*00\r\n",
             utc.hhmmss, static_cast<unsigned>(fix.time.ms), lat.degrees_minutes, lat.fraction,
             lat.hemisphere, lon.degrees_minutes, lon.fraction, lon.hemisphere, fix.quality,
             fix.satellites, static_cast<double>(fix.hdop), height);
  PutNmeaChecksum(gga);
  out += gga;
  return out;
}

Status WriteNmeaFix(TBufFile& output, uint32_t& sentence_counter, const NmeaFix& fix,
                    LeapTable& leaps) {
  if (!NmeaOutputGood(output)) return Status::Failure("not open for writing");
  // The zone is read only for the first sentence; the leap seconds are looked up for every fix.
  const bool first = sentence_counter == 0;
  const std::string text =
      FormatNmeaFix(fix, first, first ? NmeaZoneSeconds() : 0, NmeaLeapSeconds(leaps, fix.time));
  if (text.empty()) return Status::Failure("position is not a finite number");
  // The counter rises before the write, so a fix whose write fails still counts and the next fix
  // gets no ZDA sentence.
  ++sentence_counter;
  output.Write(text.data(), static_cast<uint32_t>(text.size()));
  if (!NmeaOutputGood(output)) return Status::SystemFailure("cannot write");
  return Status::Ok();
}

}  // namespace vox

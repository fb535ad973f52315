/*
 * Tests small platform helpers: OS error codes turned into text, wide-character paths encoded as
 * UTF-8, and the time-zone offset read together with the UTC and local clocks under a fixed TZ
 * value, which is put back before any check.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace vox::platform {
namespace {

TEST(SystemError, TextIsOneLineAndEmptyForNoErrorOrAnUnknownCode) {
  EXPECT_EQ(SystemErrorText(0), "");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  // Codes the system does not know give empty text rather than a generic message, including one
  // with every bit set.
  EXPECT_EQ(SystemErrorText(999999), "");
  EXPECT_EQ(SystemErrorText(0xFFFFFFFFu), "");
}

TEST(PathFromWide, EncodesEveryPlaneAsUtf8AndReplacesWhatIsNoCharacter) {
  EXPECT_EQ(PathFromWide(nullptr), "");
  EXPECT_EQ(PathFromWide(L"job.txt"), "job.txt");
  // Two-, three- and four-byte UTF-8 forms; the last character lies outside the Basic Multilingual
  // Plane.
  EXPECT_EQ(PathFromWide(L"\u00e9\u20ac\U0001F600"),
            "\xC3\xA9"
            "\xE2\x82\xAC"
            "\xF0\x9F\x98\x80");
  // A lone surrogate and a value past U+10FFFF are not characters; each becomes one '?'.
  const wchar_t broken[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000),
                            L'b', 0};
  EXPECT_EQ(PathFromWide(broken), "a??b");
}

TEST(Clock, LocalTimeLagsUtcByTheTimeZoneValue) {
  const char* saved = getenv("TZ");
  std::string saved_value = saved != nullptr ? saved : "";
  setenv("TZ", "EST5", 1);  // five hours west, no daylight saving
  long zone = TimeZoneSeconds();
  UtcDateTime utc = UtcClock();
  LocalDateTime local = LocalClock();
  if (saved != nullptr) {
    setenv("TZ", saved_value.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Called once more after TZ is restored; only the call matters here, not its result.
  TimeZoneSeconds();

  EXPECT_EQ(zone, 5 * 3600);
  int utc_minutes = utc.hour * 60 + utc.minute;
  int local_minutes = local.hour * 60 + local.minute;
  // The lag is taken modulo a day, so a local time on the day before still counts: UTC 02:10 (130)
  // and local 21:10 (1270) give -1140 % 1440 = -1140, plus 1440 = 300.
  int lag = ((utc_minutes - local_minutes) % 1440 + 1440) % 1440;
  // A minute may tick between the two readings.
  EXPECT_TRUE(lag == 300 || lag == 299 || lag == 301) << lag;
  EXPECT_GE(local.month, 1);
  EXPECT_LE(local.month, 12);
}

}  // namespace
}  // namespace vox::platform

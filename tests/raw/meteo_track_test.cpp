/*
 * Tests the meteorological track list directly. TrackForFile finds or creates one track per file
 * id. Append keeps samples in the order given, not in time order, and turns milliseconds of a day
 * into absolute seconds. SetSensor copies one sensor record into the slots its selector chooses.
 */
#include "raw/meteo_track.h"

#include <gtest/gtest.h>

#include "support/fields.h"

namespace vox {
namespace {

// Builds a record on day 100, with the time in milliseconds of that day and the default
// temperature and humidity.
MeteoSampleRecord Sample(uint32_t ms, float pressure) {
  MeteoSampleRecord r;
  r.time = RawTime{ms, 100}, r.pressure = pressure;
  r.temperature = kDefaultTemperature, r.humidity = kDefaultHumidity;
  return r;
}

// A position without height: MeteoStreamTest.HeightComesFromAPositionWithoutHeight.
TEST(MeteoTrack, SamplesKeepFileOrderAndDefaultsWithoutAPressurePosition) {
  MeteoTrackList tracks;
  TMeteoTrack* t = TrackForFile(tracks, 7);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TrackForFile(tracks, 7), t);
  EXPECT_NE(TrackForFile(tracks, 8), t);
  EXPECT_EQ(tracks.Count(), 2u);

  t->Append(Sample(2000, 1002.0f));
  // A sample given DefaultPressure() is stored as 1013.246. With no pressure position, its height
  // stays 0.
  t->Append(Sample(1000, DefaultPressure()));
  // The first sample at 2000 ms becomes 100 * 86400 + 2 seconds and stays first, although the
  // later append has the earlier time.
  EXPECT_EQ(test::Fields(t->sample_count, t->first->data.seconds, t->first->data.height,
                         t->last->data.seconds),
            test::Fields(2u, 100u * 86400 + 2, 0.0f, 100u * 86400 + 1));
  EXPECT_FLOAT_EQ(t->last->data.pressure, 1013.246f);

  MeteoSensorRecord s;
  s.selector = 6, s.value = 3.0f;
  std::snprintf(s.name1, sizeof s.name1, "thermo");
  t->SetSensor(s);
  EXPECT_STREQ(t->sensors[kTemperatureSensor].name1, "thermo");
  EXPECT_STREQ(t->sensors[kHumiditySensor].name1, "thermo");
  EXPECT_EQ(t->sensors[kPressureSensor].name1[0], '\0');
}

}  // namespace
}  // namespace vox

// The leap-second table: GPS minus UTC in whole seconds by spans of GPS time.
//
// The library keeps one table for the life of the process (run/process_leap_table.h): it
// starts with the built-in rows, is replaced by a job's valid [LEAP_SEC] section and is
// extended when the raw data report a count for a time it does not cover, and what one job
// added stays for the next. The rooms that need it are handed that table; a
// test makes a table of its own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/time_ms.h"
#include "base/tlock.h"
#include "job/job_section.h"

namespace vox {

constexpr uint32_t kLeapUnknown = 0xFFFFFFFF;
constexpr size_t kMaxLeapRows = 32;

// One span: leap seconds valid for GPS seconds begin <= t < end.
struct LeapRow {
  uint32_t leap_seconds = 0;
  uint32_t begin = 0;
  uint32_t end = 0;
};

// The table used when nothing else has been loaded, in the job file's section syntax.
extern const char kBuiltInLeapText[];

// GPS seconds of 1 January (a year without fraction) or 1 July (any other value) of the
// year. Dates before the GPS time origin, and values that are not numbers, give 0; years
// from 2100 on, which the calendar rules do not cover, give 0xFFFFFFFF (no end).
uint32_t DecimalYearToGps(double year);

// The table of GPS minus UTC. A new table holds the built-in rows, so a row registered
// before any query joins them instead of becoming the whole table. Every member holds the table's
// recursive lock from start to end, so engine threads, the job thread and the NMEA writer may share
// one table.
class LeapTable {
 public:
  LeapTable();
  LeapTable(const LeapTable&) = delete;
  LeapTable& operator=(const LeapTable&) = delete;

  // Replaces the rows from the [LEAP_SEC] section of the text the reader looks at (the reader
  // is repositioned). False, with the rows unchanged, when the section is absent, has no
  // entries or no valid entry. Of more than 32 valid entries the first 32 are kept.
  bool ReadSection(JobSection& reader);

  // Leap seconds at t, or kLeapUnknown when no row holds t.
  uint32_t Get(const TimeMs& t);
  // Leap seconds at second minus those at first (a time no row holds counts 0), as a 32-bit
  // value.
  uint32_t Changes(const TimeMs& first, const TimeMs& second);
  // The row holding t keeps its value, which is returned. Otherwise a row for the half year
  // containing t is appended with leap_seconds (returned), or kLeapUnknown when the table is
  // full.
  uint32_t Set(const TimeMs& t, uint32_t leap_seconds);

  // A copy of the current rows (for listings and checks).
  std::vector<LeapRow> Rows() const;

 private:
  const LeapRow* RowHolding(uint32_t seconds) const;

  mutable TLock lock_{"leap_seconds"};
  std::vector<LeapRow> rows_;
};

}  // namespace vox

// The survey report's model: what a result file (and, when given, its job file) says about the
// survey, in the terms a surveyor reads: points with geodetic coordinates, vectors with their
// east/north/up components and their status, occupations with their navigation positions,
// fans with their rays, and the errors and warnings. Plain structs, so that every output
// format and other languages' bindings read the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vox::tools::report {

// Latitude and longitude in degrees (north and east positive), height above the ellipsoid in
// metres (WGS84).
struct Geodetic {
  double lat = 0, lon = 0, height = 0;
};

// Components in the local east/north/up frame of a base point, metres.
struct Enu {
  double east = 0, north = 0, up = 0;
};

struct Xyz {
  double x = 0, y = 0, z = 0;
};

struct Point {
  uint32_t id = 0;  // the job's point number; 0 when the point is not in the job
  std::string name;
  bool has_position = false;
  Xyz xyz;
  Geodetic geo;
  // Where the coordinates come from: "known" (the job's known coordinates), "job" (the job's
  // approximate coordinates), "base" (the base position a vector was computed from), "vector"
  // (base + baseline of a solved vector), "adjusted" (the network adjustment), "navigation"
  // (an occupation's navigation position).
  std::string source;
};

struct Occupation {
  uint32_t id = 0;
  uint32_t point_id = 0;  // 0: no point
  std::string point_name, receiver, antenna;
  double antenna_height = 0;           // the L1 offset's up component, metres
  std::string first, last;             // "YYYY-MM-DD hh:mm:ss.mmm" GPS time
  double first_gps = 0, last_gps = 0;  // seconds since 1980-01-06
  uint32_t epochs = 0;
  bool has_nav = false;
  Xyz nav;
  Geodetic nav_geo;
  // Standard deviations (metres) and correlation coefficients of the navigation position.
  double sigma_x = 0, sigma_y = 0, sigma_z = 0;
  double corr_xy = 0, corr_xz = 0, corr_yz = 0;
  // The same uncertainty in the local frame: standard deviations (metres) and the signed
  // square roots of the covariances, as position files carry them.
  double sigma_east = 0, sigma_north = 0, sigma_up = 0;
  double sd_ne = 0, sd_eu = 0, sd_un = 0;
};

// "fixed", "float", "code" or "none", from bits 0-1 of the solution flags.
struct Vector {
  uint32_t id = 0;
  uint32_t from_id = 0, to_id = 0;  // 0 when unknown
  std::string from, to;
  bool solved = false;
  bool reversed = false;
  uint32_t flags = 0;  // the record's flag word
  std::string status = "none";
  Xyz base;  // the position the baseline starts from
  Geodetic base_geo;
  double dx = 0, dy = 0, dz = 0, length = 0;
  Enu enu;    // the baseline in the base's local frame
  Xyz rover;  // base + baseline
  Geodetic rover_geo;
  double first_gps = 0, last_gps = 0;  // span of the common data; 0 when unknown
  // The engine's own values, known when the result was made by a reference engine.
  std::optional<double> rms, ratio, sigma0, base_rms;
  std::optional<uint32_t> epochs, double_differences, ambiguities;
};

struct Ray {
  double gps_seconds = 0;
  std::string time;  // "YYYY-MM-DD hh:mm:ss.mmm" GPS time
  Xyz xyz;
  Geodetic geo;
  Enu enu;             // from the fan's base
  std::string status;  // fixed, float, code or none
  uint32_t satellites = 0;
  double hdop = 0;
  std::optional<double> rms;  // metres (reference engines)
};

struct Fan {
  uint32_t id = 0;
  uint32_t point_id = 0;
  std::string base_name;   // the point the rays hang on
  std::string point_name;  // the job's point of the fan (another base may have served it)
  bool has_position = false;
  Xyz base;
  Geodetic base_geo;
  std::vector<Ray> rays;
  size_t fixed = 0, floating = 0, code = 0, none = 0;
  // Mean and standard deviation of the rays' east/north/up from the base.
  Enu mean, spread;
};

struct Message {
  std::string kind;  // "error" or "warning"
  std::string text;
  uint64_t offset = 0;  // of the record in the result file
};

// The network adjustment of a multi-site static job, as the reference engine reports it in its
// messages (survey_report_adjustment.h reads them). Lengths in metres.
struct AdjustmentTest {
  std::string step;  // "minimally constrained" (tests the observations) or "constrained"
  bool passed = false;
  double weighted_squares = 0;  // v'Pv
  uint32_t degrees_of_freedom = 0;
  double bound = 0;  // the chi-square bound at 95 %
  double variance_factor = 0;
};

struct AdjustedPoint {
  std::string name;
  bool known = false;  // held to its known coordinates (with their sigma)
  Xyz xyz, sigma;      // sigmas along X, Y, Z
  Geodetic geo;
  Enu sigma_enu;  // sigmas along east, north, up
};

// A session baseline of the minimally constrained adjustment: observed minus adjusted.
struct BaselineResidual {
  uint32_t vector = 0;
  std::string from, to;
  int session = 0;  // the engine's session number, 1 the earliest
  Xyz residual;
  Xyz standardised;  // each component over its own standard deviation
  double largest = 0;
  bool flagged = false;  // fails the test: a blunder is likely in it
};

struct LoopMisclosure {
  std::string points[3];
  Xyz misclosure;
  double length = 0, perimeter = 0, ppm = 0;
};

// A baseline left out because the session's other baselines already give it.
struct DependentBaseline {
  uint32_t vector = 0;
  std::string from, to;
  int session = 0;
};

// The session a surveyor should look at first: the one with the largest standardised
// residual among the flagged baselines, with its occupations (to drop from the job).
struct SuspectSession {
  int session = 0;
  double largest = 0;
  std::string baseline;  // "vector 12 (M5 - M6)"
  std::vector<uint32_t> occupations;
  std::vector<std::string> occupation_points;
  std::string first, last;  // the session's span, GPS time
};

struct Adjustment {
  bool present = false;  // the result holds an adjustment (or says why it has none)
  std::vector<AdjustmentTest> tests;
  std::vector<AdjustedPoint> points;
  std::vector<BaselineResidual> residuals;
  std::vector<LoopMisclosure> loops;
  std::vector<DependentBaseline> left_out;
  std::vector<std::string> notes;  // why there is no (constrained) adjustment
  std::optional<SuspectSession> suspect;
};

struct SurveyReport {
  std::string result_path, job_path;
  // The engines that named themselves in the result file as our reference engines. The
  // values of vector results (rms, ratio, epochs...) are interpreted when the static engine
  // is among them, the rms of rays when the kinematic engine is.
  std::vector<std::string> reference_engines;
  bool vector_values = false, ray_values = false;
  bool adjustment_lines = false;  // the multi-site static engine named itself
  std::vector<Point> points;
  std::vector<Occupation> occupations;
  std::vector<Vector> vectors;
  std::vector<Fan> fans;
  std::vector<Message> messages;
  Adjustment adjustment;
  size_t errors = 0, warnings = 0;
  std::string fault;  // empty when the file was read up to its end record
};

}  // namespace vox::tools::report

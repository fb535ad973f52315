// Reading a result file into the survey report: the records are streamed, the ones the report
// needs are kept, and the points, vectors and fans are then put together with the job file.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <variant>

#include "result_reader.h"
#include "survey_report.h"
#include "survey_report_adjustment.h"
#include "survey_report_geodesy.h"
#include "survey_report_job.h"
#include "vox/vox_sdk_core.h"
#include "vox/vox_sdk_results.h"

namespace vox::tools::report {
namespace {

// Keeps the low 24 bits, so two identifiers match on their number whatever tag either carries in
// its top byte.
constexpr uint32_t kIdNumberMask = 0x00FFFFFFu;  // an identifier without its kind tag
// A ray whose quality marks survive into the record has no usable position (NMEA quality 0).
constexpr uint32_t kRayRecordQualityMarks = VOX_RAY_QUALITY_MARKS & VOX_RAY_KEPT_BITS;

// Holds what the stream yields until the whole file is read. Occupation and vector records stay
// raw because turning them into the report needs the job file and every point, while fans are
// built in place as their rays arrive. The map keeps fans in ascending number, the order Run
// appends them.
struct Pending {
  std::vector<OccupationRec> occupations;
  std::vector<VectorRec> vectors;
  std::map<uint32_t, Fan> fans;  // by fan number, rays filled as they come
};

Xyz ToXyz(const double v[3]) {
  return Xyz{v[0], v[1], v[2]};
}

// Callers may pass a whole flag word: only the fix kind bits pick the name.
std::string FixName(uint32_t kind) {
  static const char* kNames[4] = {"none", "fixed", "float", "code"};
  return kNames[kind & VOX_FIX_KIND_MASK];
}

// Splits a count of GPS seconds into milliseconds of the day and a day number, e.g. 90061 s gives
// day 1 and (90061 % 86400) × 1000 = 3661000 ms.
RecTime TimeOfGpsSeconds(uint32_t seconds) {
  return RecTime{(seconds % 86400) * 1000, seconds / 86400};
}

// A message naming a reference engine is consumed here and never listed. The engine's name is
// recorded once however often it appears, and the three switches only ever turn on, so a later
// engine adds to what earlier ones enabled.
void TakeMessage(const MessageRec& m, uint64_t offset, SurveyReport& report) {
  if (const auto engine = ReferenceEngineOf(m.text)) {
    const auto& known = report.reference_engines;
    if (std::find(known.begin(), known.end(), *engine) == known.end())
      report.reference_engines.push_back(*engine);
    report.vector_values |= FillsVectorValues(*engine);
    report.ray_values |= FillsRayValues(*engine);
    report.adjustment_lines |= ReportsAdjustment(*engine);
    return;
  }
  // Only the record-type bits decide how the message is filed.
  const uint32_t type = m.type & VOX_MSG_RECORD_TYPE_MASK;
  // Adjustment lines are parsed only once an engine that reports an adjustment has named itself
  // earlier in the file. A warning can both feed the adjustment and be listed.
  if (report.adjustment_lines && (type == VOX_MSG_RECORD_INFO || type == VOX_MSG_RECORD_WARNING))
    TakeAdjustmentLine(m.text, report.adjustment);
  // Info messages are neither listed nor counted; errors and warnings keep their record offset so
  // they can be found in the file.
  if (type == VOX_MSG_RECORD_ERROR) {
    report.messages.push_back({"error", m.text, offset});
    ++report.errors;
  } else if (type == VOX_MSG_RECORD_WARNING) {
    report.messages.push_back({"warning", m.text, offset});
    ++report.warnings;
  }
}

void TakeRay(const RayRec& r, bool engine_values, Pending& p) {
  // The fan is created on first sight, so its rays keep their order of arrival; the base used
  // below is whatever the fan's record has set by now.
  Fan& fan = p.fans[r.fan];
  fan.id = r.fan;
  Ray ray;
  ray.gps_seconds = r.time.gps_seconds();
  ray.time = CalendarText(r.time);
  // The record holds the ray from the fan's position at the time it was written.
  ray.xyz = Xyz{fan.base.x + r.offset[0], fan.base.y + r.offset[1], fan.base.z + r.offset[2]};
  ray.geo = ToGeodetic(ray.xyz);
  ray.enu = ToEnu(fan.base, ToXyz(r.offset));
  // The library's own NMEA output counts fix kind 0 as fixed; the report follows it.
  const uint32_t kind = r.flags & VOX_FIX_KIND_MASK;
  // A ray with any surviving quality mark is "none" whatever its fix kind; otherwise kind 0 is
  // shown as "fixed" via FixName(1), and kinds 1 to 3 keep their own names, e.g. kind 2 gives
  // "float".
  ray.status = (r.flags & kRayRecordQualityMarks) ? "none" : FixName(kind == 0 ? 1 : kind);
  ray.satellites = r.satellites;
  ray.hdop = r.hdop;
  // The stored value is divided by 1000 to give metres, so 15 becomes 0.015 m. ray_values is read
  // as each ray arrives, so only rays after the kinematic engine's message get an rms.
  if (engine_values) ray.rms = r.values[2] / 1000.0;
  fan.rays.push_back(std::move(ray));
}

// Streams the file; the status of the read, and `why` for any but a whole file.
ReadStatus Stream(const std::string& path, SurveyReport& report, Pending& p, std::string& why) {
  std::error_code error;
  // The error_code overload keeps this test from throwing; if it fails, opening the file decides.
  if (std::filesystem::is_directory(path, error)) {
    why = path + ": is a folder, not a result file";
    return ReadStatus::kUnreadable;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = path + ": cannot be opened: " + std::strerror(errno);
    return ReadStatus::kUnreadable;
  }
  ResultStream stream(in);
  std::optional<Record> record = stream.Next();
  // The first record must be a header with the expected magic; anything else stops the read before
  // any record is kept.
  const HeaderRec* header = record ? std::get_if<HeaderRec>(&record->body) : nullptr;
  if (header == nullptr || header->magic != "$YRB") {
    // A record of another kind or a stream fault means the file has content but no header; no
    // record and no fault means nothing could be read, reported as an empty file.
    why = path + (record || stream.fault() ? ": not a result file (it does not begin with a "
                                             "result file's header)"
                                           : ": empty file, not a result file");
    return ReadStatus::kNotResultFile;
  }
  bool ended = false;
  // The loop starts at the header itself, which matches none of the branches.
  for (; record; record = stream.Next()) {
    // Overwritten on every record, so it is true only when the last record read is the end record.
    ended = std::holds_alternative<EndRec>(record->body);
    if (const auto* m = std::get_if<MessageRec>(&record->body)) {
      TakeMessage(*m, record->offset, report);
    } else if (const auto* o = std::get_if<OccupationRec>(&record->body)) {
      p.occupations.push_back(*o);
    } else if (const auto* v = std::get_if<VectorRec>(&record->body)) {
      p.vectors.push_back(*v);
    } else if (const auto* f = std::get_if<FanRec>(&record->body)) {
      // Fills the position of a fan that its rays may already have created, leaving those rays in
      // place.
      Fan& fan = p.fans[f->number];
      fan.id = f->number;
      fan.has_position = (f->flags & VOX_RESULT_FAN_HAS_POSITION) != 0;
      fan.base = ToXyz(f->position);
    } else if (const auto* r = std::get_if<RayRec>(&record->body)) {
      TakeRay(*r, report.ray_values, p);
    }
  }
  // A stream fault takes precedence over a missing end record. Either leaves report.fault
  // non-empty, which marks the read as damaged and is printed by the text report, while the
  // records read so far are still assembled.
  if (stream.fault()) {
    report.fault = "fault at offset " + std::to_string(stream.fault()->offset) + ": expected " +
                   stream.fault()->what;
  } else if (!ended) {
    report.fault = "cut short at offset " + std::to_string(stream.offset()) +
                   ": the file ends without its end record";
  }
  if (report.fault.empty()) return ReadStatus::kWhole;
  why = path + ": " + report.fault;
  return ReadStatus::kDamaged;
}

Occupation MakeOccupation(const OccupationRec& r) {
  Occupation o;
  o.id = r.occupation;
  o.point_id = r.point;
  o.point_name = r.point_name;
  o.receiver = r.receiver;
  o.antenna = r.antenna_name;
  o.antenna_height = r.l1_offsets[2];
  o.first = CalendarText(r.first);
  o.last = CalendarText(r.last);
  o.first_gps = r.first.gps_seconds();
  o.last_gps = r.last.gps_seconds();
  o.epochs = r.epochs;
  o.nav = ToXyz(r.nav);
  // An all-zero navigation position counts as none; its geodetic position and local sigmas then
  // stay at zero.
  o.has_nav = o.nav.x != 0 || o.nav.y != 0 || o.nav.z != 0;
  // The six floats: sigma X, Y, Z (metres), then the correlations XY, XZ, YZ.
  o.sigma_x = r.nav_sigma[0], o.sigma_y = r.nav_sigma[1], o.sigma_z = r.nav_sigma[2];
  o.corr_xy = r.nav_sigma[3], o.corr_xz = r.nav_sigma[4], o.corr_yz = r.nav_sigma[5];
  if (o.has_nav) {
    o.nav_geo = ToGeodetic(o.nav);
    const double sigma[3] = {o.sigma_x, o.sigma_y, o.sigma_z};
    const LocalSigmas local = ToLocalSigmas(o.nav, sigma, o.corr_xy, o.corr_xz, o.corr_yz);
    o.sigma_east = local.east, o.sigma_north = local.north, o.sigma_up = local.up;
    o.sd_ne = local.ne, o.sd_eu = local.eu, o.sd_un = local.un;
  }
  return o;
}

// Builds the report's points, occupations, vectors and fans from the pending records and the job.
// points_ is shared by every step, and most steps only fill what earlier ones left, so the order
// in Run decides which source a point's coordinates come from.
class Assembler {
 public:
  Assembler(SurveyReport& report, const JobFile& job) : report_(report), job_(job) {}

  // Precedence: job coordinates first; then vectors, placing a base only where nothing is yet and
  // a rover over no position or a navigation one; then the adjustment over all but known points;
  // then navigation for points still unplaced. Occupations come before vectors because Ends looks
  // occupation points up in report_.occupations.
  void Run(Pending& p) {
    for (const auto& [number, jp] : job_.points) {
      Point& point = PointAt(number);
      point.name = jp.name;
      if (jp.position) Place(point, *jp.position, jp.known ? "known" : "job");
    }
    for (const OccupationRec& r : p.occupations) {
      report_.occupations.push_back(MakeOccupation(r));
      // The job's name wins; an occupation names only a point the job left unnamed, and the first
      // such occupation wins.
      if (r.point != 0 && PointAt(r.point).name.empty()) PointAt(r.point).name = r.point_name;
    }
    for (const VectorRec& r : p.vectors)
      report_.vectors.push_back(MakeVector(r));
    for (auto& [number, fan] : p.fans)
      report_.fans.push_back(FinishFan(number, std::move(fan)));
    PlaceAdjusted();
    PlaceByNavigation();
    NameServingBases();
    FindSuspectSession(report_);
    // points_ is ordered by number, so the report lists points by ascending id.
    for (auto& [number, point] : points_)
      report_.points.push_back(point);
  }

 private:
  // Creates the point on first use, so a lookup also adds it to the report without a position.
  Point& PointAt(uint32_t number) {
    Point& point = points_[number];
    point.id = number;
    return point;
  }

  static void Place(Point& point, const Xyz& xyz, const char* source) {
    point.has_position = true;
    point.xyz = xyz;
    point.geo = ToGeodetic(xyz);
    point.source = source;
  }

  // Adds the point if absent. An unnamed point reads POINT:<number>, e.g. POINT:17; number 0 gives
  // an empty name.
  std::string NameOf(uint32_t number) {
    if (number == 0) return "";
    const std::string& name = PointAt(number).name;
    return name.empty() ? "POINT:" + std::to_string(number) : name;
  }

  // Returns the point of the first occupation whose number matches, or 0 when none does.
  uint32_t PointOfOccupation(uint32_t id) const {
    for (const Occupation& o : report_.occupations)
      if ((o.id & kIdNumberMask) == (id & kIdNumberMask)) return o.point_id;
    return 0;
  }

  // Three sources in turn: the record's own point numbers when it carries a span, then the
  // occupations a reference engine stored in values_32[0] and [1], then the job's vector table.
  // The job's pair is swapped on a reversed vector, e.g. (3, 7) gives 7 -> 3. With no source both
  // ends stay 0.
  void Ends(const VectorRec& r, Vector& v) {
    if (r.has_span) {
      v.from_id = r.from_point, v.to_id = r.to_point;
    } else if (report_.vector_values && r.values_32[0] != 0) {
      // The reference engines name the base and rover occupations.
      v.from_id = PointOfOccupation(r.values_32[0]);
      v.to_id = PointOfOccupation(r.values_32[1]);
    } else if (auto it = job_.vectors.find(v.id); it != job_.vectors.end()) {
      v.from_id = v.reversed ? it->second.second : it->second.first;
      v.to_id = v.reversed ? it->second.first : it->second.second;
    }
    v.from = NameOf(v.from_id);
    v.to = NameOf(v.to_id);
  }

  Vector MakeVector(const VectorRec& r) {
    Vector v;
    v.id = r.number;
    v.flags = r.flags;
    v.solved = (r.flags & VOX_RESULT_SOLVED) != 0;
    // Must be set before Ends, which swaps the job's ends by it.
    v.reversed = (r.flags & VOX_RESULT_REVERSED) != 0;
    v.status = v.solved ? FixName(r.flags) : "none";
    Ends(r, v);
    // A span with a negative value is ignored, leaving the times at 0.
    if (r.has_span && r.span.value >= 0) {
      v.first_gps = r.span.start.gps_seconds(), v.last_gps = r.span.end.gps_seconds();
    }
    // Runs after the span so that the engine's own start and end seconds, when usable, replace it.
    if (report_.vector_values) Interpret(r, v);
    // An unsolved vector keeps zero components and places no point.
    if (!v.solved) return v;
    v.base = ToXyz(r.base);
    v.base_geo = ToGeodetic(v.base);
    v.dx = r.baseline[0], v.dy = r.baseline[1], v.dz = r.baseline[2];
    v.length = std::sqrt(v.dx * v.dx + v.dy * v.dy + v.dz * v.dz);
    v.enu = ToEnu(v.base, Xyz{v.dx, v.dy, v.dz});
    v.rover = Xyz{v.base.x + v.dx, v.base.y + v.dy, v.base.z + v.dz};
    v.rover_geo = ToGeodetic(v.rover);
    // A rover replaces only a missing or navigation position, so when several solved vectors end
    // at one point the first one's position stays.
    if (v.from_id != 0 && !PointAt(v.from_id).has_position)
      Place(PointAt(v.from_id), v.base, "base");
    if (v.to_id != 0) {
      Point& to = PointAt(v.to_id);
      if (!to.has_position || to.source == "navigation") Place(to, v.rover, "vector");
    }
    return v;
  }

  // What the reference engines store in the values vox leaves to the engine
  // (docs/field-conventions.md).
  static void Interpret(const VectorRec& r, Vector& v) {
    v.double_differences = r.values_80[0];
    v.epochs = r.values_80[1];
    v.ambiguities = r.values_80[3];
    v.rms = r.value_96;
    v.ratio = r.value_100;
    v.sigma0 = r.value_48;
    v.base_rms = r.value_52;
    // The engine's seconds are used only when the start is non-zero and the end not before it.
    if (r.values_32[2] != 0 && r.values_32[3] >= r.values_32[2]) {
      v.first_gps = TimeOfGpsSeconds(r.values_32[2]).gps_seconds();
      v.last_gps = TimeOfGpsSeconds(r.values_32[3]).gps_seconds();
    }
  }

  // Counts statuses and takes the mean and population standard deviation of the rays'
  // east/north/up in one pass, from sums and sums of squares.
  Fan FinishFan(uint32_t number, Fan fan) {
    fan.id = number;
    if (auto it = job_.fans.find(number); it != job_.fans.end()) fan.point_id = it->second;
    fan.base_name = NameOf(fan.point_id);
    if (fan.has_position) fan.base_geo = ToGeodetic(fan.base);
    Enu sum, square;
    for (const Ray& ray : fan.rays) {
      if (ray.status == "fixed")
        ++fan.fixed;
      else if (ray.status == "float")
        ++fan.floating;
      else if (ray.status == "code")
        ++fan.code;
      else
        ++fan.none;
      sum.east += ray.enu.east, sum.north += ray.enu.north, sum.up += ray.enu.up;
      square.east += ray.enu.east * ray.enu.east;
      square.north += ray.enu.north * ray.enu.north;
      square.up += ray.enu.up * ray.enu.up;
    }
    if (!fan.rays.empty()) {
      const double n = static_cast<double>(fan.rays.size());
      fan.mean = Enu{sum.east / n, sum.north / n, sum.up / n};
      // Variance as mean of squares minus square of mean, clamped at 0 against negative rounding;
      // east values 1.0 and 3.0 give mean 2.0 and (1 + 9) / 2 − 4 = 1, spread 1.0.
      auto deviation = [n](double s, double q) {
        return std::sqrt(std::max(q / n - (s / n) * (s / n), 0.0));
      };
      fan.spread = Enu{deviation(sum.east, square.east), deviation(sum.north, square.north),
                       deviation(sum.up, square.up)};
    }
    return fan;
  }

  // The network adjustment's coordinates of every point it placed, except the job's known
  // points, which keep the coordinates they were held to.
  void PlaceAdjusted() {
    // Matches by name only, so every point carrying an adjusted point's name takes its
    // coordinates.
    for (const AdjustedPoint& a : report_.adjustment.points)
      for (auto& [number, point] : points_)
        if (point.name == a.name && point.source != "known") Place(point, a.xyz, "adjusted");
  }

  // A multi-site kinematic engine may solve a fan from another base than the fan's own point;
  // the fan's stored mark then lies on that base, and the rays hang on it. Name it after the
  // point found there, keeping the job's fan point beside it.
  void NameServingBases() {
    // Positions closer than 5 cm count as the same mark.
    constexpr double kSameMark = 0.05;  // metres
    for (Fan& fan : report_.fans) {
      // Keeps the job's fan point before base_name may be replaced below.
      fan.point_name = fan.base_name;
      if (!fan.has_position) continue;
      auto distance = [&](const Point& p) {
        return std::hypot(p.xyz.x - fan.base.x, p.xyz.y - fan.base.y, p.xyz.z - fan.base.z);
      };
      // A fan whose own point lies on its stored base keeps its name; otherwise the
      // lowest-numbered point within 5 cm names it, and with none the job's name stays.
      if (fan.point_id != 0 && PointAt(fan.point_id).has_position &&
          distance(PointAt(fan.point_id)) < kSameMark)
        continue;
      for (auto& [number, point] : points_)
        if (point.has_position && distance(point) < kSameMark) {
          fan.base_name = NameOf(number);
          break;
        }
    }
  }

  // Points that neither the job nor a vector placed take their first occupation's navigation
  // position.
  void PlaceByNavigation() {
    for (const Occupation& o : report_.occupations) {
      // Runs after vectors and the adjustment, so it fills only points still without a position;
      // the first occupation with a navigation position wins.
      if (o.point_id == 0 || !o.has_nav) continue;
      Point& point = PointAt(o.point_id);
      if (!point.has_position) Place(point, o.nav, "navigation");
    }
  }

  SurveyReport& report_;
  const JobFile& job_;
  std::map<uint32_t, Point> points_;
};

}  // namespace

ReadStatus ReadReport(const std::string& result_path, const std::string& job_path,
                      SurveyReport& report, std::string& why) {
  // Resets the report so a reused object carries nothing from an earlier read.
  report = SurveyReport{};
  report.result_path = result_path;
  report.job_path = job_path;
  JobFile job;
  std::string job_problem;
  // An unreadable job file does not stop the read: assembly goes on with an empty job.
  if (!job_path.empty()) job_problem = ReadJobFile(job_path, job);
  Pending pending;
  ReadStatus status = Stream(result_path, report, pending, why);
  // Assembly is skipped only when no record could be taken; a damaged file still yields what was
  // read.
  if (status == ReadStatus::kNotResultFile || status == ReadStatus::kUnreadable) return status;
  Assembler(report, job).Run(pending);
  // The job's problem is reported only for a whole result file, so a damaged result's reason stays
  // in why.
  if (status == ReadStatus::kWhole && !job_problem.empty()) {
    why = job_problem;
    status = ReadStatus::kJobUnreadable;
  }
  return status;
}

}  // namespace vox::tools::report

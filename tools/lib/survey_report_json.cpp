// The report as JSON (every value of the model, documented in docs/voxreport.md) and as
// GeoJSON (points, vectors as lines, the rays of each fan as a track).
#include <nlohmann/json.hpp>

#include "survey_report.h"
#include "survey_report_adjustment.h"
#include "survey_report_geodesy.h"

namespace vox::tools::report {
namespace {

using Json = nlohmann::ordered_json;

// An absent optional becomes JSON null, so the key is present even when there is no value.
template <typename T>
Json Maybe(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// x, y, z, lat, lon, height (and the angles in degrees, minutes and seconds) into `j`.
void Position(Json& j, const Xyz& p, const Geodetic& g, bool known) {
  // Every key is first set to null so that, with ordered_json keeping insertion order, each object
  // has the same keys in the same order whether or not its position is known.
  for (const char* key : {"x", "y", "z", "lat", "lon", "height", "lat_dms", "lon_dms"})
    j[key] = nullptr;
  if (!known) return;
  j["x"] = p.x, j["y"] = p.y, j["z"] = p.z;
  j["lat"] = g.lat, j["lon"] = g.lon, j["height"] = g.height;
  j["lat_dms"] = LatitudeDms(g.lat), j["lon_dms"] = LongitudeDms(g.lon);
}

Json EnuJson(const Enu& e) {
  return Json{{"east", e.east}, {"north", e.north}, {"up", e.up}};
}

Json PointJson(const Point& p) {
  // The source is null for a point without a position.
  Json j{{"id", p.id}, {"name", p.name}, {"source", p.has_position ? Json(p.source) : Json()}};
  Position(j, p.xyz, p.geo, p.has_position);
  return j;
}

Json OccupationJson(const Occupation& o) {
  Json j{{"id", o.id},
         {"point_id", o.point_id},
         {"point", o.point_name},
         {"receiver", o.receiver},
         {"antenna", o.antenna},
         {"antenna_height", o.antenna_height},
         {"first", o.first},
         {"last", o.last},
         {"epochs", o.epochs}};
  Position(j, o.nav, o.nav_geo, o.has_nav);
  // The sigmas and correlations are written whether or not the occupation has a navigation
  // position.
  j["sigma_x"] = o.sigma_x, j["sigma_y"] = o.sigma_y, j["sigma_z"] = o.sigma_z;
  j["corr_xy"] = o.corr_xy, j["corr_xz"] = o.corr_xz, j["corr_yz"] = o.corr_yz;
  j["sigma_east"] = o.sigma_east, j["sigma_north"] = o.sigma_north, j["sigma_up"] = o.sigma_up;
  return j;
}

Json VectorJson(const Vector& v) {
  Json j{{"id", v.id}, {"from_id", v.from_id}, {"to_id", v.to_id},   {"from", v.from},
         {"to", v.to}, {"solved", v.solved},   {"status", v.status}, {"flags", v.flags}};
  // Null placeholders fix the key order; they are filled only for a solved vector.
  for (const char* key : {"dx", "dy", "dz", "length", "east", "north", "up"})
    j[key] = nullptr;
  if (v.solved) {
    j["dx"] = v.dx, j["dy"] = v.dy, j["dz"] = v.dz, j["length"] = v.length;
    j["east"] = v.enu.east, j["north"] = v.enu.north, j["up"] = v.enu.up;
  }
  j["rms"] = Maybe(v.rms), j["ratio"] = Maybe(v.ratio), j["epochs"] = Maybe(v.epochs);
  j["double_differences"] = Maybe(v.double_differences);
  j["ambiguities"] = Maybe(v.ambiguities);
  j["sigma0"] = Maybe(v.sigma0), j["base_rms"] = Maybe(v.base_rms);
  Json base, rover;
  // The base and rover positions are null for an unsolved vector.
  Position(base, v.base, v.base_geo, v.solved);
  Position(rover, v.rover, v.rover_geo, v.solved);
  j["base"] = std::move(base);
  j["rover"] = std::move(rover);
  return j;
}

Json FanJson(const Fan& f) {
  Json j{{"id", f.id},
         {"point_id", f.point_id},
         {"base_name", f.base_name},
         {"point_name", f.point_name},
         {"rays", f.rays.size()},
         {"fixed", f.fixed},
         {"float", f.floating},
         {"code", f.code},
         {"none", f.none}};
  Json base;
  Position(base, f.base, f.base_geo, f.has_position);
  j["base"] = std::move(base);
  j["mean"] = EnuJson(f.mean);
  j["spread"] = EnuJson(f.spread);
  Json rays = Json::array();
  for (const Ray& r : f.rays) {
    Json ray{{"time", r.time}, {"gps_seconds", r.gps_seconds}, {"status", r.status}};
    // Rays always carry a position.
    Position(ray, r.xyz, r.geo, true);
    ray["east"] = r.enu.east, ray["north"] = r.enu.north, ray["up"] = r.enu.up;
    ray["satellites"] = r.satellites, ray["hdop"] = r.hdop, ray["rms"] = Maybe(r.rms);
    rays.push_back(std::move(ray));
  }
  j["ray_list"] = std::move(rays);
  return j;
}

// Writes the three components under the key names given, which serves both the sigmas and the
// residuals.
Json XyzJson(const Xyz& v, const char* x, const char* y, const char* z) {
  return Json{{x, v.x}, {y, v.y}, {z, v.z}};
}

// The adjustment, or null when the result holds none.
Json AdjustmentJson(const Adjustment& a) {
  if (!a.present) return nullptr;
  Json j{{"notes", a.notes}};
  Json& tests = j["tests"] = Json::array();
  for (const AdjustmentTest& t : a.tests)
    tests.push_back({{"step", t.step},
                     {"passed", t.degrees_of_freedom > 0 ? Json(t.passed) : Json()},
                     {"weighted_squares", t.weighted_squares},
                     {"degrees_of_freedom", t.degrees_of_freedom},
                     {"bound", t.bound},
                     {"variance_factor", t.variance_factor}});
  Json& points = j["points"] = Json::array();
  for (const AdjustedPoint& p : a.points) {
    Json point{{"name", p.name}, {"known", p.known}};
    Position(point, p.xyz, p.geo, true);
    // update merges the sigma_x/y/z keys into the point after its position keys.
    point.update(XyzJson(p.sigma, "sigma_x", "sigma_y", "sigma_z"));
    point["sigma_east"] = p.sigma_enu.east, point["sigma_north"] = p.sigma_enu.north;
    point["sigma_up"] = p.sigma_enu.up;
    points.push_back(std::move(point));
  }
  Json& residuals = j["residuals"] = Json::array();
  for (const BaselineResidual& b : a.residuals) {
    Json r{{"vector", b.vector}, {"from", b.from}, {"to", b.to}, {"session", b.session}};
    r.update(XyzJson(b.residual, "dx", "dy", "dz"));
    r["standardised"] = Json::array({b.standardised.x, b.standardised.y, b.standardised.z});
    r["largest"] = b.largest, r["flagged"] = b.flagged;
    residuals.push_back(std::move(r));
  }
  Json& loops = j["loops"] = Json::array();
  for (const LoopMisclosure& l : a.loops) {
    Json loop{{"points", Json::array({l.points[0], l.points[1], l.points[2]})}};
    loop.update(XyzJson(l.misclosure, "dx", "dy", "dz"));
    loop["length"] = l.length, loop["perimeter"] = l.perimeter, loop["ppm"] = l.ppm;
    loops.push_back(std::move(loop));
  }
  Json& left_out = j["left_out"] = Json::array();
  for (const DependentBaseline& d : a.left_out)
    left_out.push_back(
        {{"vector", d.vector}, {"from", d.from}, {"to", d.to}, {"session", d.session}});
  // suspect stays null unless FindSuspectSession has set one.
  j["suspect"] = nullptr;
  if (a.suspect)
    j["suspect"] = {{"session", a.suspect->session},   {"largest", a.suspect->largest},
                    {"baseline", a.suspect->baseline}, {"occupations", a.suspect->occupations},
                    {"first", a.suspect->first},       {"last", a.suspect->last}};
  return j;
}

Json Coordinates(const Geodetic& g) {
  // GeoJSON orders coordinates as longitude, latitude, height.
  return Json::array({g.lon, g.lat, g.height});
}

Json Feature(Json geometry, Json properties) {
  return Json{{"type", "Feature"},
              {"geometry", std::move(geometry)},
              {"properties", std::move(properties)}};
}

std::string Dump(const Json& j) {
  // One-space indent. ensure_ascii false keeps UTF-8 such as the degree sign, and the replace
  // handler writes U+FFFD for invalid UTF-8 in names or messages instead of throwing.
  return j.dump(1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void WriteJson(const SurveyReport& r, std::ostream& out) {
  // An empty job path or fault is written as null rather than as an empty string.
  Json j{{"result", r.result_path},
         {"job", r.job_path.empty() ? Json() : Json(r.job_path)},
         {"reference_engines", r.reference_engines},
         {"vector_values", r.vector_values},
         {"ray_values", r.ray_values},
         {"fault", r.fault.empty() ? Json() : Json(r.fault)}};
  Json& points = j["points"] = Json::array();
  for (const Point& p : r.points)
    points.push_back(PointJson(p));
  Json& occupations = j["occupations"] = Json::array();
  for (const Occupation& o : r.occupations)
    occupations.push_back(OccupationJson(o));
  Json& vectors = j["vectors"] = Json::array();
  for (const Vector& v : r.vectors)
    vectors.push_back(VectorJson(v));
  Json& fans = j["fans"] = Json::array();
  for (const Fan& f : r.fans)
    fans.push_back(FanJson(f));
  j["adjustment"] = AdjustmentJson(r.adjustment);
  Json& messages = j["messages"] = Json::array();
  for (const Message& m : r.messages)
    messages.push_back(Json{{"kind", m.kind}, {"text", m.text}, {"offset", m.offset}});
  out << Dump(j) << '\n';
}

void WriteGeoJson(const SurveyReport& r, std::ostream& out) {
  Json features = Json::array();
  for (const Point& p : r.points) {
    if (!p.has_position) continue;
    Json properties{{"kind", "point"},
                    {"id", p.id},
                    {"name", p.name},
                    {"source", p.source},
                    {"height", p.geo.height}};
    // Sigma properties are added only for points that the adjustment placed.
    if (const AdjustedPoint* a = AdjustedPointNamed(r, p.name)) {
      properties["sigma_east"] = a->sigma_enu.east, properties["sigma_north"] = a->sigma_enu.north;
      properties["sigma_up"] = a->sigma_enu.up;
    }
    features.push_back(
        Feature({{"type", "Point"}, {"coordinates", Coordinates(p.geo)}}, std::move(properties)));
  }
  for (const Vector& v : r.vectors) {
    if (!v.solved) continue;
    const Json line = Json::array({Coordinates(v.base_geo), Coordinates(v.rover_geo)});
    // Each solved vector becomes a line from its base position to its rover position.
    features.push_back(
        Feature({{"type", "LineString"}, {"coordinates", line}}, {{"kind", "vector"},
                                                                  {"id", v.id},
                                                                  {"from", v.from},
                                                                  {"to", v.to},
                                                                  {"status", v.status},
                                                                  {"length", v.length}}));
  }
  for (const Fan& f : r.fans) {
    if (f.rays.size() < 2) continue;  // a line needs two positions
    Json track = Json::array();
    for (const Ray& ray : f.rays)
      track.push_back(Coordinates(ray.geo));
    features.push_back(Feature({{"type", "LineString"}, {"coordinates", std::move(track)}},
                               {{"kind", "fan"},
                                {"id", f.id},
                                {"base", f.base_name},
                                {"rays", f.rays.size()},
                                {"fixed", f.fixed}}));
  }
  // All features go into a single FeatureCollection.
  out << Dump(Json{{"type", "FeatureCollection"}, {"features", std::move(features)}}) << '\n';
}

}  // namespace vox::tools::report

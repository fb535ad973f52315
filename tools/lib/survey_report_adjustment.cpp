/*
 * Turns the engine's adjustment lines into the report's Adjustment model, storing millimetre
 * values as metres. TakeAdjustmentLine offers each line to the test, baseline, loop, point and
 * note parsers in turn, and the first that accepts it keeps it. Each parser returns false without
 * side effects on text it does not fully match, so the next one can try. FindSuspectSession then
 * picks the flagged baseline with the largest standardised residual. It numbers sessions the way
 * the engine does to list that session's occupations and time span.
 */
#include "survey_report_adjustment.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "survey_report_geodesy.h"

namespace vox::tools::report {
namespace {

// The lines give residuals, sigmas and misclosures in millimetres; multiplying by this stores
// metres.
constexpr double kMm = 1e-3;

// rfind from position 0 only compares at the start, so a prefix later in the text does not match.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// "vector N (A - B) session S: " at the start of the text; `rest` is what follows.
bool SessionLabel(const std::string& text, uint32_t& vector, std::string& from, std::string& to,
                  int& session, std::string& rest) {
  int used = 0;
  // %n only stores a count once sscanf has matched " (" after the number, so used == 0 means the
  // text ended or differed before the names.
  if (std::sscanf(text.c_str(), "vector %u (%n", &vector, &used) != 1 || used == 0) return false;
  // For example, "vector 3 (A - B) session 2: residual ..." gives from "A", to "B", session 2, and
  // rest "residual ...".
  const size_t close = text.find(") session ", used);
  if (close == std::string::npos) return false;
  const std::string ends = text.substr(used, close - used);
  // The two names are split at the first " - " between the parentheses.
  const size_t dash = ends.find(" - ");
  if (dash == std::string::npos) return false;
  from = ends.substr(0, dash), to = ends.substr(dash + 3);
  int after = 0;
  if (std::sscanf(text.c_str() + close, ") session %d: %n", &session, &after) != 1 || after == 0)
    return false;
  rest = text.substr(close + after);
  return true;
}

bool TakeTest(const std::string& text, Adjustment& a) {
  const size_t colon = text.find(" adjustment: global test ");
  if (colon == std::string::npos) return false;
  AdjustmentTest t;
  t.step = text.substr(0, colon);
  // Any other step text is refused, leaving the line to the later parsers.
  if (t.step != "minimally constrained" && t.step != "constrained") return false;
  char verdict[16] = {};
  if (std::sscanf(text.c_str() + colon,
                  " adjustment: global test %15[A-Za-z], v'Pv %lf with %u degrees of freedom "
                  "(bound %lf at 95%%), variance factor %lf",
                  verdict, &t.weighted_squares, &t.degrees_of_freedom, &t.bound,
                  &t.variance_factor) != 5)
    return false;
  // Any verdict word other than "passed" counts as a failed test.
  t.passed = std::string(verdict) == "passed";
  a.tests.push_back(t);
  return true;
}

bool TakeBaseline(const std::string& text, Adjustment& a) {
  BaselineResidual r;
  std::string rest;
  if (!SessionLabel(text, r.vector, r.from, r.to, r.session, rest)) return false;
  // A left-out baseline must match this text exactly and records no residual.
  if (rest == "left out of the adjustment, a sum of independent baselines of its session") {
    a.left_out.push_back({r.vector, r.from, r.to, r.session});
    return true;
  }
  int used = 0;
  if (std::sscanf(rest.c_str(),
                  "residual dX %lf dY %lf dZ %lf mm, standardised %lf %lf %lf, largest %lf%n",
                  &r.residual.x, &r.residual.y, &r.residual.z, &r.standardised.x, &r.standardised.y,
                  &r.standardised.z, &r.largest, &used) != 7)
    return false;
  r.residual = Xyz{r.residual.x * kMm, r.residual.y * kMm, r.residual.z * kMm};
  // The baseline is flagged only when " FLAGGED" is the whole remainder after the largest value.
  r.flagged = rest.compare(used, std::string::npos, " FLAGGED") == 0;
  a.residuals.push_back(r);
  return true;
}

bool TakeLoop(const std::string& text, Adjustment& a) {
  const size_t colon = text.find(": misclosure ");
  if (!StartsWith(text, "loop ") || colon == std::string::npos) return false;
  LoopMisclosure l;
  std::string names = text.substr(5, colon - 5);
  // Exactly three names are allowed: the first two must be followed by " - " and the third must
  // not. "loop A - B - C" gives A, B and C, while a fourth name leaves a dash when k is 2 and
  // fails.
  for (int k = 0; k < 3; ++k) {
    const size_t dash = names.find(" - ");
    if ((dash == std::string::npos) != (k == 2)) return false;
    l.points[k] = names.substr(0, dash);
    if (dash != std::string::npos) names.erase(0, dash + 3);
  }
  double km = 0;
  if (std::sscanf(text.c_str() + colon,
                  ": misclosure dX %lf dY %lf dZ %lf mm, %lf mm over %lf km (%lf ppm)",
                  &l.misclosure.x, &l.misclosure.y, &l.misclosure.z, &l.length, &km, &l.ppm) != 6)
    return false;
  l.misclosure = Xyz{l.misclosure.x * kMm, l.misclosure.y * kMm, l.misclosure.z * kMm};
  // The misclosure length is stored in metres from mm, and the perimeter in metres from km.
  l.length *= kMm;
  l.perimeter = km * 1e3;
  a.loops.push_back(l);
  return true;
}

bool TakePoint(const std::string& text, Adjustment& a) {
  // Searching from the end lets a name contain ": X "; colon < 9 keeps the name's length from
  // going negative.
  const size_t colon = text.rfind(": X ");
  if (!StartsWith(text, "adjusted ") || colon == std::string::npos || colon < 9) return false;
  AdjustedPoint p;
  p.name = text.substr(9, colon - 9);
  Xyz& s = p.sigma;
  Enu& e = p.sigma_enu;
  int used = 0;
  if (std::sscanf(text.c_str() + colon,
                  ": X %lf Y %lf Z %lf m, sigma X %lf Y %lf Z %lf mm, E %lf N %lf U %lf mm%n",
                  &p.xyz.x, &p.xyz.y, &p.xyz.z, &s.x, &s.y, &s.z, &e.east, &e.north, &e.up,
                  &used) != 9)
    return false;
  s = Xyz{s.x * kMm, s.y * kMm, s.z * kMm};
  e = Enu{e.east * kMm, e.north * kMm, e.up * kMm};
  // The point counts as known only when " (known)" is exactly what follows the parsed numbers.
  p.known = text.compare(colon + used, std::string::npos, " (known)") == 0;
  p.geo = ToGeodetic(p.xyz);
  a.points.push_back(p);
  return true;
}

bool TakeNote(const std::string& text, Adjustment& a) {
  if (!StartsWith(text, "no network adjustment: ") &&
      !StartsWith(text, "no adjustment to the known points: "))
    return false;
  a.notes.push_back(text);
  return true;
}

// A pair of occupations that observed a vector together, as the engine pairs them.
struct Pair {
  const Occupation* ends[2];
  double from, to;
};

}  // namespace

bool TakeAdjustmentLine(const std::string& text, Adjustment& a) {
  // The || chain short-circuits, so only the first parser that accepts the line stores it. present
  // stays true once any line is taken.
  const bool taken = TakeTest(text, a) || TakeBaseline(text, a) || TakeLoop(text, a) ||
                     TakePoint(text, a) || TakeNote(text, a);
  a.present |= taken;
  return taken;
}

const AdjustedPoint* AdjustedPointNamed(const SurveyReport& r, const std::string& name) {
  for (const AdjustedPoint& p : r.adjustment.points)
    if (p.name == name) return &p;
  return nullptr;
}

// The engine numbers its sessions in time order over the pairs of occupations that observed
// a vector together: a pair starting after every earlier pair has ended opens the next
// session. The same numbering here finds the occupations of the suspect session.
void FindSuspectSession(SurveyReport& r) {
  const BaselineResidual* worst = nullptr;
  for (const BaselineResidual& b : r.adjustment.residuals)
    if (b.flagged && (worst == nullptr || b.largest > worst->largest)) worst = &b;
  if (worst == nullptr) return;
  std::vector<Pair> pairs;
  for (const Vector& v : r.vectors)
    for (const Occupation& a : r.occupations)
      for (const Occupation& b : r.occupations) {
        // Every ordered pair of distinct occupations standing on the vector's from and to points
        // is considered; vectors with from_id 0 are skipped.
        if (a.id == b.id || a.point_id != v.from_id || b.point_id != v.to_id || v.from_id == 0)
          continue;
        const double from = std::max(a.first_gps, b.first_gps);
        const double to = std::min(a.last_gps, b.last_gps);
        // Both occupations need epochs and at least one second of common time, the same threshold
        // as kNetworkMinOverlap.
        if (a.epochs > 0 && b.epochs > 0 && to - from >= 1.0) pairs.push_back({{&a, &b}, from, to});
      }
  // A stable sort keeps pairs with equal start times in the order they were found.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& x, const Pair& y) { return x.from < y.from; });
  SuspectSession s;
  s.session = worst->session;
  s.largest = worst->largest;
  s.baseline =
      "vector " + std::to_string(worst->vector) + " (" + worst->from + " - " + worst->to + ")";
  // The map keeps each occupation once, listed by ascending id.
  std::map<uint32_t, std::string> occupations;  // by number, with their points' names
  int current = 0;
  double end = -1e300;
  for (const Pair& p : pairs) {
    // For pairs [0,100], [50,200] and [300,400]: 0 opens session 1, 50 < 100 stays in it with end
    // 200, and 300 >= 200 opens session 2.
    if (p.from >= end) ++current;
    end = std::max(end, p.to);
    if (current != s.session) continue;
    for (const Occupation* o : p.ends) {
      occupations[o->id] = o->point_name;
      // first and last are compared as strings, and an empty first means it is not yet set.
      if (s.first.empty() || o->first < s.first) s.first = o->first;
      if (o->last > s.last) s.last = o->last;
    }
  }
  for (const auto& [id, point] : occupations) {
    s.occupations.push_back(id);
    s.occupation_points.push_back(point);
  }
  r.adjustment.suspect = s;
}

}  // namespace vox::tools::report

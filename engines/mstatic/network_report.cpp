#include "network_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "local_covariance.h"
#include "network_adjustment.h"

namespace voxeng::mstatic {

namespace {

using io::kInfo;
using io::kWarning;

// A known point given without its sigma is held as firmly as a good control mark.
constexpr double kDefaultKnownSigma = 0.001;  // m

// The part of a baseline's error that grows with its length and that sessions close in time
// share (broadcast orbits, what is left of the ionosphere): repeats and loops cannot see it,
// so it stays out of the test of the observations, but the point sigmas must carry it. Over
// simulated networks (seeds 1 to 5) half a part per million makes the marks' errors pass a
// chi-square test against their sigmas, which the random part alone does not.
constexpr double kSharedPpm = 0.5e-6;

// The adjustment's view of the job: its points (those with a baseline in the adjustment)
// and the independent session baselines, each remembering where it came from.
struct Network {
  std::vector<uint32_t> point_ids;
  std::vector<std::string> point_names;
  std::vector<net::Point> points;
  std::vector<net::Baseline> baselines;
  std::vector<size_t> source;           // per baseline: its index into the session baselines
  std::vector<net::Baseline> observed;  // every solved session baseline, dependent ones too
};

size_t PointIndex(Network& n, uint32_t id, const std::string& name) {
  for (size_t k = 0; k < n.point_ids.size(); ++k)
    if (n.point_ids[k] == id) return k;
  net::Point p;
  if (const auto known = io::PointPosition(id); known && known->site_type == VOX_SITE_KNOWN) {
    p.known = known->xyz;
    p.known_sigma = known->rms > 0 ? known->rms : kDefaultKnownSigma;
  }
  n.point_ids.push_back(id);
  n.point_names.push_back(name);
  n.points.push_back(p);
  return n.point_ids.size() - 1;
}

// The session's baseline from the vector's first point to its second.
Vec3 Delta(const vox_VectorResult& r) {
  const Vec3 d{r.baseline[0], r.baseline[1], r.baseline[2]};
  return r.reversed ? -1.0 * d : d;
}

std::string SessionLabel(const std::vector<io::StaticVector>& vectors, const SessionBaseline& b) {
  return io::VectorLabel(vectors[b.vector]) + " session " + std::to_string(b.session);
}

// Every solved session baseline; of each session only the independent ones go in, and the
// others are named.
Network BuildNetwork(const std::vector<io::StaticVector>& vectors,
                     const std::vector<SessionBaseline>& all, io::Reporter& report) {
  std::vector<net::Baseline> candidates;
  std::vector<size_t> source;
  std::map<int, std::vector<size_t>> by_session;
  Network n;
  for (size_t k = 0; k < all.size(); ++k) {
    if (!all[k].solution.record.solved) continue;
    const io::StaticVector& v = vectors[all[k].vector];
    net::Baseline b;
    b.from = PointIndex(n, v.points[0], v.names[0]);
    b.to = PointIndex(n, v.points[1], v.names[1]);
    b.delta = Delta(all[k].solution.record);
    b.covariance = all[k].solution.covariance;
    b.session = all[k].session;
    by_session[b.session].push_back(candidates.size());
    candidates.push_back(b);
    source.push_back(k);
  }
  n.observed = candidates;
  std::vector<bool> taken(candidates.size(), false);
  for (const auto& [session, members] : by_session)
    for (size_t k : net::IndependentOfSession(candidates, members))
      taken[k] = true;
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (taken[k]) {
      n.baselines.push_back(candidates[k]);
      n.source.push_back(source[k]);
    } else {
      report.Message(kInfo, SessionLabel(vectors, all[source[k]]) +
                                ": left out of the adjustment, a sum of independent baselines "
                                "of its session");
    }
  }
  return n;
}

// The baselines with their shared, length-proportional error added, alike in every direction.
std::vector<net::Baseline> WithSharedError(const Network& n) {
  std::vector<net::Baseline> out = n.baselines;
  for (net::Baseline& b : out) {
    const double shared = kSharedPpm * Norm(b.delta);
    for (size_t i = 0; i < 3; ++i)
      b.covariance(i, i) += shared * shared;
  }
  return out;
}

void ReportTest(const char* name, const net::Adjustment& a, io::Reporter& report) {
  char text[240];
  std::snprintf(text, sizeof text,
                "%s adjustment: global test %s, v'Pv %.2f with %zu degrees of freedom (bound "
                "%.2f at 95%%), variance factor %.2f",
                name, a.global_test_passed ? "passed" : "FAILED", a.weighted_squares, a.redundancy,
                a.chi2_upper, a.variance_factor);
  report.Message(a.global_test_passed ? kInfo : kWarning, text);
}

void ReportResiduals(const std::vector<io::StaticVector>& vectors,
                     const std::vector<SessionBaseline>& all, const Network& n,
                     const net::Adjustment& a, io::Reporter& report) {
  for (size_t k = 0; k < n.baselines.size(); ++k) {
    const net::BaselineResidual& r = a.residuals[k];
    char text[240];
    std::snprintf(text, sizeof text,
                  ": residual dX %.1f dY %.1f dZ %.1f mm, standardised %.2f %.2f %.2f, "
                  "largest %.2f%s",
                  r.residual[0] * 1e3, r.residual[1] * 1e3, r.residual[2] * 1e3, r.standardised[0],
                  r.standardised[1], r.standardised[2], r.largest, r.flagged ? " FLAGGED" : "");
    report.Message(r.flagged ? kWarning : kInfo, SessionLabel(vectors, all[n.source[k]]) + text);
  }
}

// Whether all observations of the triangle's sides come from one session: such a loop
// closes by construction and says nothing.
bool WithinOneSession(const Network& n, const net::LoopMisclosure& loop) {
  std::set<int> sessions;
  for (const net::Baseline& b : n.observed)
    for (int side = 0; side < 3; ++side) {
      const size_t p = loop.points[side], q = loop.points[(side + 1) % 3];
      if ((b.from == p && b.to == q) || (b.from == q && b.to == p)) sessions.insert(b.session);
    }
  return sessions.size() < 2;
}

// The triangles of every observed baseline, each pair taken as the mean of its sessions, so
// that a loop closes through baselines of different sessions.
void ReportLoops(const Network& n, io::Reporter& report) {
  for (const net::LoopMisclosure& loop : net::TriangleMisclosures(n.points.size(), n.observed)) {
    if (WithinOneSession(n, loop)) continue;
    char text[240];
    std::snprintf(text, sizeof text,
                  "loop %s - %s - %s: misclosure dX %.1f dY %.1f dZ %.1f mm, %.1f mm over "
                  "%.3f km (%.2f ppm)",
                  n.point_names[loop.points[0]].c_str(), n.point_names[loop.points[1]].c_str(),
                  n.point_names[loop.points[2]].c_str(), loop.misclosure[0] * 1e3,
                  loop.misclosure[1] * 1e3, loop.misclosure[2] * 1e3, loop.length * 1e3,
                  loop.perimeter / 1e3,
                  loop.perimeter > 0 ? loop.length / loop.perimeter * 1e6 : 0);
    report.Message(kInfo, text);
  }
}

double Sigma(const SymMatrix& c, size_t i) {
  return c(i, i) > 0 ? std::sqrt(c(i, i)) : 0;
}

void ReportPoints(const Network& n, const net::Adjustment& a, io::Reporter& report) {
  for (size_t k = 0; k < n.points.size(); ++k) {
    const Vec3& x = a.coordinates[k];
    const SymMatrix& c = a.covariances[k];
    // The sigmas along east, north and up.
    const SymMatrix local = EcefToEnuCovariance(c, x);
    double enu[3];
    for (size_t i = 0; i < 3; ++i)
      enu[i] = Sigma(local, i);
    char text[240];
    std::snprintf(text, sizeof text,
                  "adjusted %s: X %.4f Y %.4f Z %.4f m, sigma X %.1f Y %.1f Z %.1f mm, "
                  "E %.1f N %.1f U %.1f mm%s",
                  n.point_names[k].c_str(), x[0], x[1], x[2], Sigma(c, 0) * 1e3, Sigma(c, 1) * 1e3,
                  Sigma(c, 2) * 1e3, enu[0] * 1e3, enu[1] * 1e3, enu[2] * 1e3,
                  n.points[k].known ? " (known)" : "");
    report.Message(kInfo, text);
  }
}

double Rms3(const SymMatrix& c) {
  const double t = c(0, 0) + c(1, 1) + c(2, 2);
  return t > 0 ? std::sqrt(t) : 0;
}

// One result per vector. With the adjustment: its first solved session's record carrying the
// adjusted vector from the adjusted base, with the rms of all its sessions combined.
void StoreVectors(const std::vector<io::StaticVector>& vectors,
                  const std::vector<SessionBaseline>& all, const Network* n,
                  const net::Adjustment* a, io::Reporter& report) {
  for (size_t v = 0; v < vectors.size(); ++v) {
    const SessionBaseline* first = nullptr;
    double weight = 0;
    for (const SessionBaseline& b : all) {
      if (b.vector != v) continue;
      if (first == nullptr || (!first->solution.record.solved && b.solution.record.solved))
        first = &b;
      if (b.solution.record.solved && b.solution.record.baseline_rms > 0)
        weight += 1.0 / (b.solution.record.baseline_rms * b.solution.record.baseline_rms);
    }
    if (first == nullptr) continue;
    vox_VectorResult r = first->solution.record;
    if (r.solved && n != nullptr && a != nullptr) {
      size_t ends[2] = {SIZE_MAX, SIZE_MAX};
      for (size_t p = 0; p < n->point_ids.size(); ++p)
        for (int e = 0; e < 2; ++e)
          if (n->point_ids[p] == vectors[v].points[e]) ends[e] = p;
      if (ends[0] != SIZE_MAX && ends[1] != SIZE_MAX) {
        const size_t base = ends[r.reversed ? 1 : 0], rover = ends[r.reversed ? 0 : 1];
        const Vec3 d = a->coordinates[rover] - a->coordinates[base];
        for (int c = 0; c < 3; ++c) {
          r.base[c] = a->coordinates[base][c];
          r.baseline[c] = d[c];
        }
        r.base_rms = static_cast<float>(Rms3(a->covariances[base]));
        r.stored_f = r.base_rms;
        if (weight > 0) r.baseline_rms = r.stored_b = static_cast<float>(1 / std::sqrt(weight));
      }
    }
    vox_SetVectorResultEx(report.writer(), vectors[v].id, &r);
  }
}

}  // namespace

void AdjustAndStore(const std::vector<io::StaticVector>& vectors,
                    const std::vector<SessionBaseline>& baselines, io::Reporter& report) {
  const Network n = BuildNetwork(vectors, baselines, report);
  const net::Adjustment minimal = net::Adjust(n.points, n.baselines, net::Constraint::kMinimal);
  if (!minimal.ok) {
    report.Message(kWarning, "no network adjustment: " + minimal.why);
    StoreVectors(vectors, baselines, nullptr, nullptr, report);
    return;
  }
  ReportTest("minimally constrained", minimal, report);
  ReportResiduals(vectors, baselines, n, minimal, report);
  ReportLoops(n, report);
  const net::Adjustment held =
      net::Adjust(n.points, WithSharedError(n), net::Constraint::kKnownPoints);
  if (!held.ok) {
    // Without a known point the minimal adjustment's coordinates hang on an arbitrary
    // origin: the vectors keep their session solutions.
    report.Message(kWarning, "no adjustment to the known points: " + held.why);
    StoreVectors(vectors, baselines, nullptr, nullptr, report);
    return;
  }
  ReportTest("constrained", held, report);
  ReportPoints(n, held, report);
  StoreVectors(vectors, baselines, &n, &held, report);
}

}  // namespace voxeng::mstatic

/*
 * Converts Earth-centred WGS84 coordinates into latitude, longitude and height, and vectors and
 * covariances into a point's local east/north/up frame, and formats angles as degrees, minutes and
 * seconds. ToEnu and ToLocalSigmas both take the rotation matrix that GeographicLib's geocentric
 * Reverse fills at the given point, and apply its transpose to move Earth-centred components into
 * the local frame. Every function is independent and keeps no state.
 */
#include "survey_report_geodesy.h"

#include <cmath>
#include <vector>

#include <GeographicLib/DMS.hpp>
#include <GeographicLib/Geocentric.hpp>

namespace vox::tools::report {
namespace {

// The rotation from the local east/north/up frame at `at` to Earth-centred axes, row-major.
std::vector<double> LocalRotation(const Xyz& at) {
  std::vector<double> m(9);
  double lat, lon, h;
  // Reverse fills `m` with the row-major rotation from local east/north/up to Earth-centred axes;
  // the latitude, longitude and height it also returns are not used.
  GeographicLib::Geocentric::WGS84().Reverse(at.x, at.y, at.z, lat, lon, h, m);
  return m;
}

double SignedRoot(double v) {
  // Keeps the sign of a covariance so a negative correlation stays visible; for example -0.0004
  // becomes -0.02 and 0.0004 becomes 0.02.
  return v < 0 ? -std::sqrt(-v) : std::sqrt(v);
}

std::string Dms(double degrees, GeographicLib::DMS::flag hemisphere) {
  // SECOND with five decimals gives seconds to 1e-5; the library marks degrees with 'd', which the
  // loop replaces by the UTF-8 degree sign.
  const std::string text =
      GeographicLib::DMS::Encode(degrees, GeographicLib::DMS::SECOND, 5, hemisphere);
  std::string out;
  for (char c : text) {
    if (c == 'd') {
      out += "\u00B0";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Geodetic ToGeodetic(const Xyz& p) {
  Geodetic g;
  GeographicLib::Geocentric::WGS84().Reverse(p.x, p.y, p.z, g.lat, g.lon, g.height);
  return g;
}

Enu ToEnu(const Xyz& at, const Xyz& d) {
  const std::vector<double> m = LocalRotation(at);
  // The transpose takes Earth-centred components into the local frame.
  return Enu{m[0] * d.x + m[3] * d.y + m[6] * d.z, m[1] * d.x + m[4] * d.y + m[7] * d.z,
             m[2] * d.x + m[5] * d.y + m[8] * d.z};
}

LocalSigmas ToLocalSigmas(const Xyz& at, const double sigma[3], const double corr_xy,
                          const double corr_xz, const double corr_yz) {
  // The full 3x3 covariance is rebuilt from the standard deviations and correlations, so it is
  // symmetric by construction.
  const double c[3][3] = {
      {sigma[0] * sigma[0], corr_xy * sigma[0] * sigma[1], corr_xz * sigma[0] * sigma[2]},
      {corr_xy * sigma[0] * sigma[1], sigma[1] * sigma[1], corr_yz * sigma[1] * sigma[2]},
      {corr_xz * sigma[0] * sigma[2], corr_yz * sigma[1] * sigma[2], sigma[2] * sigma[2]}};
  const std::vector<double> m = LocalRotation(at);
  // local = Mt C M
  double local[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
          local[i][j] += m[k * 3 + i] * c[k][l] * m[l * 3 + j];
  // Rounding can leave a diagonal entry slightly below zero, so it is clamped before the root. The
  // off-diagonal slots pick [1][0] for north-east, [0][2] for east-up and [2][1] for up-north,
  // with index 0 east, 1 north and 2 up.
  return LocalSigmas{std::sqrt(std::max(local[0][0], 0.0)),
                     std::sqrt(std::max(local[1][1], 0.0)),
                     std::sqrt(std::max(local[2][2], 0.0)),
                     SignedRoot(local[1][0]),
                     SignedRoot(local[0][2]),
                     SignedRoot(local[2][1])};
}

std::string LatitudeDms(double degrees) {
  return Dms(degrees, GeographicLib::DMS::LATITUDE);
}

std::string LongitudeDms(double degrees) {
  return Dms(degrees, GeographicLib::DMS::LONGITUDE);
}

}  // namespace vox::tools::report

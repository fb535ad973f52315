// Geodesy of the survey report, through GeographicLib on the WGS84 ellipsoid: Earth-centred
// coordinates to latitude, longitude and height, vectors and covariances in a point's local
// east/north/up frame, and angles as degrees, minutes and seconds. The library's own
// ellipsoid code serves the engines; the report uses a separately kept implementation.
#pragma once

#include <string>

#include "survey_report_model.h"

namespace vox::tools::report {

Geodetic ToGeodetic(const Xyz& p);

// A vector (metres, Earth-centred axes) in the local frame at `at`.
Enu ToEnu(const Xyz& at, const Xyz& delta);

// A covariance in Earth-centred axes, given as standard deviations and correlations, turned
// into the local frame at `at`: standard deviations of east, north, up, and the signed square
// roots of the north-east, east-up and up-north covariances.
struct LocalSigmas {
  double east = 0, north = 0, up = 0, ne = 0, eu = 0, un = 0;
};
LocalSigmas ToLocalSigmas(const Xyz& at, const double sigma[3], const double corr_xy,
                          const double corr_xz, const double corr_yz);

// "47°03'24.12345"N" (latitude) or "8°18'35.67891"E" (longitude): seconds with five decimals,
// about a third of a millimetre.
std::string LatitudeDms(double degrees);
std::string LongitudeDms(double degrees);

}  // namespace vox::tools::report

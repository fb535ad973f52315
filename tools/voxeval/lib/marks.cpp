/*
 * Converts latitude, longitude and ellipsoidal height in degrees to ECEF metres through voxeng's
 * GeodeticToEcef, and reads the three numbers of a position file into that form.
 */
#include "marks.h"

#include <fstream>

#include "geodesy.h"

namespace vox::eval {

Xyz FromLatLonHeight(double lat_deg, double lon_deg, double height) {
  return voxeng::GeodeticToEcef({lat_deg * voxeng::kDeg, lon_deg * voxeng::kDeg, height});
}

std::optional<Xyz> ReadPositionFile(const std::string& path) {
  std::ifstream in(path);
  double lat = 0, lon = 0, h = 0;
  if (!(in >> lat >> lon >> h)) return std::nullopt;
  return FromLatLonHeight(lat, lon, h);
}

}  // namespace vox::eval

// A position's 3x3 covariance turned between the Earth-centred axes and the local east, north
// and up ones of a place: engines weigh and report precision along the local axes (floors,
// sigmas a surveyor reads) while they solve in Earth-centred ones.
#pragma once

#include "geodesy.h"
#include "least_squares.h"

namespace voxeng {

SymMatrix EcefToEnuCovariance(const SymMatrix& ecef, const Vec3& at);
SymMatrix EnuToEcefCovariance(const SymMatrix& enu, const Vec3& at);

}  // namespace voxeng

#include "local_covariance.h"

namespace voxeng {

namespace {

// out(i, j) = sum over p, q of a[i][p] c(p, q) a[j][q], with rows a[i] taken from the basis
// as they are (to the local axes) or as its transpose (back to the Earth-centred ones).
template <typename Row>
SymMatrix Turned(const SymMatrix& c, Row row) {
  SymMatrix out(3);
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) {
      double v = 0;
      for (size_t p = 0; p < 3; ++p)
        for (size_t q = 0; q < 3; ++q)
          v += row(i, p) * c(p, q) * row(j, q);
      out(i, j) = v;
    }
  return out;
}

}  // namespace

SymMatrix EcefToEnuCovariance(const SymMatrix& ecef, const Vec3& at) {
  const auto e = EnuBasis(EcefToGeodetic(at));
  return Turned(ecef, [&](size_t i, size_t p) { return e[i][p]; });
}

SymMatrix EnuToEcefCovariance(const SymMatrix& enu, const Vec3& at) {
  const auto e = EnuBasis(EcefToGeodetic(at));
  return Turned(enu, [&](size_t p, size_t i) { return e[i][p]; });
}

}  // namespace voxeng

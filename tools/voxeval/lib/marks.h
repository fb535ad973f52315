// The known coordinates the evaluation measures against: ECEF, metres.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace vox::eval {

using Xyz = std::array<double, 3>;

// Marks in ITRF2014. TLSE is good to about 0.1 m (its 2022 file's header position is 3 m
// off), ESBC to about 2 cm.
inline constexpr Xyz kTlseMark{4627851.6019, 119640.2436, 4372993.7558};
inline constexpr Xyz kEsbcMark{3582104.7594, 532590.1788, 5232755.1268};
inline constexpr Xyz kDelfMark{3924687.2159, 301133.2568, 5001911.1479};
inline constexpr Xyz kZegvMark{3908909.8758, 330933.2631, 5012262.9499};

// Stations 0759 and 3040 of data/gnss: their RINEX header positions, and the pair's
// reference length.
inline constexpr Xyz k0759Header{-3976219.5082, 3382372.5671, 3652512.9849};
inline constexpr Xyz k3040Header{-3978242.4348, 3382841.1715, 3649902.7667};
inline constexpr double k0759To3040Length = 3335.389;

// The ECEF position of a latitude and longitude in degrees and an ellipsoidal height.
Xyz FromLatLonHeight(double lat_deg, double lon_deg, double height);
// A published position file (latitude, longitude, ellipsoidal height); none when it cannot
// be read.
std::optional<Xyz> ReadPositionFile(const std::string& path);

}  // namespace vox::eval

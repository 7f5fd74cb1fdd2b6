// The nearest sub-square search: narrowing a 4-character square to one
// sub-square on its border.
//
// Distances here are on a sphere where one degree of arc is 111.2 km; they
// are single-precision values and every comparison compares two of them
// exactly. Because the cosine of the central angle rounds to single
// precision, neighbouring candidates can have equal distances: the walk then
// moves on, so of equal distances the later letter wins.

#include <cmath>

#include "radio/radio.hpp"
#include "radio/radio_internal.hpp"

namespace radio {
namespace detail {

// 111.2 km per degree of arc, that is 111.2 x 180/pi km per radian.
constexpr long double kSphereRadius = 6371.290681854754L;

float DistanceFromPoint(std::string_view locator, GeoPoint own) {
  const GeoPoint c = LocatorToLatLon(locator.substr(0, 6));
  const long double latC = c.lat, latO = own.lat;
  const long double dLon = static_cast<long double>(c.lon) - own.lon;
  const float a = static_cast<float>(std::sin(latC) * std::sin(latO) + std::cos(latC) * std::cos(latO) * std::cos(dLon));
  return static_cast<float>(kSphereRadius * ArcCosineExtended(a));
}

}  // namespace detail

std::string NearestSubsquare(std::string_view square, GeoPoint own) {
  const std::string s(square.substr(0, 4));
  const auto at = [&](char lonLetter, char latLetter) {
    std::string candidate = s;
    candidate += lonLetter;
    candidate += latLetter;
    return candidate;
  };
  const auto distance = [&](char lonLetter, char latLetter) {
    return detail::DistanceFromPoint(at(lonLetter, latLetter), own);
  };

  const float dSW = distance('A', 'A');
  const float dNW = distance('A', 'X');
  const float dSE = distance('X', 'A');
  const float dNE = distance('X', 'X');

  // The two strict comparisons pick the edge: west (5th letter A), south
  // (6th A), north (6th X) or east (5th X). walksLat: the 6th letter is
  // walked, south to north; otherwise the 5th, west to east.
  bool walksLat;
  char fixed;
  float minimum;
  if (dSW < dNE) {
    walksLat = dNW < dSE;
    fixed = 'A';
    minimum = dSW;
  } else if (dNW < dSE) {
    walksLat = false;
    fixed = 'X';
    minimum = dNW;
  } else {
    walksLat = true;
    fixed = 'X';
    minimum = dSE;
  }

  char current = 'A';
  for (char next = 'B'; next <= 'X'; ++next) {
    const float d = walksLat ? distance(fixed, next) : distance(next, fixed);
    if (d > minimum) break;
    current = next;
    minimum = d;
  }
  return walksLat ? at(fixed, current) : at(current, fixed);
}

}  // namespace radio

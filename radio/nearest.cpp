// SPDX-License-Identifier: GPL-3.0-or-later
// The nearest sub-square search: narrowing a 4-character square to one
// sub-square on its border.
//
// Distances here are on a sphere where one degree of arc is 111.2 km; they
// are single-precision values and every comparison compares two of them
// exactly. Because the cosine of the central angle rounds to single
// precision, neighbouring candidates can have equal distances: the walk then
// moves on, so of equal distances the later letter wins.
//
// NearestSubsquareReference measures each candidate text with
// DistanceFromPoint. NearestSubsquare measures the same candidates with the
// same steps, but computes what repeats once: the own position's sine and
// cosine for the whole search, a row's sine and cosine of latitude and a
// column's cosine of the longitude difference for every candidate in that
// row or column (a walked edge of fixed latitude has one row, one of fixed
// longitude one column), and the far corner's distance, which the walk
// reaches again at X. It takes them in double and proves each rounding to
// single (radio_internal.hpp); a candidate where that fails is measured by
// DistanceFromPoint, so every distance, and so the result, is the
// reference's.

#include <cmath>
#include <optional>
#include <string>

#include "radio/radio.hpp"
#include "radio/radio_internal.hpp"

namespace radio {
namespace {

constexpr int kLast = 23;  // sub-square letter X

// The square followed by the two sub-square letters, given as 0 ... 23.
std::string Candidate(std::string_view square, int subLon, int subLat) {
  std::string candidate(square);
  candidate += static_cast<char>('A' + subLon);
  candidate += static_cast<char>('A' + subLat);
  return candidate;
}

// The search itself, for any measure: `distance(subLon, subLat)` is the
// single-precision distance of a candidate of `square`.
template <typename Distance>
std::string WalkEdge(std::string_view square, Distance&& distance) {
  const float dSW = distance(0, 0);
  const float dNW = distance(0, kLast);
  const float dSE = distance(kLast, 0);
  const float dNE = distance(kLast, kLast);

  // The two strict comparisons pick the edge: west (5th letter A), south
  // (6th A), north (6th X) or east (5th X). walksLat: the 6th letter is
  // walked, south to north; otherwise the 5th, west to east.
  bool walksLat;
  int fixed;
  float minimum;
  if (dSW < dNE) {
    walksLat = dNW < dSE;
    fixed = 0;
    minimum = dSW;
  } else if (dNW < dSE) {
    walksLat = false;
    fixed = kLast;
    minimum = dNW;
  } else {
    walksLat = true;
    fixed = kLast;
    minimum = dSE;
  }

  int current = 0;
  for (int next = 1; next <= kLast; ++next) {
    const float d = walksLat ? distance(fixed, next) : distance(next, fixed);
    if (d > minimum) break;
    current = next;
    minimum = d;
  }
  return walksLat ? Candidate(square, fixed, current) : Candidate(square, current, fixed);
}

}  // namespace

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

std::string NearestSubsquareReference(std::string_view square, GeoPoint own) {
  const std::string s(square.substr(0, 4));
  return WalkEdge(s, [&](int subLon, int subLat) { return DistanceFromPoint(Candidate(s, subLon, subLat), own); });
}

}  // namespace detail

namespace {

// One row of sub-squares of the square: the centres' latitude with its sine
// and cosine.
struct Row {
  int sub;
  float lat;
  long double sinLat, cosLat;
};

// One column: the centres' longitude with the cosine of its difference from
// the own longitude.
struct Column {
  int sub;
  float lon;
  long double cosDLon;
};

// DistanceFromPoint for the sub-squares of one square as seen from one own
// position, with the own position's sine and cosine computed once, all in
// double (DoubleTrig) with each rounding to single proved.
class SquareMeasure {
 public:
  using Trig = detail::DoubleTrig;

  SquareMeasure(std::string_view square, GeoPoint own)
      : square_(square),
        own_(own),
        latDeg_(10 * detail::LetterValue(square, 1) - 90 + detail::DigitValue(square, 3)),
        lonDeg_(20 * detail::LetterValue(square, 0) - 180 + 2 * detail::DigitValue(square, 2)) {
    Trig::SinCos(own.lat, sinO_, cosO_);
  }

  Row RowAt(int sub) const {
    Row r{sub, detail::CentreLatitude(latDeg_, sub, detail::kHalfLat6), 0, 0};
    Trig::SinCos(r.lat, r.sinLat, r.cosLat);
    return r;
  }

  // A longitude difference that double does not hold marks the column with
  // a NaN cosine, which sends its candidates to DistanceFromPoint.
  Column ColumnAt(int sub) const {
    const float lon = detail::CentreLongitude(lonDeg_, sub, detail::kHalfLon6);
    const long double dLon = static_cast<long double>(lon) - own_.lon;
    return Column{sub, lon, Trig::Holds(dLon) ? Trig::Cos(dLon) : NAN};
  }

  // The steps of DistanceFromPoint; a candidate whose roundings cannot all
  // be proved is measured by DistanceFromPoint itself.
  float Distance(const Row& row, const Column& column) const {
    const long double t1 = row.sinLat * sinO_;
    const long double t2 = row.cosLat * cosO_ * column.cosDLon;
    const long double av = t1 + t2;
    if (std::isfinite(av) && detail::RoundsAlike(av, (std::fabs(t1) + std::fabs(t2)) * Trig::kSlack)) {
      // kSphereRadius times ArcCosineExtended(a), as far as it can be proved.
      const float a = static_cast<float>(av);
      const long double s = 1.0L - static_cast<long double>(a) * a;
      if (s == 0) return static_cast<float>(detail::kSphereRadius * (a > 0 ? 0.0L : detail::kPi));
      const long double at = Trig::Atan(a / std::sqrt(s));
      const long double theta = detail::kHalfPi - at;
      const long double v = detail::kSphereRadius * theta;
      const long double bound = detail::kSphereRadius * (std::fabs(at) * Trig::kAtanDrift +
                                                         std::fabs(theta) * detail::kExtendedRounding) +
                                std::fabs(v) * detail::kExtendedRounding;
      if (detail::RoundsAlike(v, bound)) return static_cast<float>(v);
    }
    return detail::DistanceFromPoint(Candidate(square_, column.sub, row.sub), own_);
  }

 private:
  std::string_view square_;
  GeoPoint own_;
  int latDeg_, lonDeg_;  // whole degrees of the square's south-west corner
  long double sinO_, cosO_;
};

}  // namespace

float detail::DistanceFromPointFast(std::string_view locator, GeoPoint own) {
  if (locator.size() < 6) return DistanceFromPoint(locator, own);
  const SquareMeasure measure(locator.substr(0, 4), own);
  const Row row = measure.RowAt(detail::LetterValue(locator, 5));
  return measure.Distance(row, measure.ColumnAt(detail::LetterValue(locator, 4)));
}

std::string NearestSubsquare(std::string_view square, GeoPoint own) {
  // A text shorter than a square makes candidates of other lengths, which
  // LocatorToLatLon reads differently; no caller passes one.
  if (square.size() < 4) return detail::NearestSubsquareReference(square, own);
  const std::string s(square.substr(0, 4));
  const SquareMeasure measure(s, own);
  // Each row and column is taken once; the walk's far end is a corner,
  // measured already.
  std::optional<Row> rows[kLast + 1];
  std::optional<Column> columns[kLast + 1];
  std::optional<float> corners[4];
  return WalkEdge(s, [&](int subLon, int subLat) {
    const bool corner = (subLon == 0 || subLon == kLast) && (subLat == 0 || subLat == kLast);
    std::optional<float>* known = corner ? &corners[(subLon ? 2 : 0) + (subLat ? 1 : 0)] : nullptr;
    if (known && *known) return **known;
    if (!rows[subLat]) rows[subLat] = measure.RowAt(subLat);
    if (!columns[subLon]) columns[subLon] = measure.ColumnAt(subLon);
    const float d = measure.Distance(*rows[subLat], *columns[subLon]);
    if (known) *known = d;
    return d;
  });
}

}  // namespace radio

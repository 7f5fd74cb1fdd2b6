// SPDX-License-Identifier: GPL-3.0-or-later
// The fast path of QrbQtf and NearestSubsquare: the plain steps of radio.cpp
// in the same order with the same rounding points, with sines, cosines and
// arc tangents from fast_trig.hpp, each computed once, and every rounding to
// single proved (RoundsAlike). Where a proof fails the function gives up and
// the caller goes on to the next path or the plain steps, so every result
// is the plain steps' result.
//
// What is shared: a pair's sines and cosines of latitude serve both the
// bearing and the tangents of the geocentric latitudes, the cosine of the
// longitude difference both central angles. In the search, the own
// position's sine and cosine serve the whole search, a row's sine and cosine
// of latitude and a column's cosine of the longitude difference every
// candidate in that row or column (a walked edge of fixed latitude has one
// row, one of fixed longitude one column), and the far corner's distance,
// which the walk reaches again at X, is taken once.
//
// The bounds: each rounding to single of a value that rests on a sine,
// cosine or arc tangent is proved against Trig's bound (kSlack times the sum
// of the magnitudes of the value's products; kSlack itself, relative, for a
// product or a quotient of two such values); a value that rests on singles
// only (the arc tangents' arguments, sigma2, k) is the plain steps' once its
// inputs are.

#include <cmath>
#include <optional>
#include <string>

#include "radio/fast_trig.hpp"
#include "radio/radio_internal.hpp"

namespace radio::detail {
namespace {

// The sines and cosines of a pair that both steps use.
struct PairTrig {
  long double latA, latB;
  long double sinLatA, cosLatA, sinLatB, cosLatB, sinDLon, cosDLon;
};

// False when double cannot hold the longitude difference (DoubleTrig would
// see another argument than the plain steps).
template <typename Trig>
bool PairTrigOf(GeoPoint a, GeoPoint b, PairTrig& t) {
  t.latA = a.lat;
  t.latB = b.lat;
  const long double dLon = static_cast<long double>(b.lon) - a.lon;  // exact in extended
  if (!Trig::Holds(dLon)) return false;
  Trig::SinCos(t.latA, t.sinLatA, t.cosLatA);
  Trig::SinCos(t.latB, t.sinLatB, t.cosLatB);
  Trig::SinCos(dLon, t.sinDLon, t.cosDLon);
  return true;
}

// SphereBearingDegrees, step by step, for two distinct points.
template <typename Trig>
bool SphereBearingWith(const PairTrig& t, long double& deg) {
  const long double t1 = t.cosLatA * (t.cosLatB * t.cosDLon), t2 = t.sinLatA * t.sinLatB;
  const long double cv = t1 + t2;
  if (!RoundsAlike(cv, (std::fabs(t1) + std::fabs(t2)) * Trig::kSlack)) return false;
  float dSingle;
  if (!ArcCosineWith<Trig>(static_cast<float>(cv), dSingle)) return false;
  const long double d = dSingle;
  long double sinD, cosD;
  Trig::SinCos(d, sinD, cosD);
  const long double u = t.sinLatA * cosD;
  const long double num = t.sinLatB - u;
  const long double den = t.cosLatA * sinD;
  const long double numBound = (std::fabs(t.sinLatB) + std::fabs(u)) * Trig::kSlack;
  if (den == 0) {
    // d is 0, so cos d is exactly 1 in both paths. Equal latitudes give
    // num 0 in both; otherwise its sign must be beyond doubt.
    if (t.latA != t.latB && !(std::fabs(num) > numBound)) return false;
    deg = num < 0 ? 180 : 0;
    return true;
  }
  const long double qv = num / den;
  if (!RoundsAlike(qv, (numBound + std::fabs(num) * Trig::kSlack) / std::fabs(den))) return false;
  const float q = static_cast<float>(qv);
  if (q > kNorthCos) {
    deg = 0;
  } else if (q < kSouthCos) {
    deg = 180;
  } else {
    float acosQ;
    if (!ArcCosineWith<Trig>(q, acosQ)) return false;
    const float tq = static_cast<float>(360.0L - acosQ * kRadToDeg);
    // sin(lonA - lonB) is -sin(dLon), as both sines are odd, and a value
    // within a relative kDrift of the library's has its sign.
    deg = -t.sinDLon >= 0 ? tq : 360.0L - tq;
  }
  return true;
}

// EllipsoidArc, step by step, for two distinct points. Tangent is
// single(sin lat / cos lat).
template <typename Trig>
bool EllipsoidArcWith(const PairTrig& t, EllipseArc& result) {
  const long double tanA = t.sinLatA / t.cosLatA, tanB = t.sinLatB / t.cosLatB;
  if (!RoundsAlike(tanA, std::fabs(tanA) * Trig::kSlack) || !RoundsAlike(tanB, std::fabs(tanB) * Trig::kSlack)) {
    return false;
  }
  float psiA, psiB;
  if (!AtanSingleWith<Trig>(static_cast<float>(tanA) * kOneMinusE2, psiA) ||
      !AtanSingleWith<Trig>(static_cast<float>(tanB) * kOneMinusE2, psiB)) {
    return false;
  }
  long double sinPsiA, cosPsiA, sinPsiB, cosPsiB;
  Trig::SinCos(psiA, sinPsiA, cosPsiA);
  Trig::SinCos(psiB, sinPsiB, cosPsiB);

  const long double t1 = t.cosDLon * (cosPsiB * cosPsiA), t2 = sinPsiB * sinPsiA;
  const long double cv = t1 + t2;
  if (!RoundsAlike(cv, (std::fabs(t1) + std::fabs(t2)) * Trig::kSlack)) return false;
  float delta;
  if (!ArcCosineWith<Trig>(static_cast<float>(cv), delta)) return false;
  if (delta == 0) {
    result = kNoArc;  // as EllipsoidArc gives it
    return true;
  }

  const bool aFirst = psiA <= psiB;
  const long double sinPsi1 = aFirst ? sinPsiA : sinPsiB;
  const long double sinPsi2 = aFirst ? sinPsiB : sinPsiA;
  long double sinDelta, cosDelta;
  Trig::SinCos(delta, sinDelta, cosDelta);

  const long double pv = sinPsi1 * sinDelta;
  const long double w = sinPsi1 * cosDelta;
  const long double qv = sinPsi2 - w;
  if (!RoundsAlike(pv, std::fabs(pv) * Trig::kSlack) ||
      !RoundsAlike(qv, (std::fabs(sinPsi2) + std::fabs(w)) * Trig::kSlack)) {
    return false;
  }
  const float p = static_cast<float>(pv);
  const float q = static_cast<float>(qv);
  float sigma1;
  if (q == 0) {
    sigma1 = std::copysign(kHalfPiSingle, p);
  } else if (!AtanSingleWith<Trig>(static_cast<long double>(p) / q, sigma1)) {
    return false;
  }
  const float sigma2 = static_cast<float>(static_cast<long double>(sigma1) + delta);
  const long double mv = sinPsi2 / Trig::Sin(sigma2);
  if (!RoundsAlike(mv, std::fabs(mv) * Trig::kSlack)) return false;
  float m = static_cast<float>(mv);
  if (std::fabs(m) > kInclinationHeldBeyond) m = std::copysign(1.0f, m);  // EllipsoidArc's antipode mend
  const float k = static_cast<float>(kE2 * m * m);

  float arcs[2];
  const float sigmas[2] = {sigma1, sigma2};
  for (int i = 0; i < 2; ++i) {
    const long double sigma = sigmas[i];
    const long double plain = sigma - k * sigma * 0.25L;  // no sine: the plain steps' bits
    const long double wave = Trig::Sin(2 * sigma) * k * 0.125L;
    const long double v = (plain + wave) * kA;
    if (!RoundsAlike(v, (std::fabs(plain) + std::fabs(wave)) * kA * Trig::kSlack)) return false;
    arcs[i] = static_cast<float>(v);
  }
  result = EllipseArc{static_cast<float>(static_cast<long double>(arcs[1]) - arcs[0]), k};
  return true;
}

template <typename Trig>
bool WindowPathWith(GeoPoint a, GeoPoint b, WindowPath& path) {
  if (SamePoint(a, b)) {
    path = WindowPath{0, kNoArc};  // as both steps give it
    return true;
  }
  PairTrig t;
  if (!PairTrigOf<Trig>(a, b, t) || !SphereBearingWith<Trig>(t, path.bearing) || !EllipsoidArcWith<Trig>(t, path.arc)) {
    return false;
  }
  // As SphereBearing rounds SphereBearingDegrees: a single, or 360 minus
  // one of at least 180, which double holds exactly.
  path.qtf = RoundEvenHeld(static_cast<double>(path.bearing));
  return true;
}

}  // namespace

bool WindowPathFast(GeoPoint a, GeoPoint b, FastTrig trig, WindowPath& path) {
  return trig == FastTrig::kDouble ? WindowPathWith<DoubleTrig>(a, b, path) : WindowPathWith<ExtendedTrig>(a, b, path);
}

bool QrbQtfFast(GeoPoint a, GeoPoint b, FastTrig trig, QrbQtfResult& result) {
  WindowPath path;
  if (!WindowPathFast(a, b, trig, path)) return false;
  result = QrbQtfResult{RoundEvenHeld(path.arc.km), path.qtf};
  return true;
}

// --- The sub-square search ----------------------------------------------------------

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
  using Trig = DoubleTrig;

  SquareMeasure(std::string_view square, GeoPoint own)
      : square_(square), own_(own), latDeg_(SquareLatDeg(square)), lonDeg_(SquareLonDeg(square)) {
    Trig::SinCos(own.lat, sinO_, cosO_);
  }

  Row RowAt(int sub) const {
    Row r{sub, CentreLatitude(latDeg_, sub, kHalfLat6), 0, 0};
    Trig::SinCos(r.lat, r.sinLat, r.cosLat);
    return r;
  }

  // A longitude difference that double does not hold marks the column with
  // a NaN cosine, which sends its candidates to DistanceFromPoint.
  Column ColumnAt(int sub) const {
    const float lon = CentreLongitude(lonDeg_, sub, kHalfLon6);
    const long double dLon = static_cast<long double>(lon) - own_.lon;
    return Column{sub, lon, Trig::Holds(dLon) ? Trig::Cos(dLon) : NAN};
  }

  // The steps of DistanceFromPoint; a candidate whose roundings cannot all
  // be proved is measured by DistanceFromPoint itself.
  float Distance(const Row& row, const Column& column) const {
    const long double t1 = row.sinLat * sinO_;
    const long double t2 = row.cosLat * cosO_ * column.cosDLon;
    const long double av = t1 + t2;
    if (std::isfinite(av) && RoundsAlike(av, (std::fabs(t1) + std::fabs(t2)) * Trig::kSlack)) {
      // kSphereRadius times ArcCosineExtended(a), as far as it can be proved.
      const ArcCosineParts theta = ArcCosineOf(static_cast<float>(av), [](long double y) { return Trig::Atan(y); });
      const long double v = kSphereRadius * theta.theta;
      const long double bound =
          kSphereRadius * (std::fabs(theta.at) * Trig::kAtanDrift + std::fabs(theta.theta) * kExtendedRounding) +
          std::fabs(v) * kExtendedRounding;
      if (theta.at == 0 || RoundsAlike(v, bound)) return static_cast<float>(v);
    }
    return DistanceFromPoint(Candidate(square_, column.sub, row.sub), own_);
  }

 private:
  std::string_view square_;
  GeoPoint own_;
  int latDeg_, lonDeg_;  // whole degrees of the square's south-west corner
  long double sinO_, cosO_;
};

}  // namespace

float DistanceFromPointFast(std::string_view locator, GeoPoint own) {
  if (locator.size() < 6) return DistanceFromPoint(locator, own);
  const SquareMeasure measure(locator.substr(0, 4), own);
  const Row row = measure.RowAt(CharValue(locator, 5));
  return measure.Distance(row, measure.ColumnAt(CharValue(locator, 4)));
}

std::string NearestSubsquareFast(std::string_view square, GeoPoint own) {
  const std::string s(square.substr(0, 4));
  const SquareMeasure measure(s, own);
  // Each row and column is taken once; the walk's far end is a corner,
  // measured already.
  std::optional<Row> rows[kLastSub + 1];
  std::optional<Column> columns[kLastSub + 1];
  std::optional<float> corners[4];
  return WalkEdge(s, [&](int subLon, int subLat) {
    const bool corner = (subLon == 0 || subLon == kLastSub) && (subLat == 0 || subLat == kLastSub);
    std::optional<float>* known = corner ? &corners[(subLon ? 2 : 0) + (subLat ? 1 : 0)] : nullptr;
    if (known && *known) return **known;
    if (!rows[subLat]) rows[subLat] = measure.RowAt(subLat);
    if (!columns[subLon]) columns[subLon] = measure.ColumnAt(subLon);
    const float d = measure.Distance(*rows[subLat], *columns[subLon]);
    if (known) *known = d;
    return d;
  });
}

}  // namespace radio::detail

// SPDX-License-Identifier: GPL-3.0-or-later
// Locator forms, cell centres, distance and bearing.
//
// Names follow the formulas: lat/lon are a GeoPoint's latitude and longitude
// (radians, single precision), psi a geocentric latitude, d and delta central
// angles, sigma an arc of the great ellipse measured from its crossing of the
// equator. `single(x)` points are written as static_cast<float> at exactly
// the step that rounds; every other intermediate is a long double, so the
// compiler must neither contract a*b+c into one rounding nor reorder terms
// (the build uses -ffp-contract=off and no -ffast-math).
//
// SphereBearing and EllipsoidDistance are the plain statement of the steps,
// one library sine or cosine per use. QrbQtf goes through the same steps in
// the same order with the same rounding points, each sine and cosine
// computed once (the latitudes' are shared by the bearing and the tangents
// of the geocentric latitudes, cos(lonB - lonA) by both central angles), in
// double first and then with extended functions of our own, and proves
// every rounding to single on the way (radio_internal.hpp). Where neither
// proves them all, the plain steps decide, so QrbQtf gives exactly their
// results.

#include "radio/radio.hpp"

#include <cmath>
#include <limits>

#include "radio/radio_internal.hpp"

static_assert(std::numeric_limits<long double>::digits >= 64,
              "the arithmetic needs an extended long double (64-bit significand)");
static_assert(std::numeric_limits<float>::digits == 24, "float must be IEEE single precision");

namespace radio {
namespace {

using detail::DigitValue;
using detail::kHalfPi;
using detail::kPiSingle;
using detail::LetterValue;

constexpr long double kRadToDeg = 57.2957795130823208767981548141051703L;    // 180/pi
constexpr float kHalfPiSingle = 1.57079632679489661923132169163975144f;

// International ellipsoid of 1924: semi-major axis in km, e^2 and 1 - e^2 =
// (b/a)^2 with the digits the distances were calibrated with.
constexpr long double kA = 6378.388L;
constexpr long double kE2 = 0.006722653187149663426L;
constexpr long double kOneMinusE2 = 0.993277346812850336574L;

// Bearing thresholds on the cosine of the bearing: beyond them the bearing is
// taken as due north or due south without an arc cosine.
constexpr long double kNorthCos = 0.9999753L;
constexpr long double kSouthCos = -0.9999L;

bool IsIn(char c, char first, char last) { return c >= first && c <= last; }

bool FirstFourAreSquare(std::string_view t) {
  return IsIn(t[0], 'A', 'R') && IsIn(t[1], 'A', 'R') && IsIn(t[2], '0', '9') && IsIn(t[3], '0', '9');
}

bool SubsquareAt(std::string_view t) { return IsIn(t[4], 'A', 'X') && IsIn(t[5], 'A', 'X'); }

// Round to the nearest integer, halves to even (the default rounding mode).
std::int32_t RoundEven(long double x) { return static_cast<std::int32_t>(std::nearbyint(x)); }

// RoundEven of a value that double holds exactly (a single, or 360 minus a
// bearing of at least 180), in double, without the x87 rounding that saves
// and restores the floating-point environment.
std::int32_t RoundEvenHeld(double x) { return static_cast<std::int32_t>(std::rint(x)); }

bool SamePoint(GeoPoint a, GeoPoint b) { return a.lat == b.lat && a.lon == b.lon; }

}  // namespace

bool IsSquare4(std::string_view text) { return text.size() == 4 && FirstFourAreSquare(text); }

bool IsLocator6(std::string_view text) {
  return text.size() == 6 && FirstFourAreSquare(text) && SubsquareAt(text);
}

bool IsLocator8(std::string_view text) {
  return text.size() == 8 && FirstFourAreSquare(text) && SubsquareAt(text) && IsIn(text[6], '0', '9') &&
         IsIn(text[7], '0', '9');
}

bool IsLocator(char mode, std::string_view text) {
  switch (mode) {
    case 'N':
      return IsLocator6(text) || IsLocator8(text);
    case 'E':
      return IsLocator8(text);
    case 'S':
      return IsSquare4(text) || IsLocator6(text) || IsLocator8(text);
    default:
      return false;
  }
}

GeoPoint LocatorToLatLon(std::string_view text) {
  text = text.substr(0, 8);
  const int fieldLon = LetterValue(text, 0), fieldLat = LetterValue(text, 1);
  const int squareLon = DigitValue(text, 2), squareLat = DigitValue(text, 3);
  const int subLon = LetterValue(text, 4), subLat = LetterValue(text, 5);

  // Offsets of the centre from the cell's south-west corner, degrees, single.
  float halfLon, halfLat;
  if (text.size() == 6) {
    halfLon = detail::kHalfLon6;
    halfLat = detail::kHalfLat6;
  } else {
    const int extLon = DigitValue(text, 6), extLat = DigitValue(text, 7);
    halfLon = static_cast<float>(extLon * (1.0L / 120) + 1.0L / 240);
    halfLat = static_cast<float>(extLat * (1.0L / 240) + 1.0L / 480);
  }

  // The whole-degree parts are exact integers; the fractions join in the
  // order written, then the sum turns to radians and rounds once.
  return GeoPoint{detail::CentreLatitude(10 * fieldLat - 90 + squareLat, subLat, halfLat),
                  detail::CentreLongitude(20 * fieldLon - 180 + 2 * squareLon, subLon, halfLon)};
}

QrbQtfResult QrbQtf(std::string_view own, std::string_view other) {
  const GeoPoint a = LocatorToLatLon(own.substr(0, 8));
  const GeoPoint b = LocatorToLatLon(other.substr(0, 8));
  QrbQtfResult r;
  if (detail::QrbQtfFast(a, b, detail::FastTrig::kDouble, r)) return r;
  if (detail::QrbQtfFast(a, b, detail::FastTrig::kExtended, r)) return r;
  r.qtf = detail::SphereBearing(a, b);
  r.qrb = RoundEven(detail::EllipsoidDistance(a, b));
  return r;
}

namespace detail {

long double ArcCosineExtended(float x) {
  const long double s = 1.0L - static_cast<long double>(x) * x;  // exact: x*x has at most 48 bits
  if (s == 0) return x > 0 ? 0.0L : kPi;
  return kHalfPi - std::atan(x / std::sqrt(s));
}

float ArcCosine(float x) {
  const long double s = 1.0L - static_cast<long double>(x) * x;
  if (s == 0) return x > 0 ? 0.0f : kPiSingle;
  return static_cast<float>(kHalfPi - std::atan(x / std::sqrt(s)));
}

float Tangent(float x) {
  const long double lx = x;
  return static_cast<float>(std::sin(lx) / std::cos(lx));
}

std::int32_t SphereBearing(GeoPoint a, GeoPoint b) {
  if (SamePoint(a, b)) return 0;
  const long double latA = a.lat, latB = b.lat;
  const long double sinLatA = std::sin(latA), cosLatA = std::cos(latA);
  const long double sinLatB = std::sin(latB), cosLatB = std::cos(latB);
  const long double dLon = static_cast<long double>(b.lon) - a.lon;  // exact in extended

  const float c = static_cast<float>(cosLatA * (cosLatB * std::cos(dLon)) + sinLatA * sinLatB);
  const long double d = ArcCosine(c);
  const long double num = sinLatB - sinLatA * std::cos(d);
  const long double den = cosLatA * std::sin(d);
  if (den == 0) return num < 0 ? 180 : 0;

  const float q = static_cast<float>(num / den);  // cosine of the bearing
  if (q > kNorthCos) return 0;
  if (q < kSouthCos) return 180;
  const float t = static_cast<float>(360.0L - ArcCosine(q) * kRadToDeg);
  // sin(lonA - lonB) >= 0: b lies west of a, or on a's meridian.
  if (std::sin(-dLon) >= 0) return RoundEven(t);
  return RoundEven(360.0L - t);
}

float EllipsoidDistance(GeoPoint a, GeoPoint b) {
  if (SamePoint(a, b)) return 0;
  const float psiA = static_cast<float>(std::atan(Tangent(a.lat) * kOneMinusE2));
  const float psiB = static_cast<float>(std::atan(Tangent(b.lat) * kOneMinusE2));
  const long double sinPsiA = std::sin(static_cast<long double>(psiA));
  const long double sinPsiB = std::sin(static_cast<long double>(psiB));
  const long double dLon = static_cast<long double>(b.lon) - a.lon;

  const float c = static_cast<float>(std::cos(dLon) * (std::cos(static_cast<long double>(psiB)) *
                                                        std::cos(static_cast<long double>(psiA))) +
                                     sinPsiB * sinPsiA);
  const float delta = ArcCosine(c);
  if (delta == 0) return 0;

  // psi1 is the smaller geocentric latitude, psi2 the larger.
  const bool aFirst = psiA <= psiB;
  const long double sinPsi1 = aFirst ? sinPsiA : sinPsiB;
  const long double sinPsi2 = aFirst ? sinPsiB : sinPsiA;
  const long double ldDelta = delta;

  const float p = static_cast<float>(sinPsi1 * std::sin(ldDelta));
  const float q = static_cast<float>(sinPsi2 - sinPsi1 * std::cos(ldDelta));
  const float sigma1 =
      q == 0 ? std::copysign(kHalfPiSingle, p) : static_cast<float>(std::atan(static_cast<long double>(p) / q));
  const float sigma2 = static_cast<float>(static_cast<long double>(sigma1) + delta);
  float m = static_cast<float>(sinPsi2 / std::sin(static_cast<long double>(sigma2)));
  // m is the sine of the section's inclination, so |m| <= 1. Within about
  // 1.5 km of the antipode the central angle has rounded to pi while the
  // latitudes are not opposite, sigma2 lands near a node and m grows without
  // bound (distances of -10^8 km). Holding m to +-1 leaves every other pair
  // as it was: there |m| exceeds 1 only by rounding, too little to move a
  // result by a kilometre.
  if (std::fabs(m) > 1.0f) m = std::copysign(1.0f, m);
  const float k = static_cast<float>(kE2 * m * m);

  const auto arc = [k](float sigma) {
    const long double s = sigma;
    return static_cast<float>(((s - k * s * 0.25L) + std::sin(2 * s) * k * 0.125L) * kA);
  };
  return static_cast<float>(static_cast<long double>(arc(sigma2)) - arc(sigma1));
}

QrbQtfResult QrbQtfReference(std::string_view own, std::string_view other) {
  const GeoPoint a = LocatorToLatLon(own.substr(0, 8));
  const GeoPoint b = LocatorToLatLon(other.substr(0, 8));
  QrbQtfResult r;
  r.qtf = SphereBearing(a, b);
  r.qrb = RoundEven(EllipsoidDistance(a, b));
  return r;
}

namespace {

// The steps of SphereBearing and EllipsoidDistance with Trig's functions.
// Each rounding to single of a value that rests on a sine, cosine or arc
// tangent is proved with RoundsAlike against Trig's bound (kSlack times the
// sum of the magnitudes of the value's products; kSlack itself, relative,
// for a product or a quotient of two such values); a value that rests on
// singles only (the arc tangents' arguments, sigma2, k) is the reference's
// once its inputs are.
template <typename Trig>
bool QrbQtfWith(GeoPoint a, GeoPoint b, QrbQtfResult& result) {
  if (SamePoint(a, b)) {
    result = QrbQtfResult{};  // bearing 0 and distance 0, as both steps give
    return true;
  }
  const long double latA = a.lat, latB = b.lat;
  const long double dLon = static_cast<long double>(b.lon) - a.lon;  // exact in extended
  if (!Trig::Holds(dLon)) return false;
  long double sinLatA, cosLatA, sinLatB, cosLatB, sinDLon, cosDLon;
  Trig::SinCos(latA, sinLatA, cosLatA);
  Trig::SinCos(latB, sinLatB, cosLatB);
  Trig::SinCos(dLon, sinDLon, cosDLon);

  // SphereBearing.
  {
    const long double t1 = cosLatA * (cosLatB * cosDLon), t2 = sinLatA * sinLatB;
    const long double cv = t1 + t2;
    if (!RoundsAlike(cv, (std::fabs(t1) + std::fabs(t2)) * Trig::kSlack)) return false;
    float dSingle;
    if (!ArcCosineWith<Trig>(static_cast<float>(cv), dSingle)) return false;
    const long double d = dSingle;
    long double sinD, cosD;
    Trig::SinCos(d, sinD, cosD);
    const long double u = sinLatA * cosD;
    const long double num = sinLatB - u;
    const long double den = cosLatA * sinD;
    const long double numBound = (std::fabs(sinLatB) + std::fabs(u)) * Trig::kSlack;
    if (den == 0) {
      // d is 0, so cos d is exactly 1 in both paths. Equal latitudes give
      // num 0 in both; otherwise its sign must be beyond doubt.
      if (latA != latB && !(std::fabs(num) > numBound)) return false;
      result.qtf = num < 0 ? 180 : 0;
    } else {
      const long double qv = num / den;
      if (!RoundsAlike(qv, (numBound + std::fabs(num) * Trig::kSlack) / std::fabs(den))) return false;
      const float q = static_cast<float>(qv);
      if (q > kNorthCos) {
        result.qtf = 0;
      } else if (q < kSouthCos) {
        result.qtf = 180;
      } else {
        float acosQ;
        if (!ArcCosineWith<Trig>(q, acosQ)) return false;
        const float t = static_cast<float>(360.0L - acosQ * kRadToDeg);
        // sin(lonA - lonB) is -sin(dLon), as both sines are odd, and a value
        // within a relative kDrift of the library's has its sign.
        // t is 180 or more, as the arc cosine is at most pi.
        result.qtf = -sinDLon >= 0 ? RoundEvenHeld(t) : RoundEvenHeld(static_cast<double>(360.0L - t));
      }
    }
  }

  // EllipsoidDistance. Tangent is single(sin lat / cos lat).
  const long double tanA = sinLatA / cosLatA, tanB = sinLatB / cosLatB;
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

  const long double t1 = cosDLon * (cosPsiB * cosPsiA), t2 = sinPsiB * sinPsiA;
  const long double cv = t1 + t2;
  if (!RoundsAlike(cv, (std::fabs(t1) + std::fabs(t2)) * Trig::kSlack)) return false;
  float delta;
  if (!ArcCosineWith<Trig>(static_cast<float>(cv), delta)) return false;
  if (delta == 0) {
    result.qrb = 0;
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
  if (std::fabs(m) > 1.0f) m = std::copysign(1.0f, m);  // the antipodal mend of EllipsoidDistance
  const float k = static_cast<float>(kE2 * m * m);

  float arcs[2];
  const float sigmas[2] = {sigma1, sigma2};
  for (int i = 0; i < 2; ++i) {
    const long double sigma = sigmas[i];
    const long double plain = sigma - k * sigma * 0.25L;  // no sine: the reference's bits
    const long double wave = Trig::Sin(2 * sigma) * k * 0.125L;
    const long double v = (plain + wave) * kA;
    if (!RoundsAlike(v, (std::fabs(plain) + std::fabs(wave)) * kA * Trig::kSlack)) return false;
    arcs[i] = static_cast<float>(v);
  }
  result.qrb = RoundEvenHeld(static_cast<float>(static_cast<long double>(arcs[1]) - arcs[0]));
  return true;
}

}  // namespace

bool QrbQtfFast(GeoPoint a, GeoPoint b, FastTrig trig, QrbQtfResult& result) {
  return trig == FastTrig::kDouble ? QrbQtfWith<DoubleTrig>(a, b, result) : QrbQtfWith<ExtendedTrig>(a, b, result);
}

}  // namespace detail
}  // namespace radio

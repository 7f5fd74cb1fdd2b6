// SPDX-License-Identifier: GPL-3.0-or-later
// The window's arithmetic stated plainly: locator forms, cell centres,
// distance and bearing, and the nearest sub-square search.
//
// Names follow the formulas: lat/lon are a GeoPoint's latitude and longitude
// (radians, single precision), psi a geocentric latitude, d and delta central
// angles, sigma an arc of the great ellipse measured from its crossing of the
// equator. `single(x)` points are written as static_cast<float> at exactly
// the step that rounds; every other intermediate is a long double, so the
// compiler must neither contract a*b+c into one rounding nor reorder terms
// (the build uses -ffp-contract=off and no -ffast-math).
//
// Each step here takes one library sine or cosine per use. QrbQtf and
// NearestSubsquare ask the fast path (fast.cpp) first, which goes through
// the same steps with each sine and cosine computed once and proves every
// rounding to single; where it cannot, these steps decide, so the results
// are always theirs.
//
// Distances of the sub-square search are on a sphere where one degree of
// arc is 111.2 km; they are single-precision values and every comparison
// compares two of them exactly. Because the cosine of the central angle
// rounds to single precision, neighbouring candidates can have equal
// distances: the walk then moves on, so of equal distances the later letter
// wins.

#include "radio/radio.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "radio/radio_internal.hpp"

static_assert(std::numeric_limits<long double>::digits >= 64,
              "the arithmetic needs an extended long double (64-bit significand)");
static_assert(std::numeric_limits<float>::digits == 24, "float must be IEEE single precision");

namespace radio {

// --- Locator forms --------------------------------------------------------------

bool IsSquare4(std::string_view text) { return detail::HasLocatorForm(text, 4); }
bool IsLocator6(std::string_view text) { return detail::HasLocatorForm(text, 6); }
bool IsLocator8(std::string_view text) { return detail::HasLocatorForm(text, 8); }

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

LocatorChars LocatorCharsAt(std::size_t position) {
  if (position >= std::size(detail::kLocatorChars)) return {};
  const detail::CharRange& r = detail::kLocatorChars[position];
  return LocatorChars{r.first, static_cast<char>(r.first + r.count - 1)};
}

std::size_t LocatorFaultAt(std::string_view text) {
  const std::size_t n = std::min(text.size(), std::size(detail::kLocatorChars));
  for (std::size_t i = 0; i < n; ++i) {
    const int v = static_cast<unsigned char>(text[i]) - detail::kLocatorChars[i].first;
    if (v < 0 || v >= detail::kLocatorChars[i].count) return i;
  }
  return n;
}

bool detail::HasLocatorForm(std::string_view text, std::size_t length) {
  return text.size() == length && LocatorFaultAt(text) == length;
}

// --- Cell centres -----------------------------------------------------------------

GeoPoint LocatorToLatLon(std::string_view text) {
  using detail::CharValue;
  text = text.substr(0, 8);
  const int fieldLon = CharValue(text, 0), fieldLat = CharValue(text, 1);
  const int squareLon = CharValue(text, 2), squareLat = CharValue(text, 3);
  const int subLon = CharValue(text, 4), subLat = CharValue(text, 5);

  // Offsets of the centre from the cell's south-west corner, degrees, single.
  float halfLon, halfLat;
  if (text.size() == 6) {
    halfLon = detail::kHalfLon6;
    halfLat = detail::kHalfLat6;
  } else {
    halfLon = static_cast<float>(CharValue(text, 6) * (1.0L / 120) + 1.0L / 240);
    halfLat = static_cast<float>(CharValue(text, 7) * (1.0L / 240) + 1.0L / 480);
  }

  // The whole-degree parts are exact integers; the fractions join in the
  // order written, then the sum turns to radians and rounds once.
  return GeoPoint{detail::CentreLatitude(10 * fieldLat - 90 + squareLat, subLat, halfLat),
                  detail::CentreLongitude(20 * fieldLon - 180 + 2 * squareLon, subLon, halfLon)};
}

// --- Distance and bearing -----------------------------------------------------------

PathFigures QrbQtfFigures(GeoPoint own, GeoPoint other) {
  // As QrbQtf finds them, by the fast path where it proves its roundings:
  // EllipsoidArc's and SphereBearingDegrees' bits either way.
  const detail::WindowPath path = detail::WindowPathOf(own, other);
  return PathFigures{path.arc.km, path.bearing};
}

QrbQtfResult QrbQtf(std::string_view own, std::string_view other) {
  const detail::WindowPath path = detail::WindowPathOf(LocatorToLatLon(own.substr(0, 8)), LocatorToLatLon(other.substr(0, 8)));
  return QrbQtfResult{detail::RoundEvenHeld(path.arc.km), path.qtf};
}

namespace detail {

long double ArcCosineExtended(float x) {
  return ArcCosineOf(x, [](long double y) { return std::atan(y); }).theta;
}

float ArcCosine(float x) { return static_cast<float>(ArcCosineExtended(x)); }

float Tangent(float x) {
  const long double lx = x;
  return static_cast<float>(std::sin(lx) / std::cos(lx));
}

long double SphereBearingDegrees(GeoPoint a, GeoPoint b) {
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
  // sin(lonA - lonB) >= 0: b lies west of a, or on a's meridian. t is 180
  // or more, as the arc cosine is at most pi, so 360 - t is exact.
  if (std::sin(-dLon) >= 0) return t;
  return 360.0L - t;
}

std::int32_t SphereBearing(GeoPoint a, GeoPoint b) {
  // Every value SphereBearingDegrees gives is a single or 360 minus one of
  // at least 180, which double holds exactly.
  return RoundEvenHeld(static_cast<double>(SphereBearingDegrees(a, b)));
}

EllipseArc EllipsoidArcHolding(GeoPoint a, GeoPoint b, long double mHeldBeyond) {
  if (SamePoint(a, b)) return kNoArc;
  const float psiA = static_cast<float>(std::atan(Tangent(a.lat) * kOneMinusE2));
  const float psiB = static_cast<float>(std::atan(Tangent(b.lat) * kOneMinusE2));
  const long double sinPsiA = std::sin(static_cast<long double>(psiA));
  const long double sinPsiB = std::sin(static_cast<long double>(psiB));
  const long double dLon = static_cast<long double>(b.lon) - a.lon;

  const float c = static_cast<float>(std::cos(dLon) * (std::cos(static_cast<long double>(psiB)) *
                                                        std::cos(static_cast<long double>(psiA))) +
                                     sinPsiB * sinPsiA);
  const float delta = ArcCosine(c);
  if (delta == 0) return kNoArc;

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
  // m is the sine of the section's inclination, so |m| <= 1 but for
  // rounding. Near the antipode the central angle has rounded to pi while
  // the latitudes are not opposite, sigma2 lands near a node and m grows
  // without bound (distances of -10^8 km); there m is held to +-1. Elsewhere
  // m may round to just beyond 1 (1.0000757 for MA84RJ23 to MA84QH), and the
  // steps as written give sound distances that holding m would change by a
  // kilometre, so only |m| beyond mHeldBeyond is held.
  if (std::fabs(m) > mHeldBeyond) m = std::copysign(1.0f, m);
  const float k = static_cast<float>(kE2 * m * m);

  const auto arc = [k](float sigma) {
    const long double s = sigma;
    return static_cast<float>(((s - k * s * 0.25L) + std::sin(2 * s) * k * 0.125L) * kA);
  };
  return EllipseArc{static_cast<float>(static_cast<long double>(arc(sigma2)) - arc(sigma1)), k};
}

EllipseArc EllipsoidArc(GeoPoint a, GeoPoint b) { return EllipsoidArcHolding(a, b, kInclinationHeldBeyond); }

float EllipsoidDistance(GeoPoint a, GeoPoint b) { return EllipsoidArc(a, b).km; }

float EllipseLongArc(EllipseArc arc) {
  constexpr long double kTwoPi = 2 * kPi;  // exact doubling
  const float whole = static_cast<float>((kTwoPi - arc.k * kTwoPi * 0.25L) * kA);
  return static_cast<float>(static_cast<long double>(whole) - arc.km);
}

WindowPath WindowPathOf(GeoPoint a, GeoPoint b) {
  WindowPath path;
  if (WindowPathFast(a, b, FastTrig::kDouble, path)) return path;
  if (WindowPathFast(a, b, FastTrig::kExtended, path)) return path;
  path.bearing = SphereBearingDegrees(a, b);
  path.qtf = RoundEvenHeld(static_cast<double>(path.bearing));  // SphereBearing
  path.arc = EllipsoidArc(a, b);
  return path;
}

QrbQtfResult QrbQtfReference(std::string_view own, std::string_view other) {
  const GeoPoint a = LocatorToLatLon(own.substr(0, 8));
  const GeoPoint b = LocatorToLatLon(other.substr(0, 8));
  return QrbQtfResult{RoundEvenHeld(EllipsoidDistance(a, b)), SphereBearing(a, b)};
}

// --- The sub-square search ----------------------------------------------------------

float DistanceFromPoint(std::string_view locator, GeoPoint own) {
  const GeoPoint c = LocatorToLatLon(locator.substr(0, 6));
  const long double latC = c.lat, latO = own.lat;
  const long double dLon = static_cast<long double>(c.lon) - own.lon;
  const float a = static_cast<float>(std::sin(latC) * std::sin(latO) + std::cos(latC) * std::cos(latO) * std::cos(dLon));
  return static_cast<float>(kSphereRadius * ArcCosineExtended(a));
}

std::string Candidate(std::string_view square, int subLon, int subLat) {
  std::string candidate(square);
  candidate += static_cast<char>('A' + subLon);
  candidate += static_cast<char>('A' + subLat);
  return candidate;
}

std::string NearestSubsquareReference(std::string_view square, GeoPoint own) {
  const std::string s(square.substr(0, 4));
  return WalkEdge(s, [&](int subLon, int subLat) { return DistanceFromPoint(Candidate(s, subLon, subLat), own); });
}

}  // namespace detail

std::string NearestSubsquare(std::string_view square, GeoPoint own) {
  // A text shorter than a square makes candidates of other lengths, which
  // LocatorToLatLon reads differently; no caller passes one.
  if (square.size() < 4) return detail::NearestSubsquareReference(square, own);
  return detail::NearestSubsquareFast(square, own);
}

}  // namespace radio

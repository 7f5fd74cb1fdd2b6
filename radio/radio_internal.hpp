// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every internal step of the arithmetic: shared between its source files
// and reachable by the tests, not part of the module's interface (that is
// radio.hpp, iaru.hpp and models.hpp).
//
// Where each step is defined:
//  - radio.cpp: the plain statement of the window's arithmetic: the form
//    tests and the decoding, LocatorToLatLon, ArcCosine, Tangent,
//    SphereBearing, EllipsoidDistance, DistanceFromPoint, the edge walk, and
//    QrbQtf and NearestSubsquare, which ask the fast path first.
//  - fast.cpp (with fast_trig.hpp, its sines, cosines and proofs): the same
//    steps in the same order, each sine and cosine computed once and each
//    rounding to single proved, giving up where a proof fails.
//  - iaru.cpp: the contest rule in double. models.cpp: the three models.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "radio/angles.hpp"
#include "radio/radio.hpp"

namespace radio::detail {

// --- Constants --------------------------------------------------------------
//
// Pi and the degree factors are angles.hpp's (kPi, kHalfPi, kDegToRad,
// kRadToDeg, kHalfPiSingle, kPiDouble), the same values and types.

// International ellipsoid of 1924: semi-major axis in km, e^2 and 1 - e^2 =
// (b/a)^2 with the digits the distances were calibrated with.
constexpr long double kA = 6378.388L;
constexpr long double kE2 = 0.006722653187149663426L;
constexpr long double kOneMinusE2 = 0.993277346812850336574L;

// Bearing thresholds on the cosine of the bearing: beyond them the bearing is
// taken as due north or due south without an arc cosine.
constexpr long double kNorthCos = 0.9999753L;
constexpr long double kSouthCos = -0.9999L;

// The sphere of the sub-square search: 111.2 km per degree of arc, that is
// 111.2 x 180/pi km per radian.
constexpr long double kSphereRadius = 6371.290681854754L;

// --- Locator characters -----------------------------------------------------
//
// One table drives both the form tests and the decoding: position i of a
// locator holds one of `count` characters from `first` on, standing for the
// values 0 ... count - 1. Letters decode after upper-casing a..z; the form
// tests take capitals only.

struct CharRange {
  char first;
  int count;
};

constexpr CharRange kLocatorChars[8] = {
    {'A', 18}, {'A', 18},  // field, longitude and latitude: 20 and 10 degrees
    {'0', 10}, {'0', 10},  // square: 2 and 1 degrees
    {'A', 24}, {'A', 24},  // sub-square: 1/12 and 1/24 degree
    {'0', 10}, {'0', 10},  // extended square: 1/120 and 1/240 degree
};

// True when `text` has exactly `length` characters (4, 6 or 8), each a
// capital or digit of its position's range.
bool HasLocatorForm(std::string_view text, std::size_t length);

// The value of position i (0 ... 7) of a locator text: its distance from the
// range's first character, letters upper-cased first; 0 beyond the text.
// Characters outside the range give values outside 0 ... count - 1 (callers
// decode only texts that passed a form test, small letters allowed).
inline int CharValue(std::string_view t, std::size_t i) {
  if (i >= t.size()) return 0;
  unsigned char c = static_cast<unsigned char>(t[i]);
  if (kLocatorChars[i].first == 'A' && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  return static_cast<int>(c) - kLocatorChars[i].first;
}

// --- Cell centres, single precision -----------------------------------------
//
// The two coordinates of a cell's centre, in radians rounded to single, from
// the whole degrees of the cell's square (an exact integer), the sub-square
// column or row, and the centre's offset from the cell's corner in degrees
// (single). The sums join in this order and round once, so every caller gets
// the bits of LocatorToLatLon.

// The offsets of a 6-character locator's centre: 1/24 and 1/48 degree,
// rounded to single.
constexpr float kHalfLon6 = static_cast<float>(1.0L / 24);
constexpr float kHalfLat6 = static_cast<float>(1.0L / 48);

// Whole degrees of the south-west corner of a locator's square.
inline int SquareLatDeg(std::string_view t) { return 10 * CharValue(t, 1) - 90 + CharValue(t, 3); }
inline int SquareLonDeg(std::string_view t) { return 20 * CharValue(t, 0) - 180 + 2 * CharValue(t, 2); }

inline float CentreLatitude(int squareDeg, int subLat, float halfLat) {
  return static_cast<float>(((squareDeg + subLat * (1.0L / 24)) + halfLat) * kDegToRad);
}

inline float CentreLongitude(int squareDeg, int subLon, float halfLon) {
  return static_cast<float>(((squareDeg + subLon * (1.0L / 12)) + halfLon) * kDegToRad);
}

inline bool SamePoint(GeoPoint a, GeoPoint b) { return a.lat == b.lat && a.lon == b.lon; }

// --- Arc cosine ---------------------------------------------------------------

// The arc cosine that every path uses, for a single x in [-1, 1]: theta =
// pi/2 - at with at = atan(x / sqrt(1 - x*x)), the arc tangent being the
// caller's (the library's atanl, or a fast path's). Where 1 - x*x is 0 the
// ends are exact: theta 0 for x = 1 and pi for -1, at 0. 1 - x*x is exact
// (x*x has at most 48 bits), so no square root of a negative number and no
// division by zero occurs. at is returned for the fast paths' bounds; it is
// 0 exactly when theta is exact (the ends, and x = 0).
struct ArcCosineParts {
  long double at, theta;
};

template <typename Atan>
ArcCosineParts ArcCosineOf(float x, Atan&& atan) {
  const long double s = 1.0L - static_cast<long double>(x) * x;
  if (s == 0) return {0.0L, x > 0 ? 0.0L : kPi};
  const long double at = atan(x / std::sqrt(s));
  return {at, kHalfPi - at};
}

// ArcCosineOf with the library's atanl, kept in extended precision.
long double ArcCosineExtended(float x);

// The same rounded to single: 0 for 1, pi (rounded to single) for -1,
// otherwise single(pi/2 - atan(x / sqrt(1 - x*x))).
float ArcCosine(float x);

// single(sin x / cos x).
float Tangent(float x);

// --- The window's distance and bearing ----------------------------------------

// Bearing from a to b on the sphere, whole degrees, 0 ... 360. Identical
// points give 0; a zero central angle gives 180 when b lies south of a,
// else 0.
std::int32_t SphereBearing(GeoPoint a, GeoPoint b);

// The bearing SphereBearing rounds, in degrees 0 ... 360: exactly 0 or 180
// where it is decided without the second arc cosine (identical points, a
// zero central angle, a cosine of the bearing beyond kNorthCos or
// kSouthCos), otherwise a single t of 180 ... 360 or 360 - t. SphereBearing
// is this rounded to nearest, halves to even.
long double SphereBearingDegrees(GeoPoint a, GeoPoint b);

// The arc of the great ellipse from a to b: its length in km rounded to
// single, and k = single(e^2 m m), m the sine of the ellipse's inclination
// to the equator, on which the series rests. Identical points and a zero
// geocentric angle give 0 km and the meridian's k (m = 1).
struct EllipseArc {
  float km = 0;
  float k = 0;
};
// The arc of identical points or a zero angle: 0 km, the meridian's k.
constexpr EllipseArc kNoArc{0.0f, static_cast<float>(kE2)};

// The antipode mend: where |m| (single) exceeds this, m is held to +-1.
// Only pairs near each other's antipode get there (m grows without bound
// as sigma2 nears a node). Elsewhere m rounds up to 0.0008 beyond 1 (the
// most seen in 8,000,000 random pairs, many at a pole: 1.00077464 from
// QJ60OA90 to JA94KK, 1.62 rad apart) and the steps go on with it as it is.
constexpr long double kInclinationHeldBeyond = 1.001L;

// EllipsoidArc with m held to +-1 where |m| > mHeldBeyond: the steps as
// written for an infinite mHeldBeyond (where m may be any size, infinite
// or NaN), EllipsoidArc for kInclinationHeldBeyond. For checks of the mend.
EllipseArc EllipsoidArcHolding(GeoPoint a, GeoPoint b, long double mHeldBeyond);

// EllipsoidArcHolding(a, b, kInclinationHeldBeyond).
EllipseArc EllipsoidArc(GeoPoint a, GeoPoint b);

// EllipsoidArc's length: km along the great ellipse to first order in e^2,
// rounded to single. Exactly antipodal centres give about 20015 km.
float EllipsoidDistance(GeoPoint a, GeoPoint b);

// The rest of the same great ellipse, in km rounded to single: the whole
// ellipse by the same series, single((2 pi - k 2 pi 0.25) a) (its sine term
// vanishes at 2 pi), less the arc's km, rounded once more.
float EllipseLongArc(EllipseArc arc);

// Bearing and arc from a to b as QrbQtf finds them: by the fast path where
// it proves its roundings, otherwise by SphereBearingDegrees and
// EllipsoidArc, so always their bits. qtf is SphereBearing's, `bearing`
// SphereBearingDegrees' (qtf is it rounded).
struct WindowPath {
  std::int32_t qtf = 0;
  EllipseArc arc;
  long double bearing = 0;
};
WindowPath WindowPathOf(GeoPoint a, GeoPoint b);

// Round to the nearest integer, halves to even (the default rounding mode),
// of a value that double holds exactly (a single, or 360 minus a bearing of
// at least 180): in double, without the x87 rounding that saves and
// restores the floating-point environment.
inline std::int32_t RoundEvenHeld(double x) { return static_cast<std::int32_t>(std::rint(x)); }

// QrbQtf by SphereBearing and EllipsoidDistance alone: the reference that
// the fast path gives exactly.
QrbQtfResult QrbQtfReference(std::string_view own, std::string_view other);

// --- The sub-square search ------------------------------------------------------

constexpr int kLastSub = 23;  // sub-square letter X

// Distance in km, single precision, from the centre of a 6-character locator
// (at most its first 6 characters are read) to `own`, on the sphere where one
// degree is 111.2 km. Centres within about 1.5 km of `own` give 0.
float DistanceFromPoint(std::string_view locator, GeoPoint own);

// The square followed by the two sub-square letters, given as 0 ... 23.
std::string Candidate(std::string_view square, int subLon, int subLat);

// The search itself, for any measure: `distance(subLon, subLat)` is the
// single-precision distance of a candidate of `square`. Measures the four
// corners, picks an edge by two strict comparisons (west: 5th letter A,
// south: 6th A, north: 6th X, east: 5th X) and walks it from its west or
// south end while the distance does not grow; of equal distances the later
// letter wins.
template <typename Distance>
std::string WalkEdge(std::string_view square, Distance&& distance) {
  const float dSW = distance(0, 0);
  const float dNW = distance(0, kLastSub);
  const float dSE = distance(kLastSub, 0);
  const float dNE = distance(kLastSub, kLastSub);

  // walksLat: the 6th letter is walked, south to north; otherwise the 5th,
  // west to east.
  bool walksLat;
  int fixed;
  float minimum;
  if (dSW < dNE) {
    walksLat = dNW < dSE;
    fixed = 0;
    minimum = dSW;
  } else if (dNW < dSE) {
    walksLat = false;
    fixed = kLastSub;
    minimum = dNW;
  } else {
    walksLat = true;
    fixed = kLastSub;
    minimum = dSE;
  }

  int current = 0;
  for (int next = 1; next <= kLastSub; ++next) {
    const float d = walksLat ? distance(fixed, next) : distance(next, fixed);
    if (d > minimum) break;
    current = next;
    minimum = d;
  }
  return walksLat ? Candidate(square, fixed, current) : Candidate(square, current, fixed);
}

// NearestSubsquare measuring each candidate text with DistanceFromPoint: the
// reference that the fast path gives exactly.
std::string NearestSubsquareReference(std::string_view square, GeoPoint own);

// --- The fast path (fast.cpp) -----------------------------------------------------

// The steps of SphereBearing and EllipsoidArc between two centres with one
// of two sets of sines and cosines (fast_trig.hpp), each computed once and
// shared by both: false, leaving the result unspecified, when a rounding
// could have gone otherwise than in the plain steps. With kDouble that
// happens for about one pair in 10^4 at random, for a third of the pairs of
// neighbours on one latitude (their bearing rests on 1 - cos d, whose
// leading bits cancel), for nearly every pair of exactly antipodal centres
// and for one pair in ten a few km from that; with kExtended for one in a
// few hundred of those neighbours and again near the antipodes.
enum class FastTrig { kDouble, kExtended };
bool WindowPathFast(GeoPoint a, GeoPoint b, FastTrig trig, WindowPath& path);

// WindowPathFast with the distance rounded as QrbQtf rounds it.
bool QrbQtfFast(GeoPoint a, GeoPoint b, FastTrig trig, QrbQtfResult& result);

// DistanceFromPoint as NearestSubsquare measures it, for one 6-character
// locator (its first 6 characters): the same single, by the double path or,
// where that proves nothing, by DistanceFromPoint.
float DistanceFromPointFast(std::string_view locator, GeoPoint own);

// NearestSubsquare for a square text of at least 4 characters (its first 4),
// each distance measured as DistanceFromPointFast measures it, what repeats
// computed once.
std::string NearestSubsquareFast(std::string_view square, GeoPoint own);

// --- The contest rule and the geodesic, in double (iaru.cpp) -----------------------

// A cell centre in degrees, north and east positive: the integer part of the
// corner exact, the fraction rounded once: longitude -180 + 20 field +
// 2 square + (sub + 0.5) / 12 for 6 characters, + (10 sub + ext + 0.5) / 120
// for 8 (any length other than 8 reads as 6); latitude likewise with 10, 1,
// 24 and 240.
struct DegreePoint {
  double lat, lon;
};
DegreePoint CentreDegrees(std::string_view text);

// The contest rule's two centres of 6-character locators (the first 6
// characters of each), in radians, CentreDegrees times (pi / 180) with pi
// the double nearest to it, held as the sines and cosines the rule uses,
// each computed once.
struct SpherePair {
  double sinLat1, cosLat1, sinLat2, cosLat2;
  double dLon, cosDLon;  // lon2 - lon1
};
SpherePair IaruPair(std::string_view a, std::string_view b);

// The rule's central angle in radians, 0 ... pi: acos of the spherical
// cosine sin lat1 sin lat2 + cos lat1 cos lat2 cos(lon2 - lon1), held to
// [-1, 1].
double IaruAngle(const SpherePair& p);

// IaruBearing between the two centres.
std::int32_t IaruBearingOf(const SpherePair& p);

// The rule's short and long path in km from its angle, in double, in the
// order written: 111.2 * angle * 180 / pi and 111.2 * (360 - angle * 180 /
// pi), pi the double nearest to it (kPiDouble).
inline double IaruKm(double angle) { return 111.2 * angle * 180 / kPiDouble; }
inline double IaruLongKm(double angle) { return 111.2 * (360 - angle * 180 / kPiDouble); }

// The rule's whole figure of a distance: floor(km) + 1, cut down, never
// rounded. km lies within 0 ... 40032, so the floor is exact and fits.
inline std::int32_t FloorPlusOne(double km) { return static_cast<std::int32_t>(std::floor(km)) + 1; }

// A bearing in degrees, -180 ... 360, as whole degrees 0 ... 359: a
// negative one plus 360, to the nearest (halves to even: rint in the
// default rounding mode, as RoundEvenHeld), 360 folded to 0.
inline std::int32_t WholeBearing(double deg) {
  if (deg < 0) deg += 360;
  const auto whole = static_cast<std::int32_t>(std::rint(deg));
  return whole == 360 ? 0 : whole;
}


}  // namespace radio::detail

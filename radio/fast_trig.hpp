// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fast path's sines, cosines and arc tangents, and the proofs that its
// roundings to single are the plain steps' roundings. Included by fast.cpp
// and by the tests of the bounds; nothing else needs it.

#include <cmath>

#include "radio/radio_internal.hpp"

namespace radio::detail {

// --- Fast paths that prove their roundings ---------------------------------
//
// QrbQtf and NearestSubsquare go through the steps of SphereBearing,
// EllipsoidDistance and DistanceFromPoint in the same order with the same
// rounding points, but take their sines, cosines and arc tangents from
// faster functions than the library's extended ones. Those values can
// differ from the library's a little, and so can a value just before it
// rounds to single. Each such rounding is proved with RoundsAlike: when no
// boundary between two singles lies within the bound of the difference, the
// reference's value rounds to the same single, and every later step on
// identical singles is identical. Where a proof fails the fast path gives
// up, and the next one or the reference decides. So the results are the
// reference's for every input, as long as the bounds hold;
// radio_reference_test checks them on dense sweeps of the arguments used.
//
// Two sets of functions, each with its bounds:
//  - DoubleTrig: the library's double sin, cos, sincos and atan, on
//    arguments that double holds exactly (singles, and the difference of two
//    centres' longitudes, which always fits). Each value lies within a
//    relative 2^-52 of the true one and the library's extended value within
//    2^-63, so kDrift = 2^-50 bounds their difference four times over.
//  - ExtendedTrig: sinl and cosl after a reduction of our own, and atanl
//    itself. The values lie within one unit in the last place of the
//    library's, so kDrift = 2^-60 bounds the difference eight times over.
// A sum of products of up to three such factors then differs by at most
// 3 kDrift plus eight roundings of 2^-64, relative to the sum of the
// magnitudes of its products (a quotient or product, relative to itself);
// kSlack = 16 kDrift bounds that with room. An arc tangent's argument is the
// reference's to the bit; in double it rounds once more (a relative 2^-53,
// which the arc tangent does not enlarge), so the double arc tangent lies
// within 2^-52 + 2^-53 + 2^-63 of atanl, relative, and kAtanDrift = 2^-50
// bounds that.

// True when every value within `bound` of v rounds to the same single as v
// does. Rounding is monotone, so the two ends decide.
inline bool RoundsAlike(long double v, long double bound) {
  const float lo = static_cast<float>(v - bound);
  const float hi = static_cast<float>(v + bound);
  return lo == hi && std::signbit(lo) == std::signbit(hi);
}

// Rounding of a long double subtraction or product in either path, relative
// to its result.
constexpr long double kExtendedRounding = 0x1p-62L;

struct DoubleTrig {
  static constexpr long double kDrift = 0x1p-50L;
  static constexpr long double kSlack = 16 * kDrift;
  static constexpr long double kAtanDrift = 0x1p-50L;

  // Whether double holds x exactly, so that the functions see the argument
  // the reference sees.
  static bool Holds(long double x) { return static_cast<long double>(static_cast<double>(x)) == x; }
  static void SinCos(long double x, long double& sinX, long double& cosX) {
    double s, c;
    ::sincos(static_cast<double>(x), &s, &c);
    sinX = s;
    cosX = c;
  }
  static long double Sin(long double x) { return std::sin(static_cast<double>(x)); }
  static long double Cos(long double x) { return std::cos(static_cast<double>(x)); }
  static long double Atan(long double x) { return std::atan(static_cast<double>(x)); }
};

// The library's sinl and cosl reduce every argument above pi/4 with a
// multi-word product by 2/pi, which costs several times the evaluation
// itself. Our arguments lie within a few multiples of pi/2, where a
// Cody-Waite reduction does: n = the integer nearest to x * 2/pi, and
// y = x - n * pi/2 with pi/2 split into kPio2Part1 + kPio2Part2 + kPio2Part3
// (60, 60 and 64 bits, 184 in all). n * kPio2Part1 and n * kPio2Part2 are
// exact for |n| < 16, x - n * kPio2Part1 is exact (Sterbenz) and the next
// subtraction keeps its rounding error, so y is the correctly rounded
// reduced argument wherever it exceeds about 2^-100; here it exceeds 2^-50.
// Then sinl or cosl of y, which the library evaluates directly, gives the
// value quadrant by quadrant. For |x| <= pi/4 the values are the library's
// own; for pi/4 < |x| <= kLimit they can differ from them in the last bit
// (the library also keeps the tail of its reduced argument, which one long
// double cannot carry); beyond kLimit they are the library's again.
struct ExtendedTrig {
  static constexpr long double kDrift = 0x1p-60L;
  static constexpr long double kSlack = 16 * kDrift;
  static constexpr long double kAtanDrift = 0;

  static constexpr long double kQuarterPi = 0xc90fdaa22168c235p-64L;  // pi/4, rounded to nearest
  static constexpr long double kPio2Part1 = 0xc90fdaa22168c23p-59L;
  static constexpr long double kPio2Part2 = 0x9898cc51701b839p-120L;
  static constexpr long double kPio2Part3 = 0xa252049c1114cf99p-184L;
  static constexpr long double kLimit = 10.0L;  // beyond 3 pi, the largest argument used

  // The quadrant n of x: an integer next to x * 2/pi, the nearest one except
  // within 1e-15 of a half, where the other neighbour leaves |y| a little
  // over pi/4, which sinl and cosl still evaluate directly. Worked out in
  // double, as the x87 rounding of a long double to an integer costs more
  // than the whole reduction. Odd in x, so the functions are odd or even
  // like sine and cosine.
  static int QuadrantOf(long double x) {
    const double xd = static_cast<double>(x);
    return static_cast<int>(xd * 0.63661977236758134 + (xd < 0 ? -0.5 : 0.5));
  }

  // x - n * pi/2 for |n| <= 7.
  static long double Reduced(long double x, int quadrant) {
    const long double n = quadrant;
    const long double t = x - n * kPio2Part1;  // exact
    const long double b = -(n * kPio2Part2);   // exact
    // Two-sum: s + e is t + b exactly.
    const long double s = t + b;
    const long double bb = s - t;
    const long double e = (t - (s - bb)) + (b - bb);
    return s + (e - n * kPio2Part3);
  }

  static bool Direct(long double x) { return !(std::fabs(x) > kQuarterPi) || std::fabs(x) > kLimit; }

  static bool Holds(long double) { return true; }

  static void SinCos(long double x, long double& sinX, long double& cosX) {
    if (Direct(x)) {
      sinX = std::sin(x);
      cosX = std::cos(x);
      return;
    }
    const int n = QuadrantOf(x);
    long double s, c;
    ::sincosl(Reduced(x, n), &s, &c);
    switch (n & 3) {
      case 0:
        sinX = s;
        cosX = c;
        break;
      case 1:
        sinX = c;
        cosX = -s;
        break;
      case 2:
        sinX = -s;
        cosX = -c;
        break;
      default:
        sinX = -c;
        cosX = s;
        break;
    }
  }

  static long double Sin(long double x) {
    if (Direct(x)) return std::sin(x);
    const int n = QuadrantOf(x);
    const long double y = Reduced(x, n);
    switch (n & 3) {
      case 0:
        return std::sin(y);
      case 1:
        return std::cos(y);
      case 2:
        return -std::sin(y);
      default:
        return -std::cos(y);
    }
  }

  static long double Cos(long double x) {
    if (Direct(x)) return std::cos(x);
    const int n = QuadrantOf(x);
    const long double y = Reduced(x, n);
    switch (n & 3) {
      case 0:
        return std::cos(y);
      case 1:
        return -std::sin(y);
      case 2:
        return -std::cos(y);
      default:
        return std::sin(y);
    }
  }

  static long double Atan(long double x) { return std::atan(x); }
};

// ArcCosine from Trig's arc tangent: false when the rounding to single
// could differ from ArcCosine's. The ends are exact in both.
template <typename Trig>
bool ArcCosineWith(float x, float& result) {
  const ArcCosineParts p = ArcCosineOf(x, [](long double y) { return Trig::Atan(y); });
  const long double bound = p.at == 0 ? 0.0L : std::fabs(p.at) * Trig::kAtanDrift + std::fabs(p.theta) * kExtendedRounding;
  if (!RoundsAlike(p.theta, bound)) return false;
  result = static_cast<float>(p.theta);
  return true;
}

// single(atan(x)) from Trig's arc tangent, or false as above.
template <typename Trig>
bool AtanSingleWith(long double x, float& result) {
  const long double v = Trig::Atan(x);
  if (!RoundsAlike(v, std::fabs(v) * Trig::kAtanDrift)) return false;
  result = static_cast<float>(v);
  return true;
}

}  // namespace radio::detail

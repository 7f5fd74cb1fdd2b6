// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The angle constants of every module: pi, its half, and the factors
// between degrees and radians, each written once.
//
// Two precisions, as the arithmetic that uses them:
//  - long double (extended, at least 64 bits of mantissa): the window's
//    arithmetic (radio.cpp, fast.cpp). Each literal carries more digits
//    than the type holds, so the constant is the extended value nearest the
//    true one; these values are part of the window's figures and never
//    change.
//  - double: the contest rule (iaru.cpp) and the maps. kPiDouble is the
//    double nearest pi; kDegToRadDouble is kPiDouble / 180 rounded to
//    double once (the same bits as writing `kPiDouble / 180` in place).
//  - float: the half pi the window's arc tangent returns at a zero
//    denominator, the single nearest pi / 2.

#include <limits>

namespace radio {

static_assert(std::numeric_limits<long double>::digits >= 64, "the window's arithmetic needs extended precision");

constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kHalfPi = 1.57079632679489661923132169163975144L;
constexpr long double kDegToRad = 0.0174532925199432957692369076848861271L;  // pi / 180
constexpr long double kRadToDeg = 57.2957795130823208767981548141051703L;    // 180 / pi
constexpr float kHalfPiSingle = 1.57079632679489661923132169163975144f;

constexpr double kPiDouble = 3.14159265358979323846;
constexpr double kDegToRadDouble = kPiDouble / 180;

}  // namespace radio

#pragma once
// Shared between the arithmetic's source files; not part of the module's
// interface.

namespace radio::detail {

constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kHalfPi = 1.57079632679489661923132169163975144L;

// The arc cosine of ArcCosine, kept in extended precision: exactly 0 for 1
// and pi for -1, otherwise pi/2 - atan(x / sqrt(1 - x*x)).
long double ArcCosineExtended(float x);

}  // namespace radio::detail

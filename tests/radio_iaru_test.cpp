// SPDX-License-Identifier: GPL-3.0-or-later
// The contest distance, points, long path and bearing.
//
// Expected values were computed independently with python3 (3.11) and its
// math module, in double, from the formulas as the rule states them: centres
// (-180 + 20 field + 2 square + (sub + 0.5) / 12, -90 + 10 field + square +
// (sub + 0.5) / 24) degrees times pi / 180; c = sin lat1 sin lat2 + cos lat1
// cos lat2 cos(lon2 - lon1) held to [-1, 1]; d = 111.2 * acos(c) * 180 / pi;
// bearing atan2(sin dlon cos lat2, cos lat1 sin lat2 - sin lat1 cos lat2
// cos dlon) in degrees, +360 when negative, Python's round() (halves to
// even), 360 -> 0. The near-boundary pairs were found by a random search
// over European locators for fractional parts of d below 1e-4 or above
// 1 - 1e-4.

#include <gtest/gtest.h>

#include <cstdint>

#include "radio/iaru.hpp"
#include "tests/support/fpe_trap.hpp"

namespace {

struct Case {
  const char* a;
  const char* b;
  double km;  // python's repr of d
  std::int32_t points;
  double longKm;         // python's repr of 111.2 * (360 - angle in degrees)
  std::int32_t bearing;  // -1: not asserted (antipodes)
};

const Case kCases[] = {
    // The same locator: d is exactly 0, one point, the whole circle back.
    {"JO65FR", "JO65FR", 0.0, 1, 40032.0, 0},
    // Neighbours north and east: a few km, still cut down.
    {"JO65FR", "JO65FS", 4.633333333403669, 5, 40027.366666666596, 0},
    {"JO65FR", "JO65GR", 5.218110160822833, 6, 40026.78188983918, 90},
    {"JO65FR", "JO65FQ", 4.633333332430984, 5, 40027.36666666757, 180},
    {"JO65FR", "JN58TD", 845.1830954608408, 846, 39186.81690453916, 184},
    {"JO65FR", "FN31PR", 6023.0987213344015, 6024, 34008.9012786656, 293},
    {"JO65FR", "QF56OD", 16044.706597823633, 16045, 23987.293402176372, 70},
    {"IO91WM", "JO65FR", 950.7075867033992, 951, 39081.2924132966, 56},
    {"KP20LE", "JN45KL", 1948.7569769120057, 1949, 38083.243023088, 220},
    // Due north on one meridian: 0, not 360.
    {"JO65FR", "JO66FW", 134.36666666664715, 135, 39897.63333333335, 0},
    // Just over a whole km: the floor keeps the whole km, + 1.
    {"JO40XC", "KO11MS", 934.0000407921355, 935, 39097.99995920787, 74},
    {"KN15TR", "JO70UC", 764.0000258136242, 765, 39267.99997418637, 312},
    // Just under a whole km: cut down, never rounded up.
    {"IO21WW", "IN47KD", 574.9999774867073, 575, 39457.0000225133, 157},
    {"KO24PK", "IN90MS", 2461.999952413615, 2462, 37570.000047586385, 243},
    // Exactly 5 and 22.5 degrees apart on one meridian: 556 and 2502 km on
    // paper, a few units of the last place below and above in double. The
    // rule is the double evaluation, so these are 556 and 2503 points.
    {"JO65FR", "JO60FR", 555.9999999999991, 556, 39476.0, 180},
    {"JO65FR", "JM63FF", 2502.0000000000005, 2503, 37530.0, 180},
    // Antipodal centres: c is -1, d is half the circle; any bearing goes.
    {"JO65FR", "AD64FG", 20016.0, 20017, 20016.0, -1},
    // Opposite corners of the grid: nearly antipodal.
    {"AA00AA", "RR99XX", 20011.366667891205, 20012, 20020.63333210879, 0},
};

TEST(IaruRule, DistancePointsLongPathBearing) {
  testing_support::TrapFpe trap;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " -> " + c.b);
    EXPECT_NEAR(radio::IaruDistanceKm(c.a, c.b), c.km, 1e-9);
    EXPECT_EQ(radio::IaruPoints(c.a, c.b), c.points);
    EXPECT_NEAR(radio::IaruLongPathKm(c.a, c.b), c.longKm, 1e-9);
    if (c.bearing >= 0) {
      EXPECT_EQ(radio::IaruBearing(c.a, c.b), c.bearing);
    }
  }
}

// The points follow d exactly: floor(d) + 1, for every case above and in
// both directions (the products commute, so d is symmetric).
TEST(IaruRule, PointsAreFloorPlusOneBothWays) {
  testing_support::TrapFpe trap;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " -> " + c.b);
    const double d = radio::IaruDistanceKm(c.a, c.b);
    EXPECT_EQ(radio::IaruDistanceKm(c.b, c.a), d);
    EXPECT_EQ(radio::IaruPoints(c.b, c.a), c.points);
  }
}

// Contest logs hold small letters as often as capitals.
TEST(IaruRule, SmallLettersCountAsCapitals) {
  EXPECT_EQ(radio::IaruDistanceKm("jo65fr", "jn58td"), radio::IaruDistanceKm("JO65FR", "JN58TD"));
  EXPECT_EQ(radio::IaruPoints("Jo65fR", "JN58td"), 846);
  EXPECT_EQ(radio::IaruBearing("jo65fr", "fn31pr"), 293);
}

// Bearings on the four quarters and across the 180th meridian, all within
// 0 ... 359.
TEST(IaruRule, BearingRange) {
  const struct {
    const char* a;
    const char* b;
    std::int32_t bearing;
  } cases[] = {
      {"JO65FR", "JO65ER", 270},  // west
      {"JO65FR", "JO65FQ", 180},  // south
      {"RO90XM", "AO00AM", 90},   // east across the 180th meridian
      {"AO00AM", "RO90XM", 270},  // west across it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " -> " + c.b);
    EXPECT_EQ(radio::IaruBearing(c.a, c.b), c.bearing);
  }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Locator forms, cell centres, distance, bearing and the sub-square search.
// Expected distances and bearings are the calibration values of the
// arithmetic (single-precision rounding points, extended intermediates).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "radio/radio.hpp"
#include "radio/radio_internal.hpp"
#include "tests/support/fpe_trap.hpp"
#include "tests/support/random_locators.hpp"

namespace {

using radio::GeoPoint;

using testing_support::NearAntipode;
using testing_support::RandomLocator;
using testing_support::TrapFpe;

TEST(FormTests, ModesAndBoundaries) {
  struct Case {
    const char* text;
    bool s, n, e;
  };
  const Case cases[] = {
      {"JO65", true, false, false},       {"JO65FR", true, true, false},
      {"JO65FR22", true, true, true},     {"AA00AA00", true, true, true},
      {"RR99XX99", true, true, true},     {"jo65fr", false, false, false},
      {"JO65fr", false, false, false},    {"JO65FR2", false, false, false},
      {"JO6", false, false, false},       {"SO65FR", false, false, false},
      {"JS65FR", false, false, false},    {"JO65FY", false, false, false},
      {"JO65YR", false, false, false},    {"JO65FR2A", false, false, false},
      {"JOA5", false, false, false},      {"J065", false, false, false},
      {"@O65", false, false, false},      {"JO/5", false, false, false},
      {"JO:5", false, false, false},      {" JO65", false, false, false},
      {"JO65 ", false, false, false},     {"", false, false, false},
      {"JO65FR22X", false, false, false}, {"JO65FR\xFF" "2", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(radio::IsLocator('S', c.text), c.s);
    EXPECT_EQ(radio::IsLocator('N', c.text), c.n);
    EXPECT_EQ(radio::IsLocator('E', c.text), c.e);
    const std::size_t len = std::string(c.text).size();
    EXPECT_EQ(radio::IsSquare4(c.text), c.s && len == 4);
    EXPECT_EQ(radio::IsLocator6(c.text), c.n && len == 6);
    EXPECT_EQ(radio::IsLocator8(c.text), c.e);
    for (const char mode : {'s', 'n', 'e', 'X', '\0'}) EXPECT_FALSE(radio::IsLocator(mode, c.text)) << mode;
  }
}

// The ranges that the form tests take, position by position, and the first
// position out of its range.
TEST(FormTests, CharacterRangesAndFaults) {
  const char expected[8][3] = {"AR", "AR", "09", "09", "AX", "AX", "09", "09"};
  for (std::size_t p = 0; p < 8; ++p) {
    SCOPED_TRACE(p);
    const radio::LocatorChars r = radio::LocatorCharsAt(p);
    EXPECT_EQ(r.first, expected[p][0]);
    EXPECT_EQ(r.last, expected[p][1]);
    // Every byte: inside the range exactly when the form test takes it there.
    for (int c = 0; c < 256; ++c) {
      std::string probe = "AA00AA00";
      probe[p] = static_cast<char>(c);
      const bool inRange = c >= static_cast<unsigned char>(r.first) && c <= static_cast<unsigned char>(r.last);
      ASSERT_EQ(radio::IsLocator8(probe), inRange) << c;
      ASSERT_EQ(radio::LocatorFaultAt(probe), inRange ? 8u : p) << c;
    }
  }
  EXPECT_EQ(radio::LocatorCharsAt(8).first, 0);
  EXPECT_EQ(radio::LocatorCharsAt(8).last, 0);

  struct Case {
    const char* text;
    std::size_t fault;
  };
  const Case cases[] = {
      {"JO65FZ", 5}, {"SO65FR", 0}, {"JS65FR", 1}, {"JOA5", 2},   {"jo65fr", 0},  {"JO65fr", 4},
      {"JO65FR", 6}, {"JO65", 4},   {"", 0},       {"JO65FR2A", 7}, {"JO65FR22XY", 8}, {"JO6", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(radio::LocatorFaultAt(c.text), c.fault);
  }
}

// Degrees, minutes and seconds of the centres, to within the rounding to
// single precision (a few 1e-7 rad).
TEST(LocatorToLatLon, CentresOfCells) {
  struct Case {
    const char* text;
    double latDeg, lonDeg;
  };
  const Case cases[] = {
      {"JO65FR", 55 + 43 / 60.0 + 45 / 3600.0, 12 + 27 / 60.0 + 30 / 3600.0},
      {"JO65FR22", 55 + 43 / 60.0 + 7.5 / 3600.0, 12 + 26 / 60.0 + 15 / 3600.0},
      {"AA00AA", -90 + 1.25 / 60, -180 + 2.5 / 60},
      {"RR99XX", 90 - 1.25 / 60, 180 - 2.5 / 60},
      {"AA00AA00", -90 + 7.5 / 3600, -180 + 15 / 3600.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const GeoPoint p = radio::LocatorToLatLon(c.text);
    EXPECT_NEAR(p.lat, c.latDeg * M_PI / 180, 4e-7);
    EXPECT_NEAR(p.lon, c.lonDeg * M_PI / 180, 4e-7);
  }
  // Small letters count as capitals, and only the first 8 characters count.
  const GeoPoint upper = radio::LocatorToLatLon("JO65FR");
  const GeoPoint lower = radio::LocatorToLatLon("jo65fr");
  EXPECT_EQ(upper.lat, lower.lat);
  EXPECT_EQ(upper.lon, lower.lon);
  const GeoPoint eight = radio::LocatorToLatLon("JO65FR22");
  const GeoPoint longer = radio::LocatorToLatLon("JO65FR22QQ");
  EXPECT_EQ(eight.lat, longer.lat);
  EXPECT_EQ(eight.lon, longer.lon);
}

TEST(ArcCosine, EndsAndMiddle) {
  EXPECT_EQ(radio::detail::ArcCosine(1.0f), 0.0f);
  EXPECT_EQ(radio::detail::ArcCosine(-1.0f), 3.1415927410f);
  EXPECT_EQ(radio::detail::ArcCosine(0.0f), static_cast<float>(M_PI / 2));
  // The smallest angle above 0: the arc cosine of the float just below 1.
  EXPECT_NEAR(radio::detail::ArcCosine(std::nextafter(1.0f, 0.0f)), 0.000345, 1e-6);
  EXPECT_EQ(radio::detail::Tangent(0.0f), 0.0f);
  EXPECT_NEAR(radio::detail::Tangent(static_cast<float>(M_PI / 4)), 1.0f, 1e-7);
}

TEST(QrbQtf, CalibrationPairs) {
  struct Case {
    const char* own;
    const char* other;
    std::int32_t qrb, qtf;
  };
  const Case cases[] = {
      {"JO65FR", "JO65FR", 0, 0},       // identical
      {"JO65FR22", "JO65FR23", 0, 0},   // 0.46 km north: the cosine rounds to 1
      {"JO65FR23", "JO65FR22", 0, 180},  // the same, southward
      {"JO65FR", "JO65FS", 4, 0},
      {"JO65FR", "JO65GR", 5, 90},
      {"JO65FR", "JN58TD", 846, 184},
      {"JO65FR", "FN31PR", 6040, 293},
      {"JO65FR", "QF56OD", 16037, 70},
      {"JO65FR", "JO66FW", 135, 360},  // due north on the meridian: 360, not 0
      {"JO65FR", "JO66FA", 32, 0},
      {"JE12VH99", "JE12VH77", 2, 180},  // spherical cosine 1, geocentric not
  };
  TrapFpe trap;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " -> " + c.other);
    const radio::QrbQtfResult r = radio::QrbQtf(c.own, c.other);
    EXPECT_EQ(r.qrb, c.qrb);
    EXPECT_EQ(r.qtf, c.qtf);
  }
  // Both texts are cut to their first 8 characters.
  const radio::QrbQtfResult cut = radio::QrbQtf("JO65FR22XY", "JN58TD99ABC");
  const radio::QrbQtfResult eight = radio::QrbQtf("JO65FR22", "JN58TD99");
  EXPECT_EQ(cut.qrb, eight.qrb);
  EXPECT_EQ(cut.qtf, eight.qtf);
}

// Exactly antipodal centres: the cosine rounds to -1 and the distance comes
// out without a division by zero (the bearing there is not defined).
TEST(QrbQtf, Antipodes) {
  TrapFpe trap;
  EXPECT_EQ(radio::QrbQtf("JO65FR", "AD64FG").qrb, 20015);
  EXPECT_EQ(radio::QrbQtf("AD64FG", "JO65FR").qrb, 20015);
  const GeoPoint a = radio::LocatorToLatLon("JO65FR"), b = radio::LocatorToLatLon("AD64FG");
  EXPECT_EQ(radio::detail::EllipsoidDistance(a, b), radio::detail::EllipsoidDistance(b, a));
}

// Nearly antipodal centres whose geocentric cosine also rounds to -1 but
// whose latitudes are not opposite: the inclination's sine is held to 1
// instead of growing without bound.
TEST(QrbQtf, NearAntipodesStayOnTheEarth) {
  TrapFpe trap;
  struct Case {
    const char* own;
    const char* other;
  };
  const Case cases[] = {{"DP86PV53", "MC83PC"}, {"PR22QU87", "GA27QD91"}, {"OH60PH33", "FK69PQ44"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " " + c.other);
    const std::int32_t qrb = radio::QrbQtf(c.own, c.other).qrb;
    EXPECT_GE(qrb, 19990);
    EXPECT_LE(qrb, 20040);
  }
}

// Pairs whose m (the sine of the section's inclination) rounds to just
// beyond 1 far from any antipode: the steps go on with it as it is. The
// figures are the steps as written, m never held
// (EllipsoidArcHolding with an infinite limit), found by a search of
// random pairs within 1 and 10 degrees of the poles and given in the
// report that narrowed the mend; held at 1, each would come out a
// kilometre off (held), as it did before the mend was narrowed.
TEST(QrbQtf, InclinationJustBeyondOneIsNotHeld) {
  TrapFpe trap;
  struct Case {
    const char* own;
    const char* other;
    std::int32_t qrb;   // the steps as written
    std::int32_t held;  // with m held to +-1 whenever |m| > 1
    float km;           // the steps' single before rounding
  };
  const Case cases[] = {
      {"MA84RJ23", "MA84QH", 9, 8, 8.50098f},             // m 1.0000757, 85.6 S
      {"AJ60FK", "JA71XA", 10164, 10165, 10164.499f},     // m 1.0000085, equator to 89 S
      {"EP85AN", "EP85AG", 32, 33, 32.5f},                // m 1.0001204, 65 N
      {"GR59LL", "GR59KN53", 9, 8, 8.50098f},             // 89.5 N
      {"KI39DV65", "AA20KW", 10088, 10089, 10088.5f},     // equator to 89 S
      {"JI39AX35", "CA10VC42", 10008, 10009, 10008.499f}, // m 1.0005299, equator to 89.9 S
      {"CG53PS", "LA50FN68", 7164, 7165, 7164.499f},      // 26 S to 89.4 S
      {"PA10VA", "EJ14JD", 10462, 10463, 10462.5f},       // 89.98 S to 4 N
  };
  const long double asWritten = std::numeric_limits<long double>::infinity();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " -> " + c.other);
    const GeoPoint a = radio::LocatorToLatLon(c.own), b = radio::LocatorToLatLon(c.other);
    EXPECT_EQ(radio::QrbQtf(c.own, c.other).qrb, c.qrb);
    EXPECT_EQ(radio::detail::QrbQtfReference(c.own, c.other).qrb, c.qrb);
    EXPECT_NEAR(radio::detail::EllipsoidDistance(a, b), c.km, 0.001f);
    EXPECT_EQ(radio::detail::EllipsoidArcHolding(a, b, asWritten).km, radio::detail::EllipsoidDistance(a, b));
    EXPECT_EQ(radio::detail::RoundEvenHeld(radio::detail::EllipsoidArcHolding(a, b, 1.0L).km), c.held);
  }
}

// The antipode mend reaches only the antipodes: of random pairs and pairs
// near each other's antipode, none less than 3.1 rad apart (the centres'
// spherical angle) differs in any bit from the steps as written, and the
// pairs at least 3.1 rad apart stay between the meridian's 3.1 rad (19738
// km, CR96ED to MA01FL13) and half the equator (20038 km). A one-off run of
// this loop over 2,000,000 pairs found the same bounds.
TEST(QrbQtf, AntipodeMendReachesOnlyTheAntipodes) {
  std::mt19937 rng(20261225);
  const long double asWritten = std::numeric_limits<long double>::infinity();
  const int spreads[] = {0, 1, 4, 40, 150, 600};  // extended squares from the antipode
  int far = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string own = RandomLocator(rng, i % 3 == 0);
    const std::string other = i % 2 ? NearAntipode(own, rng, spreads[i / 2 % 6]) : RandomLocator(rng, i % 5 == 0);
    const GeoPoint a = radio::LocatorToLatLon(own), b = radio::LocatorToLatLon(other);
    const double cosAngle = std::sin(double{a.lat}) * std::sin(double{b.lat}) +
                            std::cos(double{a.lat}) * std::cos(double{b.lat}) * std::cos(double{b.lon} - a.lon);
    const radio::detail::EllipseArc held = radio::detail::EllipsoidArc(a, b);
    if (std::acos(std::clamp(cosAngle, -1.0, 1.0)) < 3.1) {
      const radio::detail::EllipseArc steps = radio::detail::EllipsoidArcHolding(a, b, asWritten);
      ASSERT_EQ(held.km, steps.km) << own << " " << other;
      ASSERT_EQ(held.k, steps.k) << own << " " << other;
    } else {
      ++far;
      const std::int32_t qrb = radio::detail::RoundEvenHeld(held.km);
      ASSERT_GE(qrb, 19738) << own << " " << other;
      ASSERT_LE(qrb, 20039) << own << " " << other;
    }
  }
  EXPECT_GT(far, 50000);  // the near-antipodal half reaches the mend
  const GeoPoint a = radio::LocatorToLatLon("CR96ED"), b = radio::LocatorToLatLon("MA01FL13");
  EXPECT_EQ(radio::detail::RoundEvenHeld(radio::detail::EllipsoidDistance(a, b)), 19738);
}

// Random pairs, near pairs (same square), antipodal pairs and the extreme
// cells, with the exceptions trapped: the results stay in their ranges and
// never hit 1 km.
TEST(QrbQtf, SweepStaysInRangeWithoutExceptions) {
  std::mt19937 rng(20261222);
  TrapFpe trap;
  for (int i = 0; i < 200000; ++i) {
    std::string own = RandomLocator(rng, i % 2), other = RandomLocator(rng, i % 3 == 0);
    if (i % 4 == 1) other.replace(0, 4, own.substr(0, 4));  // near
    if (i % 8 == 3) other = NearAntipode(own, rng, 4);  // within 4 extended squares
    const radio::QrbQtfResult r = radio::QrbQtf(own, other);
    ASSERT_TRUE(r.qrb == 0 || (r.qrb >= 2 && r.qrb <= 20040)) << own << " " << other << " " << r.qrb;
    ASSERT_TRUE(r.qtf >= 0 && r.qtf <= 360) << own << " " << other << " " << r.qtf;
    if (own == other) {
      ASSERT_EQ(r.qrb, 0) << own;
    }
  }
  for (const char* a : {"AA00AA", "AR09AX", "RA90XA", "RR99XX", "AA00AA00", "RR99XX99", "JJ00AA", "II99XX"}) {
    for (const char* b : {"AA00AA", "AR09AX", "RA90XA", "RR99XX", "AA00AA00", "RR99XX99", "JJ00AA", "II99XX"}) {
      const radio::QrbQtfResult r = radio::QrbQtf(a, b);
      EXPECT_TRUE(r.qtf >= 0 && r.qtf <= 360) << a << " " << b;
    }
  }
}

TEST(NearestSubsquare, EdgeWalks) {
  struct Case {
    const char* own;
    const char* square;
    const char* expected;
  };
  const Case cases[] = {
      {"JO65FR", "JO66", "JO66FA"},    // south edge: 42 km at AA falling to 32 km at FA
      {"JO65FR", "JO64", "JO64FX"},    // north edge
      {"JO65FR", "JO55", "JO55XR"},    // east edge
      {"JO65FR", "JO75", "JO75AR"},    // west edge
      {"JO65FR", "JN65", "JN65FX"},
      {"JO65FR", "FN31", "FN31XX"},    // east edge walked to its north end
      {"JO65FR55", "JO66", "JO66FA"},  // an 8-character own locator
      {"JO65FR", "JO65", "JO65AR"},    // own square: a border sub-square, not FR
      {"JO65LL", "JO65", "JO65AL"},
      {"JO65AR", "JO65", "JO65AR"},    // reaches distance 0, AS stops it
      {"JO65AA", "JO65", "JO65AA"},    // first corner at 0, stops at once
      {"JO65XX", "JO65", "JO65XX"},    // east edge to its north end at 0
      {"JO65WA", "JO64", "JO64XX"},    // a neighbouring edge wins, not JO64WX
      {"JO65FR", "AO65", "AO65AX"},    // across the opposite meridian
      {"NR92BC", "NR93", "NR93CA"},    // equal distances AA, BA, CA: the last wins
      {"JO65FR", "JO66AB", "JO66FA"},  // the square text is cut to 4
  };
  TrapFpe trap;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " " + c.square);
    EXPECT_EQ(radio::NearestSubsquare(c.square, radio::LocatorToLatLon(c.own)), c.expected);
  }
}

TEST(DistanceFromPoint, SphereOf111Point2KmPerDegree) {
  const GeoPoint own = radio::LocatorToLatLon("JO65WA");
  EXPECT_NEAR(radio::detail::DistanceFromPoint("JO64XX", own), 6.96, 0.005);
  EXPECT_NEAR(radio::detail::DistanceFromPoint("JO64WX", own), 4.40, 0.005);
  EXPECT_EQ(radio::detail::DistanceFromPoint("JO65WA", own), 0.0f);
  // One degree of latitude along a meridian, centre to centre.
  const GeoPoint south = radio::LocatorToLatLon("JO65AA");
  EXPECT_NEAR(radio::detail::DistanceFromPoint("JO66AA", south), 111.2, 0.01);
  // The antipode has the greatest distance, pi times the radius.
  EXPECT_NEAR(radio::detail::DistanceFromPoint("AD64FG", radio::LocatorToLatLon("JO65FR")), 20016.0, 0.01);
  // Only the first 6 characters count.
  EXPECT_EQ(radio::detail::DistanceFromPoint("JO64XX99", own), radio::detail::DistanceFromPoint("JO64XX", own));
}

// Every square against random own positions: the result is always a border
// sub-square of that square and no exception fires.
TEST(NearestSubsquare, SweepGivesBorderSubsquares) {
  std::mt19937 rng(7);
  TrapFpe trap;
  for (int i = 0; i < 20000; ++i) {
    const std::string own = RandomLocator(rng, i % 2);
    std::string square = RandomLocator(rng, false).substr(0, 4);
    if (i % 3 == 0) square = own.substr(0, 4);
    const std::string r = radio::NearestSubsquare(square, radio::LocatorToLatLon(own));
    ASSERT_EQ(r.size(), 6u);
    ASSERT_EQ(r.substr(0, 4), square);
    ASSERT_TRUE(radio::IsLocator6(r)) << r;
    ASSERT_TRUE(r[4] == 'A' || r[4] == 'X' || r[5] == 'A' || r[5] == 'X') << own << " " << r;
  }
}

}  // namespace

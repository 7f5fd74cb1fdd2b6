// SPDX-License-Identifier: GPL-3.0-or-later
// The fast paths of QrbQtf and NearestSubsquare against their plain
// statement (detail::QrbQtfReference, detail::NearestSubsquareReference,
// detail::DistanceFromPoint): identical results on a million pairs and a
// hundred thousand searches, and the bounds that the fast paths' proofs rest
// on, checked on dense sweeps of the arguments they meet.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "radio/fast_trig.hpp"
#include "radio/radio.hpp"
#include "radio/radio_internal.hpp"
#include "tests/support/fpe_trap.hpp"
#include "tests/support/random_locators.hpp"

namespace {

using radio::GeoPoint;
using radio::QrbQtfResult;
using radio::detail::DoubleTrig;
using radio::detail::ExtendedTrig;
using radio::detail::FastTrig;

using testing_support::Cell;
using testing_support::CellOf;
using testing_support::LocatorOf;
using testing_support::NearAntipode;
using testing_support::RandomCellLocator;
using testing_support::Spread;
using testing_support::TrapFpe;

struct LocatorPair {
  std::string own, other;
};

// --- QrbQtf -----------------------------------------------------------------

TEST(QrbQtfFastPath, MillionPairsGiveTheReferenceResults) {
  struct Case {
    const char* name;
    int count;
    std::function<LocatorPair(std::mt19937&)> make;
  };
  const Case cases[] = {
      {"random 6", 250000,
       [](std::mt19937& r) { return LocatorPair{RandomCellLocator(r, false), RandomCellLocator(r, false)}; }},
      {"random 6 or 8", 200000,
       [](std::mt19937& r) {
         const bool ownEight = r() % 2, otherEight = r() % 2;
         return LocatorPair{RandomCellLocator(r, ownEight), RandomCellLocator(r, otherEight)};
       }},
      {"same square", 150000,
       [](std::mt19937& r) {
         LocatorPair p{RandomCellLocator(r, r() % 2), RandomCellLocator(r, r() % 2)};
         p.other.replace(0, 4, p.own.substr(0, 4));
         return p;
       }},
      {"same sub-square", 100000,
       [](std::mt19937& r) {
         LocatorPair p{RandomCellLocator(r, true), RandomCellLocator(r, true)};
         p.other.replace(0, 6, p.own.substr(0, 6));
         return p;
       }},
      // Neighbours on one latitude: the bearing rests on 1 - cos d.
      {"same latitude, near", 100000,
       [](std::mt19937& r) {
         const bool eight = r() % 2;
         const std::string own = RandomCellLocator(r, eight);
         const Cell c = CellOf(own);
         const int step = eight ? 1 : 10;
         return LocatorPair{own, LocatorOf(Cell{c.lon + step * (1 + static_cast<int>(r() % 40)), c.lat}, eight)};
       }},
      {"identical", 20000,
       [](std::mt19937& r) {
         const std::string own = RandomCellLocator(r, r() % 2);
         return LocatorPair{own, own};
       }},
      {"antipodal", 30000,
       [](std::mt19937& r) {
         const std::string own = RandomCellLocator(r, r() % 2);
         return LocatorPair{own, NearAntipode(own, r, 0)};
       }},
      {"near-antipodal", 150000,
       [](std::mt19937& r) {
         const std::string own = RandomCellLocator(r, r() % 2);
         return LocatorPair{own, NearAntipode(own, r, 1 + static_cast<int>(r() % 4))};
       }},
  };

  std::mt19937 rng(20260101);
  TrapFpe trap;
  // Which path would decide in QrbQtf: double, extended, or the reference.
  long byDouble = 0, byExtended = 0, byReference = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.count; ++i) {
      const LocatorPair p = c.make(rng);
      const QrbQtfResult expected = radio::detail::QrbQtfReference(p.own, p.other);
      const QrbQtfResult got = radio::QrbQtf(p.own, p.other);
      ASSERT_EQ(got.qrb, expected.qrb) << p.own << " " << p.other;
      ASSERT_EQ(got.qtf, expected.qtf) << p.own << " " << p.other;

      // Each fast path on its own: where it answers, it answers alike.
      const GeoPoint a = radio::LocatorToLatLon(p.own), b = radio::LocatorToLatLon(p.other);
      QrbQtfResult fromDouble, fromExtended;
      const bool doubleAnswers = radio::detail::QrbQtfFast(a, b, FastTrig::kDouble, fromDouble);
      const bool extendedAnswers = radio::detail::QrbQtfFast(a, b, FastTrig::kExtended, fromExtended);
      if (doubleAnswers) {
        ASSERT_EQ(fromDouble.qrb, expected.qrb) << "double " << p.own << " " << p.other;
        ASSERT_EQ(fromDouble.qtf, expected.qtf) << "double " << p.own << " " << p.other;
      }
      if (extendedAnswers) {
        ASSERT_EQ(fromExtended.qrb, expected.qrb) << "extended " << p.own << " " << p.other;
        ASSERT_EQ(fromExtended.qtf, expected.qtf) << "extended " << p.own << " " << p.other;
      }
      (doubleAnswers ? byDouble : extendedAnswers ? byExtended : byReference) += 1;
    }
  }
  // The pairs reach all three paths, so each was compared.
  EXPECT_GT(byDouble, 0);
  EXPECT_GT(byExtended, 0);
  EXPECT_GT(byReference, 0);
  RecordProperty("decided_by_double", std::to_string(byDouble));
  RecordProperty("decided_by_extended", std::to_string(byExtended));
  RecordProperty("decided_by_reference", std::to_string(byReference));
}

// --- The figures before rounding ----------------------------------------------

// QrbQtfFigures is what QrbQtf rounds: its km and bearing rounded to
// nearest (halves to even) are QrbQtf's, on random pairs, neighbours on one
// latitude (where the bearing rests on 1 - cos d), identical centres and
// the antipodes; and the bearing is SphereBearing's before rounding.
TEST(QrbQtfFigures, RoundToTheWindowsFigures) {
  std::mt19937 rng(2512);
  TrapFpe trap;
  for (int i = 0; i < 200000; ++i) {
    LocatorPair p{RandomCellLocator(rng, rng() % 2), RandomCellLocator(rng, rng() % 2)};
    switch (i % 5) {
      case 1: {
        const Cell c = CellOf(p.own);
        p.other = LocatorOf(Cell{c.lon + 10 * (1 + static_cast<int>(rng() % 40)), c.lat}, false);
        break;
      }
      case 2: p.other = p.own; break;
      case 3: p.other = NearAntipode(p.own, rng, static_cast<int>(rng() % 4)); break;
      default: break;
    }
    const GeoPoint a = radio::LocatorToLatLon(p.own), b = radio::LocatorToLatLon(p.other);
    const radio::PathFigures f = radio::QrbQtfFigures(a, b);
    const QrbQtfResult window = radio::QrbQtf(p.own, p.other);
    ASSERT_EQ(radio::detail::RoundEvenHeld(f.km), window.qrb) << p.own << " " << p.other;
    ASSERT_EQ(radio::detail::RoundEvenHeld(static_cast<double>(f.bearing)), window.qtf) << p.own << " " << p.other;
    ASSERT_GE(f.bearing, 0.0L);
    ASSERT_LE(f.bearing, 360.0L);
    ASSERT_EQ(f.bearing, radio::detail::SphereBearingDegrees(a, b));
  }
}

// --- Sine, cosine and arc tangent -------------------------------------------

// The arguments the fast paths meet, densely: singles with 2^-30 <= |x| < 10
// (every 127th, both signs), which covers the latitudes, the central angles,
// sigma and 2 sigma; a million differences of two centres' longitudes; and
// every single within 2,000 of each multiple of pi/4 up to 3 pi, where the
// reduction changes its quadrant.
std::vector<long double> TrigArguments() {
  std::vector<long double> xs = {0.0L};
  int k = 0;
  for (float x = 0x1p-30f; x < 10.0f; x = std::nextafter(x, 11.0f)) {
    if (k++ % 127 != 0) continue;
    xs.push_back(x);
    xs.push_back(-x);
  }
  std::mt19937 rng(61);
  for (int i = 0; i < 1000000; ++i) {
    const GeoPoint a = radio::LocatorToLatLon(RandomCellLocator(rng, true));
    const GeoPoint b = radio::LocatorToLatLon(RandomCellLocator(rng, i % 2));
    xs.push_back(static_cast<long double>(b.lon) - a.lon);
  }
  for (int m = 1; m <= 12; ++m) {
    float x = static_cast<float>(m * radio::kPi / 4);
    for (int i = 0; i < 2000; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i < 4000; ++i, x = std::nextafter(x, 11.0f)) {
      xs.push_back(x);
      xs.push_back(-x);
    }
  }
  return xs;
}

// Trig's sine and cosine of x against the library's: within `limit` (a
// relative bound, or for `ulps` one unit in the last place), the three
// functions agreeing, odd and even.
template <typename Trig>
::testing::AssertionResult Agrees(long double x, long double sinRef, long double cosRef, bool ulps) {
  long double s, c;
  Trig::SinCos(x, s, c);
  const auto fail = [&](const char* what) {
    return ::testing::AssertionFailure() << what << " at x = " << std::hexfloat << x << ": sin " << s << " vs "
                                         << sinRef << ", cos " << c << " vs " << cosRef;
  };
  if (s != Trig::Sin(x) || c != Trig::Cos(x)) return fail("SinCos differs from Sin or Cos");
  if (Trig::Sin(-x) != -s || Trig::Cos(-x) != c) return fail("not odd and even");
  // The bound the proofs rest on, four times over.
  const long double limit = Trig::kDrift / 4;
  if (std::fabs(s - sinRef) > std::fabs(sinRef) * limit || std::fabs(c - cosRef) > std::fabs(cosRef) * limit) {
    return fail("beyond a quarter of the drift");
  }
  if (ulps) {
    const auto ulp = [](long double v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); };
    if (std::fabs(s - sinRef) > ulp(sinRef) || std::fabs(c - cosRef) > ulp(cosRef)) return fail("beyond one ulp");
    if (std::fabs(x) <= ExtendedTrig::kQuarterPi && (s != sinRef || c != cosRef)) {
      return fail("not the library's own below pi/4");
    }
  }
  return ::testing::AssertionSuccess();
}

// The bounds the proofs use: DoubleTrig within a quarter of its kDrift of
// sinl and cosl; ExtendedTrig too, and within one unit in the last place,
// and the library's own values up to pi/4.
TEST(FastTrig, WithinTheirDriftOfTheLibrary) {
  for (const long double x : TrigArguments()) {
    const long double sinRef = std::sin(x), cosRef = std::cos(x);
    ASSERT_TRUE(DoubleTrig::Holds(x)) << static_cast<double>(x);
    ASSERT_TRUE(Agrees<DoubleTrig>(x, sinRef, cosRef, false)) << "double";
    ASSERT_TRUE(Agrees<ExtendedTrig>(x, sinRef, cosRef, true)) << "extended";
  }
}

// The arc tangent in double within a quarter of kAtanDrift of atanl, on the
// arguments the fast paths give it: x / sqrt(1 - x*x) for singles x with
// 2^-30 <= |x| < 1, the tangents of the centres' latitudes times 1 - e^2,
// and quotients of singles up to five million arguments in all.
TEST(FastTrig, DoubleArcTangentWithinItsDrift) {
  std::vector<long double> xs;
  int k = 0;
  for (float x = 0x1p-30f; x < 1.0f; x = std::nextafter(x, 2.0f)) {
    if (k++ % 127 != 0) continue;
    const long double r = x / std::sqrt(1.0L - static_cast<long double>(x) * x);
    xs.push_back(r);
    xs.push_back(-r);
  }
  for (int lat = -43199; lat <= 43199; lat += 2) {
    const float phi = static_cast<float>(lat * (1.0L / 480) * radio::kDegToRad);
    xs.push_back(radio::detail::Tangent(phi) * radio::detail::kOneMinusE2);
  }
  std::mt19937 rng(1924);
  std::uniform_real_distribution<float> any(-1.0f, 1.0f);
  while (xs.size() < 5000000) {
    const float num = any(rng), den = any(rng);
    if (den != 0) xs.push_back(static_cast<long double>(num) / den);
  }
  for (const long double x : xs) {
    const long double ref = std::atan(x);
    ASSERT_LE(std::fabs(DoubleTrig::Atan(x) - ref), std::fabs(ref) * DoubleTrig::kAtanDrift / 4)
        << std::hexfloat << x;
  }
}

// --- NearestSubsquare -------------------------------------------------------

// Squares near, inside and far from the own position, across the
// antimeridian and at the poles, with the search's hard cases.
TEST(NearestSubsquareFastPath, HundredThousandSearchesGiveTheReferenceResults) {
  struct Named {
    const char* own;
    const char* square;
  };
  const Named named[] = {
      {"JO65FR", "JO66"}, {"JO65FR", "JO65"}, {"JO65AR", "JO65"},   {"JO65AA", "JO65"}, {"JO65XX", "JO65"},
      {"JO65WA", "JO64"}, {"JO65FR", "AO65"}, {"NR92BC", "NR93"},   {"JO65FR", "FN31"}, {"JO65FR55", "JO66"},
      {"JO65FR", "jo66"}, {"JO65FR", "JO66AB"}, {"JO65FR", "JO6"},  {"AA00AA", "RR99"}, {"RR99XX", "AA00"},
  };
  TrapFpe trap;
  for (const Named& n : named) {
    SCOPED_TRACE(std::string(n.own) + " " + n.square);
    const GeoPoint own = radio::LocatorToLatLon(n.own);
    EXPECT_EQ(radio::NearestSubsquare(n.square, own), radio::detail::NearestSubsquareReference(n.square, own));
  }

  struct Case {
    const char* name;
    int count;
    std::function<LocatorPair(std::mt19937&)> make;  // own locator, square text
  };
  const auto squareAround = [](const std::string& own, std::mt19937& r, int n) {
    const Cell c = CellOf(own);
    return LocatorOf(Cell{c.lon + 240 * Spread(r, n), c.lat + 240 * Spread(r, n)}, false).substr(0, 4);
  };
  const Case cases[] = {
      {"random", 40000,
       [](std::mt19937& r) { return LocatorPair{RandomCellLocator(r, r() % 2), RandomCellLocator(r, false).substr(0, 4)}; }},
      {"own square", 15000,
       [](std::mt19937& r) {
         const std::string own = RandomCellLocator(r, r() % 2);
         return LocatorPair{own, own.substr(0, 4)};
       }},
      {"neighbouring squares", 30000,
       [&](std::mt19937& r) {
         const std::string own = RandomCellLocator(r, r() % 2);
         return LocatorPair{own, squareAround(own, r, 1)};
       }},
      {"squares within 5", 10000,
       [&](std::mt19937& r) {
         const std::string own = RandomCellLocator(r, r() % 2);
         return LocatorPair{own, squareAround(own, r, 5)};
       }},
      {"around the antipode", 5000,
       [](std::mt19937& r) {
         const std::string own = RandomCellLocator(r, r() % 2);
         return LocatorPair{own, NearAntipode(own, r, 300).substr(0, 4)};
       }},
  };
  std::mt19937 rng(576);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.count; ++i) {
      const LocatorPair p = c.make(rng);
      const GeoPoint own = radio::LocatorToLatLon(p.own);
      ASSERT_EQ(radio::NearestSubsquare(p.other, own), radio::detail::NearestSubsquareReference(p.other, own))
          << p.own << " " << p.other;
    }
  }
}

// Every distance the search can measure, bit for bit: all 576 sub-squares
// of squares near and far, as seen from random own positions.
TEST(NearestSubsquareFastPath, DistancesAreTheReferenceDistances) {
  std::mt19937 rng(111);
  TrapFpe trap;
  for (int i = 0; i < 400; ++i) {
    const std::string ownText = RandomCellLocator(rng, i % 2);
    const GeoPoint own = radio::LocatorToLatLon(ownText);
    const std::string square = i % 4 == 0 ? ownText.substr(0, 4) : RandomCellLocator(rng, false).substr(0, 4);
    std::string candidate = square + "AA";
    for (char lonLetter = 'A'; lonLetter <= 'X'; ++lonLetter) {
      for (char latLetter = 'A'; latLetter <= 'X'; ++latLetter) {
        candidate[4] = lonLetter;
        candidate[5] = latLetter;
        const float expected = radio::detail::DistanceFromPoint(candidate, own);
        const float got = radio::detail::DistanceFromPointFast(candidate, own);
        ASSERT_EQ(std::signbit(got), std::signbit(expected)) << ownText << " " << candidate;
        ASSERT_EQ(got, expected) << ownText << " " << candidate;
      }
    }
  }
}

}  // namespace

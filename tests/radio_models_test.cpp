// SPDX-License-Identifier: GPL-3.0-or-later
// The three distance models, their long paths and miles, and the queries
// they refuse.
//
// Where the expected figures came from, each computed apart from this code:
//  - window: python3 (3.11) following the steps of the ellipsoid distance and
//    the spherical bearing, singles by a struct round trip ('f'), the
//    extended intermediates in double; the short figures agree with the
//    window's calibration pairs (JN58TD 846 km 184, FN31PR 6040 km 293, ...).
//    Long path single(single((2 pi - k 2 pi 0.25) a) - short), miles
//    round(km / 1.609344), both halves to even.
//  - iaru: python3's math module in double, by the contest rule: floor(d) + 1
//    of 111.2 * acos(c) * 180 / pi and of 111.2 * (360 - acos(c) * 180 / pi),
//    the 8-character locators cut to 6.
//  - geodesic: GeodSolve -i -p 9 (geographiclib-tools 2.1.2, WGS84) between
//    the cell centres in degrees, s12 / 1000 and s12 / 1609.344 and azi1
//    (+ 360 when negative, 360 -> 0) rounded with python's round().

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "radio/models.hpp"
#include "radio/radio.hpp"
#include "tests/support/fpe_trap.hpp"

namespace {

using radio::Model;
using radio::PathQuery;
using radio::PathResult;
using radio::Unit;

struct Window {
  std::int32_t km, qtf, mi, longKm, longQtf, longMi;
};
struct Iaru {
  std::int32_t km, qtf, longKm, longQtf;
};
struct Geodesic {
  std::int32_t km, azi, mi;
};
struct Case {
  const char* own;
  const char* other;
  Window window;
  Iaru iaru;
  Geodesic geodesic;
};

const Case kCases[] = {
    // The same centre, and two centres 0.46 km apart: the window gives 0 and
    // its long path the meridian ellipse; the rule's 1 point; 0 km.
    {"JO65FR", "JO65FR", {0, 0, 0, 40009, 180, 24861}, {1, 0, 40033, 180}, {0, 0, 0}},
    {"JO65FR22", "JO65FR23", {0, 0, 0, 40009, 180, 24861}, {1, 0, 40033, 180}, {0, 0, 0}},
    {"JO65FR", "JO65FS", {4, 0, 3, 40005, 180, 24858}, {5, 0, 40028, 180}, {5, 0, 3}},
    {"JO65FR", "JO65GR", {5, 90, 3, 40025, 270, 24871}, {6, 90, 40027, 270}, {5, 90, 3}},
    {"JO65FR", "JN58TD", {846, 184, 526, 39164, 4, 24335}, {846, 184, 39187, 4}, {846, 184, 525}},
    {"JO65FR", "FN31PR", {6040, 293, 3753, 33987, 113, 21119}, {6024, 293, 34009, 113}, {6040, 294, 3753}},
    {"JO65FR", "QF56OD", {16037, 70, 9965, 23991, 250, 14908}, {16045, 70, 23988, 250}, {16036, 69, 9964}},
    // Due north: the window's 360 stays, the others say 0; both long paths 180.
    {"JO65FR", "JO66FW", {135, 360, 84, 39875, 180, 24777}, {135, 0, 39898, 180}, {135, 0, 84}},
    {"JO65FR", "JO66FA", {32, 0, 20, 39977, 180, 24840}, {33, 0, 40000, 180}, {32, 0, 20}},
    // One sub-square for the rule (8 characters count as 6): 1 point.
    {"JE12VH99", "JE12VH77", {2, 180, 1, 40032, 0, 24875}, {1, 0, 40033, 180}, {2, 233, 1}},
    {"IO91WM", "JO65FR", {953, 56, 592, 39074, 236, 24279}, {951, 56, 39082, 236}, {953, 56, 592}},
    {"KP20LE", "JN45KL", {1952, 220, 1213, 38065, 40, 23652}, {1949, 220, 38084, 40}, {1952, 220, 1213}},
    {"JO65FR22", "KP20LE55", {891, 51, 554, 39131, 231, 24315}, {887, 51, 39146, 231}, {891, 51, 554}},
    // Across the 180th meridian, eastward.
    {"RO90XM", "AO00AM", {6, 90, 4, 40031, 270, 24874}, {6, 90, 40027, 270}, {6, 90, 4}},
};

void ExpectPath(const char* own, const char* other, PathQuery query, std::int32_t distance, std::int32_t bearing) {
  const PathResult r = radio::MeasurePath(own, other, query);
  ASSERT_TRUE(r) << r.refusal;
  EXPECT_EQ(r.distance, distance) << "distance";
  EXPECT_EQ(r.bearing, bearing) << "bearing";
}

TEST(DistanceModels, TableOfPairs) {
  testing_support::TrapFpe trap;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.own) + " -> " + c.other);
    const Window& w = c.window;
    {
      SCOPED_TRACE("window");
      ExpectPath(c.own, c.other, {Model::kWindow, false, Unit::kKm}, w.km, w.qtf);
      ExpectPath(c.own, c.other, {Model::kWindow, false, Unit::kMi}, w.mi, w.qtf);
      ExpectPath(c.own, c.other, {Model::kWindow, true, Unit::kKm}, w.longKm, w.longQtf);
      ExpectPath(c.own, c.other, {Model::kWindow, true, Unit::kMi}, w.longMi, w.longQtf);
    }
    {
      SCOPED_TRACE("iaru");
      ExpectPath(c.own, c.other, {Model::kIaru, false, Unit::kKm}, c.iaru.km, c.iaru.qtf);
      ExpectPath(c.own, c.other, {Model::kIaru, true, Unit::kKm}, c.iaru.longKm, c.iaru.longQtf);
    }
    {
      SCOPED_TRACE("geodesic");
      ExpectPath(c.own, c.other, {Model::kGeodesic, false, Unit::kKm}, c.geodesic.km, c.geodesic.azi);
      ExpectPath(c.own, c.other, {Model::kGeodesic, false, Unit::kMi}, c.geodesic.mi, c.geodesic.azi);
    }
  }
}

// The window model is QrbQtf, to the bit.
TEST(DistanceModels, WindowIsQrbQtf) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.own) + " -> " + c.other);
    const radio::QrbQtfResult q = radio::QrbQtf(c.own, c.other);
    const PathResult r = radio::MeasurePath(c.own, c.other, PathQuery{});
    EXPECT_EQ(r.distance, q.qrb);
    EXPECT_EQ(r.bearing, q.qtf);
  }
}

// Exactly antipodal centres: every direction is a great circle, so only the
// distances are asserted; both ways round are half the ellipse or circle.
TEST(DistanceModels, Antipodes) {
  testing_support::TrapFpe trap;
  const char* own = "JO65FR";
  const char* other = "AD64FG";
  EXPECT_EQ(radio::MeasurePath(own, other, {Model::kWindow, false, Unit::kKm}).distance, 20015);
  EXPECT_EQ(radio::MeasurePath(own, other, {Model::kWindow, true, Unit::kKm}).distance, 20015);
  EXPECT_EQ(radio::MeasurePath(own, other, {Model::kWindow, false, Unit::kMi}).distance, 12437);
  EXPECT_EQ(radio::MeasurePath(own, other, {Model::kIaru, false, Unit::kKm}).distance, 20017);
  EXPECT_EQ(radio::MeasurePath(own, other, {Model::kIaru, true, Unit::kKm}).distance, 20017);
  EXPECT_EQ(radio::MeasurePath(own, other, {Model::kGeodesic, false, Unit::kKm}).distance, 20004);
  EXPECT_EQ(radio::MeasurePath(own, other, {Model::kGeodesic, false, Unit::kMi}).distance, 12430);
}

TEST(DistanceModels, RefusedQueries) {
  struct Refused {
    PathQuery query;
    const char* reason;
  };
  const Refused refused[] = {
      {{Model::kGeodesic, true, Unit::kKm}, "the geodesic model has no long path"},
      {{Model::kGeodesic, true, Unit::kMi}, "the geodesic model has no long path"},
      {{Model::kIaru, false, Unit::kMi}, "the iaru model counts kilometres only"},
      {{Model::kIaru, true, Unit::kMi}, "the iaru model counts kilometres only"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.reason);
    ASSERT_NE(radio::PathQueryRefusal(r.query), nullptr);
    EXPECT_STREQ(radio::PathQueryRefusal(r.query), r.reason);
    const PathResult result = radio::MeasurePath("JO65FR", "JN58TD", r.query);
    EXPECT_FALSE(result);
    EXPECT_STREQ(result.refusal, r.reason);
    EXPECT_EQ(result.distance, 0);
    EXPECT_EQ(result.bearing, 0);
  }
  // Every other combination is answered.
  for (const Model m : {Model::kWindow, Model::kIaru, Model::kGeodesic}) {
    for (const bool longPath : {false, true}) {
      for (const Unit u : {Unit::kKm, Unit::kMi}) {
        const PathQuery q{m, longPath, u};
        const bool refuse = (m == Model::kGeodesic && longPath) || (m == Model::kIaru && u == Unit::kMi);
        EXPECT_EQ(radio::PathQueryRefusal(q) != nullptr, refuse) << static_cast<int>(m) << longPath << static_cast<int>(u);
      }
    }
  }
}

}  // namespace

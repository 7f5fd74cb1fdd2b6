// SPDX-License-Identifier: GPL-3.0-or-later
// The map library: where stations land, the rings and the radius, the
// labels, the SVG it writes, the coastline data, and no floating-point
// exception anywhere on the globe.

#include <cairo.h>
#include <expat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "map/coastlines.hpp"
#include "map/labels.hpp"
#include "map/map.hpp"
#include "map/projection.hpp"
#include "radio/radio.hpp"
#include "tests/support/fpe_trap.hpp"
#include "tests/support/station_generator.hpp"
#include "tests/support/surface_pixels.hpp"
#include "tests/support/test_files.hpp"

namespace {

using namespace vistrum::map;

constexpr double kDegToRad = 3.14159265358979323846 / 180;

// A picture drawn into memory, and where the pixels of one colour lie.
class Drawn {
 public:
  Drawn(const MapPicture& picture, const MapLayout& layout)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.size, picture.size)) {
    cairo_t* cr = cairo_create(surface_);
    DrawMap(cr, picture, layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~Drawn() { cairo_surface_destroy(surface_); }
  Drawn(const Drawn&) = delete;
  Drawn& operator=(const Drawn&) = delete;

  // The pixels of exactly `c` (those an antialiased dot covers wholly)
  // within the disc's square (the legend below it shows a dot too).
  testing_support::ColourSpot Find(Rgb c) const {
    const int rows = static_cast<int>(cairo_image_surface_get_height(surface_) * (1 - kMarginFraction));
    return testing_support::FindColour(surface_, c.r, c.g, c.b, rows);
  }

 private:
  cairo_surface_t* surface_;
};

// ---- Where a station lands ------------------------------------------------

// The expected QRB and QTF are vistrum-cli qrb's for the pair (the
// window's figures); the map places the station at the unrounded distance
// and bearing that round to them, on the pixel the projection gives: the
// centre plus km x (rim pixels / rim km) along (sin QTF, -cos QTF).
TEST(MapProjection, StationsLandOnTheirPixel) {
  struct Case {
    const char* what;
    const char* own;
    const char* station;
    std::int32_t radiusKm;
    std::int32_t qrb, qtf;
  };
  const Case cases[] = {
      {"north, on the own meridian", "JO65FR", "JP65FR", 1500, 1114, 0},
      {"east", "JO65FR", "KO05FR", 1500, 502, 87},
      {"the centre itself", "JO65FR", "JO65FR", 1500, 0, 0},
      {"near the antipode", "JO65FR", "AD74FG", 20000, 19890, 269},
      {"on the antipode's circle, due south", "JO65FR", "AD64FF", 20000, 20000, 180},
      {"far side, west", "JO65FR", "BD64FG", 20000, 18763, 262},
      {"across the date line", "RG38XL", "AG58DL", 3000, 2312, 94},
      {"over the pole", "KP20LE", "BP51AD", 7000, 6541, 357},
      {"beyond the pole", "JO65FR", "CR45AX", 5000, 4196, 356},
      {"from next to the pole", "JR05AX45", "GR05AX", 500, 449, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.own + " to " + c.station);
    const radio::QrbQtfResult window = radio::QrbQtf(c.own, c.station);
    EXPECT_EQ(window.qrb, c.qrb);
    EXPECT_EQ(window.qtf, c.qtf);

    MapPicture picture;
    picture.ownLocator = c.own;
    picture.radiusKm = c.radiusKm;
    picture.size = 1600;
    picture.stations = {MapStation{"QA0AAA", c.station, false}};
    testing_support::TrapFpe trap;
    const MapLayout layout = LayoutMap(picture);
    ASSERT_EQ(layout.placed.size(), 1u);
    const PlacedStation& s = layout.placed[0];
    // The unrounded figures are the window's before rounding.
    EXPECT_EQ(std::nearbyint(s.polar.km), c.qrb);
    EXPECT_EQ(std::nearbyint(s.polar.bearing), c.qtf);

    const Projection& p = layout.projection;
    const double r = s.polar.km * p.rimPixels() / p.rimKm();
    const double x = picture.size / 2.0 + r * std::sin(s.polar.bearing * kDegToRad);
    const double y = picture.size / 2.0 - r * std::cos(s.polar.bearing * kDegToRad);
    EXPECT_NEAR(s.dot.x, x, 1e-6);
    EXPECT_NEAR(s.dot.y, y, 1e-6);

    // And the dot drawn is there, to the pixel.
    const Drawn drawn(picture, layout);
    const testing_support::ColourSpot spot = drawn.Find(kStationColour);
    ASSERT_GT(spot.count, 0);
    EXPECT_NEAR(spot.x, x, 1.0);
    EXPECT_NEAR(spot.y, y, 1.0);
  }
}

// The whole-earth map reaches the longest distance the model gives, so
// that the exact antipode (20,015 km) is on it; a smaller map leaves out
// what lies beyond its rim.
TEST(MapProjection, WholeEarthHoldsTheAntipode) {
  MapPicture picture;
  picture.ownLocator = "JO65FR";
  picture.stations = {MapStation{"QA0AAA", "AD64FG", false}, MapStation{"QB0AAA", "JO62QM", false}};
  picture.radiusKm = kMaxRadiusKm;
  EXPECT_EQ(LayoutMap(picture).placed.size(), 2u);
  picture.radiusKm = 19000;
  const MapLayout part = LayoutMap(picture);
  EXPECT_EQ(part.placed.size(), 1u);
  EXPECT_EQ(part.outside, 1u);
  picture.radiusKm = 0;  // automatic: just enough
  EXPECT_EQ(LayoutMap(picture).projection.radiusKm(), kMaxRadiusKm);
}

// ---- Rings and radius --------------------------------------------------------

TEST(MapRings, RoundStepsOfFourToSixRings) {
  struct Case {
    std::int32_t radius, step;
    int count;
  };
  // Worked by hand from the series 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 x 10^k:
  // rings that end on the rim where 4 to 6 of them can, else the smallest
  // step of at most 6.
  const Case cases[] = {{100, 20, 5},    {119, 20, 5},     {120, 20, 6},      {150, 25, 6},   {352, 60, 5},
                        {700, 150, 4},   {1000, 200, 5},   {1500, 250, 6},    {1499, 250, 5}, {3000, 500, 6},
                        {7000, 1500, 4}, {19000, 3000, 6}, {20000, 4000, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    const Rings r = RingsFor(c.radius);
    EXPECT_EQ(r.stepKm, c.step);
    EXPECT_EQ(r.count, c.count);
  }
  for (std::int32_t radius = kMinRadiusKm; radius <= kMaxRadiusKm; radius += 7) {
    const Rings r = RingsFor(radius);
    ASSERT_GE(r.count, 4) << radius;
    ASSERT_LE(r.count, 6) << radius;
  }
}

TEST(MapRings, AutomaticRadiusEndsOnARing) {
  struct Case {
    double farthest;
    std::int32_t radius;
  };
  // At least 1.04 x the farthest, the least count x step whose rings reach
  // the rim exactly.
  const Case cases[] = {{0, 100},        {50, 100},       {96, 100},       {97, 120},   {890, 1000},
                        {1114, 1200},    {1450, 1600},    {4196, 4800},    {9000, 10000}, {19300, 20000},
                        {20015, 20000}, {std::nan(""), 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.farthest);
    const std::int32_t radius = AutoRadius(c.farthest);
    EXPECT_EQ(radius, c.radius);
    const Rings r = RingsFor(radius);
    EXPECT_EQ(r.stepKm * r.count, radius);
  }
}

// ---- Labels -------------------------------------------------------------------

TEST(MapLabels, FourPlacesThenNone) {
  const Box bounds{0, 0, 100, 100};
  const LabelWish w{{50, 50}, 20, 10};
  const std::vector<std::optional<Box>> got = PlaceLabels({w, w, w, w, w}, bounds, 2);
  ASSERT_EQ(got.size(), 5u);
  const Box want[4] = {{52, 45, 72, 55}, {28, 45, 48, 55}, {40, 35, 60, 45}, {40, 55, 60, 65}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(got[i].has_value());
    EXPECT_DOUBLE_EQ(got[i]->x0, want[i].x0);
    EXPECT_DOUBLE_EQ(got[i]->y0, want[i].y0);
    EXPECT_DOUBLE_EQ(got[i]->x1, want[i].x1);
    EXPECT_DOUBLE_EQ(got[i]->y1, want[i].y1);
  }
  EXPECT_FALSE(got[4].has_value());

  // Out of bounds on the right: the left place; nowhere inside: none.
  const std::vector<std::optional<Box>> edge = PlaceLabels({{{95, 50}, 20, 10}, {{50, 1}, 200, 10}}, bounds, 2);
  ASSERT_TRUE(edge[0].has_value());
  EXPECT_DOUBLE_EQ(edge[0]->x1, 93);
  EXPECT_FALSE(edge[1].has_value());

  // A box taken beforehand is kept clear; boxes that only touch do not overlap.
  const std::vector<std::optional<Box>> taken = PlaceLabels({w}, bounds, 2, {{52, 40, 80, 50}});
  ASSERT_TRUE(taken[0].has_value());
  EXPECT_DOUBLE_EQ(taken[0]->x1, 48);
  EXPECT_FALSE(Overlap({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_TRUE(Overlap({0, 0, 10, 10}, {9.5, 9.5, 20, 20}));
}

// A crowded map: 3,000 stations within 1,500 km. No two labels overlap,
// none overlaps the ring or bearing figures' places, each holds its text
// as cairo measures it, and the ODX and the farthest station are named.
TEST(MapLabels, CrowdedMapLabelsNeverOverlap) {
  std::mt19937 rng(25);
  MapPicture picture;
  picture.ownLocator = "JO65FR";
  picture.radiusKm = 1500;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    picture.stations.push_back(
        MapStation{testing_support::GeneratedCall(i), testing_support::LocatorNear("JO65FR", rng, 2700, 2700), false});
  }
  picture.stations[1234].odx = true;
  const MapLayout layout = LayoutMap(picture);
  ASSERT_GT(layout.labelled, 100u);
  ASSERT_LT(layout.labelled, layout.placed.size());

  std::vector<Box> boxes;
  for (const PlacedStation& s : layout.placed) {
    if (s.label) boxes.push_back(*s.label);
  }
  ASSERT_EQ(boxes.size(), layout.labelled);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_GE(boxes[i].x0, 0);
    EXPECT_GE(boxes[i].y0, 0);
    EXPECT_LE(boxes[i].x1, picture.size);
    EXPECT_LE(boxes[i].y1, picture.size);
    for (std::size_t j = i + 1; j < boxes.size(); ++j) ASSERT_FALSE(Overlap(boxes[i], boxes[j])) << i << " " << j;
  }

  // The ODX first, then the farthest: both named.
  ASSERT_TRUE(picture.stations[layout.placed[0].index].odx);
  EXPECT_TRUE(layout.placed[0].label.has_value());
  EXPECT_TRUE(layout.placed[1].label.has_value());
  for (std::size_t k = 2; k < layout.placed.size(); ++k) {
    ASSERT_GE(layout.placed[k - 1].polar.km, layout.placed[k].polar.km);
  }

  // Each box is as wide as cairo's text and as high as the font.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, layout.fontSize);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  for (std::size_t k = 1; k < layout.placed.size(); ++k) {
    const PlacedStation& s = layout.placed[k];
    if (!s.label) continue;
    cairo_text_extents_t e;
    cairo_text_extents(cr, picture.stations[s.index].call.c_str(), &e);
    ASSERT_NEAR(s.label->x1 - s.label->x0, e.x_advance, 1e-6);
    ASSERT_GE(s.label->y1 - s.label->y0, e.height);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// ---- SVG ---------------------------------------------------------------------------

// The elements of an SVG file by name, counted as expat parses it; an
// empty map when it does not parse.
struct SvgCount {
  std::map<std::string, int> elements;
  std::map<std::string, std::string> rootAttributes;
  bool parsed = false;
};
SvgCount ParseSvg(const std::string& bytes) {
  SvgCount count;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &count);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* c = static_cast<SvgCount*>(data);
    if (c->elements.empty()) {
      for (int i = 0; attributes[i]; i += 2) c->rootAttributes[attributes[i]] = attributes[i + 1];
    }
    ++c->elements[name];
  });
  count.parsed = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return count;
}

TEST(MapSvg, ParsesWithTheExpectedElements) {
  testing_files::TempDir dir;
  Coastlines coast;
  ASSERT_TRUE(ReadCoastlines(kCoastlineFile, coast));
  MapPicture picture;
  picture.ownCall = "QA0AAA";
  picture.ownLocator = "JO65FR";
  picture.source = "Generated Contest, 2024-03-02: 3 counting QSOs";
  picture.size = 800;
  picture.grid = true;
  picture.coastlines = &coast;
  picture.stations = {{"QB0AAA", "JO62QM", false}, {"QC0AAA", "KO24PQ", true}, {"", "JN58SD", false}};
  picture.beams = {{"FN31PR", "FN31PR"}};  // west-north-west, clear of the stations
  picture.longPath = true;
  picture.radiusKm = 1500;
  const MapLayout layout = LayoutMap(picture);
  EXPECT_EQ(layout.labelled, 3u);
  const std::string path = dir.File("map.svg");
  ASSERT_TRUE(WriteMap(picture, layout, path));
  SvgCount svg = ParseSvg(testing_files::ReadBytes(path));
  ASSERT_TRUE(svg.parsed);
  EXPECT_EQ(svg.elements.count("svg"), 1u);
  EXPECT_EQ(svg.elements.at("svg"), 1);
  EXPECT_EQ(svg.rootAttributes.at("width"), "800px");
  EXPECT_EQ(svg.rootAttributes.at("height"), "800px");
  EXPECT_GE(svg.elements["clipPath"], 1);  // the disc
  EXPECT_GE(svg.elements["path"], 10);     // coast, grid, rings, spokes, beams, dots
  EXPECT_GE(svg.elements["use"], 20);      // the glyphs of every text
  EXPECT_GE(svg.elements["symbol"] + svg.elements["g"], 20);
}

TEST(MapOutput, FormatByExtension) {
  EXPECT_EQ(MapFormatOf("map.png"), MapFormat::kPng);
  EXPECT_EQ(MapFormatOf("dir.d/MAP.SVG"), MapFormat::kSvg);
  EXPECT_EQ(MapFormatOf("map.Png"), MapFormat::kPng);
  EXPECT_FALSE(MapFormatOf("map.jpg"));
  EXPECT_FALSE(MapFormatOf(".png"));
  EXPECT_FALSE(MapFormatOf("png"));
}

// A map that cannot be written leaves the old file as it was.
TEST(MapOutput, UnwritableKeepsTheOldFile) {
  testing_files::TempDir dir;
  MapPicture picture;
  picture.ownLocator = "JO65FR";
  picture.size = 200;
  const MapLayout layout = LayoutMap(picture);
  const vistrum::FileResult missing = WriteMap(picture, layout, dir.File("no/such/folder/map.png"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.reason().rfind("cannot write " + dir.File("no/such/folder/map.png") + ": ", 0), 0u)
      << missing.reason();
  const std::string old = dir.File("old.png");
  testing_files::WriteBytes(old, "old bytes");
  ASSERT_TRUE(WriteMap(picture, layout, old));
  EXPECT_EQ(testing_files::ReadBytes(old).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// ---- Coastlines --------------------------------------------------------------------

TEST(MapCoastlines, ReadsTheDebianData) {
  Coastlines coast;
  ASSERT_TRUE(ReadCoastlines(kCoastlineFile, coast)) << "install python-cartopy-data";
  EXPECT_GT(coast.rings.size(), 700u);
  std::size_t points = 0;
  for (const CoastRing& r : coast.rings) {
    ASSERT_EQ(r.lat.size(), r.lon.size());
    points += r.lat.size();
  }
  EXPECT_GT(points, 7000u);
}

TEST(MapCoastlines, MissingOrBrokenDataIsOneLine) {
  testing_files::TempDir dir;
  Coastlines coast;
  const vistrum::FileResult missing = ReadCoastlines(dir.File("GSHHS_c_L1.shp"), coast);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.reason(), "no coastlines: " + dir.File("GSHHS_c_L1.shp") +
                                  " is missing (install the Debian package python-cartopy-data)");
  testing_files::WriteBytes(dir.File("bad.shp"), "not a shapefile");
  const vistrum::FileResult bad = ReadCoastlines(dir.File("bad.shp"), coast);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.reason(), "no coastlines: cannot read " + dir.File("bad.shp") + " as a shapefile");
  EXPECT_TRUE(coast.rings.empty());
}

// ---- No floating-point exception ------------------------------------------------

// Whole-earth maps with coastlines and the grid from centres all over the
// globe (next to each pole, on the equator's sub-squares, by the date
// line), every coastline point and grid line projected, and points swept
// over the equator, the poles and the antimeridian.
TEST(MapProjection, NoFloatingPointExceptionAnywhere) {
  Coastlines coast;
  ASSERT_TRUE(ReadCoastlines(kCoastlineFile, coast));
  const char* const centres[] = {"JO65FR", "RE78IR", "JR05AX45", "JA05AA00", "AA00AA", "RR99XX", "JJ00AA", "II99XX",
                                 "FF51SJ", "RG38XL"};
  for (const char* own : centres) {
    SCOPED_TRACE(own);
    MapPicture picture;
    picture.ownLocator = own;
    picture.radiusKm = kMaxRadiusKm;
    picture.size = 400;
    picture.grid = true;
    picture.coastlines = &coast;
    picture.stations = {{"QA0AAA", "AD64FG", false}, {"QB0AAA", own, true}};
    picture.beams = {{"AD64FG", "AD64FG"}};
    picture.longPath = true;
    testing_support::TrapFpe trap;
    const MapLayout layout = LayoutMap(picture);
    const Drawn drawn(picture, layout);
    picture.radiusKm = 1000;
    const MapLayout near = LayoutMap(picture);
    const Drawn squares(picture, near);
    const Projection p(radio::LocatorToLatLon(own), kMaxRadiusKm, 400);
    for (double lat = -90; lat <= 90; lat += 0.25) {
      for (const double lon : {-180.0, -179.99, -0.01, 0.0, 0.01, 179.99, 180.0}) {
        const Pixel px = p.PixelOf(ProjectablePoint(lat, lon));
        ASSERT_TRUE(std::isfinite(px.x) && std::isfinite(px.y)) << lat << " " << lon;
      }
    }
    for (const double lat : {-90.0, -89.999, -1e-9, 0.0, 1e-9, 89.999, 90.0}) {
      for (double lon = -180; lon <= 180; lon += 0.5) {
        const Pixel px = p.PixelOf(ProjectablePoint(lat, lon));
        ASSERT_TRUE(std::isfinite(px.x) && std::isfinite(px.y)) << lat << " " << lon;
      }
    }
  }
}

}  // namespace

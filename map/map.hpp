// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A map centred on the own station, drawn with cairo as PNG or SVG: the
// land filled from the coastlines, range rings with their distances,
// bearing spokes every 30 degrees, optionally the Maidenhead fields and
// squares and the squares worked, the stations as dots with their calls
// where there is room (or, where they are too many to name, as a density
// view with the named ones as dots), beam headings to chosen targets, a
// title and a legend with the scale. The projection is projection.hpp's:
// every station lies at its geodesic distance and azimuth from the
// centre. LayoutMap decides everything (map/layout.cpp); DrawMap paints
// what it decided (map/draw.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>

#include "files/file_result.hpp"
#include "map/coastlines.hpp"
#include "map/labels.hpp"
#include "map/projection.hpp"
#include "map/style.hpp"

namespace vistrum::map {

// A station to draw. `call` and `locator` are ASCII capitals; `locator` a
// 6- or 8-character locator that passed radio::IsLocator('N', ...); `call`
// may be empty (a locator given alone is labelled with the locator).
struct MapStation {
  MapStation() = default;
  MapStation(std::string c, std::string l, bool o = false) : call(std::move(c)), locator(std::move(l)), odx(o) {}
  std::string call;
  std::string locator;
  bool odx = false;     // drawn larger, in red, and labelled before all others
  bool second = false;  // the second locator of a record whose first is drawn too
  // The 4-character square the record holds, when `locator` is its
  // narrowing towards the centre (radio::NearestSubsquare, as the window
  // narrows a typed square); empty for a locator as given.
  std::string square;
  // The band of a log's QSO, as edi/edi_log.hpp's EdiBandName names it
  // ("144 MHz"); empty when the source gives none.
  std::string band;
};

// A beam heading from the centre to `locator` (checked as above), labelled
// with `target` as given (a call or the locator), the window's QTF and QRB.
struct MapBeam {
  std::string target;
  std::string locator;
};

// A square worked (4 characters, capitals) and its counting QSOs (> 0).
struct WorkedSquare {
  std::string square;
  std::uint64_t qsos = 0;
};

// What the rings, the scale, the beams and the summary count in: km, or
// statute miles (1 mi = 1.609344 km exactly) as qrb --unit mi gives them.
enum class MapUnit { kKm, kMi };
constexpr double kKmPerMile = 1.609344;
// "km" or "mi".
const char* UnitName(MapUnit unit);

// Everything a map shows. Texts of the title are UTF-8.
struct MapPicture {
  std::string ownCall;     // may be empty
  std::string ownLocator;  // the centre; 6 or 8 characters, checked
  std::string source;      // the line under the title: the log or database and what it holds
  MapUnit unit = MapUnit::kKm;
  // In `unit`: kMinRadiusKm ... kMaxRadiusKm, or 0: AutoRadius of the
  // farthest station. kMaxRadiusKm (in either unit) is the whole earth.
  std::int32_t radiusKm = 0;
  int size = 1000;            // kMinSize ... kMaxSize pixels
  bool grid = false;          // Maidenhead field and square lines, and their names where they are legible
  bool longPath = false;      // each beam's long path too
  bool squares = false;       // `worked` shaded, each with its count
  std::vector<MapStation> stations;
  std::vector<MapBeam> beams;
  std::vector<WorkedSquare> worked;
  const Coastlines* coastlines = nullptr;  // none drawn when null
};

// A station that lies on the map: its index in MapPicture::stations, where
// it lies, its label's text, and its label's box when it has one.
struct PlacedStation {
  std::size_t index = 0;
  Polar polar;
  Pixel dot;
  std::string text;
  std::optional<Box> label;
};

// A text the layout placed: the top-left corner of its box is (box.x0,
// box.y0).
struct PlacedText {
  std::string text;
  Box box;
};

// A beam's line from the centre to the rim along `bearing` (the geodesic
// azimuth of its target, + 180 for the long path), dashed for the long
// path, and its label (the window's QTF and QRB).
struct BeamLine {
  double bearing = 0;
  std::string text;
  bool dashed = false;
};

// One entry of the legend: its mark and its text, the mark's box (the
// text follows it on the same baseline).
struct LegendEntry {
  enum class Mark { kScale, kStation, kDensity, kOdx, kSecond, kBand, kSquare, kBeam, kLongPath, kNone };
  Mark mark = Mark::kNone;
  std::string band;  // for kBand
  std::string text;
  Box box;           // the mark's
  double baseline = 0;
};

// What LayoutMap decides before anything is drawn.
struct MapLayout {
  explicit MapLayout(int size) : sizes(size) {}
  Projection projection{GeoDegrees{}, kMinRadiusKm, Pixel{}, 1};
  MapUnit unit = MapUnit::kKm;
  std::int32_t radius = 0;  // the radius asked, or the automatic one, in `unit`
  Rings rings;              // in `unit`
  // The stations within the rim, in the order their labels were placed:
  // the ODX first, then those with the most room around them.
  std::vector<PlacedStation> placed;
  std::size_t outside = 0;   // stations beyond the rim, not drawn
  // Of `placed` and of `outside`, the records' second locators: a person
  // counts stations (placed.size() - seconds), not dots.
  std::size_t seconds = 0, outsideSeconds = 0;
  std::size_t labelled = 0;  // placed stations with a label
  // Too many to name: the stations are drawn as a density view, and only
  // the named ones (and the ODX) as dots.
  bool density = false;
  MapSizes sizes;
  double fontSize = 0;  // of the labels, pixels (sizes.label)
  PlacedText title, subtitle;
  std::vector<PlacedText> figures;     // the ring and bearing figures
  std::vector<BeamLine> beams;
  std::vector<PlacedText> fieldNames;   // Maidenhead field names, in sizes.field
  // The em of the square names and counts: sizes.square, or less (down to
  // kSmallestText) where that lets the own square hold its own name.
  double squareFont = 0;
  std::vector<PlacedText> squareNames;  // Maidenhead square names, in squareFont
  std::vector<PlacedText> squareCounts;  // of worked squares, where they are legible
  std::vector<LegendEntry> legend;
  // The bands of the stations, in the order of frequency; a station's dot
  // takes BandColour of its band's place here.
  std::vector<std::string> bands;
};

// The layout of `picture`: the radius, the projection, which stations lie
// within the rim and where each label goes (labels never overlap one
// another nor the ring and bearing figures nor the legend, nor, short of a
// density view, another station's dot; every label lies within the
// picture). Label sizes are cairo's for the font the map is
// drawn with. `picture.size` and `radiusKm` must lie in their ranges (the
// command checks them).
MapLayout LayoutMap(const MapPicture& picture);

// Draws `picture` laid out as `layout` on `cr`, a surface of picture.size
// pixels square.
void DrawMap(cairo_t* cr, const MapPicture& picture, const MapLayout& layout);

// The colour of a station's dot (red, green, blue 0 ... 255); tests find
// dots by it. Nothing else within the disc is drawn in these colours.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kStationColour{0x1f, 0x4e, 0x9a};
constexpr Rgb kOdxColour{0xd6, 0x27, 0x28};
constexpr Rgb kSecondColour{0x6a, 0x3d, 0x9a};
// The land and the sea as they are filled.
constexpr Rgb kLandColour{0xf7, 0xf2, 0xde};
constexpr Rgb kSeaColour{0xc7, 0xde, 0xf2};
// The dot colour of the band at `place` in MapLayout::bands (the first is
// kStationColour; after the eighth they repeat).
Rgb BandColour(std::size_t place);

// The output format of a file name: by its extension, ".png" or ".svg" in
// any case; nullopt for any other.
enum class MapFormat { kPng, kSvg };
std::optional<MapFormat> MapFormatOf(const std::string& path);

// Draws `picture` laid out as `layout` into `path` (whose format
// MapFormatOf gives), replacing the file whole (files/file_replace.hpp):
// the file holds the old bytes or the whole map, never part of it. Fails
// with "cannot write PATH: reason".
FileResult WriteMap(const MapPicture& picture, const MapLayout& layout, const std::string& path);

}  // namespace vistrum::map

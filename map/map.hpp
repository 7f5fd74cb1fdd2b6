// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A map centred on the own station, drawn with cairo as PNG or SVG: the
// coastlines, range rings with their km, bearing spokes every 30 degrees,
// optionally the Maidenhead fields and squares, the stations as dots with
// their calls where there is room, beam headings to chosen targets, a
// title and a legend with the scale. The projection is projection.hpp's:
// every station lies at the window's distance and bearing from the centre.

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

namespace vistrum::map {

// A station to draw. `call` and `locator` are ASCII capitals; `locator` a
// 6- or 8-character locator that passed radio::IsLocator('N', ...); `call`
// may be empty (a locator given alone is labelled with the locator).
struct MapStation {
  std::string call;
  std::string locator;
  bool odx = false;  // drawn larger, in red, and labelled before all others
};

// A beam heading from the centre to `locator` (checked as above), labelled
// with `target` as given (a call or the locator), the window's QTF and QRB.
struct MapBeam {
  std::string target;
  std::string locator;
};

// Everything a map shows. Texts of the title are UTF-8.
struct MapPicture {
  std::string ownCall;     // may be empty
  std::string ownLocator;  // the centre; 6 or 8 characters, checked
  std::string source;      // the line under the title: the log or database and what it holds
  std::int32_t radiusKm = 0;  // kMinRadiusKm ... kMaxRadiusKm, or 0: AutoRadius of the farthest station
  int size = 1000;            // kMinSize ... kMaxSize pixels
  bool grid = false;          // Maidenhead field lines (and square lines up to 2,000 km)
  bool longPath = false;      // each beam's long path too
  std::vector<MapStation> stations;
  std::vector<MapBeam> beams;
  const Coastlines* coastlines = nullptr;  // none drawn when null
};

// A station that lies on the map: its index in MapPicture::stations, where
// it lies, and its label's box when it has one.
struct PlacedStation {
  std::size_t index = 0;
  Polar polar;
  Pixel dot;
  std::optional<Box> label;
};

// What LayoutMap decides before anything is drawn.
struct MapLayout {
  Projection projection{radio::GeoPoint{}, kMinRadiusKm, kMinSize};
  Rings rings;
  // The stations within the rim, in the order their labels were placed:
  // the ODX first, then by distance, farthest first.
  std::vector<PlacedStation> placed;
  std::size_t outside = 0;   // stations beyond the rim, not drawn
  std::size_t labelled = 0;  // placed stations with a label
  double fontSize = 0;       // of the labels, pixels
};

// The layout of `picture`: the radius, the projection, which stations lie
// within the rim and where each label goes (labels never overlap one
// another nor the ring and bearing figures; every label lies within the
// picture). Label sizes are cairo's for the font the map is drawn with.
// `picture.size` and `radiusKm` must lie in their ranges (the command
// checks them).
MapLayout LayoutMap(const MapPicture& picture);

// Draws `picture` laid out as `layout` on `cr`, a surface of picture.size
// pixels square.
void DrawMap(cairo_t* cr, const MapPicture& picture, const MapLayout& layout);

// The colour of a station's dot (red, green, blue 0 ... 255); tests find
// dots by it. Nothing else within the disc is drawn in it.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kStationColour{0x1f, 0x4e, 0x9a};
constexpr Rgb kOdxColour{0xd6, 0x27, 0x28};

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

// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing a map with cairo as LayoutMap laid it out. Colours are chosen to
// read on screen and in print (greyscale too): a pale sea, a paler land,
// dark dots; texts stand on a halo of paper.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "map/map.hpp"
#include "map/projected_lines.hpp"
#include "radio/angles.hpp"

namespace vistrum::map {

Rgb BandColour(std::size_t place) {
  static constexpr Rgb kBands[8] = {kStationColour,   {0x1b, 0x9e, 0x77}, {0xd9, 0x5f, 0x02}, {0xe7, 0x29, 0x8a},
                                    {0x66, 0xa6, 0x1e}, {0xa6, 0x76, 0x1d}, {0x17, 0xbe, 0xcf}, {0x59, 0x59, 0x59}};
  return kBands[place % 8];
}

namespace {

constexpr double kTwoPi = 2 * radio::kPiDouble;

struct Colour {
  double r, g, b;
};
constexpr Colour Of(Rgb c) { return Colour{c.r / 255.0, c.g / 255.0, c.b / 255.0}; }
constexpr Colour kPaper{1, 1, 1};
constexpr Colour kCoast{0.50, 0.47, 0.40};
constexpr Colour kRing{0.36, 0.43, 0.49};
constexpr Colour kSpoke{0.67, 0.72, 0.77};
constexpr Colour kField{0.62, 0.52, 0.75};
constexpr Colour kSquare{0.80, 0.75, 0.88};
// The worked squares: a pale gold that no band's dot takes (the third
// band's orange read poorly on an orange shade), their counts darker.
constexpr Colour kWorked{0.93, 0.77, 0.22};
constexpr Colour kWorkedCount{0.55, 0.40, 0.02};
constexpr Colour kBeam{0.12, 0.52, 0.29};
constexpr Colour kInk{0.07, 0.09, 0.12};
constexpr Colour kFaint{0.30, 0.33, 0.37};

void Use(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }
void Use(cairo_t* cr, Colour c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void Circle(cairo_t* cr, Pixel at, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, at.x, at.y, r, 0, kTwoPi);
}

// Text with its box's top-left corner at (x, y): the box is the advance
// wide and the font's ascent plus descent high.
void ShowAt(cairo_t* cr, double x, double y, const std::string& text) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_move_to(cr, x, y + fe.ascent);
  cairo_show_text(cr, text.c_str());
}

// Texts on a halo of paper, so that they read over dots, lines and land
// alike: each text drawn in paper at eight offsets of `halo` pixels, all of
// them first, then the texts themselves, so that no halo covers a
// neighbour's letters. Offsets of glyphs cairo has cached cost far less
// than stroking the glyphs' outlines.
void DrawHaloed(cairo_t* cr, const std::vector<PlacedText>& texts, Colour ink, double halo) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  constexpr double kAround[8][2] = {{1, 0},  {0.7071, 0.7071},   {0, 1},  {-0.7071, 0.7071},
                                    {-1, 0}, {-0.7071, -0.7071}, {0, -1}, {0.7071, -0.7071}};
  Use(cr, kPaper);
  for (const auto& d : kAround) {
    for (const PlacedText& t : texts) {
      cairo_move_to(cr, t.box.x0 + d[0] * halo, t.box.y0 + fe.ascent + d[1] * halo);
      cairo_show_text(cr, t.text.c_str());
    }
  }
  Use(cr, ink);
  for (const PlacedText& t : texts) {
    cairo_move_to(cr, t.box.x0, t.box.y0 + fe.ascent);
    cairo_show_text(cr, t.text.c_str());
  }
}

// ---- Lines of the globe -----------------------------------------------------------

void AddClosed(cairo_t* cr, const ProjectedLine& line) {
  if (line.empty()) return;
  cairo_move_to(cr, line[0].at.x, line[0].at.y);
  for (std::size_t i = 1; i < line.size(); ++i) cairo_line_to(cr, line[i].at.x, line[i].at.y);
  cairo_close_path(cr);
}

void AddDrawn(cairo_t* cr, const ProjectedLine& line) {
  for (const LinePoint& pt : line) {
    if (pt.drawn) {
      cairo_line_to(cr, pt.at.x, pt.at.y);
    } else {
      cairo_move_to(cr, pt.at.x, pt.at.y);
    }
  }
}

// The data cuts polygons along the date line, the zero meridian (the two
// halves of Antarctica) and the south pole: those steps fill but are no
// shore.
bool DataCut(const CoastRing& r, std::size_t i) {
  const bool meridian = r.lon[i] == r.lon[i - 1] && (r.lon[i] == 0 || std::fabs(r.lon[i]) == 180);
  return meridian || (r.lat[i] <= -89.99 && r.lat[i - 1] <= -89.99);
}

// The seams of the data's cuts: the steps DataCut names, which two rings
// share, as a path of their own.
void AddSeams(cairo_t* cr, const ProjectedLine& line) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i].drawn) continue;
    cairo_move_to(cr, line[i - 1].at.x, line[i - 1].at.y);
    cairo_line_to(cr, line[i].at.x, line[i].at.y);
  }
}

// The land, each ring filled on its own, even-odd with the outer circle
// when it holds the antipode (projected_lines.hpp says why that fills it
// from any centre); one path of all rings would make cairo cut every
// ring's stretch along the circle with every other's. The steps where the
// data cuts a landmass in two are then painted over in the land's colour,
// so that no seam of the two fills' antialiased edges shows; then the
// shores.
void DrawLand(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  if (!picture.coastlines) return;
  const LineProjector lines(layout.projection);
  std::vector<ProjectedLine> projected(picture.coastlines->rings.size());
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  Use(cr, Of(kLandColour));
  for (std::size_t i = 0; i < projected.size(); ++i) {
    const CoastRing& ring = picture.coastlines->rings[i];
    lines.Add(ring.lat.data(), ring.lon.data(), ring.lat.size(), [&](std::size_t k) { return !DataCut(ring, k); },
              projected[i]);
    cairo_new_path(cr);
    AddClosed(cr, projected[i]);
    if (lines.HoldsAntipode(ring)) AddClosed(cr, lines.OuterCircle());
    cairo_fill(cr);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_new_path(cr);
  for (std::size_t i = 0; i < projected.size(); ++i) {
    const CoastRing& ring = picture.coastlines->rings[i];
    for (std::size_t k = 1; k < ring.lat.size(); ++k) {
      if (DataCut(ring, k)) {
        AddSeams(cr, projected[i]);
        break;
      }
    }
  }
  cairo_set_line_width(cr, layout.sizes.Line(1.5));
  cairo_stroke(cr);

  cairo_new_path(cr);
  for (const ProjectedLine& line : projected) AddDrawn(cr, line);
  Use(cr, kCoast);
  cairo_set_line_width(cr, layout.sizes.Line(0.8));
  cairo_stroke(cr);
}

// A Maidenhead square as a closed ring in degrees.
CoastRing SquareRing(const std::string& square) {
  const double lon = -180.0 + 20 * (square[0] - 'A') + 2 * (square[2] - '0');
  const double lat = -90.0 + 10 * (square[1] - 'A') + (square[3] - '0');
  return CoastRing{{lat, lat, lat + 1, lat + 1, lat}, {lon, lon + 2, lon + 2, lon, lon}};
}

// The worked squares, shaded the deeper the more QSOs (a square of the
// most QSOs at 0.6 opacity, one QSO at 0.2).
void DrawWorked(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  std::uint64_t most = 1;
  for (const WorkedSquare& w : picture.worked) most = std::max(most, w.qsos);
  const LineProjector lines(layout.projection);
  for (const WorkedSquare& w : picture.worked) {
    const CoastRing ring = SquareRing(w.square);
    ProjectedLine line;
    lines.Add(ring.lat.data(), ring.lon.data(), ring.lat.size(), [](std::size_t) { return true; }, line);
    cairo_new_path(cr);
    AddClosed(cr, line);
    if (lines.HoldsAntipode(ring)) AddClosed(cr, lines.OuterCircle());
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    const double share = std::log1p(static_cast<double>(w.qsos)) / std::log1p(static_cast<double>(most));
    Use(cr, kWorked, 0.2 + 0.4 * share);
    cairo_fill_preserve(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    Use(cr, kWorked);
    cairo_set_line_width(cr, layout.sizes.Line(0.8));
    cairo_stroke(cr);
  }
}

// Meridians every `dLon` and parallels every `dLat` degrees within the
// latitudes and longitudes given, lines on multiples of `skipLon` /
// `skipLat` left to a coarser grid (0: none), each stroked on its own in
// the colour and width set (one path of all would make cairo cut every
// line with every other).
struct GridWindow {
  double lat0, lat1, lon0, lon1;
  double meridians = 90;  // the meridians run within +-this latitude
};
void StrokeGrid(cairo_t* cr, const LineProjector& lines, const GridWindow& w, double dLon, double dLat,
                double skipLon, double skipLat) {
  const auto multiple = [](double v, double of) { return of > 0 && std::fabs(std::remainder(v, of)) < 1e-9; };
  const auto drawn = [](std::size_t) { return true; };
  std::vector<double> lat, lon;
  ProjectedLine line;
  const auto stroke = [&] {
    line.clear();
    lines.Add(lat.data(), lon.data(), lat.size(), drawn, line);
    cairo_new_path(cr);
    AddDrawn(cr, line);
    cairo_stroke(cr);
  };
  for (double x = std::ceil(w.lon0 / dLon) * dLon; x <= w.lon1 + 1e-9; x += dLon) {
    if (multiple(x, skipLon)) continue;
    lat.clear(), lon.clear();
    const double lat0 = std::max(w.lat0, -w.meridians), lat1 = std::min(w.lat1, w.meridians);
    if (!(lat0 < lat1)) continue;
    for (double y = lat0; y <= lat1 + 1e-9; y += 2) lat.push_back(std::min(y, lat1)), lon.push_back(x);
    if (lat.back() < lat1) lat.push_back(lat1), lon.push_back(x);
    stroke();
  }
  for (double y = std::ceil(w.lat0 / dLat) * dLat; y <= w.lat1 + 1e-9; y += dLat) {
    if (multiple(y, skipLat) || std::fabs(y) >= 90) continue;
    lat.clear(), lon.clear();
    for (double x = w.lon0; x <= w.lon1 + 1e-9; x += 2) lat.push_back(y), lon.push_back(std::min(x, w.lon1));
    if (lon.back() < w.lon1) lat.push_back(y), lon.push_back(w.lon1);
    stroke();
  }
}

// The Maidenhead grid: square lines (2 by 1 degrees) where a square is at
// least 6 pixels high, within the latitudes and longitudes the rim can
// reach, their meridians only where a square is at least 6 pixels wide
// (towards a pole they converge into a blot), then field lines (20 by 10
// degrees) everywhere; the names are the layout's.
void DrawGrid(cairo_t* cr, const MapLayout& layout) {
  const Projection& p = layout.projection;
  const LineProjector lines(p);
  if (111 * p.pixelsPerKm() >= 6) {
    Use(cr, kSquare);
    cairo_set_line_width(cr, layout.sizes.Line(0.6));
    GridWindow near{-89, 89, -180, 180};
    // A square is 2 x 111.3 x cos(latitude) km wide (111.3 km a degree of
    // longitude on the equator, a bound from below).
    near.meridians = std::floor(std::acos(std::min(1.0, 6 / (222 * p.pixelsPerKm()))) / radio::kDegToRadDouble);
    if (!p.wholeEarth()) {
      const double dLat = p.ReachLat();
      near.lat0 = std::max(-89.0, std::floor(p.centre().lat - dLat));
      near.lat1 = std::min(89.0, std::ceil(p.centre().lat + dLat));
      const double widest = std::max(std::fabs(near.lat0), std::fabs(near.lat1));
      if (widest < 85) {
        const double dLon = p.ReachLon(widest);
        near.lon0 = std::floor((p.centre().lon - dLon) / 2) * 2;
        near.lon1 = std::ceil((p.centre().lon + dLon) / 2) * 2;
      }
    }
    // The window's part beyond the date line, on the other side of it.
    if (near.lon0 < -180) {
      StrokeGrid(cr, lines, GridWindow{near.lat0, near.lat1, near.lon0 + 360, 180, near.meridians}, 2, 1, 20, 10);
    }
    if (near.lon1 > 180) {
      StrokeGrid(cr, lines, GridWindow{near.lat0, near.lat1, -180, near.lon1 - 360, near.meridians}, 2, 1, 20, 10);
    }
    near.lon0 = std::max(-180.0, near.lon0);
    near.lon1 = std::min(180.0, near.lon1);
    StrokeGrid(cr, lines, near, 2, 1, 20, 10);
  }
  Use(cr, kField);
  cairo_set_line_width(cr, layout.sizes.Line(0.9));
  StrokeGrid(cr, lines, GridWindow{-90, 90, -180, 180}, 20, 10, 0, 0);
}

void DrawCentredNames(cairo_t* cr, const std::vector<PlacedText>& names, double px, bool bold, Colour ink,
                      double halo) {
  SetFont(cr, px, bold);
  DrawHaloed(cr, names, ink, halo);
}

void DrawRingsAndSpokes(cairo_t* cr, const MapLayout& layout) {
  const Projection& p = layout.projection;
  const Pixel m = p.middle();
  cairo_new_path(cr);
  for (int b = 0; b < 360; b += 30) {
    const double a = b * radio::kDegToRadDouble;
    cairo_move_to(cr, m.x, m.y);
    cairo_line_to(cr, m.x + p.rimPixels() * std::sin(a), m.y - p.rimPixels() * std::cos(a));
  }
  Use(cr, kSpoke);
  cairo_set_line_width(cr, layout.sizes.Line(0.7));
  cairo_stroke(cr);
  const double kmPerUnit = layout.unit == MapUnit::kMi ? kKmPerMile : 1;
  for (int k = 1; k <= layout.rings.count; ++k) Circle(cr, m, layout.rings.stepKm * k * kmPerUnit * p.pixelsPerKm());
  const double dash[2] = {layout.sizes.Line(5), layout.sizes.Line(3)};
  cairo_set_dash(cr, dash, 2, 0);
  Use(cr, kRing);
  cairo_set_line_width(cr, layout.sizes.Line(0.8));
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// ---- Beams, dots, labels -------------------------------------------------------------

// Strokes the path as a beam `width` pixels wide: the long path's dashed
// (dashes of 4 widths, gaps of 2), the short path's whole; on the map and
// in the legend alike.
void StrokeBeam(cairo_t* cr, double width, bool dashed) {
  const double dash[2] = {width * 4, width * 2};
  cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
  Use(cr, kBeam);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void DrawBeamLines(cairo_t* cr, const MapLayout& layout) {
  const Projection& p = layout.projection;
  const Pixel m = p.middle();
  const double width = layout.sizes.Line(2.2);
  cairo_save(cr);
  cairo_new_path(cr);
  Circle(cr, m, p.rimPixels());
  cairo_clip(cr);
  for (const BeamLine& line : layout.beams) {
    const double a = line.bearing * radio::kDegToRadDouble;
    cairo_new_path(cr);
    cairo_move_to(cr, m.x, m.y);
    cairo_line_to(cr, m.x + p.rimPixels() * std::sin(a), m.y - p.rimPixels() * std::cos(a));
    StrokeBeam(cr, width, line.dashed);
  }
  cairo_restore(cr);
}

// The beam labels along their lines, upright, ending short of the rim;
// drawn over the rim and the figures, with a halo of paper; and a ring
// round each target within the rim.
void DrawBeamLabels(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  const Projection& p = layout.projection;
  const Pixel m = p.middle();
  const double width = layout.sizes.Line(2.2);
  SetFont(cr, layout.sizes.beam, true);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  for (const BeamLine& line : layout.beams) {
    const double a = line.bearing * radio::kDegToRadDouble;
    const double w = TextWidth(cr, line.text);
    const double from = std::max(p.rimPixels() * 0.12, p.rimPixels() * 0.94 - w);
    double turn = a - radio::kPiDouble / 2;
    const bool flip = std::cos(turn) < 0;
    if (flip) turn += radio::kPiDouble;
    const double r = flip ? from + w : from;
    cairo_save(cr);
    cairo_translate(cr, m.x + r * std::sin(a), m.y - r * std::cos(a));
    cairo_rotate(cr, turn);
    cairo_new_path(cr);
    cairo_move_to(cr, 0, -fe.descent - width);
    cairo_text_path(cr, line.text.c_str());
    Use(cr, kPaper);
    cairo_set_line_width(cr, width * 1.5);
    cairo_stroke_preserve(cr);
    Use(cr, kBeam);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  for (const MapBeam& beam : picture.beams) {
    const Polar polar = p.PolarOf(LocatorDegrees(beam.locator));
    if (polar.km > p.rimKm()) continue;
    cairo_new_path(cr);
    Circle(cr, p.PixelOf(polar), layout.sizes.dot * 2.2);
    Use(cr, kBeam);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
}

// The colour of a station's dot: the ODX's, a second locator's, its
// band's when the map shows several bands, else the stations' colour.
Rgb DotColour(const MapStation& s, const MapLayout& layout) {
  if (s.odx) return kOdxColour;
  if (s.second) return kSecondColour;
  if (layout.bands.size() > 1 && !s.band.empty()) {
    const auto at = std::find(layout.bands.begin(), layout.bands.end(), s.band);
    return BandColour(static_cast<std::size_t>(at - layout.bands.begin()));
  }
  return kStationColour;
}

// The density view: the stations counted in cells of three dots' radius, each cell shaded in the stations' colour the deeper the more it
// holds (0.15 to 0.85 opacity by the logarithm of its count against the
// fullest cell's); never the full colour, which marks the dots.
void DrawDensity(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  const double cell = std::max(3.0, layout.sizes.dot * 3);
  const int n = static_cast<int>(std::ceil(picture.size / cell));
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(n) * n);
  std::uint32_t most = 1;
  for (const PlacedStation& s : layout.placed) {
    const int cx = static_cast<int>(s.dot.x / cell), cy = static_cast<int>(s.dot.y / cell);
    if (cx < 0 || cy < 0 || cx >= n || cy >= n) continue;
    most = std::max(most, ++counts[static_cast<std::size_t>(cy) * n + cx]);
  }
  const Colour c = Of(kStationColour);
  for (int cy = 0; cy < n; ++cy) {
    for (int cx = 0; cx < n; ++cx) {
      const std::uint32_t k = counts[static_cast<std::size_t>(cy) * n + cx];
      if (k == 0) continue;
      Use(cr, c, 0.15 + 0.7 * std::log1p(k) / std::log1p(most));
      cairo_rectangle(cr, cx * cell, cy * cell, cell, cell);
      cairo_fill(cr);
    }
  }
}

// The dots, each filled on its own (one path of many overlapping circles
// costs cairo more). A dot whose centre lies within a dot of its colour
// drawn before (a pixel grid of what the dots cover) would add no more
// than a crescent at its edge and is left out: a database of 100,000
// stations within a few hundred pixels then costs some ten thousand dots.
// In the density view only the named stations get dots. The ODX comes
// last, larger.
void DrawDots(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  const double r = layout.sizes.dot;
  const int n = picture.size;
  std::vector<bool> covered(static_cast<std::size_t>(n) * n);
  const int reach = static_cast<int>(std::floor(r));
  for (const PlacedStation& s : layout.placed) {
    const MapStation& st = picture.stations[s.index];
    if (st.odx || (layout.density && !s.label)) continue;
    const long x = std::lround(s.dot.x), y = std::lround(s.dot.y);
    if (x < 0 || y < 0 || x >= n || y >= n) continue;
    const Rgb colour = DotColour(st, layout);
    const bool plain = colour.r == kStationColour.r && colour.g == kStationColour.g && colour.b == kStationColour.b;
    if (plain && covered[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)]) continue;
    if (plain) {
      for (long dy = -reach; dy <= reach; ++dy) {
        for (long dx = -reach; dx <= reach; ++dx) {
          const long cx = x + dx, cy = y + dy;
          if (cx < 0 || cy < 0 || cx >= n || cy >= n || dx * dx + dy * dy > reach * reach) continue;
          covered[static_cast<std::size_t>(cy) * n + static_cast<std::size_t>(cx)] = true;
        }
      }
    }
    Use(cr, Of(colour));
    cairo_new_path(cr);
    Circle(cr, s.dot, r);
    cairo_fill(cr);
  }
  for (const PlacedStation& s : layout.placed) {
    if (!picture.stations[s.index].odx) continue;
    cairo_new_path(cr);
    Circle(cr, s.dot, r * 1.8);
    Use(cr, Of(kOdxColour));
    cairo_fill(cr);
  }
}

void DrawLabels(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  for (const bool odx : {false, true}) {
    std::vector<PlacedText> texts;
    for (const PlacedStation& s : layout.placed) {
      if (s.label && picture.stations[s.index].odx == odx) texts.push_back({s.text, *s.label});
    }
    SetFont(cr, layout.sizes.label, odx);
    DrawHaloed(cr, texts, odx ? Of(kOdxColour) : kInk, layout.sizes.label * 0.1);
  }
}

void DrawCentre(cairo_t* cr, const MapLayout& layout) {
  const double r = layout.sizes.dot * 3;
  const Pixel m = layout.projection.middle();
  cairo_new_path(cr);
  cairo_move_to(cr, m.x - r, m.y);
  cairo_line_to(cr, m.x + r, m.y);
  cairo_move_to(cr, m.x, m.y - r);
  cairo_line_to(cr, m.x, m.y + r);
  Use(cr, kInk);
  cairo_set_line_width(cr, layout.sizes.Line(2));
  cairo_stroke(cr);
}

// ---- Title and legend ---------------------------------------------------------------

void DrawMark(cairo_t* cr, const LegendEntry& e, const MapLayout& layout) {
  using Mark = LegendEntry::Mark;
  const Box& b = e.box;
  const Pixel mid{(b.x0 + b.x1) / 2, e.baseline - layout.sizes.legend * 0.35};
  const double r = std::min(layout.sizes.legend * 0.4, layout.sizes.dot * 1.8);
  const auto dot = [&](Rgb c, double radius) {
    cairo_new_path(cr);
    Circle(cr, mid, radius);
    Use(cr, Of(c));
    cairo_fill(cr);
  };
  const auto line = [&](bool dashed) {
    cairo_new_path(cr);
    cairo_move_to(cr, b.x0, mid.y);
    cairo_line_to(cr, b.x1, mid.y);
    StrokeBeam(cr, layout.sizes.Line(2.2), dashed);
  };
  switch (e.mark) {
    case Mark::kScale:
      cairo_new_path(cr);
      cairo_move_to(cr, b.x0, e.baseline - layout.sizes.legend * 0.65);
      cairo_line_to(cr, b.x0, e.baseline);
      cairo_line_to(cr, b.x1, e.baseline);
      cairo_line_to(cr, b.x1, e.baseline - layout.sizes.legend * 0.65);
      Use(cr, kInk);
      cairo_set_line_width(cr, layout.sizes.Line(1.5));
      cairo_stroke(cr);
      break;
    case Mark::kStation: dot(kStationColour, layout.sizes.dot); break;
    case Mark::kOdx: dot(kOdxColour, r); break;
    case Mark::kSecond: dot(kSecondColour, layout.sizes.dot); break;
    case Mark::kBand: {
      const auto at = std::find(layout.bands.begin(), layout.bands.end(), e.band);
      dot(BandColour(static_cast<std::size_t>(at - layout.bands.begin())), layout.sizes.dot);
      break;
    }
    case Mark::kDensity:
    case Mark::kSquare: {
      const Colour c = e.mark == Mark::kSquare ? kWorked : Of(kStationColour);
      const double h = b.x1 - b.x0;
      for (int k = 0; k < 3; ++k) {
        Use(cr, c, 0.2 + 0.3 * k);
        cairo_rectangle(cr, b.x0 + k * h / 3, mid.y - h / 3, h / 3, h * 2 / 3);
        cairo_fill(cr);
      }
      break;
    }
    case Mark::kBeam: line(false); break;
    case Mark::kLongPath: line(true); break;
    case Mark::kNone: break;
  }
}

void DrawTitleAndLegend(cairo_t* cr, const MapLayout& layout) {
  SetFont(cr, layout.sizes.title, true);
  Use(cr, kInk);
  ShowAt(cr, layout.title.box.x0, layout.title.box.y0, layout.title.text);
  SetFont(cr, layout.sizes.source);
  Use(cr, kFaint);
  ShowAt(cr, layout.subtitle.box.x0, layout.subtitle.box.y0, layout.subtitle.text);
  for (const LegendEntry& e : layout.legend) {
    DrawMark(cr, e, layout);
    SetFont(cr, layout.sizes.legend);
    Use(cr, kInk);
    const double gap = e.box.x1 > e.box.x0 ? layout.sizes.legend * 0.4 : 0;
    cairo_move_to(cr, e.box.x1 + gap, e.baseline);
    cairo_show_text(cr, e.text.c_str());
  }
}

// The disc and what lies within it, clipped to the rim.
void DrawDisc(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  const Projection& p = layout.projection;
  cairo_new_path(cr);
  Circle(cr, p.middle(), p.rimPixels());
  Use(cr, Of(kSeaColour));
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  DrawLand(cr, picture, layout);
  if (picture.squares) DrawWorked(cr, picture, layout);
  if (picture.grid) DrawGrid(cr, layout);
  DrawRingsAndSpokes(cr, layout);
  if (layout.density) DrawDensity(cr, picture, layout);
  cairo_restore(cr);

  cairo_new_path(cr);
  Circle(cr, p.middle(), p.rimPixels());
  Use(cr, kRing);
  cairo_set_line_width(cr, layout.sizes.Line(1.2));
  cairo_stroke(cr);
}

}  // namespace

void DrawMap(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  cairo_save(cr);
  Use(cr, kPaper);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  DrawDisc(cr, picture, layout);
  const double halo = layout.sizes.label * 0.1;
  DrawCentredNames(cr, layout.fieldNames, layout.sizes.field, false, kField, halo);
  DrawCentredNames(cr, layout.squareNames, layout.squareFont, false, kField, halo);
  DrawCentredNames(cr, layout.squareCounts, layout.squareFont, true, kWorkedCount, halo);
  SetFont(cr, layout.sizes.label);
  DrawHaloed(cr, layout.figures, kRing, halo);
  DrawBeamLines(cr, layout);
  DrawBeamLabels(cr, picture, layout);
  DrawCentre(cr, layout);
  DrawDots(cr, picture, layout);
  DrawLabels(cr, picture, layout);
  DrawTitleAndLegend(cr, layout);
  cairo_restore(cr);
}

}  // namespace vistrum::map

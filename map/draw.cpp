// SPDX-License-Identifier: GPL-3.0-or-later
// Laying out and drawing a map with cairo. Sizes scale with the picture:
// the font is size / 72 pixels, lines are at least one pixel wide. Colours
// are chosen to read on screen and in print (greyscale too): a pale sea, a
// paler land, dark dots.

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>

#include "files/file_replace.hpp"
#include "map/map.hpp"
#include "radio/models.hpp"
#include "radio/radio.hpp"
#include "text/text.hpp"

namespace vistrum::map {
namespace {

constexpr const char kFont[] = "DejaVu Sans";

struct Colour {
  double r, g, b;
};
constexpr Colour Of(Rgb c) { return Colour{c.r / 255.0, c.g / 255.0, c.b / 255.0}; }
constexpr Colour kPaper{1, 1, 1};
constexpr Colour kSea{0.78, 0.87, 0.95};
constexpr Colour kLand{0.97, 0.95, 0.87};
constexpr Colour kCoast{0.50, 0.47, 0.40};
constexpr Colour kRing{0.36, 0.43, 0.49};
constexpr Colour kSpoke{0.67, 0.72, 0.77};
constexpr Colour kField{0.62, 0.52, 0.75};
constexpr Colour kSquare{0.80, 0.75, 0.88};
constexpr Colour kBeam{0.12, 0.52, 0.29};
constexpr Colour kInk{0.07, 0.09, 0.12};
constexpr Colour kFaint{0.30, 0.33, 0.37};

void Use(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// The label font and the others, in pixels.
double BaseFont(int size) { return size / 72.0; }
double LabelFont(int size) { return BaseFont(size) * 0.82; }
double LineWidth(int size, double share) { return std::max(1.0, size * share); }
double DotRadius(int size) { return std::max(1.5, size / 450.0); }

// Every text is measured and drawn with the same font options on every
// surface: no hinting of metrics, so that a label's box is the same in a
// PNG and an SVG.
void SetFont(cairo_t* cr, double px, bool bold = false) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, px);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

// Text of `px` pixels with its box's top-left corner at (x, y): the box is
// the advance wide and the font's ascent plus descent high.
void ShowAt(cairo_t* cr, double x, double y, const std::string& text) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_move_to(cr, x, y + fe.ascent);
  cairo_show_text(cr, text.c_str());
}

// A figure drawn beside the rings and spokes: its text and box.
struct Figure {
  std::string text;
  Box box;
};

// The ring figures ("500 km") right of the north spoke, each just inside
// its ring, and the bearing figures ("30°") outside the rim; `cr` holds
// the label font.
std::vector<Figure> RingAndSpokeFigures(cairo_t* cr, const Projection& p, const Rings& rings) {
  std::vector<Figure> figures;
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const double h = fe.ascent + fe.descent;
  for (int k = 1; k <= rings.count; ++k) {
    const double km = static_cast<double>(rings.stepKm) * k;
    const std::string text = GroupedNumber(static_cast<std::uint64_t>(km)) + " km";
    const Pixel at = p.PixelOf(Polar{km, 0});
    const double w = TextWidth(cr, text);
    figures.push_back({text, Box{at.x + 3, at.y + 1, at.x + 3 + w, at.y + 1 + h}});
  }
  for (int b = 0; b < 360; b += 30) {
    const std::string text = std::to_string(b) + "\xC2\xB0";
    const double w = TextWidth(cr, text);
    const double r = p.rimPixels() + 4 + 0.5 * std::max(w, h);
    const double a = b * kDegToRad;
    const double cx = p.middle().x + r * std::sin(a), cy = p.middle().y - r * std::cos(a);
    figures.push_back({text, Box{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}});
  }
  return figures;
}

// The label of a station: its call, or its locator when it has none.
const std::string& LabelText(const MapStation& s) { return s.call.empty() ? s.locator : s.call; }
std::string OdxText(const MapStation& s) { return LabelText(s) + " ODX"; }

// A context on a tiny image surface, for measuring text.
struct Measure {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  ~Measure() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

// Widths of labels summed from each byte's advance, measured once: the toy
// text API places glyphs by their advances alone (no kerning), so the sum
// is the text's advance.
class Advances {
 public:
  explicit Advances(cairo_t* cr) {
    for (int c = 32; c < 127; ++c) {
      const char text[2] = {static_cast<char>(c), 0};
      advance_[c] = TextWidth(cr, text);
    }
  }
  double Width(const std::string& text) const {
    double w = 0;
    for (const unsigned char c : text) w += c < 128 ? advance_[c] : advance_['W'];
    return w;
  }

 private:
  std::array<double, 128> advance_{};
};

// The heading to a beam target, and with the long path the opposite one,
// from the centre to the rim, with the target's dot where it lies within.
struct BeamLine {
  double bearing;
  std::string text;
  bool dashed;
};
std::vector<BeamLine> BeamLines(const MapPicture& picture, const Projection& p) {
  std::vector<BeamLine> lines;
  for (const MapBeam& beam : picture.beams) {
    const Polar polar = p.PolarOf(radio::LocatorToLatLon(beam.locator));
    const radio::PathResult s = radio::MeasurePath(picture.ownLocator, beam.locator, {});
    lines.push_back({polar.bearing, beam.target + "  QTF " + std::to_string(s.bearing) + "\xC2\xB0  QRB " +
                                        GroupedNumber(static_cast<std::uint64_t>(s.distance)) + " km",
                     false});
    if (picture.longPath) {
      radio::PathQuery q;
      q.longPath = true;
      const radio::PathResult l = radio::MeasurePath(picture.ownLocator, beam.locator, q);
      lines.push_back({std::fmod(polar.bearing + 180, 360), beam.target + " LP  QTF " +
                                                                 std::to_string(l.bearing) + "\xC2\xB0  QRB " +
                                                                 GroupedNumber(static_cast<std::uint64_t>(l.distance)) +
                                                                 " km",
                       true});
    }
  }
  return lines;
}


// Where a beam's label lies along its line, in pixels from the centre: it
// ends short of the rim, and starts no nearer than an eighth of the rim.
struct Span {
  double from, to;
};
Span BeamLabelSpan(const Projection& p, double width) {
  const double from = std::max(p.rimPixels() * 0.12, p.rimPixels() * 0.94 - width);
  return Span{from, from + width};
}

// The beam labels' font, and the boxes that cover a label along its line:
// squares as wide as the text is high on both sides of the line, one every
// half of that along it, so that station labels keep clear of it; `cr`
// holds the beam font.
void SetBeamFont(cairo_t* cr, int size) { SetFont(cr, BaseFont(size) * 0.85, true); }
double BeamWidth(int size) { return LineWidth(size, 0.0022); }
void AddBeamBoxes(cairo_t* cr, const MapPicture& picture, const Projection& p, std::vector<Box>& boxes) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const double h = fe.ascent + fe.descent + BeamWidth(picture.size);
  for (const BeamLine& line : BeamLines(picture, p)) {
    const double a = line.bearing * kDegToRad;
    const Span span = BeamLabelSpan(p, TextWidth(cr, line.text));
    for (double t = span.from; t <= span.to + h / 2; t += h / 2) {
      const double x = p.middle().x + t * std::sin(a), y = p.middle().y - t * std::cos(a);
      boxes.push_back(Box{x - h, y - h, x + h, y + h});
    }
  }
}

}  // namespace

MapLayout LayoutMap(const MapPicture& picture) {
  MapLayout layout;
  const radio::GeoPoint centre = radio::LocatorToLatLon(picture.ownLocator);
  std::vector<Polar> polars(picture.stations.size());
  double farthest = 0;
  for (std::size_t i = 0; i < picture.stations.size(); ++i) {
    const radio::PathFigures f = radio::QrbQtfFigures(centre, radio::LocatorToLatLon(picture.stations[i].locator));
    polars[i] = Polar{f.km, static_cast<double>(f.bearing)};
    farthest = std::max(farthest, polars[i].km);
  }
  for (const MapBeam& beam : picture.beams) {
    farthest = std::max(farthest, static_cast<double>(radio::QrbQtfFigures(centre, radio::LocatorToLatLon(beam.locator)).km));
  }
  const std::int32_t radius = picture.radiusKm > 0 ? picture.radiusKm : AutoRadius(farthest);
  layout.projection = Projection(centre, radius, picture.size);
  layout.rings = RingsFor(radius);
  const Projection& p = layout.projection;

  std::vector<std::size_t> order;
  order.reserve(picture.stations.size());
  for (std::size_t i = 0; i < picture.stations.size(); ++i) {
    if (polars[i].km <= p.rimKm()) {
      order.push_back(i);
    } else {
      ++layout.outside;
    }
  }
  // Sorted by key, the ODX first, then by distance (equal ones in the
  // stations' order).
  std::vector<std::pair<double, std::size_t>> keyed;
  keyed.reserve(order.size());
  for (const std::size_t i : order) keyed.emplace_back(picture.stations[i].odx ? -1e9 : -polars[i].km, i);
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].second;

  Measure m;
  layout.fontSize = LabelFont(picture.size);
  SetFont(m.cr, layout.fontSize);
  std::vector<Box> taken;
  for (const Figure& f : RingAndSpokeFigures(m.cr, p, layout.rings)) taken.push_back(f.box);
  SetBeamFont(m.cr, picture.size);
  AddBeamBoxes(m.cr, picture, p, taken);
  SetFont(m.cr, layout.fontSize);
  const Advances advances(m.cr);
  cairo_font_extents_t fe;
  cairo_font_extents(m.cr, &fe);
  const double height = fe.ascent + fe.descent;
  SetFont(m.cr, layout.fontSize, true);

  std::vector<LabelWish> wishes;
  wishes.reserve(order.size());
  layout.placed.reserve(order.size());
  for (const std::size_t i : order) {
    PlacedStation s;
    s.index = i;
    s.polar = polars[i];
    s.dot = p.PixelOf(polars[i]);
    layout.placed.push_back(s);
    const MapStation& st = picture.stations[i];
    wishes.push_back(LabelWish{s.dot, st.odx ? TextWidth(m.cr, OdxText(st)) : advances.Width(LabelText(st)), height});
  }
  const double size = picture.size;
  const Box bounds{0.01 * size, 0.075 * size, 0.99 * size, 0.93 * size};
  const std::vector<std::optional<Box>> boxes = PlaceLabels(wishes, bounds, DotRadius(picture.size) + 2, taken);
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    layout.placed[k].label = boxes[k];
    layout.labelled += boxes[k].has_value();
  }
  return layout;
}

namespace {

// A line of geographic points in degrees added to the path as projected,
// broken where two neighbours lie far apart on the map although near on
// the globe: beyond 10,000 km, where the projection stretches a short step
// into a long one (near the antipode, whose circle is the rim, a step
// across it jumps from one side of the map to the other). `skip(i)` drops
// the step from point i - 1 to point i. Returns true when it broke the
// line.
template <typename Skip>
bool AddLine(cairo_t* cr, const Projection& p, const std::vector<double>& lat, const std::vector<double>& lon,
             Skip&& skip) {
  bool broke = false, open = false;
  Polar last{};
  double lastX = 0, lastY = 0;
  for (std::size_t i = 0; i < lat.size(); ++i) {
    const Polar polar = p.PolarOf(ProjectablePoint(lat[i], lon[i]));
    const double b = polar.bearing * kDegToRad;
    const double x = polar.km * std::sin(b), y = -polar.km * std::cos(b);
    bool join = open && !skip(i);
    if (join && std::max(polar.km, last.km) > 10000 && std::hypot(x - lastX, y - lastY) > 5000) {
      join = false;
      broke = true;
    }
    const Pixel px = p.PixelOf(polar);
    if (join) {
      cairo_line_to(cr, px.x, px.y);
    } else {
      cairo_move_to(cr, px.x, px.y);
    }
    open = true;
    last = polar;
    lastX = x;
    lastY = y;
  }
  return broke;
}

bool NoSkip(std::size_t) { return false; }

// Whether a point lies inside a ring, by the crossings of a ray to the
// north in the plane of longitude and latitude (the rings of the data do
// not cross the date line: polygons that would are cut there).
bool Inside(const CoastRing& ring, double lat, double lon) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.lat.size() - 1; i < ring.lat.size(); j = i++) {
    const double xi = ring.lon[i], yi = ring.lat[i], xj = ring.lon[j], yj = ring.lat[j];
    if ((xi > lon) != (xj > lon)) {
      const double y = yi + (lon - xi) * (yj - yi) / (xj - xi);
      if (y > lat) inside = !inside;
    }
  }
  return inside;
}

void DrawCoastlines(cairo_t* cr, const MapPicture& picture, const Projection& p) {
  if (!picture.coastlines) return;
  const double antipodeLat = -p.centre().lat / kDegToRad;
  const double antipodeLon = p.centre().lon / kDegToRad + (p.centre().lon > 0 ? -180 : 180);
  const auto rim = [&] {
    cairo_new_sub_path(cr);
    cairo_arc(cr, p.middle().x, p.middle().y, kWholeEarthKm * p.pixelsPerKm() * 1.001, 0, 2 * kPi);
  };
  // The data cuts polygons along the date line, the zero meridian (the two
  // halves of Antarctica) and the south pole: those steps fill but are no
  // shore.
  const auto cut = [](const CoastRing& r, std::size_t i) {
    const bool meridian = r.lon[i] == r.lon[i - 1] && (r.lon[i] == 0 || std::fabs(r.lon[i]) == 180);
    return meridian || (r.lat[i] <= -89.99 && r.lat[i - 1] <= -89.99);
  };
  std::vector<const CoastRing*> whole;
  cairo_new_path(cr);
  for (const CoastRing& ring : picture.coastlines->rings) {
    cairo_new_sub_path(cr);
    if (AddLine(cr, p, ring.lat, ring.lon, NoSkip)) {
      // A ring broken near the antipode cannot be filled; drop what was added.
      cairo_new_path(cr);
      for (const CoastRing* w : whole) {
        AddLine(cr, p, w->lat, w->lon, NoSkip);
        cairo_close_path(cr);
        if (Inside(*w, antipodeLat, antipodeLon)) rim();
      }
      continue;
    }
    cairo_close_path(cr);
    if (Inside(ring, antipodeLat, antipodeLon)) rim();
    whole.push_back(&ring);
  }
  // Land is filled even-odd: a polygon that holds the antipode lies between
  // its shore and the rim, which the projection wraps it round.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  Use(cr, kLand);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

  for (const CoastRing& ring : picture.coastlines->rings) {
    AddLine(cr, p, ring.lat, ring.lon, [&](std::size_t i) { return cut(ring, i); });
  }
  Use(cr, kCoast);
  cairo_set_line_width(cr, LineWidth(picture.size, 0.0008));
  cairo_stroke(cr);
}

// The lines of a grid: meridians every `dLon` and parallels every `dLat`
// degrees within the window given, sampled every `step` degrees; lines on
// multiples of `skipLon` / `skipLat` left to a coarser grid (0: none).
struct GridWindow {
  double lat0, lat1, lon0, lon1;
};
void AddGrid(cairo_t* cr, const Projection& p, const GridWindow& w, double dLon, double dLat, double step,
             double skipLon, double skipLat) {
  const auto multiple = [](double v, double of) { return of > 0 && std::fabs(std::remainder(v, of)) < 1e-9; };
  std::vector<double> lat, lon;
  for (double x = std::ceil(w.lon0 / dLon) * dLon; x <= w.lon1 + 1e-9; x += dLon) {
    if (multiple(x, skipLon)) continue;
    lat.clear();
    lon.clear();
    for (double y = w.lat0; y <= w.lat1 + 1e-9; y += step) lat.push_back(std::min(y, 90.0)), lon.push_back(x);
    AddLine(cr, p, lat, lon, NoSkip);
  }
  for (double y = std::ceil(w.lat0 / dLat) * dLat; y <= w.lat1 + 1e-9; y += dLat) {
    if (multiple(y, skipLat) || std::fabs(y) >= 90) continue;
    lat.clear();
    lon.clear();
    for (double x = w.lon0; x <= w.lon1 + 1e-9; x += step) lat.push_back(y), lon.push_back(std::min(x, 180.0));
    AddLine(cr, p, lat, lon, NoSkip);
  }
}

// The Maidenhead grid: field lines (20 by 10 degrees) everywhere, square
// lines (2 by 1 degrees) on maps up to 2,000 km, and the names of the
// fields, or of the squares up to 1,000 km, at their centres.
void DrawGrid(cairo_t* cr, const MapPicture& picture, const Projection& p) {
  const double size = picture.size;
  cairo_new_path(cr);
  const double clat = p.centre().lat / kDegToRad, clon = p.centre().lon / kDegToRad;
  const bool squares = p.radiusKm() <= 2000;
  GridWindow near{-90, 90, -180, 180};
  if (squares) {
    const double dLat = p.rimKm() / 100.0 + 1;
    near.lat0 = std::max(-90.0, std::floor(clat - dLat));
    near.lat1 = std::min(90.0, std::ceil(clat + dLat));
    const double widest = std::max(std::fabs(near.lat0), std::fabs(near.lat1));
    if (widest < 85) {
      const double dLon = std::min(180.0, dLat / std::cos(widest * kDegToRad) + 2);
      near.lon0 = std::floor((clon - dLon) / 2) * 2;
      near.lon1 = std::ceil((clon + dLon) / 2) * 2;
    }
    AddGrid(cr, p, near, 2, 1, 0.1, 20, 10);
    Use(cr, kSquare);
    cairo_set_line_width(cr, LineWidth(picture.size, 0.0006));
    cairo_stroke(cr);
  }
  AddGrid(cr, p, GridWindow{-90, 90, -180, 180}, 20, 10, squares ? 0.25 : 1, 0, 0);
  Use(cr, kField);
  cairo_set_line_width(cr, LineWidth(picture.size, 0.0009));
  cairo_stroke(cr);

  SetFont(cr, BaseFont(picture.size) * (squares ? 0.7 : 0.85));
  const bool squareNames = p.radiusKm() <= 1000;
  const auto name = [&](double lat, double lon, std::string text) {
    const Polar polar = p.PolarOf(ProjectablePoint(lat, lon));
    if (polar.km > p.rimKm() * 0.96) return;
    const Pixel at = p.PixelOf(polar);
    const double w = TextWidth(cr, text);
    Use(cr, kField);
    cairo_move_to(cr, at.x - w / 2, at.y + BaseFont(picture.size) * 0.3);
    cairo_show_text(cr, text.c_str());
  };
  (void)size;
  if (squareNames) {
    for (double lat = near.lat0 + 0.5; lat < near.lat1; lat += 1) {
      for (double lon = near.lon0 + 1; lon < near.lon1; lon += 2) {
        const int fx = static_cast<int>((lon + 180) / 20), fy = static_cast<int>((lat + 90) / 10);
        if (fx < 0 || fx > 17 || fy < 0 || fy > 17) continue;
        const int sx = static_cast<int>((lon + 180 - fx * 20) / 2), sy = static_cast<int>(lat + 90 - fy * 10);
        const char text[5] = {static_cast<char>('A' + fx), static_cast<char>('A' + fy), static_cast<char>('0' + sx),
                              static_cast<char>('0' + sy), 0};
        name(lat, lon, text);
      }
    }
  } else {
    for (int fy = 0; fy < 18; ++fy) {
      for (int fx = 0; fx < 18; ++fx) {
        const char text[3] = {static_cast<char>('A' + fx), static_cast<char>('A' + fy), 0};
        name(-85.0 + 10 * fy, -170.0 + 20 * fx, text);
      }
    }
  }
}

void DrawRingsAndSpokes(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  const Projection& p = layout.projection;
  const Pixel m = p.middle();
  cairo_new_path(cr);
  for (int b = 0; b < 360; b += 30) {
    const double a = b * kDegToRad;
    cairo_move_to(cr, m.x, m.y);
    cairo_line_to(cr, m.x + p.rimPixels() * std::sin(a), m.y - p.rimPixels() * std::cos(a));
  }
  Use(cr, kSpoke);
  cairo_set_line_width(cr, LineWidth(picture.size, 0.0007));
  cairo_stroke(cr);
  for (int k = 1; k <= layout.rings.count; ++k) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, m.x, m.y, layout.rings.stepKm * k * p.pixelsPerKm(), 0, 2 * kPi);
  }
  const double dash[2] = {LineWidth(picture.size, 0.005), LineWidth(picture.size, 0.003)};
  cairo_set_dash(cr, dash, 2, 0);
  Use(cr, kRing);
  cairo_set_line_width(cr, LineWidth(picture.size, 0.0008));
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void DrawBeams(cairo_t* cr, const MapPicture& picture, const Projection& p) {
  const Pixel m = p.middle();
  const double width = BeamWidth(picture.size);
  SetBeamFont(cr, picture.size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const std::vector<BeamLine> lines = BeamLines(picture, p);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_arc(cr, m.x, m.y, p.rimPixels(), 0, 2 * kPi);
  cairo_clip(cr);
  for (const BeamLine& line : lines) {
    const double a = line.bearing * kDegToRad;
    const double ex = m.x + p.rimPixels() * std::sin(a), ey = m.y - p.rimPixels() * std::cos(a);
    cairo_new_path(cr);
    cairo_move_to(cr, m.x, m.y);
    cairo_line_to(cr, ex, ey);
    const double dash[2] = {width * 4, width * 2};
    cairo_set_dash(cr, dash, line.dashed ? 2 : 0, 0);
    Use(cr, kBeam);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  cairo_restore(cr);
  // The labels along their lines, upright, ending short of the rim; drawn
  // over the rim and the figures, with a halo of paper.
  for (const BeamLine& line : lines) {
    const double a = line.bearing * kDegToRad;
    const Span span = BeamLabelSpan(p, TextWidth(cr, line.text));
    double turn = a - kPi / 2;
    const bool flip = std::cos(turn) < 0;
    if (flip) turn += kPi;
    const double r = flip ? span.to : span.from;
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
    const Polar polar = p.PolarOf(radio::LocatorToLatLon(beam.locator));
    if (polar.km > p.rimKm()) continue;
    const Pixel at = p.PixelOf(polar);
    cairo_new_path(cr);
    cairo_arc(cr, at.x, at.y, DotRadius(picture.size) * 2.2, 0, 2 * kPi);
    Use(cr, kBeam);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
}

// The dots, each filled on its own (one path of many overlapping circles
// costs cairo more). A dot whose centre lies within a dot drawn before (a
// pixel grid of what the dots cover) would add no more than a crescent at
// its edge and is left out: a database of 100,000 stations within a few
// hundred pixels then costs some ten thousand dots.
void DrawDots(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  const double r = DotRadius(picture.size);
  const int n = picture.size;
  std::vector<bool> covered(static_cast<std::size_t>(n) * n);
  const int reach = static_cast<int>(std::floor(r));
  Use(cr, Of(kStationColour));
  cairo_new_path(cr);
  for (const PlacedStation& s : layout.placed) {
    if (picture.stations[s.index].odx) continue;
    const long x = std::lround(s.dot.x), y = std::lround(s.dot.y);
    if (x < 0 || y < 0 || x >= n || y >= n) continue;
    if (covered[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)]) continue;
    for (long dy = -reach; dy <= reach; ++dy) {
      for (long dx = -reach; dx <= reach; ++dx) {
        const long cx = x + dx, cy = y + dy;
        if (cx < 0 || cy < 0 || cx >= n || cy >= n || dx * dx + dy * dy > reach * reach) continue;
        covered[static_cast<std::size_t>(cy) * n + static_cast<std::size_t>(cx)] = true;
      }
    }
    cairo_arc(cr, s.dot.x, s.dot.y, r, 0, 2 * kPi);
    cairo_fill(cr);
  }
  for (const PlacedStation& s : layout.placed) {
    if (!picture.stations[s.index].odx) continue;
    cairo_new_path(cr);
    cairo_arc(cr, s.dot.x, s.dot.y, r * 1.8, 0, 2 * kPi);
    Use(cr, Of(kOdxColour));
    cairo_fill(cr);
  }
}

// Texts on a halo of paper, so that they read over dots, lines and land
// alike: each text drawn in paper at eight offsets of `halo` pixels, all of
// them first, then the texts themselves, so that no halo covers a
// neighbour's letters. Offsets of glyphs cairo has cached cost far less
// than stroking the glyphs' outlines.
struct HaloText {
  double x, y;  // the top-left corner of the text's box
  std::string text;
};
void DrawHaloed(cairo_t* cr, const std::vector<HaloText>& texts, Colour ink, double halo) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  constexpr double kAround[8][2] = {{1, 0}, {0.7071, 0.7071}, {0, 1}, {-0.7071, 0.7071},
                                  {-1, 0}, {-0.7071, -0.7071}, {0, -1}, {0.7071, -0.7071}};
  Use(cr, kPaper);
  for (const auto& d : kAround) {
    for (const HaloText& t : texts) {
      cairo_move_to(cr, t.x + d[0] * halo, t.y + fe.ascent + d[1] * halo);
      cairo_show_text(cr, t.text.c_str());
    }
  }
  Use(cr, ink);
  for (const HaloText& t : texts) {
    cairo_move_to(cr, t.x, t.y + fe.ascent);
    cairo_show_text(cr, t.text.c_str());
  }
}

void DrawLabels(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  for (const bool odx : {false, true}) {
    std::vector<HaloText> texts;
    for (const PlacedStation& s : layout.placed) {
      const MapStation& st = picture.stations[s.index];
      if (s.label && st.odx == odx) texts.push_back({s.label->x0, s.label->y0, odx ? OdxText(st) : LabelText(st)});
    }
    SetFont(cr, layout.fontSize, odx);
    DrawHaloed(cr, texts, odx ? Of(kOdxColour) : kInk, layout.fontSize * 0.1);
  }
}

void DrawCentre(cairo_t* cr, const MapPicture& picture, const Projection& p) {
  const double r = DotRadius(picture.size) * 3;
  const Pixel m = p.middle();
  cairo_new_path(cr);
  cairo_move_to(cr, m.x - r, m.y);
  cairo_line_to(cr, m.x + r, m.y);
  cairo_move_to(cr, m.x, m.y - r);
  cairo_line_to(cr, m.x, m.y + r);
  Use(cr, kInk);
  cairo_set_line_width(cr, LineWidth(picture.size, 0.002));
  cairo_stroke(cr);
}

void DrawTitleAndLegend(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  const double size = picture.size, f = BaseFont(picture.size);
  const Projection& p = layout.projection;
  std::string title = picture.ownCall.empty() ? picture.ownLocator : picture.ownCall + "  " + picture.ownLocator;
  SetFont(cr, f * 1.35, true);
  Use(cr, kInk);
  ShowAt(cr, 0.02 * size, 0.008 * size, title);
  SetFont(cr, f * 0.95);
  Use(cr, kFaint);
  ShowAt(cr, 0.02 * size, 0.008 * size + f * 1.75, picture.source);

  // The legend: a scale bar one ring step long, then what the marks mean.
  SetFont(cr, f * 0.8);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const double y = size - 0.022 * size;
  double x = 0.02 * size;
  const double bar = layout.rings.stepKm * p.pixelsPerKm();
  cairo_new_path(cr);
  cairo_move_to(cr, x, y - fe.ascent * 0.9);
  cairo_line_to(cr, x, y);
  cairo_line_to(cr, x + bar, y);
  cairo_line_to(cr, x + bar, y - fe.ascent * 0.9);
  Use(cr, kInk);
  cairo_set_line_width(cr, LineWidth(picture.size, 0.0015));
  cairo_stroke(cr);
  x += bar + f * 0.5;
  const auto words = [&](const std::string& text) {
    Use(cr, kInk);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
    x += TextWidth(cr, text) + f * 1.2;
  };
  const auto dot = [&](Colour c, double r) {
    cairo_new_path(cr);
    cairo_arc(cr, x + r, y - fe.ascent * 0.35, r, 0, 2 * kPi);
    Use(cr, c);
    cairo_fill(cr);
    x += 2 * r + f * 0.3;
  };
  words(GroupedNumber(static_cast<std::uint64_t>(layout.rings.stepKm)) + " km");
  dot(Of(kStationColour), DotRadius(picture.size));
  const std::size_t drawn = layout.placed.size();
  words(Counted(drawn, "station") + ", " + GroupedNumber(layout.labelled) + " named");
  const bool hasOdx = std::any_of(layout.placed.begin(), layout.placed.end(),
                                  [&](const PlacedStation& s) { return picture.stations[s.index].odx; });
  if (hasOdx) {
    dot(Of(kOdxColour), DotRadius(picture.size) * 1.8);
    words("ODX");
  }
  const auto beam = [&](bool dashed, const char* text) {
    const double width = BeamWidth(picture.size);
    const double dash[2] = {width * 4, width * 2};
    cairo_new_path(cr);
    cairo_move_to(cr, x, y - fe.ascent * 0.35);
    cairo_line_to(cr, x + f * 1.5, y - fe.ascent * 0.35);
    cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
    Use(cr, kBeam);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    x += f * 1.8;
    words(text);
  };
  if (!picture.beams.empty()) beam(false, "beam heading");
  if (!picture.beams.empty() && picture.longPath) beam(true, "long path (LP)");
  words("azimuthal equidistant, International ellipsoid 1924");
}

}  // namespace

void DrawMap(cairo_t* cr, const MapPicture& picture, const MapLayout& layout) {
  const Projection& p = layout.projection;
  const Pixel m = p.middle();
  cairo_save(cr);
  Use(cr, kPaper);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  cairo_new_path(cr);
  cairo_arc(cr, m.x, m.y, p.rimPixels(), 0, 2 * kPi);
  Use(cr, kSea);
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  DrawCoastlines(cr, picture, p);
  if (picture.grid) DrawGrid(cr, picture, p);
  DrawRingsAndSpokes(cr, picture, layout);
  cairo_restore(cr);

  cairo_new_path(cr);
  cairo_arc(cr, m.x, m.y, p.rimPixels(), 0, 2 * kPi);
  Use(cr, kRing);
  cairo_set_line_width(cr, LineWidth(picture.size, 0.0012));
  cairo_stroke(cr);

  // The figures on a halo of paper, as the labels are.
  SetFont(cr, layout.fontSize);
  std::vector<HaloText> figures;
  for (const Figure& f : RingAndSpokeFigures(cr, p, layout.rings)) figures.push_back({f.box.x0, f.box.y0, f.text});
  DrawHaloed(cr, figures, kRing, layout.fontSize * 0.1);

  DrawBeams(cr, picture, p);
  DrawCentre(cr, picture, p);
  DrawDots(cr, picture, layout);
  DrawLabels(cr, picture, layout);
  DrawTitleAndLegend(cr, picture, layout);
  cairo_restore(cr);
}

std::optional<MapFormat> MapFormatOf(const std::string& path) {
  const auto ends = [&](const char* ext) {
    const std::size_t n = std::char_traits<char>::length(ext);
    return path.size() > n && UpperCaseText(path.substr(path.size() - n)) == ext;
  };
  if (ends(".PNG")) return MapFormat::kPng;
  if (ends(".SVG")) return MapFormat::kSvg;
  return std::nullopt;
}

namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

FileResult WriteMap(const MapPicture& picture, const MapLayout& layout, const std::string& path) {
  const std::optional<MapFormat> format = MapFormatOf(path);
  if (!format) return FileResult::Failure("cannot write " + path + ": the name must end in .png or .svg");
  std::string bytes;
  cairo_status_t status;
  if (*format == MapFormat::kPng) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.size, picture.size);
    cairo_t* cr = cairo_create(surface);
    DrawMap(cr, picture, layout);
    cairo_destroy(cr);
    status = cairo_surface_write_to_png_stream(surface, Append, &bytes);
    cairo_surface_destroy(surface);
  } else {
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(Append, &bytes, picture.size, picture.size);
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    DrawMap(cr, picture, layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    return FileResult::Failure("cannot write " + path + ": " + cairo_status_to_string(status));
  }
  return ReplaceFile(path, bytes);
}

}  // namespace vistrum::map

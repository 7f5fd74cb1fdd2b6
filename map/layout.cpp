// SPDX-License-Identifier: GPL-3.0-or-later
// Laying out a map: the radius and the projection, the margins that the
// title and the legend need, the ring, bearing and beam figures, which
// stations are named and where, the density view, the grid's names and the
// legend. Everything is measured in the fonts the map is drawn with
// (map/style.hpp); nothing is drawn here.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "map/map.hpp"
#include "edi/edi_log.hpp"
#include "radio/angles.hpp"
#include "radio/models.hpp"
#include "radio/radio.hpp"
#include "text/text.hpp"

namespace vistrum::map {

const char* UnitName(MapUnit unit) { return unit == MapUnit::kMi ? "mi" : "km"; }

namespace {

double KmPer(MapUnit unit) { return unit == MapUnit::kMi ? kKmPerMile : 1.0; }

std::string DistanceText(std::uint64_t whole, MapUnit unit) { return GroupedNumber(whole) + " " + UnitName(unit); }

// ---- The radius ------------------------------------------------------------

// Where each station and beam target lies from the centre, and the radius
// that holds them all (in the map's unit) when none is asked for.
struct Located {
  std::vector<Polar> stations;
  std::vector<Polar> beams;
  double farthestKm = 0;
};

Located Locate(const MapPicture& picture, const Projection& probe) {
  Located l;
  l.stations.reserve(picture.stations.size());
  for (const MapStation& s : picture.stations) {
    l.stations.push_back(probe.PolarOf(LocatorDegrees(s.locator)));
    l.farthestKm = std::max(l.farthestKm, l.stations.back().km);
  }
  for (const MapBeam& b : picture.beams) {
    l.beams.push_back(probe.PolarOf(LocatorDegrees(b.locator)));
    l.farthestKm = std::max(l.farthestKm, l.beams.back().km);
  }
  return l;
}

// ---- The legend --------------------------------------------------------------

// The legend's entries in order, with the texts they will read: `placed`
// (the stations drawn, second locators not counted), `named` and `seconds`
// (the second locators drawn) are counts, so that texts written with one
// count at least as large for all are at least as wide as the final ones
// (the digits of the font are equally wide).
std::vector<LegendEntry> LegendEntries(const MapPicture& picture, const MapLayout& layout, std::size_t placed,
                                       std::size_t named, std::size_t seconds) {
  using Mark = LegendEntry::Mark;
  std::vector<LegendEntry> entries;
  const auto add = [&](Mark mark, std::string text, std::string band = {}) {
    LegendEntry e;
    e.mark = mark;
    e.text = std::move(text);
    e.band = std::move(band);
    entries.push_back(std::move(e));
  };
  add(Mark::kScale, DistanceText(static_cast<std::uint64_t>(layout.rings.stepKm), layout.unit));
  const std::string counts = Counted(placed, "station") + (layout.density ? " by density" : "") + ", " +
                             GroupedNumber(named) + " named";
  if (layout.bands.size() <= 1) {
    add(layout.density ? Mark::kDensity : Mark::kStation, counts);
  } else {
    add(layout.density ? Mark::kDensity : Mark::kNone, counts);
    for (const std::string& band : layout.bands) add(Mark::kBand, band, band);
  }
  // Before the stations are placed, every station counts.
  const auto any = [&](auto&& test) {
    if (layout.placed.empty()) return std::any_of(picture.stations.begin(), picture.stations.end(), test);
    return std::any_of(layout.placed.begin(), layout.placed.end(),
                       [&](const PlacedStation& s) { return test(picture.stations[s.index]); });
  };
  if (any([](const MapStation& s) { return s.odx; })) add(Mark::kOdx, "ODX");
  if (any([](const MapStation& s) { return s.second; })) {
    add(Mark::kSecond, Counted(seconds, "record's second locator", "records' second locators"));
  }
  // A narrowed station's square, as its label shows it.
  std::string narrowed;
  for (const PlacedStation& s : layout.placed) {
    if (narrowed.empty()) narrowed = picture.stations[s.index].square;
  }
  if (layout.placed.empty() && any([](const MapStation& s) { return !s.square.empty(); })) narrowed = "JO43";
  if (!narrowed.empty()) add(Mark::kNone, "(" + narrowed + "): a square only, narrowed to its sub-square nearest the centre");
  if (picture.squares) add(Mark::kSquare, Counted(picture.worked.size(), "square") + " worked, with their QSOs");
  if (!picture.beams.empty()) add(Mark::kBeam, "beam heading");
  if (!picture.beams.empty() && picture.longPath) add(Mark::kLongPath, "long path (LP)");
  add(Mark::kNone, "azimuthal equidistant, International ellipsoid 1924");
  return entries;
}

// The width of an entry's mark, in pixels; `bar` is the scale bar's.
double MarkWidth(const LegendEntry& e, const MapLayout& layout, double bar) {
  const MapSizes& z = layout.sizes;
  switch (e.mark) {
    case LegendEntry::Mark::kScale:
      return bar;
    case LegendEntry::Mark::kBeam:
    case LegendEntry::Mark::kLongPath:
      return z.legend * 1.5;
    case LegendEntry::Mark::kNone:
      return 0;
    default:
      return z.legend * 0.9;
  }
}

// Places the entries in rows from the bottom of the picture up, each row
// as wide as the picture allows, the scale bar `bar` pixels long; returns
// the height they take.
double PlaceLegend(std::vector<LegendEntry>& entries, const MapLayout& layout, int size, double bar) {
  Measure m;
  SetFont(m.cr(), layout.sizes.legend);
  const double height = TextHeight(m.cr()), row = height * 1.3, gap = layout.sizes.legend * 1.2;
  const double left = layout.sizes.pad, right = size - layout.sizes.pad;
  std::vector<std::vector<std::size_t>> rows(1);
  double x = left;
  std::vector<double> widths;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double mark = MarkWidth(entries[i], layout, bar);
    const double w = mark + (mark > 0 ? layout.sizes.legend * 0.4 : 0) + TextWidth(m.cr(), entries[i].text);
    widths.push_back(w);
    if (x > left && x + w > right) {
      rows.emplace_back();
      x = left;
    }
    rows.back().push_back(i);
    x += w + gap;
  }
  cairo_font_extents_t fe;
  cairo_font_extents(m.cr(), &fe);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const double baseline = size - layout.sizes.pad - fe.descent - (rows.size() - 1 - r) * row;
    x = left;
    for (const std::size_t i : rows[r]) {
      const double mark = MarkWidth(entries[i], layout, bar);
      entries[i].baseline = baseline;
      entries[i].box = Box{x, baseline - fe.ascent, x + mark, baseline + fe.descent};
      x += widths[i] + gap;
    }
  }
  return rows.size() * row;
}

// ---- Margins and the figures ---------------------------------------------------

// The figures beside the rings ("500 km", right of the north spoke, each
// just inside its ring; from the outermost in, one that would overlap the
// one outside it is left out) and the bearing figures ("30°") outside the
// rim, every 30 degrees, or every 90 where the rim is too short for twelve.
std::vector<PlacedText> RingAndSpokeFigures(const MapLayout& layout) {
  const Projection& p = layout.projection;
  Measure m;
  SetFont(m.cr(), layout.sizes.label);
  const double h = TextHeight(m.cr());
  std::vector<PlacedText> figures;
  for (int k = layout.rings.count; k >= 1; --k) {
    const double d = static_cast<double>(layout.rings.stepKm) * k;
    if (d * KmPer(layout.unit) > p.rimKm()) continue;
    const std::string text = DistanceText(static_cast<std::uint64_t>(d), layout.unit);
    const Pixel at = p.PixelOf(Polar{d * KmPer(layout.unit), 0});
    const double w = TextWidth(m.cr(), text);
    const Box box{at.x + 3, at.y + 1, at.x + 3 + w, at.y + 1 + h};
    if (!figures.empty() && Overlap(figures.back().box, box)) continue;
    figures.push_back({text, box});
  }
  const double widest = TextWidth(m.cr(), "330\xC2\xB0");
  const int step = 2 * radio::kPiDouble * (p.rimPixels() + 4) / 12 < 1.5 * widest ? 90 : 30;
  for (int b = 0; b < 360; b += step) {
    const std::string text = std::to_string(b) + "\xC2\xB0";
    const double w = TextWidth(m.cr(), text);
    const double r = p.rimPixels() + 4 + 0.5 * std::max(w, h);
    const double a = b * radio::kDegToRadDouble;
    const double cx = p.middle().x + r * std::sin(a), cy = p.middle().y - r * std::cos(a);
    figures.push_back({text, Box{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}});
  }
  return figures;
}

// The free room the bearing figures need outside the rim, in pixels.
double FigureRoom(const MapSizes& sizes) {
  Measure m;
  SetFont(m.cr(), sizes.label);
  return 4 + std::max(TextWidth(m.cr(), "330\xC2\xB0"), TextHeight(m.cr())) + 2;
}

// The title's and the source line's boxes, from the top of the picture;
// returns the height they take.
double PlaceTitle(const MapPicture& picture, MapLayout& layout) {
  const MapSizes& z = layout.sizes;
  Measure m;
  layout.title.text = picture.ownCall.empty() ? picture.ownLocator : picture.ownCall + "  " + picture.ownLocator;
  SetFont(m.cr(), z.title, true);
  double y = z.pad * 0.6;
  const double th = TextHeight(m.cr());
  layout.title.box = Box{z.pad, y, z.pad + TextWidth(m.cr(), layout.title.text), y + th};
  y += th + z.title * 0.1;
  layout.subtitle.text = picture.source;
  SetFont(m.cr(), z.source);
  const double sh = TextHeight(m.cr());
  layout.subtitle.box = Box{z.pad, y, z.pad + TextWidth(m.cr(), picture.source), y + sh};
  return y + sh;
}

// ---- Beams ----------------------------------------------------------------------

std::string PathText(const radio::PathResult& r, MapUnit unit) {
  return "QTF " + std::to_string(r.bearing) + "\xC2\xB0  QRB " +
         DistanceText(static_cast<std::uint64_t>(r.distance), unit);
}

// Each beam's line at its target's azimuth, labelled with the window's QTF
// and QRB (in the map's unit), and with the long path the opposite line;
// a label longer than the line holds (from an eighth of the rim to near
// it) keeps the target and the QTF, or the target alone.
std::vector<BeamLine> BeamLines(const MapPicture& picture, const std::vector<Polar>& targets, const MapLayout& layout) {
  Measure m;
  SetFont(m.cr(), layout.sizes.beam, true);
  const double room = layout.projection.rimPixels() * 0.82;
  const auto fitted = [&](const std::string& target, const radio::PathResult& r) {
    const std::string qtf = std::to_string(r.bearing) + "\xC2\xB0";
    for (const std::string& text : {target + "  " + PathText(r, picture.unit), target + "  " + qtf}) {
      if (TextWidth(m.cr(), text) <= room) return text;
    }
    return target;
  };
  std::vector<BeamLine> lines;
  radio::PathQuery q;
  q.unit = picture.unit == MapUnit::kMi ? radio::Unit::kMi : radio::Unit::kKm;
  for (std::size_t i = 0; i < picture.beams.size(); ++i) {
    const MapBeam& beam = picture.beams[i];
    q.longPath = false;
    lines.push_back({targets[i].bearing, fitted(beam.target, radio::MeasurePath(picture.ownLocator, beam.locator, q)),
                     false});
    if (!picture.longPath) continue;
    q.longPath = true;
    lines.push_back({std::fmod(targets[i].bearing + 180, 360.0),
                     fitted(beam.target + " LP", radio::MeasurePath(picture.ownLocator, beam.locator, q)), true});
  }
  return lines;
}

// The boxes that cover a beam's label along its line (squares as wide as
// the text is high on both sides of the line, one every half of that), so
// that station labels keep clear of it.
void AddBeamBoxes(const MapLayout& layout, std::vector<Box>& boxes) {
  const Projection& p = layout.projection;
  Measure m;
  SetFont(m.cr(), layout.sizes.beam, true);
  const double h = TextHeight(m.cr()) + layout.sizes.Line(2.2);
  for (const BeamLine& line : layout.beams) {
    const double a = line.bearing * radio::kDegToRadDouble;
    const double width = TextWidth(m.cr(), line.text);
    const double from = std::max(p.rimPixels() * 0.12, p.rimPixels() * 0.94 - width), to = from + width;
    for (double t = from; t <= to + h / 2; t += h / 2) {
      const double x = p.middle().x + t * std::sin(a), y = p.middle().y - t * std::cos(a);
      boxes.push_back(Box{x - h, y - h, x + h, y + h});
    }
  }
}

// ---- Stations and their labels -------------------------------------------------

// The text of a station's label: its call (or its locator when it has
// none), the square it was narrowed from, and "ODX".
std::string LabelText(const MapStation& s) {
  std::string text = s.call.empty() ? s.locator : s.call;
  if (!s.square.empty()) text += " (" + s.square + ")";
  if (s.odx) text += " ODX";
  return text;
}

// The stations within the rim, placed and in the order their labels are
// tried: the ODX first, then those with the fewest dots around them (most
// room for a label), then the farthest; equal ones in the stations' order.
void PlaceStations(const MapPicture& picture, const std::vector<Polar>& polars, MapLayout& layout) {
  const Projection& p = layout.projection;
  for (std::size_t i = 0; i < picture.stations.size(); ++i) {
    const bool second = picture.stations[i].second;
    if (polars[i].km > p.rimKm()) {
      ++layout.outside;
      layout.outsideSeconds += second;
      continue;
    }
    layout.seconds += second;
    PlacedStation s;
    s.index = i;
    s.polar = polars[i];
    s.dot = p.PixelOf(polars[i]);
    layout.placed.push_back(std::move(s));
  }
}

void OrderByRoom(const MapPicture& picture, const DotCount& dots, double reach, MapLayout& layout) {
  struct Key {
    bool odx;
    std::uint32_t crowd;
    double km;
    std::size_t k;
  };
  std::vector<Key> keys;
  keys.reserve(layout.placed.size());
  for (std::size_t k = 0; k < layout.placed.size(); ++k) {
    const PlacedStation& s = layout.placed[k];
    const Box around{s.dot.x - reach, s.dot.y - reach / 3, s.dot.x + reach, s.dot.y + reach / 3};
    keys.push_back({picture.stations[s.index].odx, dots.In(around), s.polar.km, k});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.odx != b.odx) return a.odx;
    if (a.crowd != b.crowd) return a.crowd < b.crowd;
    if (a.km != b.km) return a.km > b.km;
    return a.k < b.k;
  });
  std::vector<PlacedStation> ordered;
  ordered.reserve(keys.size());
  for (const Key& key : keys) ordered.push_back(std::move(layout.placed[key.k]));
  layout.placed = std::move(ordered);
}

// Names the stations where there is room: a label covers no other
// station's dot (the ODX's excepted), so that every dot stays in sight and
// reads as its own label's. When they are too many to name (more than a
// thousand, and more than twice as many unnamed as named) the map becomes
// a density view, and a label may then cover no more than two dots of the
// shading, so that labels name the stations that stand apart and leave the
// crowd to be seen.
void NameStations(const MapPicture& picture, const Box& bounds, const std::vector<Box>& taken, MapLayout& layout) {
  Measure m;
  SetFont(m.cr(), layout.sizes.label);
  const Advances advances(m.cr());
  const double height = TextHeight(m.cr());
  std::vector<Pixel> dots;
  dots.reserve(layout.placed.size());
  for (const PlacedStation& s : layout.placed) dots.push_back(s.dot);
  const DotCount count(dots, picture.size);
  OrderByRoom(picture, count, advances.Width("QA0AAA"), layout);

  SetFont(m.cr(), layout.sizes.label, true);  // the ODX's label is bold
  std::vector<LabelWish> wishes;
  wishes.reserve(layout.placed.size());
  for (PlacedStation& s : layout.placed) {
    const MapStation& st = picture.stations[s.index];
    s.text = LabelText(st);
    wishes.push_back(LabelWish{s.dot, st.odx ? TextWidth(m.cr(), s.text) : advances.Width(s.text), height,
                               st.odx ? UINT32_MAX : 0});
  }
  const double gap = layout.sizes.dot + 2;
  // About a space's width (0.32 em in DejaVu Sans) between labels side by
  // side.
  const double spacing = 0.3 * layout.sizes.label;
  std::vector<std::optional<Box>> boxes = PlaceLabels(wishes, bounds, gap, taken, &count, spacing);
  std::size_t named = 0;
  for (const auto& b : boxes) named += b.has_value();
  layout.density = layout.placed.size() > 1000 && layout.placed.size() - named > 2 * named;
  if (layout.density) {
    for (std::size_t k = 0; k < wishes.size(); ++k) {
      if (!picture.stations[layout.placed[k].index].odx) wishes[k].mostCovered = 2;
    }
    boxes = PlaceLabels(wishes, bounds, gap, taken, &count, spacing);
  }
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    layout.placed[k].label = boxes[k];
    layout.labelled += boxes[k].has_value();
  }
}

// The bands of the picture's stations, in the order of frequency.
std::vector<std::string> BandsOf(const MapPicture& picture) {
  std::vector<std::string> bands;
  for (const MapStation& s : picture.stations) {
    if (!s.band.empty() && std::find(bands.begin(), bands.end(), s.band) == bands.end()) bands.push_back(s.band);
  }
  std::sort(bands.begin(), bands.end(), [](const std::string& a, const std::string& b) {
    const std::size_t ra = EdiBandRank(a), rb = EdiBandRank(b);
    return ra != rb ? ra < rb : a < b;
  });
  return bands;
}

// ---- The grid's names and the worked squares' counts ------------------------------

// A cell of the grid as the map shows it: its centre's pixel and distance,
// and its width and height through the centre, in pixels.
struct CellOnMap {
  Pixel centre;
  double km = 0, width = 0, height = 0;
};

CellOnMap CellAt(const Projection& p, double lat, double lon, double halfLat, double halfLon) {
  const Polar polar = p.PolarOf(GeoDegrees{lat, lon});
  const Pixel w = p.PixelOf(GeoDegrees{lat, lon - halfLon}), e = p.PixelOf(GeoDegrees{lat, lon + halfLon});
  const Pixel s = p.PixelOf(GeoDegrees{lat - halfLat, lon}), n = p.PixelOf(GeoDegrees{lat + halfLat, lon});
  return CellOnMap{p.PixelOf(polar), polar.km, std::hypot(e.x - w.x, e.y - w.y), std::hypot(n.x - s.x, n.y - s.y)};
}

// An upper bound of how many pixels `km` across a cell takes at `atKm`
// from the centre: the projection stretches lengths across the azimuth by
// (s / R) / sin(s / R) on a sphere of radius R (the ellipsoid's differ by
// less than the margin of 1.2 taken); without bound near the antipode.
double MostPixels(const Projection& p, double km, double atKm) {
  const double a = atKm / 6371.0;
  if (a > 3.0) return 1e300;
  return km * p.pixelsPerKm() * 1.2 * (a < 1e-6 ? 1 : a / std::sin(a));
}

// The Maidenhead square at (fx, fy, sx, sy) and its centre in degrees.
struct SquareCell {
  std::string name;
  double lat, lon;
};
SquareCell SquareAt(int fx, int fy, int sx, int sy) {
  const char text[5] = {static_cast<char>('A' + fx), static_cast<char>('A' + fy), static_cast<char>('0' + sx),
                        static_cast<char>('0' + sy), 0};
  return SquareCell{text, -90.0 + 10 * fy + sy + 0.5, -180.0 + 20 * fx + 2 * sx + 1};
}

// The squares whose centres may lie within the rim: all of them on a
// whole-earth map, else those within the latitudes and longitudes the
// rim's km can reach.
std::vector<SquareCell> SquaresNear(const Projection& p) {
  double lat0 = -90, lat1 = 90, lon0 = -180, lon1 = 180;
  if (!p.wholeEarth()) {
    const double dLat = p.ReachLat();
    lat0 = std::max(-90.0, p.centre().lat - dLat);
    lat1 = std::min(90.0, p.centre().lat + dLat);
    const double widest = std::max(std::fabs(lat0), std::fabs(lat1));
    if (widest < 85) {
      const double dLon = p.ReachLon(widest);
      lon0 = p.centre().lon - dLon;
      lon1 = p.centre().lon + dLon;
    }
  }
  std::vector<SquareCell> cells;
  for (int fy = 0; fy < 18; ++fy) {
    for (int sy = 0; sy < 10; ++sy) {
      const double lat = -90.0 + 10 * fy + sy + 0.5;
      if (lat < lat0 - 1 || lat > lat1 + 1) continue;
      for (int fx = 0; fx < 18; ++fx) {
        for (int sx = 0; sx < 10; ++sx) {
          const double lon = -180.0 + 20 * fx + 2 * sx + 1;
          const double d = std::remainder(lon - p.centre().lon, 360.0) + p.centre().lon;
          if (d < lon0 - 2 || d > lon1 + 2) continue;
          cells.push_back(SquareAt(fx, fy, sx, sy));
        }
      }
    }
  }
  return cells;
}

// A text centred at a cell's centre (moved down by `shift` text heights),
// when the cell holds it with room to spare and it overlaps nothing placed.
std::optional<Box> Fit(const CellOnMap& cell, double w, double h, double shift, double room, const Projection& p,
                       BoxSet& free) {
  if (cell.km > p.rimKm() * 0.97 || w > 0.9 * cell.width || h * room > 0.9 * cell.height) return std::nullopt;
  const double y = cell.centre.y + shift * h;
  const Box box{cell.centre.x - w / 2, y - h / 2, cell.centre.x + w / 2, y + h / 2};
  if (!free.Free(box)) return std::nullopt;
  free.Add(box);
  return box;
}

// The own square on the map.
CellOnMap OwnSquare(const Projection& p) {
  const GeoDegrees c = p.centre();
  return CellAt(p, std::floor(c.lat) + 0.5, std::floor(c.lon / 2) * 2 + 1, 0.5, 1);
}

// The em of the square names: sizes.square, or as much less (text widths
// and heights scale with the em; not under kSmallestText) as lets the own
// square hold its own name with room to spare, as NameGrid asks (towards
// the poles a square narrows: at 63.5 degrees north it is 99 km wide).
double SquareFont(const MapPicture& picture, const MapLayout& layout) {
  Measure m;
  SetFont(m.cr(), layout.sizes.square);
  const CellOnMap own = OwnSquare(layout.projection);
  const double width = Advances(m.cr()).Width(picture.ownLocator.substr(0, 4));
  const double height = TextHeight(m.cr()) * (picture.squares ? 2.2 : 1);
  const double fits = std::min({1.0, 0.9 * own.width / width, 0.9 * own.height / height});
  // A thousandth less where it shrinks, so that NameGrid's comparisons hold.
  return std::max(kSmallestText, layout.sizes.square * (fits < 1 ? fits * 0.999 : 1));
}

// The box of the centre's cross (arms of three dots' radii, as drawn).
Box CentreCross(const MapLayout& layout) {
  const double arm = layout.sizes.dot * 3;
  const Pixel m = layout.projection.middle();
  return Box{m.x - arm, m.y - arm, m.x + arm, m.y + arm};
}

// The shift (in text heights `h`, as Fit takes it) that puts a text of a
// cell just below the cross, or just above it.
double BesideCross(const Box& cross, const CellOnMap& cell, double h, bool below) {
  return ((below ? cross.y1 + 1 + h / 2 : cross.y0 - 1 - h / 2) - cell.centre.y) / h;
}

// The room the grid's names and the squares' counts may take: the picture,
// less `taken` and the centre's cross, which hides no name or count.
BoxSet FreeRoom(const MapPicture& picture, const std::vector<Box>& taken, const Box& cross) {
  BoxSet free(Box{0, 0, static_cast<double>(picture.size), static_cast<double>(picture.size)});
  for (const Box& t : taken) free.Add(t);
  free.Add(cross);
  return free;
}

// Field names once per field at the field's centre, nearest the centre
// first; then square names where a square holds its name (above its count
// when the worked squares are shown). None overlaps another or `taken`.
void NameGrid(const MapPicture& picture, const std::vector<Box>& taken, MapLayout& layout) {
  const Projection& p = layout.projection;
  const Box cross = CentreCross(layout);
  BoxSet free = FreeRoom(picture, taken, cross);
  Measure m;
  SetFont(m.cr(), layout.sizes.field);
  const double fh = TextHeight(m.cr());
  std::vector<std::pair<CellOnMap, std::string>> fields;
  for (int fy = 0; fy < 18; ++fy) {
    for (int fx = 0; fx < 18; ++fx) {
      const char text[3] = {static_cast<char>('A' + fx), static_cast<char>('A' + fy), 0};
      fields.emplace_back(CellAt(p, -85.0 + 10 * fy, -170.0 + 20 * fx, 5, 10), text);
    }
  }
  std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first.km < b.first.km; });
  for (const auto& [cell, text] : fields) {
    if (const auto box = Fit(cell, TextWidth(m.cr(), text), fh, 0, 1, p, free)) layout.fieldNames.push_back({text, *box});
  }

  // Squares are named where they hold their names, when the own square
  // holds its own: not in a band of the map alone.
  SetFont(m.cr(), layout.squareFont);
  const Advances advances(m.cr());
  const double sh = TextHeight(m.cr());
  const CellOnMap own = OwnSquare(p);
  const double ownWidth = advances.Width(picture.ownLocator.substr(0, 4));
  if (ownWidth > 0.9 * own.width || sh * (picture.squares ? 2.2 : 1) > 0.9 * own.height) return;
  for (const SquareCell& sq : SquaresNear(p)) {
    const Polar centre = p.PolarOf(GeoDegrees{sq.lat, sq.lon});
    const double width = advances.Width(sq.name);
    if (centre.km > p.rimKm() || MostPixels(p, 2 * 111.4, centre.km) < width) continue;
    const bool counted = picture.squares && std::any_of(picture.worked.begin(), picture.worked.end(),
                                                        [&](const WorkedSquare& w) { return w.square == sq.name; });
    const CellOnMap cell = CellAt(p, sq.lat, sq.lon, 0.5, 1);
    std::optional<Box> box = Fit(cell, width, sh, counted ? -0.55 : 0, counted ? 2.2 : 1, p, free);
    // The own square's name, where the cross stands on it, just below the
    // cross or else just above it; above it when worked (its count goes
    // below, as CountSquares places it).
    if (!box && sq.name == picture.ownLocator.substr(0, 4)) {
      if (!counted) box = Fit(cell, width, sh, BesideCross(cross, cell, sh, true), 1, p, free);
      if (!box) box = Fit(cell, width, sh, BesideCross(cross, cell, sh, false), 1, p, free);
    }
    if (box) layout.squareNames.push_back({sq.name, *box});
  }
}

// Each worked square's count at its centre (below its name when the grid
// names it), where the square holds it; none under the centre's cross (the
// own square's goes just below it, or else just above it when the grid
// does not name it), nor under anything of `taken` (the labels are drawn
// over the counts).
void CountSquares(const MapPicture& picture, const std::vector<Box>& taken, MapLayout& layout) {
  const Projection& p = layout.projection;
  const Box cross = CentreCross(layout);
  BoxSet free = FreeRoom(picture, taken, cross);
  Measure m;
  SetFont(m.cr(), layout.squareFont, true);
  const double h = TextHeight(m.cr());
  for (const WorkedSquare& w : picture.worked) {
    const int fx = w.square[0] - 'A', fy = w.square[1] - 'A', sx = w.square[2] - '0', sy = w.square[3] - '0';
    const SquareCell sq = SquareAt(fx, fy, sx, sy);
    const CellOnMap cell = CellAt(p, sq.lat, sq.lon, 0.5, 1);
    const std::string text = GroupedNumber(w.qsos);
    const double width = TextWidth(m.cr(), text);
    std::optional<Box> box = Fit(cell, width, h, picture.grid ? 0.55 : 0, picture.grid ? 2.2 : 1, p, free);
    if (!box && w.square == picture.ownLocator.substr(0, 4)) {
      box = Fit(cell, width, h, BesideCross(cross, cell, h, true), 1, p, free);
      if (!box && !picture.grid) box = Fit(cell, width, h, BesideCross(cross, cell, h, false), 1, p, free);
    }
    if (box) layout.squareCounts.push_back({text, *box});
  }
}

}  // namespace

MapLayout LayoutMap(const MapPicture& picture) {
  MapLayout layout(picture.size);
  layout.fontSize = layout.sizes.label;
  layout.unit = picture.unit;
  const GeoDegrees centre = LocatorDegrees(picture.ownLocator);
  const Projection probe(centre, 1e9, Pixel{}, 1);
  const Located located = Locate(picture, probe);
  layout.radius =
      picture.radiusKm > 0 ? picture.radiusKm : AutoRadius(located.farthestKm / KmPer(picture.unit));
  const double rimKm = layout.radius >= kMaxRadiusKm ? probe.antipodeKm() : layout.radius * KmPer(picture.unit);
  layout.rings = RingsFor(std::min<std::int32_t>(layout.radius, static_cast<std::int32_t>(
                                                                    std::min(rimKm, probe.antipodeKm()) / KmPer(picture.unit))));

  // The margins: room for the title above, the legend below (its rows
  // counted with the widest texts they can hold), the bearing figures all
  // round; at least kMarginFraction of the size.
  const double size = picture.size;
  const double room = FigureRoom(layout.sizes);
  const double top = PlaceTitle(picture, layout) + room;
  layout.bands = BandsOf(picture);
  // A small picture cannot hold every entry of the legend in 9-pixel text:
  // the least needed go first (the projection's name, then the beams',
  // the squares', the narrowing's...), so that the margins take at most
  // 30 % of the picture on each side.
  // The scale bar is at most as long as on a disc of the least margin.
  const double mostMargin = size * 0.3;
  const double longestBar =
      size * (0.5 - kMarginFraction) * layout.rings.stepKm * KmPer(picture.unit) / std::min(rimKm, probe.antipodeKm());
  const std::size_t all = picture.stations.size();
  std::vector<LegendEntry> widest = LegendEntries(picture, layout, all, all, all);
  double legendHeight = PlaceLegend(widest, layout, picture.size, longestBar);
  while (widest.size() > 2 && legendHeight + layout.sizes.pad + room > mostMargin) {
    widest.pop_back();
    legendHeight = PlaceLegend(widest, layout, picture.size, longestBar);
  }
  const double bottom = legendHeight + layout.sizes.pad + room;
  const double margin =
      std::min(mostMargin, std::max({size * kMarginFraction, top, bottom, layout.sizes.pad + room}));
  layout.projection = Projection(centre, rimKm, Pixel{size / 2, size / 2}, std::max(10.0, size / 2 - margin));

  layout.figures = RingAndSpokeFigures(layout);
  layout.beams = BeamLines(picture, located.beams, layout);
  std::vector<Box> taken;
  for (const PlacedText& f : layout.figures) taken.push_back(f.box);
  AddBeamBoxes(layout, taken);

  PlaceStations(picture, located.stations, layout);
  const Box bounds{layout.sizes.pad, layout.subtitle.box.y1 + 2, size - layout.sizes.pad,
                   size - (bottom - room) - 2};
  NameStations(picture, bounds, taken, layout);

  layout.legend =
      LegendEntries(picture, layout, layout.placed.size() - layout.seconds, layout.labelled, layout.seconds);
  const double bar = layout.rings.stepKm * KmPer(picture.unit) * layout.projection.pixelsPerKm();
  while (layout.legend.size() > 2 &&
         PlaceLegend(layout.legend, layout, picture.size, bar) > legendHeight + 1e-9) {
    layout.legend.pop_back();
  }
  layout.squareFont = SquareFont(picture, layout);
  for (const PlacedStation& s : layout.placed) {
    if (s.label) taken.push_back(*s.label);
  }
  if (picture.grid) NameGrid(picture, taken, layout);
  if (picture.squares) CountSquares(picture, taken, layout);
  return layout;
}

}  // namespace vistrum::map

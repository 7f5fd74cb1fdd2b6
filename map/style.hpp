// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look of a map, shared by its layout (map/layout.cpp) and its drawing
// (map/draw.cpp): the sizes of text, dots and lines for a picture's size,
// the font, and measuring text as cairo draws it.
//
// Sizes grow with the square root of the picture's size, from their
// figures at 1000 pixels: a picture twice as wide holds about twice as
// many labels, and no text is ever smaller than kSmallestText pixels.

#include <cairo.h>

#include <array>
#include <string>

namespace vistrum::map {

constexpr const char kFont[] = "DejaVu Sans";
constexpr double kSmallestText = 9;  // pixels, of any text on a map

// The sizes of a picture of `size` pixels, in pixels (fonts by their
// em size).
struct MapSizes {
  explicit MapSizes(int size);
  double scale;       // sqrt(size / 1000)
  double label;       // the stations' labels, the ring and bearing figures
  double title;       // the own call and locator
  double source;      // the line under the title
  double legend;      // the legend
  double beam;        // the beam labels (bold)
  double field;       // Maidenhead field names
  double square;      // Maidenhead square names
  double dot;         // a station's dot, radius
  double pad;         // the free edge of the picture
  // A line's width: `at1000` pixels at 1000 pixels, at least one pixel.
  double Line(double at1000) const;
};

// Every text is measured and drawn with the same font options on every
// surface: no hinting of metrics, so that a label's box is the same in a
// PNG and an SVG.
void SetFont(cairo_t* cr, double px, bool bold = false);
// The advance of `text` (UTF-8) in the font set.
double TextWidth(cairo_t* cr, const std::string& text);
// The font's ascent plus descent: the height of a text's box.
double TextHeight(cairo_t* cr);

// A context on a tiny image surface, for measuring text.
class Measure {
 public:
  Measure();
  ~Measure();
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  cairo_t* cr() const { return cr_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Widths of ASCII labels summed from each byte's advance, measured once
// in the font set on `cr`: the toy text API places glyphs by their advances
// alone (no kerning), so the sum is the text's advance. Other bytes count
// as a "W", wider than any glyph they can stand for.
class Advances {
 public:
  explicit Advances(cairo_t* cr);
  double Width(const std::string& text) const;

 private:
  std::array<double, 128> advance_{};
};

}  // namespace vistrum::map

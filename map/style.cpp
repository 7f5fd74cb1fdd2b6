// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/style.hpp"

#include <algorithm>
#include <cmath>

namespace vistrum::map {

// Turns a picture's size into the sizes of its text, dots and lines, and measures text in the font
// set on a cairo context. Widths and heights depend on that context's current font, so SetFont has
// to run before TextWidth, TextHeight or the building of an Advances, whose table stays at the
// size it was measured in. Measure supplies a context for this where there is no picture yet.
MapSizes::MapSizes(int size) : scale(std::sqrt(size / 1000.0)) {
  const double at1000 = 11.4 * scale;  // the label's em at 1000 pixels: 11.4
  label = std::max(kSmallestText, at1000);
  title = label * 1.65;
  source = label * 1.16;
  legend = label;
  beam = label * 1.04;
  field = label * 1.04;
  // Needs its own floor: a label at its smallest, 9, would give 7.65 here.
  square = std::max(kSmallestText, label * 0.85);
  dot = std::max(1.5, 2.2 * scale);
  // Grows with the size itself, not its root: 15 at 1000 pixels, 30 at 2000.
  pad = std::max(4.0, 0.015 * size);
}

double MapSizes::Line(double at1000) const { return std::max(1.0, at1000 * scale); }

void SetFont(cairo_t* cr, double px, bool bold) {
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

double TextHeight(cairo_t* cr) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  return fe.ascent + fe.descent;
}

Measure::Measure()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), cr_(cairo_create(surface_)) {}

Measure::~Measure() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

Advances::Advances(cairo_t* cr) {
  for (int c = 32; c < 127; ++c) {
    const char text[2] = {static_cast<char>(c), 0};
    advance_[c] = TextWidth(cr, text);
  }
}

double Advances::Width(const std::string& text) const {
  double w = 0;
  // Unsigned, so that a byte from 128 up cannot become a negative index.
  for (const unsigned char c : text) w += c < 128 ? advance_[c] : advance_['W'];
  return w;
}

}  // namespace vistrum::map

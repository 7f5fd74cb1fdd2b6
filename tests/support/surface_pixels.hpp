// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the pixels of one colour lie in a cairo image surface (RGB24 or
// ARGB32), header only: for finding a map's dots in what it drew.

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace testing_support {

// The pixels of exactly red, green, blue (0 ... 255) in rows 0 ... rows - 1
// (all rows when rows < 0): how many, and their mean place, each pixel
// counted at its centre (x + 0.5, y + 0.5).
struct ColourSpot {
  double x = 0, y = 0;
  int count = 0;
};
inline ColourSpot FindColour(cairo_surface_t* surface, int r, int g, int b, int rows = -1) {
  cairo_surface_flush(surface);
  ColourSpot s;
  const int w = cairo_image_surface_get_width(surface);
  const int h = rows < 0 ? cairo_image_surface_get_height(surface) : rows;
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const std::uint32_t want = (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                             static_cast<std::uint32_t>(b);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      if ((row[x] & 0xFFFFFF) != want) continue;
      s.x += x + 0.5;
      s.y += y + 0.5;
      ++s.count;
    }
  }
  if (s.count) s.x /= s.count, s.y /= s.count;
  return s;
}

}  // namespace testing_support

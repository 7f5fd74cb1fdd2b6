// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Placing the stations' calls beside their dots so that no two labels
// overlap: a greedy choice in the caller's order of preference, each label
// trying four places around its dot. A grid of cells over the picture
// holds the labels placed, so that each test looks at a few neighbours
// only: placing n labels costs O(n) whatever their number.

#include <cstddef>
#include <optional>
#include <vector>

#include "map/projection.hpp"

namespace vistrum::map {

// A rectangle of the picture in pixels, x0 <= x1 and y0 <= y1, edges
// included; two boxes overlap when they share any point of positive area
// (boxes that only touch do not).
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool Overlap(const Box& a, const Box& b);

// A label wanted beside the dot at `anchor`: a text `width` x `height`
// pixels.
struct LabelWish {
  Pixel anchor;
  double width = 0, height = 0;
};

// For each wish, in order (the caller puts first the labels it keeps
// above all: the ODX, then the farthest), the box its label takes, or none:
// the first of four places, right of the dot and left of it (`gap` pixels
// from the anchor, centred on it across), above and below (centred on it,
// max(gap, height / 2) pixels from it, so that they clear the first two),
// that lies within `bounds` and overlaps no box chosen before; none when
// all four fail. Every box chosen lies within `bounds`, no two overlap, and none
// overlaps a box of `taken` (figures drawn anyway, which need not lie
// within `bounds`).
std::vector<std::optional<Box>> PlaceLabels(const std::vector<LabelWish>& wishes, const Box& bounds, double gap,
                                            const std::vector<Box>& taken = {});

}  // namespace vistrum::map

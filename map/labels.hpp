// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Placing the stations' calls beside their dots so that no two labels
// overlap: a greedy choice in the caller's order of preference, each label
// taking the place around its dot that covers the fewest other dots. A
// grid of cells over the picture holds the labels placed, so that each
// test looks at a few neighbours only: placing n labels costs O(n)
// whatever their number.

#include <cstddef>
#include <cstdint>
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

// Boxes placed so far within `bounds`, each filed in every cell of a grid
// it touches, so that a test looks at a few neighbours only. A box added
// counts by its part within the bounds (a box wholly outside is dropped).
class BoxSet {
 public:
  explicit BoxSet(const Box& bounds);
  // Whether `box` (within the bounds) overlaps no box added.
  bool Free(const Box& box) const;
  void Add(const Box& box);

 private:
  static constexpr double kCell = 48;  // pixels
  static int CellCount(double extent);
  int Column(double x) const;
  int Row(double y) const;

  Box bounds_;
  int columns_, rows_;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<Box> boxes_;
};

// A label wanted beside the dot at `anchor`: a text `width` x `height`
// pixels, in a place that covers at most `mostCovered` dots.
struct LabelWish {
  Pixel anchor;
  double width = 0, height = 0;
  std::uint32_t mostCovered = UINT32_MAX;
};

// How many dots lie in a box: the dots counted once into cells of a grid
// over the picture (a summed table), so that a box costs four look-ups.
// A box counts the dots of every cell it touches, so the count is at least
// the true one and includes dots up to a cell's width outside it.
class DotCount {
 public:
  // A grid of about 500 x 500 cells over the square picture of `size`
  // pixels.
  DotCount(const std::vector<Pixel>& dots, int size);
  std::uint32_t In(const Box& box) const;

 private:
  int Cell(double v) const;
  double cell_;
  int n_;
  std::vector<std::uint32_t> sum_;  // (n_ + 1)^2, row-major
};

// For each wish, in order (the caller puts first the labels it keeps
// above all), the box its label takes, or none: of eight places around the
// dot, those that lie within `bounds` and overlap no box chosen before and
// no box of `taken` (figures drawn anyway, which need not lie within
// `bounds`), the one that covers the fewest dots of `dots` (when given;
// the first of equal ones); none when all eight fail. The places, in
// order: right of the dot and left of it (`gap` pixels from the anchor,
// centred on it across), above and below (centred on it, max(gap, height /
// 2) pixels from it, so that they clear the first two), then the four
// corners (the box's corner `gap` / sqrt(2) pixels out from the anchor on
// each axis). With `dots`, a place that covers more than the wish's
// mostCovered is no place. Every box chosen lies within `bounds`; no two
// overlap, and each keeps `spacing` pixels across from every other box
// chosen and every box of `taken` (side by side, two calls with no space
// between read as one word).
std::vector<std::optional<Box>> PlaceLabels(const std::vector<LabelWish>& wishes, const Box& bounds, double gap,
                                            const std::vector<Box>& taken = {}, const DotCount* dots = nullptr,
                                            double spacing = 0);

}  // namespace vistrum::map

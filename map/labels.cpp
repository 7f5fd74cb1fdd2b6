// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/labels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vistrum::map {

// Finds places for labels around their anchors, one wish after another. PlaceLabels builds up to
// eight candidate boxes per wish and drops those that leave the bounds or meet a box already filed
// in a BoxSet. Where a DotCount is given, it ranks the rest by the dots they cover. Each box
// chosen is filed before the next wish is tried, so earlier wishes limit later ones and nothing is
// moved afterwards.
bool Overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

BoxSet::BoxSet(const Box& bounds)
    : bounds_(bounds),
      columns_(CellCount(bounds.x1 - bounds.x0)),
      rows_(CellCount(bounds.y1 - bounds.y0)),
      cells_(static_cast<std::size_t>(columns_) * rows_) {}

// Rounds up so that a partial cell at the far edge counts, and gives at least one cell so that the
// clamps below have a valid range: an extent of 100 gives 3 cells, 0 gives 1.
int BoxSet::CellCount(double extent) { return std::max(1, static_cast<int>(std::ceil(extent / kCell))); }
// The clamp puts the far edge into the last cell: with bounds 96 wide, x = 96 from the left gives
// 2, taken back to column 1.
int BoxSet::Column(double x) const { return std::clamp(static_cast<int>((x - bounds_.x0) / kCell), 0, columns_ - 1); }
int BoxSet::Row(double y) const { return std::clamp(static_cast<int>((y - bounds_.y0) / kCell), 0, rows_ - 1); }

// Two boxes that overlap within the bounds share a cell, so looking through the cells the box
// touches is enough.
bool BoxSet::Free(const Box& box) const {
  for (int r = Row(box.y0); r <= Row(box.y1); ++r) {
    for (int c = Column(box.x0); c <= Column(box.x1); ++c) {
      for (const std::uint32_t i : cells_[static_cast<std::size_t>(r) * columns_ + c]) {
        if (Overlap(boxes_[i], box)) return false;
      }
    }
  }
  return true;
}

void BoxSet::Add(const Box& box) {
  // Only the part within the bounds can meet another box.
  const Box part{std::max(box.x0, bounds_.x0), std::max(box.y0, bounds_.y0), std::min(box.x1, bounds_.x1),
                 std::min(box.y1, bounds_.y1)};
  // Written as a negation so that a NaN edge is dropped as well as an empty part.
  if (!(part.x0 < part.x1 && part.y0 < part.y1)) return;
  const auto index = static_cast<std::uint32_t>(boxes_.size());
  boxes_.push_back(part);
  for (int r = Row(part.y0); r <= Row(part.y1); ++r) {
    for (int c = Column(part.x0); c <= Column(part.x1); ++c) cells_[static_cast<std::size_t>(r) * columns_ + c].push_back(index);
  }
}

namespace {

bool Within(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

}  // namespace

// Cells are never under a pixel wide: size 1000 gives 500 cells of 2 pixels, size 300 gives 300 of
// 1.
DotCount::DotCount(const std::vector<Pixel>& dots, int size)
    : cell_(std::max(1.0, size / 500.0)), n_(static_cast<int>(std::ceil(size / cell_))),
      sum_(static_cast<std::size_t>(n_ + 1) * (n_ + 1)) {
  const std::size_t w = static_cast<std::size_t>(n_) + 1;
  for (const Pixel& d : dots) {
    // Without this test, Cell would clamp an outside dot into a border cell and count it there.
    if (!(d.x >= 0 && d.y >= 0 && d.x < size && d.y < size)) continue;
    // Shifted by one so that row 0 and column 0 stay zero, and neither the sums nor In need a case
    // for the border.
    ++sum_[(static_cast<std::size_t>(Cell(d.y)) + 1) * w + static_cast<std::size_t>(Cell(d.x)) + 1];
  }
  for (std::size_t r = 1; r < w; ++r) {
    for (std::size_t c = 1; c < w; ++c) sum_[r * w + c] += sum_[(r - 1) * w + c] + sum_[r * w + c - 1] - sum_[(r - 1) * w + c - 1];
  }
}

int DotCount::Cell(double v) const { return std::clamp(static_cast<int>(std::floor(v / cell_)), 0, n_ - 1); }

std::uint32_t DotCount::In(const Box& box) const {
  const std::size_t w = static_cast<std::size_t>(n_) + 1;
  const std::size_t c0 = static_cast<std::size_t>(Cell(box.x0)), c1 = static_cast<std::size_t>(Cell(box.x1)) + 1;
  const std::size_t r0 = static_cast<std::size_t>(Cell(box.y0)), r1 = static_cast<std::size_t>(Cell(box.y1)) + 1;
  // The unsigned differences may wrap on the way, but the last addition brings them back to the
  // true count.
  return sum_[r1 * w + c1] - sum_[r0 * w + c1] - sum_[r1 * w + c0] + sum_[r0 * w + c0];
}

std::vector<std::optional<Box>> PlaceLabels(const std::vector<LabelWish>& wishes, const Box& bounds, double gap,
                                            const std::vector<Box>& taken, const DotCount* dots, double spacing) {
  std::vector<std::optional<Box>> chosen(wishes.size());
  BoxSet grid(bounds);
  // Each box is filed widened by the spacing across, so that a place that
  // is free keeps that much from it.
  const auto widened = [spacing](const Box& b) { return Box{b.x0 - spacing, b.y0, b.x1 + spacing, b.y1}; };
  for (const Box& t : taken) grid.Add(widened(t));
  const double corner = gap / std::sqrt(2.0);
  for (std::size_t i = 0; i < wishes.size(); ++i) {
    const LabelWish& w = wishes[i];
    const double x = w.anchor.x, y = w.anchor.y, hw = w.width / 2, hh = w.height / 2, W = w.width, H = w.height;
    // Above and below clear the places beside, so that the eight never
    // overlap the dot.
    const double lift = std::max(gap, hh);
    const Box places[8] = {
        {x + gap, y - hh, x + gap + W, y + hh},                  // right
        {x - gap - W, y - hh, x - gap, y + hh},                  // left
        {x - hw, y - lift - H, x + hw, y - lift},                // above
        {x - hw, y + lift, x + hw, y + lift + H},                // below
        {x + corner, y - corner - H, x + corner + W, y - corner},  // above right
        {x + corner, y + corner, x + corner + W, y + corner + H},  // below right
        {x - corner - W, y - corner - H, x - corner, y - corner},  // above left
        {x - corner - W, y + corner, x - corner, y + corner + H},  // below left
    };
    std::optional<Box> best;
    std::uint32_t fewest = 0;
    for (const Box& place : places) {
      // Within is needed as well as Free, because the grid holds nothing beyond the bounds and
      // would not object to a place sticking out.
      if (!Within(place, bounds) || !grid.Free(place)) continue;
      const std::uint32_t covered = dots ? dots->In(place) : 0;
      if (covered > w.mostCovered) continue;
      // Strictly fewer, so the earlier place wins a tie: counts 3, 1, 1 choose the second.
      if (!best || covered < fewest) best = place, fewest = covered;
      if (covered == 0) break;
    }
    if (best) {
      grid.Add(widened(*best));
      chosen[i] = best;
    }
  }
  return chosen;
}

}  // namespace vistrum::map

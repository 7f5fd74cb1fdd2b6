// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/labels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vistrum::map {

// Places labels greedily against a grid of the boxes already laid down. The taken boxes are
// clipped and filed first, then the wishes are tried in order, and a place that fits is filed at
// once, so it blocks the wishes after it. The comparisons here are strict, so boxes that share
// only an edge can stand side by side.
bool Overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

namespace {

// The placed boxes, each filed in every cell of kCell pixels it touches.
class BoxGrid {
 public:
  explicit BoxGrid(const Box& bounds)
      : bounds_(bounds),
        columns_(CellCount(bounds.x1 - bounds.x0)),
        rows_(CellCount(bounds.y1 - bounds.y0)),
        cells_(static_cast<std::size_t>(columns_) * rows_) {}

  bool Free(const Box& box) const {
    bool free = true;
    // Two boxes that overlap share a cell, so looking in the cells under this box finds every
    // clash. A box filed in several of them may be tested more than once, which does not change
    // the result.
    ForCells(box, [&](std::vector<std::uint32_t>& cell) {
      for (const std::uint32_t i : cell) {
        if (Overlap(boxes_[i], box)) free = false;
      }
    });
    return free;
  }

  void Add(const Box& box) {
    const auto index = static_cast<std::uint32_t>(boxes_.size());
    boxes_.push_back(box);
    ForCells(box, [&](std::vector<std::uint32_t>& cell) { cell.push_back(index); });
  }

 private:
  static constexpr double kCell = 48;

  // At least one cell, even for an empty extent, so that the upper limit of the clamps below is
  // never under 0.
  static int CellCount(double extent) { return std::max(1, static_cast<int>(std::ceil(extent / kCell))); }

  // The clamp matters at the far edge: with 96 pixels there are 2 columns, and x = x0 + 96 gives
  // 2, brought back to 1.
  int Column(double x) const { return std::clamp(static_cast<int>((x - bounds_.x0) / kCell), 0, columns_ - 1); }
  int Row(double y) const { return std::clamp(static_cast<int>((y - bounds_.y0) / kCell), 0, rows_ - 1); }

  // Boxes lie within the bounds, so every cell they touch exists.
  template <typename F>
  void ForCells(const Box& box, F&& f) const {
    for (int r = Row(box.y0); r <= Row(box.y1); ++r) {
      for (int c = Column(box.x0); c <= Column(box.x1); ++c) f(cells_[static_cast<std::size_t>(r) * columns_ + c]);
    }
  }

  Box bounds_;
  // Declared before cells_, because members are initialised in this order and the size of cells_
  // is computed from these.
  int columns_, rows_;
  mutable std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<Box> boxes_;
};

bool Within(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

}  // namespace

std::vector<std::optional<Box>> PlaceLabels(const std::vector<LabelWish>& wishes, const Box& bounds, double gap,
                                            const std::vector<Box>& taken) {
  std::vector<std::optional<Box>> chosen(wishes.size());
  BoxGrid grid(bounds);
  for (const Box& t : taken) {
    // Only the part within the bounds can meet a label.
    const Box part{std::max(t.x0, bounds.x0), std::max(t.y0, bounds.y0), std::min(t.x1, bounds.x1),
                   std::min(t.y1, bounds.y1)};
    // A box wholly outside the bounds comes out of the clipping with its edges reversed or equal,
    // and is dropped here.
    if (part.x0 < part.x1 && part.y0 < part.y1) grid.Add(part);
  }
  for (std::size_t i = 0; i < wishes.size(); ++i) {
    const LabelWish& w = wishes[i];
    const double x = w.anchor.x, y = w.anchor.y, hw = w.width / 2, hh = w.height / 2;
    // Above and below clear the places beside, so that the four never
    // overlap one another.
    const double lift = std::max(gap, hh);
    // With height 20 and gap 4, lift is 10: the place above ends at y - 10, just where those
    // beside begin.
    const Box places[4] = {
        {x + gap, y - hh, x + gap + w.width, y + hh},        // right
        {x - gap - w.width, y - hh, x - gap, y + hh},        // left
        {x - hw, y - lift - w.height, x + hw, y - lift},     // above
        {x - hw, y + lift, x + hw, y + lift + w.height},     // below
    };
    for (const Box& place : places) {
      if (!Within(place, bounds) || !grid.Free(place)) continue;
      grid.Add(place);
      chosen[i] = place;
      break;
    }
  }
  return chosen;
}

}  // namespace vistrum::map

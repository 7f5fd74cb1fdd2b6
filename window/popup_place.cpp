// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/popup_place.hpp"

#include <algorithm>
#include <cstdint>

namespace {

std::int64_t Area(const QRect& r) { return r.isEmpty() ? 0 : std::int64_t{r.width()} * r.height(); }

}  // namespace

bool FitsOn(const QRect& place, const QRect& screen, const std::vector<QRect>& avoid) {
  return screen.contains(place) &&
         std::none_of(avoid.begin(), avoid.end(), [&](const QRect& a) { return !a.isEmpty() && a.intersects(place); });
}

QRect PopupPlace(const std::vector<QRect>& places, const QRect& screen, const QRect& window,
                 const std::vector<QRect>& avoid) {
  const QRect* best = nullptr;
  std::int64_t bestCover = 0;
  for (const QRect& place : places) {
    if (!FitsOn(place, screen, avoid)) continue;
    const std::int64_t cover = Area(place.intersected(window));
    if (best == nullptr || cover < bestCover) {
      best = &place;
      bestCover = cover;
    }
  }
  if (best != nullptr) return *best;
  QRect moved = places.front();
  moved.moveLeft(std::max(screen.left(), std::min(moved.left(), screen.right() - moved.width() + 1)));
  moved.moveTop(std::max(screen.top(), std::min(moved.top(), screen.bottom() - moved.height() + 1)));
  return moved;
}

std::vector<QRect> BesideWindow(const QRect& window, const QSize& size, int top, int left) {
  return {QRect(QPoint(window.right() + 1, top), size), QRect(QPoint(window.left() - size.width(), top), size),
          QRect(QPoint(left, window.top() - size.height()), size), QRect(QPoint(left, window.bottom() + 1), size)};
}

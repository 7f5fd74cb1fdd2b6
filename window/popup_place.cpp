// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/popup_place.hpp"

#include <algorithm>
#include <cstdint>

namespace {

std::int64_t Area(const QRect& r) { return r.isEmpty() ? 0 : std::int64_t{r.width()} * r.height(); }

// `r` moved the least way onto `screen`.
QRect OntoScreen(QRect r, const QRect& screen) {
  r.moveLeft(std::max(screen.left(), std::min(r.left(), screen.right() - r.width() + 1)));
  r.moveTop(std::max(screen.top(), std::min(r.top(), screen.bottom() - r.height() + 1)));
  return r;
}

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
  // Each place moved onto the screen and, where it then meets a rectangle
  // to avoid, moved on to just above or just below that one (beside a
  // window at the screen's corner, with the list of partial calls to its
  // left rising above it, only above the list is free).
  for (const QRect& place : places) {
    const QRect moved = OntoScreen(place, screen);
    std::vector<QRect> tries = {moved};
    for (const QRect& a : avoid) {
      if (a.isEmpty() || !a.intersects(moved)) continue;
      tries.push_back(moved.translated(0, a.top() - 1 - moved.bottom()));
      tries.push_back(moved.translated(0, a.bottom() + 1 - moved.top()));
    }
    for (const QRect& t : tries) {
      if (FitsOn(t, screen, avoid)) return t;
    }
  }
  return OntoScreen(places.front(), screen);
}

std::vector<QRect> BesideWindow(const QRect& window, const QSize& size, int top, int left) {
  return {QRect(QPoint(window.right() + 1, top), size), QRect(QPoint(window.left() - size.width(), top), size),
          QRect(QPoint(left, window.top() - size.height()), size), QRect(QPoint(left, window.bottom() + 1), size)};
}

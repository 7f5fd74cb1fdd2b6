// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a popup of the window opens (the list of partial calls, the
// rotator's state): of the places offered, in the order they are
// preferred, the one that lies on the screen, meets nothing it must not
// cover, and covers least of the window. Screen coordinates, pixels.

#include <QRect>
#include <vector>

// Whether `place` lies inside `screen` and meets none of `avoid` (empty
// rectangles meet nothing).
bool FitsOn(const QRect& place, const QRect& screen, const std::vector<QRect>& avoid = {});

// `places` are rectangles of the popup's size. Of those inside `screen`
// that meet none of `avoid` (empty rectangles meet nothing), the one whose
// overlap with `window` has the least area, the earlier of equal ones.
// When none is inside the screen and clear of `avoid`: of the places in
// their order, each moved the least way onto the screen, then, when it
// meets a rectangle of `avoid`, moved up or down to just clear of it, the
// first that lies on the screen and meets none of `avoid`; when none does,
// the first place moved onto the screen. With `avoid` empty that is the
// first place moved onto the screen. `places` must not be empty.
QRect PopupPlace(const std::vector<QRect>& places, const QRect& screen, const QRect& window,
                 const std::vector<QRect>& avoid = {});

// The places beside `window` (its frame, screen coordinates) for a popup
// of `size`: to its right and to its left, their tops at `top`; above and
// below it, their left edges at `left`. One pixel apart from the frame.
std::vector<QRect> BesideWindow(const QRect& window, const QSize& size, int top, int left);

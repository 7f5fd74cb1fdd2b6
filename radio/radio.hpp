// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Maidenhead locator arithmetic: the forms of locator texts, the centre of a
// locator's cell, distance and bearing between two locators, and the
// narrowing of a 4-character square to one of its border sub-squares. These
// are the window's figures; iaru.hpp holds the contest rule and models.hpp
// the command-line tools' choice of model.
//
// Conventions for the whole module:
//  - Texts are byte strings. A locator is read in pairs, longitude first:
//    field "A".."R", square "0".."9", sub-square "A".."X", extended square
//    "0".."9". Only capitals are valid in the form tests.
//  - Angles are radians, north and east positive. A GeoPoint holds the centre
//    of a cell, so its latitude is never 0 or +-pi/2 and its longitude never
//    0 or +-pi.
//  - Distances are whole kilometres along the International ellipsoid of
//    1924 (a = 6378.388 km, b = 6356.912 km); bearings are whole degrees on
//    the sphere, 0 to 360 inclusive (360 is not folded to 0).
//  - Every value rounds to single precision (float) at the documented points
//    and is carried in extended precision (long double) everywhere else, so
//    that results reproduce bit for bit. No function raises a floating-point
//    exception on the inputs its contract admits.
//  - Nothing here holds state; every function is pure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace radio {

// The centre of a locator's cell: latitude and longitude in radians, each
// rounded to single precision.
struct GeoPoint {
  float lat = 0;
  float lon = 0;
};

// Distance in whole km (0, or at least 2) and bearing in whole degrees
// (0 ... 360 inclusive) from one locator to another.
struct QrbQtfResult {
  std::int32_t qrb = 0;
  std::int32_t qtf = 0;
};

// The form tests. Each is true exactly when `text` has the stated length and
// every position holds a character of its range: IsSquare4 "JO65",
// IsLocator6 "JO65FR", IsLocator8 "JO65FR22". Nothing is trimmed or
// upper-cased, so a small letter fails.
bool IsSquare4(std::string_view text);
bool IsLocator6(std::string_view text);
bool IsLocator8(std::string_view text);

// The characters position `position` (0 ... 7) of a locator may hold: from
// `first` to `last` inclusive, capitals or digits. Positions read in pairs,
// longitude first: field "A".."R", square "0".."9", sub-square "A".."X",
// extended square "0".."9". The form tests take exactly these, and the same
// table decodes a locator. A position beyond 7 gives {0, 0}, which no
// character fits.
struct LocatorChars {
  char first = 0;
  char last = 0;
};
LocatorChars LocatorCharsAt(std::size_t position);

// The first position of `text` (at most its first 8 characters) whose
// character is outside its range, or the length read when every one fits.
// Says why a text of the right length fails a form test:
// LocatorFaultAt("JO65FZ") is 5.
std::size_t LocatorFaultAt(std::string_view text);

// IsLocator in one of three modes: 'N' accepts 6 or 8 characters, 'E' only 8,
// 'S' 4, 6 or 8. Any other mode character (the small 'n', 'e', 's' too)
// accepts nothing.
bool IsLocator(char mode, std::string_view text);

// The centre of the cell of a 6- or 8-character locator; small letters count
// as capitals. At most the first 8 characters are read. A text of exactly 6
// characters gets the sub-square's centre; any other length is read as
// 8 characters, positions beyond the text counting as "A" or "0" (callers
// pass only texts that passed IsLocator6 or IsLocator8).
// JO65FR -> 55 deg 43' 45" N, 12 deg 27' 30" E.
GeoPoint LocatorToLatLon(std::string_view text);

// Distance and bearing from `own` to `other`, each a 6- or 8-character
// locator (a longer text is cut to its first 8). Neither text is checked:
// callers test them first. Identical centres give 0 km, bearing 0; centres
// closer than about 1.5 km give 0 km too.
QrbQtfResult QrbQtf(std::string_view own, std::string_view other);

// Distance and bearing from `own` to `other` as QrbQtf measures them,
// before they are rounded: for placing a point on a map centred on `own`,
// where whole degrees would put far points on 360 spokes.
//  - km: the great-ellipse arc in km, single precision, 0 ... about 20038;
//    QrbQtf's distance is this rounded to nearest, halves to even.
//  - bearing: degrees 0 ... 360 on the sphere; QrbQtf's bearing is this
//    rounded to nearest, halves to even. It is exactly 0 within about 0.4
//    degree of north and exactly 180 within about 0.8 degree of south, as
//    QrbQtf decides those without an arc cosine; also 0 for identical
//    points and for points closer than about 1.5 km.
// `own` is a cell centre (LocatorToLatLon). `other` is a cell centre too,
// or any point whose latitude lies at least 1e-4 rad from the equator and
// at least 1e-3 rad from the poles; for these no floating-point exception
// is raised (on the equator or at a pole the series of the great ellipse
// can divide zero by zero).
struct PathFigures {
  float km = 0;
  long double bearing = 0;
};
PathFigures QrbQtfFigures(GeoPoint own, GeoPoint other);

// Narrows a square (its first 4 characters are used) to one sub-square on its
// border, walking one edge from its west or south end for as long as the
// distance from `own` does not grow. The result is the square followed by a
// longitude and a latitude letter "A".."X"; it is not always the nearest of
// the 576 sub-squares (an own position inside the square, or near a corner
// just outside it, can pick another edge). At most 27 distances are measured.
// The square must pass IsSquare4 (after cutting); it is not checked.
std::string NearestSubsquare(std::string_view square, GeoPoint own);

}  // namespace radio

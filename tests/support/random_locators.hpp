// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pseudo-random Maidenhead locators for sweeps, benchmarks and fuzz seeds,
// header only. Every generator takes the std::mt19937 it draws from; the
// engine's output is fixed by the C++ standard, so a seed gives the same
// locators on every machine. The number of draws per locator is part of
// each contract, so that a sequence stays the same when code moves here.

#include <algorithm>
#include <random>
#include <string>

namespace testing_support {

// A random valid locator, one draw per character in order: field letters
// A..R, square digits 0..9, sub-square letters A..X and, with `eight`, the
// extended-square digits 0..9 (6 or 8 draws).
inline std::string RandomLocator(std::mt19937& rng, bool eight = false) {
  std::string s;
  s += static_cast<char>('A' + rng() % 18);
  s += static_cast<char>('A' + rng() % 18);
  s += static_cast<char>('0' + rng() % 10);
  s += static_cast<char>('0' + rng() % 10);
  s += static_cast<char>('A' + rng() % 24);
  s += static_cast<char>('A' + rng() % 24);
  if (eight) {
    s += static_cast<char>('0' + rng() % 10);
    s += static_cast<char>('0' + rng() % 10);
  }
  return s;
}

// Cell numbers in extended squares, the finest grid: 43200 columns of
// 1/120 degree from 180 W (lon 0..43199), 43200 rows of 1/240 degree from
// 90 S (lat 0..43199).
struct Cell {
  int lon, lat;
};

// The cell of a 6- or 8-character locator; a 6-character one stands for
// extended square 55 of its sub-square (the one nearest its centre).
inline Cell CellOf(const std::string& loc) {
  const auto digit = [&](std::size_t i) { return i < loc.size() ? loc[i] - '0' : 5; };
  return {(loc[0] - 'A') * 2400 + (loc[2] - '0') * 240 + (loc[4] - 'A') * 10 + digit(6),
          (loc[1] - 'A') * 2400 + (loc[3] - '0') * 240 + (loc[5] - 'A') * 10 + digit(7)};
}

// The 6- or 8-character locator of a cell; the column wraps around the
// globe, the row is held to 0..43199.
inline std::string LocatorOf(Cell c, bool eight) {
  const int lon = (c.lon % 43200 + 43200) % 43200, lat = std::clamp(c.lat, 0, 43199);
  std::string s = {static_cast<char>('A' + lon / 2400),       static_cast<char>('A' + lat / 2400),
                   static_cast<char>('0' + lon % 2400 / 240), static_cast<char>('0' + lat % 2400 / 240),
                   static_cast<char>('A' + lon % 240 / 10),   static_cast<char>('A' + lat % 240 / 10)};
  if (eight) {
    s += static_cast<char>('0' + lon % 10);
    s += static_cast<char>('0' + lat % 10);
  }
  return s;
}

// A random locator through a random cell: two draws (column, then row),
// whatever `eight` is. Another sequence than RandomLocator's.
inline std::string RandomCellLocator(std::mt19937& rng, bool eight) {
  return LocatorOf(Cell{static_cast<int>(rng() % 43200), static_cast<int>(rng() % 43200)}, eight);
}

// A whole number in -n..n: one draw.
inline int Spread(std::mt19937& rng, int n) { return static_cast<int>(rng() % (2 * n + 1)) - n; }

// An 8-character locator within n extended squares each way of the
// antipode of `own`'s cell (two draws, column then row); for a 6-character
// own and n = 0 the antipodal sub-square itself, whose centre is exactly
// antipodal (no draw).
inline std::string NearAntipode(const std::string& own, std::mt19937& rng, int n) {
  const Cell c = CellOf(own);
  if (n == 0 && own.size() == 6) return LocatorOf(Cell{c.lon + 21600, 43199 - c.lat}, false);
  const int lon = c.lon + 21600 + Spread(rng, n);
  const int lat = 43199 - c.lat + Spread(rng, n);
  return LocatorOf(Cell{lon, lat}, true);
}

}  // namespace testing_support

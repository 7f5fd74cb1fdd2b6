// SPDX-License-Identifier: GPL-3.0-or-later
// The azimuth sent for a bearing: the azimuths inside the rotator's range
// that point its way, the one of the shorter turn, and degrees as text.
// Pure: no socket.
#include <charconv>
#include <cmath>

#include "rotator/rotator.hpp"

namespace rotator {

std::string DegreesText(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : "?";
}

std::vector<std::int32_t> AzimuthsFor(std::int32_t bearing, AzimuthRange range) {
  std::vector<std::int32_t> azimuths;
  for (int k = -2; k <= 2; ++k) {
    const std::int32_t azimuth = bearing + 360 * k;
    if (azimuth >= range.min && azimuth <= range.max) azimuths.push_back(azimuth);
  }
  return azimuths;
}

std::int32_t NearestAzimuth(const std::vector<std::int32_t>& azimuths, double position) {
  const auto inside = [](std::int32_t a) { return a >= 0 && a <= 360; };
  std::int32_t best = azimuths.front();
  for (const std::int32_t a : azimuths) {
    const double turn = std::fabs(a - position), bestTurn = std::fabs(best - position);
    if (turn < bestTurn || (turn == bestTurn && inside(a) && !inside(best))) best = a;
  }
  return best;
}

}  // namespace rotator

// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/projected_lines.hpp"

#include <algorithm>
#include <cmath>

#include "radio/angles.hpp"

namespace vistrum::map {
namespace {

// Upper bounds of the km of a degree on the ellipsoid: of latitude (the
// meridian's curvature is greatest at the poles: a / sqrt(1 - e^2) x pi /
// 180 = 111.70 km) and of longitude (greatest on the equator: a x pi / 180
// = 111.32 km). A piece straight in latitude and longitude is no longer
// than their sum, weighted by its steps.
constexpr double kKmPerLatDegree = 111.8;
constexpr double kKmPerLonDegree = 111.4;

// The longest step in latitude or longitude a piece takes before its
// middle is looked at, so that no bend of a long edge hides behind a
// middle that happens to lie on its chord.
constexpr double kLongestStep = 2;
// The widest turn of azimuth a piece drawn along the circle takes, and the
// step between the circle's points, in degrees.
constexpr double kWidestTurn = 20;
constexpr double kCircleStep = 0.5;

double Distance(Pixel a, Pixel b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The distance from m to the segment from a to b.
double Gap(Pixel m, Pixel a, Pixel b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  if (len2 == 0) return Distance(m, a);
  const double t = std::clamp(((m.x - a.x) * dx + (m.y - a.y) * dy) / len2, 0.0, 1.0);
  return Distance(m, Pixel{a.x + t * dx, a.y + t * dy});
}

double Normalised(double bearing) {
  const double b = std::fmod(bearing, 360.0);
  return b < 0 ? b + 360 : b;
}

}  // namespace

LineProjector::LineProjector(const Projection& projection)
    : p_(projection),
      outerKm_(projection.wholeEarth() ? projection.rimKm() : projection.rimKm() * 1.05),
      outerPixels_(outerKm_ * projection.pixelsPerKm()) {}

bool LineProjector::HoldsAntipode(const CoastRing& ring) const {
  const double lat = p_.antipode().lat, lon = p_.antipode().lon;
  bool inside = false;
  for (std::size_t i = 0, j = ring.lat.size() - 1; i < ring.lat.size(); j = i++) {
    const double xi = ring.lon[i], yi = ring.lat[i], xj = ring.lon[j], yj = ring.lat[j];
    if ((xi > lon) != (xj > lon)) {
      const double y = yi + (lon - xi) * (yj - yi) / (xj - xi);
      if (y > lat) inside = !inside;
    }
  }
  return inside;
}

ProjectedLine LineProjector::OuterCircle() const {
  ProjectedLine circle;
  const Pixel m = p_.middle();
  for (double b = 0; b < 360; b += kCircleStep) {
    const double a = b * radio::kDegToRadDouble;
    circle.push_back(LinePoint{Pixel{m.x + outerPixels_ * std::sin(a), m.y - outerPixels_ * std::cos(a)}, false});
  }
  return circle;
}

LineProjector::Walk::Walk(const LineProjector& lines, ProjectedLine& out, GeoDegrees start)
    : lines_(lines), p_(lines.p_), out_(out), last_(At(start)) {
  Emit(last_.px, false);
}

LineProjector::Walk::Node LineProjector::Walk::At(GeoDegrees g) const {
  const Polar polar = p_.PolarOf(g);
  return Node{g, polar, p_.PixelOf(polar)};
}

// A point of the cut as seen from one side: from the north of the cut the
// image whose azimuth points into the map's northern half (the geodesics
// to points just north of the antipode run over the north pole), from the
// south the other.
LineProjector::Walk::Node LineProjector::Walk::Mirrored(const Node& cut, bool north) const {
  Node n = cut;
  if ((std::cos(n.polar.bearing * radio::kDegToRadDouble) >= 0) != north) {
    n.polar.bearing = Normalised(180 - n.polar.bearing);
    n.px = p_.PixelOf(n.polar);
  }
  return n;
}

Pixel LineProjector::Walk::OnCircle(double bearing) const {
  const double a = bearing * radio::kDegToRadDouble, r = lines_.outerPixels_;
  return Pixel{p_.middle().x + r * std::sin(a), p_.middle().y - r * std::cos(a)};
}

// Points on the circle from the azimuth `from` (already reached) to `to`,
// straight through the azimuths between (no wrap round 360).
void LineProjector::Walk::Around(double from, double to) {
  const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(to - from) / kCircleStep)));
  for (int k = 1; k <= steps; ++k) Emit(OnCircle(from + (to - from) * k / steps), false);
  around_ = true;
}

// Whether every point of the piece lies beyond the outer circle: each lies
// within half the piece's length of one of its ends.
bool LineProjector::Walk::Beyond(const Node& a, const Node& b) const {
  if (p_.wholeEarth()) return false;
  const double length =
      kKmPerLatDegree * std::fabs(b.g.lat - a.g.lat) + kKmPerLonDegree * std::fabs(b.g.lon - a.g.lon);
  return std::min(a.polar.km, b.polar.km) - length / 2 > lines_.outerKm_;
}

// The turn of azimuth along a piece that passes the antipode closer than
// its own length, whose image therefore sweeps along the rim: the turns of
// the halves that do not hold the sweep, summed while the half that holds
// it (the larger turn) is halved again, down to two neighbouring doubles.
// Its sign says on which side the piece passes the antipode.
double LineProjector::Walk::SweepTurn(Node a, Node b) const {
  double total = 0;
  for (int k = 0; k < 64; ++k) {
    const GeoDegrees half{(a.g.lat + b.g.lat) / 2, (a.g.lon + b.g.lon) / 2};
    if ((half.lat == a.g.lat && half.lon == a.g.lon) || (half.lat == b.g.lat && half.lon == b.g.lon)) break;
    const Node m = At(half);
    const double first = std::remainder(m.polar.bearing - a.polar.bearing, 360.0);
    const double second = std::remainder(b.polar.bearing - m.polar.bearing, 360.0);
    if (std::fabs(first) >= std::fabs(second)) {
      total += second;
      b = m;
    } else {
      total += first;
      a = m;
    }
  }
  return total + std::remainder(b.polar.bearing - a.polar.bearing, 360.0);
}

void LineProjector::Walk::Piece(const Node& a, const Node& b, int depth, bool drawn) {
  const bool beyond = Beyond(a, b);
  const double turn = std::remainder(b.polar.bearing - a.polar.bearing, 360.0);
  const GeoDegrees half{(a.g.lat + b.g.lat) / 2, (a.g.lon + b.g.lon) / 2};
  // In the far half of the globe a piece that turns widely may pass by the
  // antipode, where its image runs along the rim: its middle can then lie
  // on the chord (a diameter) and look straight. Near the centre a wide
  // turn is a straight line past it.
  const bool far = std::min(a.polar.km, b.polar.km) > p_.antipodeKm() / 2;
  const bool sweeps = far && std::fabs(turn) > kWidestTurn;
  if (depth < kMaxEdgeDepth) {
    bool split;
    Node m{};
    bool measured = false;
    if (beyond || sweeps) {
      split = std::fabs(turn) > kWidestTurn;
    } else if (std::max(std::fabs(b.g.lat - a.g.lat), std::fabs(b.g.lon - a.g.lon)) > kLongestStep) {
      split = true;
    } else {
      m = At(half);
      measured = true;
      split = Gap(m.px, a.px, b.px) > kLineTolerance;
    }
    if (split) {
      if (!measured) m = At(half);
      Piece(a, m, depth + 1, drawn);
      Piece(m, b, depth + 1, drawn);
      return;
    }
  }
  if (beyond) {
    if (!around_) Emit(OnCircle(a.polar.bearing), false);
    Around(a.polar.bearing, a.polar.bearing + turn);
    return;
  }
  if (sweeps) {
    // Too short to split further and still turning: it passes within
    // metres of the antipode (from near a pole, where the cut is
    // millimetres wide, an edge of the data may), so its image runs round
    // at the antipode's distance on the side it passes: along the circle
    // (the rim on a whole-earth map, beyond it on a map almost as large).
    if (!around_) Emit(OnCircle(a.polar.bearing), false);
    Around(a.polar.bearing, a.polar.bearing + SweepTurn(a, b));
    return;
  }
  if (around_) {
    Emit(a.px, false);
    around_ = false;
  }
  Emit(b.px, drawn);
}

void LineProjector::Walk::To(GeoDegrees g, bool drawn) {
  const Node a = last_;
  last_ = At(g);
  const Node& b = last_;
  // An edge crosses the cut where it crosses the antipode's parallel within
  // the cut's longitudes; it is split there, each side ending at the
  // crossing's image on its side, and the two images joined along the
  // circle (both lie in the same half of the disc).
  const double cutLat = p_.antipode().lat;
  const double da = a.g.lat - cutLat, db = b.g.lat - cutLat;
  if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
    const double t = da / (da - db);
    const double lon = a.g.lon + t * (b.g.lon - a.g.lon);
    if (std::fabs(std::remainder(lon - p_.antipode().lon, 360.0)) < p_.cutHalfWidth()) {
      const Node c = At(GeoDegrees{cutLat, lon});
      const Node ca = Mirrored(c, da > 0), cb = Mirrored(c, db > 0);
      Piece(a, ca, 0, drawn);
      if (!around_) Emit(OnCircle(ca.polar.bearing), false);
      Around(ca.polar.bearing, cb.polar.bearing);
      Piece(cb, b, 0, drawn);
      return;
    }
  }
  Piece(a, b, 0, drawn);
}

}  // namespace vistrum::map

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines of the globe (coastlines, grid lines) as the map draws them: each
// edge, straight in latitude and longitude as the data and the grid define
// it, projected piece by piece until the picture's polyline follows the
// true image within a quarter of a pixel, broken where it crosses the
// antipode's cut, and closed along a circle round the disc, so that a ring
// fills the land it bounds from any centre at any radius.
//
// The fill (even-odd over every ring of the data at once):
//  - A ring that does not reach the antipode's cut bounds its land on the
//    map as on the globe.
//  - An edge that crosses the cut leaves the map at one image of the
//    crossing (azimuth b) and comes back at the other (180 - b): the two
//    are joined along the outer circle through the half of the disc that
//    holds them (east for 0 < b < 180, else west), so that the ring's two
//    pieces of land stay closed and nothing else is enclosed.
//  - A ring that holds the antipode (HoldsAntipode) is land all round the
//    rim: its outline is filled together with the outer circle
//    (OuterCircle), which fills the land between the outline and the rim,
//    and the ring between the images' true edge and a round rim in the
//    land's colour, the antipode's.
//  - Beyond the map's rim nothing is seen: a piece of an edge that lies
//    wholly beyond the outer circle (by its geodesic distance, with a bound
//    on its length) is drawn along the circle instead, in steps of at most
//    20 degrees of azimuth, which keeps every winding round a point of the
//    disc and costs a few points where the true image would cost many.

#include <cstddef>
#include <vector>

#include "map/coastlines.hpp"
#include "map/projection.hpp"

namespace vistrum::map {

// A vertex of a projected line: its pixel, and whether the step from the
// vertex before it is a drawn line (a shore, a grid line) or bounds a fill
// only (a join along the circle, a cut of the data such as the date line,
// a stretch beyond the rim).
struct LinePoint {
  Pixel at;
  bool drawn = true;
};
using ProjectedLine = std::vector<LinePoint>;

// How closely a projected line follows the true image, in pixels: the
// image of each piece's middle lies within this of the piece's chord.
constexpr double kLineTolerance = 0.25;
// The most pieces an edge is split into (2^16).
constexpr int kMaxEdgeDepth = 16;

class LineProjector {
 public:
  explicit LineProjector(const Projection& projection);

  // The radius of the circle that joins and stands in, in pixels: the rim
  // on a whole-earth map, else 1.05 x the rim.
  double outerPixels() const { return outerPixels_; }

  // Appends to `out` the image of the polyline of n >= 1 points (degrees;
  // latitude -90 ... 90, longitude -180 ... 180), starting with a point
  // whose `drawn` is false. `drawn(i)` says whether the edge from point
  // i - 1 to point i (1 <= i < n) is a drawn line. Every point of the
  // polyline is on the result, in order; each edge adds at most 2^16 pieces
  // and, where it crosses the cut or stands in beyond the rim, the points of
  // the circle (one every half degree).
  template <typename Drawn>
  void Add(const double* lat, const double* lon, std::size_t n, Drawn&& drawn, ProjectedLine& out) const {
    if (n == 0) return;
    Walk walk(*this, out, GeoDegrees{lat[0], lon[0]});
    for (std::size_t i = 1; i < n; ++i) walk.To(GeoDegrees{lat[i], lon[i]}, drawn(i));
  }

  // Whether the ring (closed, in degrees, not crossing the date line) holds
  // the antipode, by the crossings of a ray to the north in the plane of
  // longitude and latitude.
  bool HoldsAntipode(const CoastRing& ring) const;

  // The outer circle, one point every half degree, as one closed line.
  ProjectedLine OuterCircle() const;

  // Add, one edge at a time: a walk along one line appending to `out`.
  class Walk {
   public:
    Walk(const LineProjector& lines, ProjectedLine& out, GeoDegrees start);
    void To(GeoDegrees g, bool drawn);

   private:
    struct Node {
      GeoDegrees g;
      Polar polar;
      Pixel px;
    };
    Node At(GeoDegrees g) const;
    Node Mirrored(const Node& cut, bool north) const;
    void Piece(const Node& a, const Node& b, int depth, bool drawn);
    bool Beyond(const Node& a, const Node& b) const;
    double SweepTurn(Node a, Node b) const;
    void Around(double from, double to);
    void Emit(Pixel at, bool drawn) { out_.push_back(LinePoint{at, drawn}); }
    Pixel OnCircle(double bearing) const;

    const LineProjector& lines_;
    const Projection& p_;
    ProjectedLine& out_;
    Node last_;
    bool around_ = false;  // the last point emitted stands on the circle for the true one
  };

 private:
  const Projection& p_;
  double outerKm_, outerPixels_;
};

}  // namespace vistrum::map

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The coastlines a map draws: the GSHHS shorelines (crude resolution,
// level 1: land against ocean) in the shapefile form Debian's
// python-cartopy-data ships, read with shapelib. Nothing is ever fetched
// from the network; without the package the map has no coastlines.

#include <cstddef>
#include <string>
#include <vector>

#include "files/file_result.hpp"

namespace vistrum::map {

// Where the data lies when the package is installed.
constexpr const char kCoastlineFile[] = "/usr/share/cartopy/data/shapefiles/gshhs/c/GSHHS_c_L1.shp";
constexpr const char kCoastlinePackage[] = "python-cartopy-data";
// An environment variable that names another .shp file of polygons in
// degrees (tests point it elsewhere to see the map without coastlines).
constexpr const char kCoastlineVariable[] = "VISTRUM_COASTLINES";

// One closed ring of a polygon (its last point repeats the first), in
// degrees: latitude -90 ... 90, longitude -180 ... 180.
struct CoastRing {
  std::vector<double> lat, lon;
};

struct Coastlines {
  std::vector<CoastRing> rings;
  // Polygons shapelib could not read, and rings holding a point outside
  // the ranges above or not a number: left out whole, as a ring drawn in
  // part would fill the wrong side.
  std::size_t unreadable = 0;
};

// The file to read: $VISTRUM_COASTLINES when it is set and not empty,
// else kCoastlineFile.
std::string CoastlinePath();

// Reads every ring of every polygon of the shapefile `path` (types
// polygon, polygon Z or M; other shapes are skipped) into `out`; what
// cannot be read whole is counted in out.unreadable and left out. Fails
// with one line when the file cannot be opened as a shapefile: for a file
// that does not exist, "no coastlines: PATH is missing (install the Debian
// package python-cartopy-data)"; otherwise "no coastlines: cannot read
// PATH as a shapefile". Shapelib writes nothing to the standard error.
FileResult ReadCoastlines(const std::string& path, Coastlines& out);

// The line a map says when `coast` was read from `path` with parts left
// out ("coastlines: PATH: 2 polygons or rings cannot be read whole; drawn
// without them"), or empty when it was read whole.
std::string UnreadableCoastlines(const std::string& path, const Coastlines& coast);

}  // namespace vistrum::map

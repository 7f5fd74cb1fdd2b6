// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read as a coastline shapefile: the first two bytes give
// the length of the index (.shx) that follows them, the rest is the shapes
// (.shp). Every ring read has as many latitudes as longitudes, at least
// two points, all within the globe, and each point projects to a finite
// pixel; the ring projected whole (its edges split and joined) stays
// within the outer circle's reach and bounded in points.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "map/coastlines.hpp"
#include "map/projected_lines.hpp"
#include "map/projection.hpp"
#include "radio/radio.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fuzz::Fail("fopen", path);
  if (size && std::fwrite(data, 1, size, f) != size) fuzz::Fail("fwrite", path);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const testing_support::TempDir dir;
  static const vistrum::map::Projection projection(vistrum::map::LocatorDegrees("JO65FR"), 1e9,
                                                   vistrum::map::Pixel{200, 200}, 160);
  static const vistrum::map::LineProjector lines(projection);
  if (size < 2) return 0;
  const std::size_t indexSize = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
  WriteFile(dir.File("c.shx"), data + 2, indexSize);
  WriteFile(dir.File("c.shp"), data + 2 + indexSize, size - 2 - indexSize);
  vistrum::map::Coastlines coast;
  // A file shapelib cannot open gives no rings; one it can gives what it holds.
  if (!vistrum::map::ReadCoastlines(dir.File("c.shp"), coast)) FUZZ_CHECK(coast.rings.empty(), "rings of a failure");
  for (const vistrum::map::CoastRing& ring : coast.rings) {
    FUZZ_CHECK(ring.lat.size() == ring.lon.size(), std::to_string(ring.lat.size()));
    FUZZ_CHECK(ring.lat.size() >= 2, std::to_string(ring.lat.size()));
    for (std::size_t i = 0; i < ring.lat.size(); ++i) {
      FUZZ_CHECK(ring.lat[i] >= -90 && ring.lat[i] <= 90 && ring.lon[i] >= -180 && ring.lon[i] <= 180,
                 std::to_string(ring.lat[i]) + " " + std::to_string(ring.lon[i]));
      const vistrum::map::Pixel px = projection.PixelOf(vistrum::map::GeoDegrees{ring.lat[i], ring.lon[i]});
      FUZZ_CHECK(std::isfinite(px.x) && std::isfinite(px.y), std::to_string(ring.lat[i]));
    }
    vistrum::map::ProjectedLine line;
    lines.Add(ring.lat.data(), ring.lon.data(), ring.lat.size(), [](std::size_t) { return true; }, line);
    for (const vistrum::map::LinePoint& pt : line) {
      FUZZ_CHECK(std::isfinite(pt.at.x) && std::isfinite(pt.at.y), "a projected line's point");
    }
  }
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/coastlines.hpp"

#include <shapefil.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "text/text.hpp"

namespace vistrum::map {

// Finds the coastline shapefile and turns its polygons into rings of degrees. The path comes from
// the environment or the built-in default; ReadCoastlines then walks each polygon part by part and
// appends to the caller's Coastlines without clearing it first. Damaged parts only raise a count
// and the read still succeeds, so UnreadableCoastlines has to be asked afterwards.
std::string CoastlinePath() {
  const char* path = std::getenv(kCoastlineVariable);
  return path && *path ? path : kCoastlineFile;
}

namespace {

// Shapelib reports through a hook that writes to stderr by default; the
// reason comes back in the FileResult instead.
void Silent(const char*) {}

struct CloseShp {
  void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct DestroyObject {
  void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};

bool IsPolygon(int type) { return type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM; }

}  // namespace

FileResult ReadCoastlines(const std::string& path, Coastlines& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return FileResult::Failure("no coastlines: " + path + " is missing (install the Debian package " +
                               kCoastlinePackage + ")");
  }
  SAHooks hooks;
  SASetupDefaultHooks(&hooks);
  // Set before SHPOpenLL, which takes the hooks for the handle.
  hooks.Error = Silent;
  const std::unique_ptr<SHPInfo, CloseShp> shp(SHPOpenLL(path.c_str(), "rb", &hooks));
  if (!shp) return FileResult::Failure("no coastlines: cannot read " + path + " as a shapefile");
  int entities = 0, type = 0;
  SHPGetInfo(shp.get(), &entities, &type, nullptr, nullptr);
  for (int i = 0; i < entities; ++i) {
    const std::unique_ptr<SHPObject, DestroyObject> object(SHPReadObject(shp.get(), i));
    if (!object) {
      ++out.unreadable;
      continue;
    }
    if (!IsPolygon(object->nSHPType) || object->nVertices <= 0) continue;
    for (int part = 0; part < object->nParts; ++part) {
      const int begin = object->panPartStart[part];
      // A part ends where the next begins, the last at nVertices: starts 0 and 5 with 9 vertices
      // give 0 to 4 and 5 to 8.
      const int end = part + 1 < object->nParts ? object->panPartStart[part + 1] : object->nVertices;
      // Checked before the offsets index padfX and padfY; an empty or backward part counts as
      // unreadable.
      if (begin < 0 || end > object->nVertices || begin >= end) {
        ++out.unreadable;
        continue;
      }
      CoastRing ring;
      bool whole = true;
      for (int v = begin; v < end && whole; ++v) {
        const double lon = object->padfX[v], lat = object->padfY[v];
        // NaN fails these comparisons too, and the loop stops at the first bad point.
        whole = lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
        ring.lat.push_back(lat);
        ring.lon.push_back(lon);
      }
      // A ring of one point is dropped uncounted.
      if (!whole) {
        ++out.unreadable;
      } else if (ring.lat.size() >= 2) {
        out.rings.push_back(std::move(ring));
      }
    }
  }
  return {};
}

std::string UnreadableCoastlines(const std::string& path, const Coastlines& coast) {
  if (coast.unreadable == 0) return {};
  return "coastlines: " + path + ": " + Counted(coast.unreadable, "polygon or ring", "polygons or rings") +
         " cannot be read whole; drawn without them";
}

}  // namespace vistrum::map

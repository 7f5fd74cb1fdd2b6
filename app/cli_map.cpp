// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli map: the options read, the sources gathered, the map written.

#include "app/cli_map.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_common.hpp"
#include "app/query_inputs.hpp"
#include "calldb/call_file.hpp"
#include "map/coastlines.hpp"
#include "map/map.hpp"
#include "map/sources.hpp"
#include "radio/radio.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

constexpr char kMapUsage[] =
    "  vistrum-cli map [--own L] [--db FILE] [--radius KM] [--size PIXELS] [--grid]\n"
    "                  [--beam TARGET]... [--long] -o OUT.png|OUT.svg [--] [SOURCE...]\n"
    "                        a map centred on the own locator: the stations of\n"
    "                        EDI and ADIF logs, call lists, databases, or\n"
    "                        locators and calls, at the window's distance and\n"
    "                        bearing\n";

constexpr char kMapNote[] =
    "map draws the azimuthal-equidistant projection around the own locator\n"
    "(--own, else VISTRUM.INI, else the PWWLo of an EDI log given alone), so\n"
    "each station lies at the window's QRB and QTF: coastlines, range rings,\n"
    "bearing spokes every 30 degrees, the stations with their calls where\n"
    "there is room (the ODX and the farthest first), a title and a legend.\n"
    "A SOURCE that names a file (- for standard input) is read by its\n"
    "content: an EDI log (its counting QSOs, the ODX marked), an ADIF log, a\n"
    "call list or history, a call database (all its stations); any other\n"
    "SOURCE is a locator or a call looked up in the database (--db, else\n"
    "VISTRUM.INI).\n"
    "  --radius KM       100 to 20000 km (20000: the whole earth); without it\n"
    "                    just enough for every station\n"
    "  --size PIXELS     the square picture's side, 200 to 8000 (default 1000)\n"
    "  --grid            Maidenhead field lines, and squares up to 2000 km\n"
    "  --beam TARGET     the heading to a locator or call with its QTF and QRB\n"
    "  --long            each beam's long path too\n"
    "Coastlines come from the Debian package python-cartopy-data (or the\n"
    ".shp file named by VISTRUM_COASTLINES); without it the map has none.\n"
    "map exits 1 for an unknown call or no station within the radius, 2 for\n"
    "bad usage, a source that cannot be read or an output not written.\n";

struct MapOptions {
  std::optional<std::string> own, db, radius, size, output;
  bool grid = false, longPath = false;
  std::vector<std::string> beams;  // in the order given
  std::vector<std::string> words;
};

int MapUsage(const std::string& message) { return UsageError("map: " + message); }
int MapError(const std::string& message, int status) { return Error("map: " + message, status); }

int RunMap(const MapOptions& a) {
  namespace map = vistrum::map;
  const std::string out = a.output.value_or("");
  if (!a.output) return MapUsage("no output given (-o OUT.png or -o OUT.svg)");
  if (!map::MapFormatOf(out)) return MapUsage("the output " + vistrum::Quoted(out) + " must end in .png or .svg");

  map::MapPicture picture;
  if (a.radius) {
    const std::int64_t r = vistrum::WholeNumberIn(*a.radius, map::kMinRadiusKm, map::kMaxRadiusKm);
    if (r < 0) return MapUsage("--radius must be a whole number of km from 100 to 20000");
    picture.radiusKm = static_cast<std::int32_t>(r);
  }
  if (a.size) {
    const std::int64_t s = vistrum::WholeNumberIn(*a.size, map::kMinSize, map::kMaxSize);
    if (s < 0) return MapUsage("--size must be a whole number of pixels from 200 to 8000");
    picture.size = static_cast<int>(s);
  }
  picture.grid = a.grid;
  picture.longPath = a.longPath;
  const std::vector<std::string>& beams = a.beams;
  if (picture.longPath && beams.empty()) return MapUsage("--long needs a --beam TARGET");

  // What the options leave open comes from VISTRUM.INI in this folder.
  const QueryInputs inputs(a.own, a.db, false);
  std::string own = inputs.hasOwn ? inputs.own : std::string();
  if (inputs.hasOwn && !radio::IsLocator('N', own)) {
    return MapError("own locator " + LocatorProblem(inputs.ownWritten, {6, 8}), 2);
  }

  // Files first: a contest log given alone brings its own locator.
  map::MapInput input;
  std::vector<std::string> entries;
  std::size_t files = 0;
  const auto warn = [](const std::string& line) { MapError(line, 0); };
  for (const std::string& word : a.words) {
    if (!map::IsFileSource(word)) {
      entries.push_back(word);
      continue;
    }
    ++files;
    if (vistrum::FileResult r = map::AddFileSource(word, own, input, warn); !r) return MapError(r.reason(), 2);
  }
  if (own.empty()) {
    if (files == 1 && entries.empty() && !input.ediLocator.empty() && radio::IsLocator('N', input.ediLocator)) {
      own = input.ediLocator;
    } else {
      return MapError("no own locator (give --own LOCATOR or an OwnWWL line in VISTRUM.INI)", 2);
    }
  }
  picture.ownLocator = own;
  if (input.ediLocator == own) picture.ownCall = input.ediCall;

  // Entries and beam targets resolve as the window's query does.
  vistrum::CallDatabase calls;
  if (vistrum::FileResult opened = inputs.OpenDatabase(calls); !opened) {
    if (inputs.dbGiven) return MapError(opened.reason(), 2);
    MapError(opened.reason(), 0);
  }
  for (const std::string& entry : entries) {
    map::ResolvedEntry e = map::ResolveEntry(entry, own, calls);
    if (!e.result) return MapError(e.result.reason(), 1);
    for (map::MapStation& s : e.stations) input.stations.push_back(std::move(s));
    ++input.entries;
  }
  for (const std::string& target : beams) {
    map::ResolvedEntry e = map::ResolveEntry(target, own, calls);
    if (!e.result) return MapError("--beam: " + e.result.reason(), 1);
    picture.beams.push_back(map::MapBeam{vistrum::UpperCaseText(target), e.stations[0].locator});
  }

  map::Coastlines coast;
  if (vistrum::FileResult r = map::ReadCoastlines(map::CoastlinePath(), coast); r) {
    picture.coastlines = &coast;
  } else {
    MapError(r.reason(), 0);
  }

  picture.source = map::SourceLine(input);
  const bool hadStations = !input.stations.empty();
  picture.stations = std::move(input.stations);
  const map::MapLayout layout = map::LayoutMap(picture);
  if (hadStations && layout.placed.empty()) {
    return MapError("no station within " + vistrum::GroupedNumber(static_cast<std::uint64_t>(layout.radius)) +
                        " km of " + own,
                    1);
  }
  if (vistrum::FileResult r = map::WriteMap(picture, layout, out); !r) return MapError(r.reason(), 2);
  Out::Write(out + ": " + vistrum::Counted(layout.placed.size(), "station") + " within " +
             vistrum::GroupedNumber(static_cast<std::uint64_t>(layout.radius)) + " km of " + own + ", " +
             vistrum::GroupedNumber(layout.labelled) + " named" +
             (layout.outside ? ", " + vistrum::GroupedNumber(layout.outside) + " beyond" : std::string()) + "\n");
  return 0;
}

}  // namespace

Command MapCommand() {
  using O = MapOptions;
  return MakeCommand<O>({"map", "a map of stations around the own locator, as PNG or SVG", kMapUsage, {kMapNote}, true},
                        {Value("own", &O::own), Value("db", &O::db), Value("radius", &O::radius),
                         Value("size", &O::size), Flag("grid", &O::grid), Values("beam", &O::beams),
                         Flag("long", &O::longPath), Value("output", &O::output, 'o')},
                        RunMap);
}

}  // namespace cli

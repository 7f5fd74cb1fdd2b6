// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli map: the options read, the sources gathered, the map written,
// and the summary line or, with --json, what was drawn.

#include "app/cli_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_common.hpp"
#include "app/query_inputs.hpp"
#include "app/row_writer.hpp"
#include "calldb/call_file.hpp"
#include "map/coastlines.hpp"
#include "map/map.hpp"
#include "map/sources.hpp"
#include "query/aim.hpp"
#include "radio/radio.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

namespace map = vistrum::map;

// Turns the options of one map run into a picture file and an exit status. A single MapPicture is
// filled step by step from the options, the files, the entries and beam targets, and the
// coastline, and is then laid out, written and described. The files are read before the own
// locator is final, since a log may supply it; entries and beams come after, since placing them
// needs it. The layout refers to stations by their index in the picture, so that list must stay
// unchanged once the layout is made.
constexpr char kMapUsage[] =
    "  vistrum-cli map [--own L] [--db FILE] [--radius R] [--unit km|mi] [--size PIXELS]\n"
    "                  [--grid] [--squares] [--beam TARGET]... [--long] [--json]\n"
    "                  -o OUT.png|OUT.svg [--] [SOURCE...]\n"
    "                        a map centred on the own locator: the stations of\n"
    "                        EDI and ADIF logs, call lists, databases, or\n"
    "                        locators and calls, where the geodesic puts them\n";

// The ranges and exit statuses told here are plain text: they repeat the limits ReadPictureOptions
// checks and the 1s and 2s returned further down, so a change in one place needs the other.
constexpr char kMapNote[] =
    "map draws the azimuthal-equidistant projection around the own locator\n"
    "(--own, else VISTRUM.INI, else the PWWLo of an EDI log given alone) on\n"
    "the International ellipsoid of 1924, so each station lies at its\n"
    "geodesic distance and azimuth: land and coastlines, range rings,\n"
    "bearing spokes every 30 degrees, the stations with their calls where\n"
    "there is room (a density view where they are too many to name), every\n"
    "locator of a record (the second marked), a title and a legend.\n"
    "A SOURCE that names a file (- for standard input) is read by its\n"
    "content: an EDI log (its counting QSOs, the ODX marked), an ADIF log, a\n"
    "call list or history, a call database (all its stations); any other\n"
    "SOURCE is a locator or a call looked up in the database (--db, else\n"
    "VISTRUM.INI). A station known by a square only is drawn at the\n"
    "sub-square the window narrows it to, labelled with its square.\n"
    "  --radius R        100 to 20000 (km or mi; 20000: the whole earth);\n"
    "                    without it just enough for every station\n"
    "  --unit km|mi      the rings, the scale, the beams' QRB and the radius\n"
    "                    in kilometres (default) or statute miles\n"
    "  --size PIXELS     the square picture's side, 200 to 8000 (default 1000)\n"
    "  --grid            Maidenhead field and square lines, named where legible\n"
    "  --squares         the squares worked in the logs, shaded, with their QSOs\n"
    "  --beam TARGET     the heading to a locator or call with the window's QTF\n"
    "                    and QRB; none to the own square or one beside it\n"
    "  --long            each beam's long path too\n"
    "  --json            what was drawn, as one JSON object, for the summary\n"
    "Logs on several bands colour their dots by band. Coastlines come from\n"
    "the Debian package python-cartopy-data (or the .shp file named by\n"
    "VISTRUM_COASTLINES); without it the map has none.\n"
    "map exits 1 for an unknown call or no station within the radius, 2 for\n"
    "bad usage, a source that cannot be read or an output not written.\n";

// The options as written, not yet checked. An empty optional means the option was not given, which
// lets ReadPictureOptions leave the picture's own default in place and RunMap look elsewhere for
// the locator.
struct MapOptions {
  std::optional<std::string> own, db, radius, unit, size, output;
  bool grid = false, longPath = false, squares = false, json = false;
  std::vector<std::string> beams;  // in the order given
  std::vector<std::string> words;
};

int MapUsage(const std::string& message) { return UsageError("map: " + message); }
// Hands the status back so that a caller can report and return in one statement. Status 0 is for
// notices after which the run goes on; those callers drop the result.
int MapError(const std::string& message, int status) { return Error("map: " + message, status); }

// The picture's options, or the usage problem.
std::optional<std::string> ReadPictureOptions(const MapOptions& a, map::MapPicture& picture) {
  // Must come first, as the next check and the writing in DrawAndSay dereference the output name.
  if (!a.output) return "no output given (-o OUT.png or -o OUT.svg)";
  if (!map::MapFormatOf(*a.output)) return "the output " + vistrum::Quoted(*a.output) + " must end in .png or .svg";
  const std::string unit = a.unit.value_or("km");
  if (unit != "km" && unit != "mi") return "unknown unit " + vistrum::Quoted(unit) + " (km or mi)";
  picture.unit = unit == "mi" ? map::MapUnit::kMi : map::MapUnit::kKm;
  if (a.radius) {
    // A negative result stands for text that is no whole number or lies out of range. The same
    // limits serve both units, so 20000 is accepted in miles too although it reaches past the
    // antipode; RadiusText allows for that.
    const std::int64_t r = vistrum::WholeNumberIn(*a.radius, map::kMinRadiusKm, map::kMaxRadiusKm);
    if (r < 0) return "--radius must be a whole number of " + unit + " from 100 to 20000";
    picture.radiusKm = static_cast<std::int32_t>(r);
  }
  if (a.size) {
    const std::int64_t s = vistrum::WholeNumberIn(*a.size, map::kMinSize, map::kMaxSize);
    if (s < 0) return "--size must be a whole number of pixels from 200 to 8000";
    picture.size = static_cast<int>(s);
  }
  picture.grid = a.grid;
  picture.longPath = a.longPath;
  picture.squares = a.squares;
  // The long path is drawn for beams only, so the option alone is refused as bad usage.
  if (picture.longPath && a.beams.empty()) return "--long needs a --beam TARGET";
  return std::nullopt;
}

// The files among the sources, read in order (a contest log given alone
// brings its own locator); the other words are left in `entries`.
struct Gathered {
  map::MapInput input;
  std::vector<std::string> entries;
  // Counted so that RunMap can tell a log given alone from one among several sources.
  std::size_t files = 0;
};
// Stops at the first file that cannot be read and returns its reason, which RunMap turns into exit
// 2. Lesser problems go through `warn` and do not change the status. `own` may still be empty
// here, when neither the options nor VISTRUM.INI gave one.
vistrum::FileResult GatherFiles(const MapOptions& a, const std::string& own, Gathered& g) {
  const auto warn = [](const std::string& line) { MapError(line, 0); };
  for (const std::string& word : a.words) {
    if (!map::IsFileSource(word)) {
      g.entries.push_back(word);
      continue;
    }
    ++g.files;
    if (vistrum::FileResult r = map::AddFileSource(word, own, g.input, warn); !r) return r;
  }
  return {};
}

// Entries and beam targets, resolved as the window's query does; fails
// with the line and status to exit with.
struct Failure {
  std::string message;
  int status = 0;
};
// Adds the entries' stations to those already gathered from files and the beams to the picture,
// stopping at the first word that cannot be placed. An unplaced word gives status 1, an unreadable
// database named with --db gives 2.
std::optional<Failure> ResolveTargets(const MapOptions& a, const QueryInputs& inputs, const std::string& own,
                                      Gathered& g, map::MapPicture& picture) {
  vistrum::CallDatabase calls;
  if (vistrum::FileResult opened = inputs.OpenDatabase(calls); !opened) {
    // A database asked for by name must open. One that was not asked for on the command line costs
    // only a notice, and the words are then resolved with `calls` as it stands.
    if (inputs.dbGiven) return Failure{opened.reason(), 2};
    MapError(opened.reason(), 0);
  }
  for (const std::string& entry : g.entries) {
    map::ResolvedEntry e = map::ResolveEntry(entry, own, calls);
    if (!e.result) return Failure{e.result.reason(), 1};
    // One entry may bring several stations, yet it counts once in `entries` below.
    for (map::MapStation& s : e.stations) g.input.stations.push_back(std::move(s));
    ++g.input.entries;
  }
  for (const std::string& target : a.beams) {
    map::ResolvedEntry e = map::ResolveEntry(target, own, calls);
    if (!e.result) return Failure{"--beam: " + e.result.reason(), 1};
    // A heading is a bearing to turn to: none to the own square or one
    // beside it, as rotate gives none (query/aim.hpp).
    if (!e.stations[0].square.empty()) {
      const vistrum::Aim aim = vistrum::AimAtEntry(own, vistrum::UpperCaseText(target), calls, 0);
      if (aim.fault == vistrum::AimFault::kNearSquare) return Failure{"--beam: " + ShownText(aim.reason), 1};
    }
    // A beam goes to the first station alone, even when the target resolved to more. Taking
    // element 0 relies on a successful result holding at least one station.
    picture.beams.push_back(map::MapBeam{vistrum::UpperCaseText(target), e.stations[0].locator});
  }
  return std::nullopt;
}

// The coastline data, or none after one line saying why; a file read in
// part is drawn with what it holds, after one line saying so.
void ReadCoast(map::Coastlines& coast, map::MapPicture& picture) {
  const std::string path = map::CoastlinePath();
  if (vistrum::FileResult r = map::ReadCoastlines(path, coast); !r) {
    MapError(r.reason(), 0);
    return;
  }
  if (const std::string line = map::UnreadableCoastlines(path, coast); !line.empty()) MapError(line, 0);
  picture.coastlines = &coast;
}

// The radius as the summary says it: the one asked, or the rim's (the
// antipode's distance, rounded) when the radius asked lies beyond it, as a
// radius in miles may (20000 mi show the whole earth: 12,430 mi).
std::string RadiusText(const map::MapLayout& layout) {
  // The rim is in kilometres and the radius in the chosen unit, so the rim is converted before the
  // two are compared.
  const double rim = layout.projection.rimKm() / (layout.unit == map::MapUnit::kMi ? map::kKmPerMile : 1);
  const auto shown = std::min(static_cast<std::uint64_t>(layout.radius), static_cast<std::uint64_t>(std::lround(rim)));
  return vistrum::GroupedNumber(shown) + " " + map::UnitName(layout.unit);
}

// The summary line: "OUT: 132,056 stations and 4,210 second locators
// within 1,500 km of JO65FR, 3,210 named, 12 beyond, 3 narrowed from a
// square, 37 squares worked" (stations and beyond without the records'
// second locators, so that they add up to the stations read).
std::string SummaryLine(const std::string& out, const map::MapPicture& picture, const map::MapLayout& layout) {
  std::size_t narrowed = 0;
  // Adds 1 for each placed station that has a square, second locators included.
  for (const map::PlacedStation& s : layout.placed) narrowed += !picture.stations[s.index].square.empty();
  std::string line =
      vistrum::EscapedText(out) + ": " + vistrum::Counted(layout.placed.size() - layout.seconds, "station");
  if (layout.seconds) line += " and " + vistrum::Counted(layout.seconds, "second locator");
  line += " within " + RadiusText(layout) + " of " + picture.ownLocator + ", " +
          vistrum::GroupedNumber(layout.labelled) + " named";
  // Compared before subtracting because the counts are unsigned. With 5 outside, 2 of them second
  // locators, the line says "3 beyond"; with 2 and 2 the phrase is left out.
  if (layout.outside > layout.outsideSeconds) {
    line += ", " + vistrum::GroupedNumber(layout.outside - layout.outsideSeconds) + " beyond";
  }
  if (narrowed) line += ", " + vistrum::GroupedNumber(narrowed) + " narrowed from a square";
  if (picture.squares) line += ", " + vistrum::Counted(picture.worked.size(), "square") + " worked";
  return line;
}

// What was drawn, as one JSON object (x right, y down, pixels unrounded).
Record DrawnRecord(const map::MapPicture& picture, const map::MapLayout& layout) {
  const map::Projection& p = layout.projection;
  std::vector<Record> stations;
  stations.reserve(layout.placed.size());
  for (const map::PlacedStation& s : layout.placed) {
    const map::MapStation& st = picture.stations[s.index];
    Record r;
    r.Text("call", st.call).Text("locator", st.locator).Real("x", s.dot.x).Real("y", s.dot.y);
    r.Bool("named", s.label.has_value()).Bool("second", st.second);
    if (!st.square.empty()) r.Text("narrowed_from", st.square);
    if (!st.band.empty()) r.Text("band", vistrum::WithoutBlanks(st.band));
    stations.push_back(std::move(r));
  }
  Record drawn;
  drawn.Object("centre", Record().Real("x", p.middle().x).Real("y", p.middle().y));
  // Both figures are in kilometres whatever --unit says. A rim of 1500 km drawn at 500 pixels
  // gives 3 km per pixel.
  drawn.Real("km_per_px", p.rimKm() / p.rimPixels()).Real("radius_km", p.rimKm());
  drawn.Array("stations", std::move(stations));
  if (picture.squares) {
    std::vector<Record> squares;
    for (const map::WorkedSquare& w : picture.worked) squares.push_back(Record().Text("square", w.square).Number("qsos", w.qsos));
    drawn.Array("squares", std::move(squares));
  }
  return drawn;
}

// Lays the map out, writes it, and says what was drawn.
int DrawAndSay(const MapOptions& a, const map::MapPicture& picture, bool hadStations) {
  const map::MapLayout layout = map::LayoutMap(picture);
  // Stations that were read but all lie beyond the radius are an error, and no file is written. A
  // run that had no stations at all still gets its map.
  if (hadStations && layout.placed.empty()) {
    return MapError("no station within " + RadiusText(layout) + " of " + picture.ownLocator, 1);
  }
  // Written before anything is said, so a summary or JSON object appears only for a map that was
  // written.
  if (vistrum::FileResult r = map::WriteMap(picture, layout, *a.output); !r) return MapError(r.reason(), 2);
  if (a.json) {
    RowWriter(OutputForm::kJson).Write(DrawnRecord(picture, layout));
  } else {
    Out::Write(SummaryLine(*a.output, picture, layout) + "\n");
  }
  return 0;
}

// Returns the exit status. Each step that fails reports its own line and ends the run.
int RunMap(const MapOptions& a) {
  map::MapPicture picture;
  if (const std::optional<std::string> problem = ReadPictureOptions(a, picture)) return MapUsage(*problem);

  // What the options leave open comes from VISTRUM.INI in this folder.
  const QueryInputs inputs(a.own, a.db, false);
  std::string own = inputs.hasOwn ? inputs.own : std::string();
  // A locator that was given but is malformed ends the run here; it does not fall back to the one
  // in a log.
  if (inputs.hasOwn && !radio::IsLocator('N', own)) {
    return MapError("own locator " + LocatorProblem(inputs.ownWritten, {6, 8}), 2);
  }
  Gathered g;
  if (vistrum::FileResult r = GatherFiles(a, own, g); !r) return MapError(r.reason(), 2);
  if (own.empty()) {
    const std::string& edi = g.input.ediLocator;
    // The log's locator serves only when that log is the sole source: one EDI file is enough, but
    // the same file with a second file or with an entry such as JO43XA needs --own or VISTRUM.INI.
    if (g.files != 1 || !g.entries.empty() || !radio::IsLocator('N', edi)) {
      return MapError("no own locator (give --own LOCATOR or an OwnWWL line in VISTRUM.INI)", 2);
    }
    own = edi;
  }
  picture.ownLocator = own;
  // The log's call labels the centre only if the log was made from there. An own locator given
  // differently leaves the call unset.
  if (g.input.ediLocator == own) picture.ownCall = g.input.ediCall;
  if (const std::optional<Failure> f = ResolveTargets(a, inputs, own, g, picture)) return MapError(f->message, f->status);

  map::Coastlines coast;
  ReadCoast(coast, picture);
  picture.source = map::SourceLine(g.input);
  for (const auto& [square, qsos] : g.input.worked) picture.worked.push_back(map::WorkedSquare{square, qsos});
  // Taken before the move on the next line, which empties the list it asks about.
  const bool hadStations = !g.input.stations.empty();
  picture.stations = std::move(g.input.stations);
  return DrawAndSay(a, picture, hadStations);
}

}  // namespace

Command MapCommand() {
  using O = MapOptions;
  // Ties each option to the MapOptions member it fills, then passes the filled struct to RunMap. A
  // new option needs a member, a row here and a line in the usage text.
  return MakeCommand<O>({"map", "a map of stations around the own locator, as PNG or SVG", kMapUsage, {kMapNote}, true},
                        {Value("own", &O::own), Value("db", &O::db), Value("radius", &O::radius),
                         Value("unit", &O::unit), Value("size", &O::size), Flag("grid", &O::grid),
                         Flag("squares", &O::squares), Values("beam", &O::beams), Flag("long", &O::longPath),
                         Flag("json", &O::json), Value("output", &O::output, 'o')},
                        RunMap);
}

}  // namespace cli

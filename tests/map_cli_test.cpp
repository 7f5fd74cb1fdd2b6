// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli map as a user runs it: a generated contest log, a database,
// stations given on the command line, the map without coastline data, and
// every bad input as one line with its exit status.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <shapefil.h>

#include "map/map.hpp"
#include "map/projection.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/station_generator.hpp"
#include "tests/support/surface_pixels.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::Cli;
using testing_files::ReadBytes;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// How many pixels of a PNG file are exactly `c`; -1 when it is no PNG.
int PixelsOf(const std::string& png, vistrum::map::Rgb c) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  const int n = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? testing_support::FindColour(s, c.r, c.g, c.b).count : -1;
  cairo_surface_destroy(s);
  return n;
}

// A contest log of 400 QSOs within about 1,000 km of KN12PQ, every tenth a
// dupe: 360 count. Given alone, it brings the centre (PWWLo) and the call.
TEST(MapCommand, MapOfAGeneratedContestLog) {
  TempDir dir;
  std::mt19937 rng(400);
  WriteBytes(dir.File("contest.edi"), testing_support::GeneratedEdiLog("KN12PQ", 400, rng, 2000, 1800));
  const RunResult r = Cli({"map", "-o", "contest.png", "contest.edi"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("contest.png: 360 stations within ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" km of KN12PQ, "), std::string::npos) << r.out;
  EXPECT_EQ(Lines(r.out), 1u);
  const std::string png = dir.File("contest.png");
  EXPECT_EQ(ReadBytes(png).substr(0, 8), std::string(kPngSignature, 8));
  EXPECT_GT(PixelsOf(png, vistrum::map::kOdxColour), 10);  // the ODX marked
  EXPECT_GT(PixelsOf(png, vistrum::map::kStationColour), 1000);

  // The same log from standard input.
  const RunResult piped =
      Cli({"map", "--own", "KN12PQ", "-o", "piped.png", "-"}, ReadBytes(dir.File("contest.edi")), dir.path());
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("piped.png: 360 stations within ", 0), 0u) << piped.out;

  // The same with a grid, a beam and its long path, as SVG.
  const RunResult svg = Cli({"map", "--grid", "--beam", "KN22TK", "--long", "--radius", "1500", "--size", "600",
                             "-o", "contest.svg", "contest.edi"},
                            "", dir.path());
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(ReadBytes(dir.File("contest.svg")).substr(0, 5), "<?xml");
}

// A database as a source: all its stations, those within the radius drawn.
TEST(MapCommand, MapOfADatabase) {
  TempDir dir;
  std::mt19937 rng(500);
  WriteBytes(dir.File("calls.dat"),
             testing_files::OurDatabaseBytes(testing_support::GeneratedStations(500, "JO65FR", rng, 4000, 4000)));
  const RunResult all = Cli({"map", "--own", "jo65fr", "-o", "all.png", "calls.dat"}, "", dir.path());
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out.rfind("all.png: 500 stations within ", 0), 0u) << all.out;
  const RunResult near = Cli({"map", "--own", "JO65FR", "--radius", "300", "-o", "near.png", "calls.dat"}, "", dir.path());
  ASSERT_EQ(near.status, 0) << near.err;
  EXPECT_NE(near.out.find(" beyond\n"), std::string::npos) << near.out;
}

// A call list in UTF-16 with its byte-order mark, and an ADIF export
// without one in either byte order, as one logger writes its files, are
// read as build reads them.
TEST(MapCommand, Utf16Inputs) {
  TempDir dir;
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("QA1AAA,JO62QM\r\nQB1BBB,KO24PQ\r\n")) utf16 += std::string{c, '\0'};
  WriteBytes(dir.File("calls.txt"), utf16);
  const RunResult r = Cli({"map", "--own", "JO65FR", "-o", "m.png", "calls.txt"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("m.png: 2 stations within ", 0), 0u) << r.out;
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    std::string adif;
    for (const char c : std::string("HRD export\r\n<EOH>\r\n<CALL:6>QA1AAA<GRIDSQUARE:6>JO62QM<EOR>\r\n"
                                    "<CALL:6>QB1BBB<GRIDSQUARE:6>KO24PQ<EOR>\r\n")) {
      adif += big ? std::string{'\0', c} : std::string{c, '\0'};
    }
    WriteBytes(dir.File("log.adi"), adif);
    const RunResult m = Cli({"map", "--own", "JO65FR", "-o", "a.png", "log.adi"}, "", dir.path());
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(m.out.rfind("a.png: 2 stations within ", 0), 0u) << m.out;
  }
}

// Locators and calls on the command line resolve as the window's query
// does: a square narrowed, a call looked up in --db (or VISTRUM.INI's).
TEST(MapCommand, StationsGivenByLocatorAndCall) {
  TempDir dir;
  testing_files::WriteDatabase(dir.File("calls.dat"), {vistrum::MakeCallRecord("QA1AAA", "JO62QM", ""),
                                                       vistrum::MakeCallRecord("QB1BBB", "", "KO24PQ"),
                                                       vistrum::MakeCallRecord("QC1CCC", "JN58", "")});
  const RunResult r = Cli({"map", "--own", "JO65FR", "--db", "calls.dat", "-o", "m.png", "--", "qa1aaa", "QB1BBB",
                           "QC1CCC", "JO50", "IO91WM"},
                          "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("m.png: 5 stations within ", 0), 0u) << r.out;
  // QC1CCC's record holds a square only, as does the entry JO50: both are
  // narrowed, and the summary says so.
  EXPECT_NE(r.out.find(", 5 named, 2 narrowed from a square\n"), std::string::npos) << r.out;

  // VISTRUM.INI gives the own locator and the database.
  WriteBytes(dir.File("VISTRUM.INI"), "File=calls.dat\r\nOwnWWL=JO65FR\r\n");
  const RunResult ini = Cli({"map", "-o", "ini.png", "QA1AAA"}, "", dir.path());
  ASSERT_EQ(ini.status, 0) << ini.err;
  EXPECT_EQ(ini.out.rfind("ini.png: 1 station within 400 km of JO65FR", 0), 0u) << ini.out;
}

// Without the coastline data the map is drawn without coastlines, after one
// line naming the package.
TEST(MapCommand, MissingCoastlineDataIsOneLine) {
  TempDir dir;
  const std::string shp = dir.File("none/GSHHS_c_L1.shp");
  const RunResult r = testing_files::Run(
      {"/usr/bin/env", "VISTRUM_COASTLINES=" + shp, VISTRUM_CLI, "map", "--own", "JO65FR", "-o", "m.png", "JO62QM"},
      "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "vistrum-cli: map: no coastlines: " + shp +
                       " is missing (install the Debian package python-cartopy-data)\n");
  EXPECT_EQ(ReadBytes(dir.File("m.png")).substr(0, 8), std::string(kPngSignature, 8));
}

// Each bad input: one line on standard error, the documented status, no
// map written.
TEST(MapCommand, BadInputsAreOneLine) {
  TempDir dir;
  testing_files::WriteDatabase(dir.File("calls.dat"), {vistrum::MakeCallRecord("QA1AAA", "JO62QM", ""),
                                                       vistrum::MakeCallRecord("QD1DDD", "", ""),
                                                       vistrum::MakeCallRecord("QE1EEE", "JO65", "")});
  WriteBytes(dir.File("broken.edi"), "[REG1TEST;1]\nPWWLo=JO65FR\nPCall=QA0AAA\n");
  WriteBytes(dir.File("binary.dat"), std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0QA1AAA,JO62QM\n", 30));
  const std::string folder = dir.File("no/such/folder/m.png");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole of standard error, or its start when it ends in "..."
  };
  const std::string db = "--db=calls.dat";
  const Case cases[] = {
      {{"--own", "JO65FR", db, "-o", "m.png", "QZ9ZZZ"}, 1, "vistrum-cli: map: unknown call \"QZ9ZZZ\"\n"},
      {{"--own", "JO65FR", db, "-o", "m.png", "QD1DDD"}, 1,
       "vistrum-cli: map: \"QD1DDD\" has no locator in the database\n"},
      {{"--own", "JO65FR", db, "--beam", "QZ9ZZZ", "-o", "m.png"}, 1,
       "vistrum-cli: map: --beam: unknown call \"QZ9ZZZ\"\n"},
      // No heading to the own square or one beside it, as rotate turns to none.
      {{"--own", "JO65FR", db, "--beam", "JO64", "-o", "m.png"}, 1,
       "vistrum-cli: map: --beam: JO64 borders the own square JO65: a sub-square narrowed from it lies at the own "
       "square's edge, no bearing to the station\n"},
      {{"--own", "JO65FR", db, "--beam", "qe1eee", "-o", "m.png"}, 1,
       "vistrum-cli: map: --beam: QE1EEE's first locator JO65 is the own square: a sub-square narrowed from it lies "
       "at the own square's edge, no bearing to the station\n"},
      {{"--own", "JO65FR", "--radius", "100", "-o", "m.png", "PM95"}, 1,
       "vistrum-cli: map: no station within 100 km of JO65FR\n"},
      {{"--own", "JO65FR", "-o", folder, "JO62QM"}, 2, "vistrum-cli: map: cannot write " + folder + ": ..."},
      {{"--own", "JO65FR", "JO62QM"}, 2,
       "vistrum-cli: map: no output given (-o OUT.png or -o OUT.svg) (try 'vistrum-cli --help')\n"},
      {{"--own", "JO65FR", "-o", "m.jpg", "JO62QM"}, 2,
       "vistrum-cli: map: the output \"m.jpg\" must end in .png or .svg (try 'vistrum-cli --help')\n"},
      {{"--own", "JO65FR", "--radius", "99", "-o", "m.png"}, 2,
       "vistrum-cli: map: --radius must be a whole number of km from 100 to 20000 (try 'vistrum-cli --help')\n"},
      {{"--own", "JO65FR", "--radius", "20001", "-o", "m.png"}, 2,
       "vistrum-cli: map: --radius must be a whole number of km from 100 to 20000 (try 'vistrum-cli --help')\n"},
      {{"--own", "JO65FR", "--size", "199", "-o", "m.png"}, 2,
       "vistrum-cli: map: --size must be a whole number of pixels from 200 to 8000 (try 'vistrum-cli --help')\n"},
      {{"--own", "JO65FR", "--long", "-o", "m.png"}, 2,
       "vistrum-cli: map: --long needs a --beam TARGET (try 'vistrum-cli --help')\n"},
      {{"--own", "JO65FZ", "-o", "m.png"}, 2, "vistrum-cli: map: own locator \"JO65FZ\": the sixth character must be A to X\n"},
      {{"-o", "m.png", "JO62QM"}, 2,
       "vistrum-cli: map: no own locator (give --own LOCATOR or an OwnWWL line in VISTRUM.INI)\n"},
      {{"--own", "JO65FR", "-o", "m.png", "missing.adi"}, 2, "vistrum-cli: map: cannot open missing.adi: ..."},
      {{"--own", "JO65FR", "-o", "m.png", "broken.edi"}, 2, "vistrum-cli: map: broken.edi is not an EDI log: ..."},
      {{"--own", "JO65FR", "-o", "m.png", "binary.dat"}, 2,
       "vistrum-cli: map: binary.dat is a binary file, not station data (no EDI, ADIF or ADX log, call list or "
       "history, nor a call database)\n"},
      {{"--own", "JO65FR", "--db", "nothing.dat", "-o", "m.png"}, 2,
       "vistrum-cli: map: cannot open the call database \"nothing.dat\": ..."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"map"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const RunResult r = Cli(args, "", dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    const std::size_t dots = c.err.size() >= 3 && c.err.compare(c.err.size() - 3, 3, "...") == 0 ? 3 : 0;
    if (dots) {
      EXPECT_EQ(r.err.substr(0, c.err.size() - dots), c.err.substr(0, c.err.size() - dots)) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.png")));
  }
}

// --json prints what was drawn in place of the summary: the centre, the
// scale and the rim, and every station with its pixel (unrounded; its
// distance from the centre times km_per_px is its geodesic distance),
// whether it is named, whether it is a record's second locator, and the
// square a square-only record was narrowed from.
TEST(MapCommand, JsonSaysWhatWasDrawn) {
  TempDir dir;
  std::mt19937 rng(1500);
  WriteBytes(dir.File("calls.dat"),
             testing_files::OurDatabaseBytes(testing_support::GeneratedStations(1500, "JO65FR", rng, 600, 600)));
  testing_files::WriteDatabase(dir.File("special.dat"), {vistrum::MakeCallRecord("QA1AAA", "JO62QM", "JO43XA"),
                                                         vistrum::MakeCallRecord("QC1CCC", "JN58", "")});
  const RunResult text = Cli({"map", "--own", "JO65FR", "-o", "m.png", "calls.dat", "special.dat"}, "", dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  // Stations are counted as the sources hold them, the second locator
  // apart.
  EXPECT_EQ(text.out.rfind("m.png: 1,502 stations and 1 second locator within ", 0), 0u) << text.out;
  EXPECT_NE(text.out.find(", 1 narrowed from a square"), std::string::npos) << text.out;

  const RunResult r = Cli({"map", "--own", "JO65FR", "--json", "-o", "m.png", "calls.dat", "special.dat"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<nlohmann::json> lines = testing_support::JsonLines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  const nlohmann::json& j = lines[0];
  EXPECT_DOUBLE_EQ(j["centre"]["x"].get<double>(), 500);
  EXPECT_DOUBLE_EQ(j["centre"]["y"].get<double>(), 500);
  const double kmPerPx = j["km_per_px"].get<double>();
  EXPECT_GT(j["radius_km"].get<double>(), 0);
  EXPECT_FALSE(j.contains("squares"));
  ASSERT_EQ(j["stations"].size(), 1503u);
  const vistrum::map::Projection p(vistrum::map::LocatorDegrees("JO65FR"), 1e9, vistrum::map::Pixel{}, 1);
  std::size_t named = 0, seconds = 0;
  for (const nlohmann::json& s : j["stations"]) {
    const std::string locator = s["locator"].get<std::string>();
    const double px = std::hypot(s["x"].get<double>() - 500, s["y"].get<double>() - 500);
    ASSERT_NEAR(px * kmPerPx, p.PolarOf(vistrum::map::LocatorDegrees(locator)).km, 1e-6) << locator;
    named += s["named"].get<bool>();
    seconds += s["second"].get<bool>();
    EXPECT_FALSE(s.contains("band"));
    const std::string call = s["call"].get<std::string>();
    if (call == "QA1AAA" && s["second"].get<bool>()) EXPECT_EQ(locator, "JO43XA");
    if (call == "QC1CCC") {
      EXPECT_EQ(s["narrowed_from"], "JN58");
      EXPECT_EQ(locator.substr(0, 4), "JN58");
    } else {
      EXPECT_FALSE(s.contains("narrowed_from")) << call;
    }
  }
  EXPECT_EQ(seconds, 1u);
  EXPECT_GT(named, 10u);
}

// --squares shades the squares of the logs' counting QSOs (an EDI log's as
// the contest check counts them, an ADIF log's every QSO with a locator);
// a log on several bands gives each station its band.
TEST(MapCommand, WorkedSquaresAndBands) {
  TempDir dir;
  std::mt19937 rng(40);
  WriteBytes(dir.File("contest.edi"), testing_support::GeneratedEdiLog("JO65FR", 40, rng, 300, 300));
  WriteBytes(dir.File("log.adi"),
             "<ADIF_VER:5>3.1.4 <EOH>\n"
             "<CALL:6>QA1AAA <BAND:2>2m <GRIDSQUARE:6>JO62QM <QSO_DATE:8>20240302 <TIME_ON:4>1200 <EOR>\n"
             "<CALL:6>QA1AAA <BAND:4>70cm <GRIDSQUARE:6>JO62QM <QSO_DATE:8>20240302 <TIME_ON:4>1300 <EOR>\n"
             "<CALL:6>QB1BBB <BAND:2>2m <GRIDSQUARE:4>JO43 <QSO_DATE:8>20240302 <TIME_ON:4>1400 <EOR>\n"
             "<CALL:6>QC1CCC <BAND:2>2m <QSO_DATE:8>20240302 <TIME_ON:4>1500 <EOR>\n");
  const RunResult adif = Cli({"map", "--own", "JO65FR", "--squares", "--json", "-o", "m.png", "log.adi"}, "", dir.path());
  ASSERT_EQ(adif.status, 0) << adif.err;
  const nlohmann::json j = testing_support::JsonLines(adif.out).at(0);
  ASSERT_TRUE(j.contains("squares"));
  EXPECT_EQ(j["squares"], nlohmann::json::parse(R"([{"square":"JO43","qsos":1},{"square":"JO62","qsos":2}])"));
  std::multiset<std::string> bands;
  for (const nlohmann::json& s : j["stations"]) bands.insert(s["call"].get<std::string>() + " " + s["band"].get<std::string>());
  EXPECT_EQ(bands, (std::multiset<std::string>{"QA1AAA 144MHz", "QA1AAA 432MHz", "QB1BBB 144MHz"}));

  // The contest log's counting QSOs (36 of 40) by square, with the ADIF
  // log's; the summary counts the squares.
  const RunResult both =
      Cli({"map", "--own", "JO65FR", "--squares", "--json", "-o", "m.png", "contest.edi", "log.adi"}, "", dir.path());
  ASSERT_EQ(both.status, 0) << both.err;
  std::uint64_t qsos = 0;
  const nlohmann::json all = testing_support::JsonLines(both.out).at(0);
  for (const nlohmann::json& sq : all["squares"]) qsos += sq["qsos"].get<std::uint64_t>();
  EXPECT_EQ(qsos, 36u + 3u);
  const RunResult summary = Cli({"map", "--own", "JO65FR", "--squares", "-o", "m.png", "contest.edi"}, "", dir.path());
  ASSERT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.out.find(" squares worked\n"), std::string::npos) << summary.out;
}

// --unit mi: the radius, the rings and the summary in statute miles.
TEST(MapCommand, MilesAsQrbGivesThem) {
  TempDir dir;
  const RunResult r = Cli({"map", "--own", "JO65FR", "--unit", "mi", "--radius", "1000", "-o", "m.png", "JO62QM"}, "",
                          dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "m.png: 1 station within 1,000 mi of JO65FR, 1 named\n");
  // The whole earth reaches 12,430 mi: a larger radius says the rim's.
  for (const char* radius : {"20000", "13000"}) {
    SCOPED_TRACE(radius);
    const RunResult w = Cli({"map", "--own", "JO65FR", "--unit", "mi", "--radius", radius, "-o", "m.png", "JO62QM"},
                            "", dir.path());
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.out, "m.png: 1 station within 12,430 mi of JO65FR, 1 named\n");
  }
  const RunResult json = Cli({"map", "--own", "JO65FR", "--unit", "mi", "--radius", "1000", "--json", "-o", "m.png",
                              "JO62QM"},
                             "", dir.path());
  EXPECT_NEAR(testing_support::JsonLines(json.out).at(0)["radius_km"].get<double>(), 1609.344, 1e-9);
  const RunResult bad = Cli({"map", "--own", "JO65FR", "--unit", "ft", "-o", "m.png", "JO62QM"}, "", dir.path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "vistrum-cli: map: unknown unit \"ft\" (km or mi) (try 'vistrum-cli --help')\n");
}

// The summary names the map's file as every message names one: a control
// character in it escaped.
TEST(MapCommand, TheSummaryEscapesTheFileName) {
  TempDir dir;
  const RunResult r = Cli({"map", "--own", "JO65FR", "-o", "m\tap\x1b.png", "JO62QM"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("m\\x09ap\\x1B.png: 1 station within ", 0), 0u) << r.out;
}

// Coastline data that cannot be read whole is said, and the map drawn
// with what could be read.
TEST(MapCommand, CoastlinesReadInPartAreSaid) {
  TempDir dir;
  const std::string shp = dir.File("coast.shp");
  SHPHandle h = SHPCreate(shp.c_str(), SHPT_POLYGON);
  ASSERT_NE(h, nullptr);
  const auto write = [&](std::vector<double> lat, std::vector<double> lon) {
    SHPObject* o = SHPCreateSimpleObject(SHPT_POLYGON, static_cast<int>(lat.size()), lon.data(), lat.data(), nullptr);
    SHPWriteObject(h, -1, o);
    SHPDestroyObject(o);
  };
  write({50, 50, 60, 60, 50}, {10, 20, 20, 10, 10});
  write({50, 95, 60, 50}, {30, 30, 40, 30});  // a latitude of 95
  SHPClose(h);
  const RunResult r = testing_files::Run(
      {"/usr/bin/env", "VISTRUM_COASTLINES=" + shp, VISTRUM_CLI, "map", "--own", "JO65FR", "-o", "m.png", "JO62QM"},
      "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "vistrum-cli: map: coastlines: " + shp + ": 1 polygon or ring cannot be read whole; drawn without them\n");
}

TEST(MapCommand, HelpShowsTheCommand) {
  const RunResult r = Cli({"map", "--help"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("vistrum-cli map [--own L]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("python-cartopy-data"), std::string::npos);
  const RunResult all = Cli({"--help"});
  EXPECT_NE(all.out.find("map"), std::string::npos);
}

}  // namespace

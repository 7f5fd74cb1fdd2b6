// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli map as a user runs it: a generated contest log, a database,
// stations given on the command line, the map without coastline data, and
// every bad input as one line with its exit status.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "map/map.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/cli_run.hpp"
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
  EXPECT_NE(r.out.find(", 5 named\n"), std::string::npos) << r.out;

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
                                                       vistrum::MakeCallRecord("QD1DDD", "", "")});
  WriteBytes(dir.File("broken.edi"), "[REG1TEST;1]\nPWWLo=JO65FR\nPCall=QA0AAA\n");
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

TEST(MapCommand, HelpShowsTheCommand) {
  const RunResult r = Cli({"map", "--help"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("vistrum-cli map [--own L]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("python-cartopy-data"), std::string::npos);
  const RunResult all = Cli({"--help"});
  EXPECT_NE(all.out.find("map"), std::string::npos);
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Maps as vistrum-cli map draws them, each step the command takes (the
// source read, the coastlines read, the layout, the PNG written), on
// generated data in a temporary folder:
//   MapDatabase/Vistrum  a call database of 132,000 stations, all within
//                        1,500 km of JO65FR, drawn with --radius 1500
//   MapContest/Vistrum   an EDI contest log of 1,000 QSOs (900 counting)
//                        within about 1,000 km, the radius automatic
//   MapWholeEarth/Vistrum  the whole earth around JO65FR, 8000 pixels,
//                        the same log's stations on it
// Times are wall-clock (Google Benchmark's real_time, which scripts/bench reads).
// scripts/bench holds the first two to under a second, the third to 3 s. Calls and locators are
// pseudo-random (std::mt19937, seeds 132 and 1000).

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "map/coastlines.hpp"
#include "map/map.hpp"
#include "map/sources.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/station_generator.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace map = vistrum::map;

const testing_support::TempDir& Folder() {
  static const testing_support::TempDir folder;
  return folder;
}

void DrawFrom(benchmark::State& state, const std::string& source, const std::string& own, std::int32_t radius,
              int size = 1000) {
  const std::string out = Folder().File("map.png");
  std::size_t drawn = 0;
  for (auto _ : state) {
    map::MapInput input;
    if (vistrum::FileResult r = map::AddFileSource(source, own, input, [](const std::string&) {}); !r) {
      state.SkipWithError(r.reason().c_str());
      return;
    }
    map::Coastlines coast;
    map::MapPicture picture;
    if (map::ReadCoastlines(map::CoastlinePath(), coast)) picture.coastlines = &coast;
    picture.ownLocator = own.empty() ? input.ediLocator : own;
    picture.ownCall = input.ediCall;
    picture.radiusKm = radius;
    picture.size = size;
    picture.source = map::SourceLine(input);
    picture.stations = std::move(input.stations);
    const map::MapLayout layout = map::LayoutMap(picture);
    if (vistrum::FileResult r = map::WriteMap(picture, layout, out); !r) {
      state.SkipWithError(r.reason().c_str());
      return;
    }
    drawn = layout.placed.size();
  }
  state.counters["stations"] = static_cast<double>(drawn);
}

void MapDatabase(benchmark::State& state) {
  static const std::string path = [] {
    std::mt19937 rng(132);
    const std::string p = Folder().File("calls.dat");
    testing_files::WriteBytes(
        p, testing_files::OurDatabaseBytes(testing_support::GeneratedStations(132000, "JO65FR", rng, 2300, 2000)));
    return p;
  }();
  DrawFrom(state, path, "JO65FR", 1500);
}

const std::string& ContestLog() {
  static const std::string path = [] {
    std::mt19937 rng(1000);
    const std::string p = Folder().File("contest.edi");
    testing_files::WriteBytes(p, testing_support::GeneratedEdiLog("JO65FR", 1000, rng, 2000, 1800));
    return p;
  }();
  return path;
}

void MapContest(benchmark::State& state) { DrawFrom(state, ContestLog(), "", 0); }

void MapWholeEarth(benchmark::State& state) { DrawFrom(state, ContestLog(), "", map::kMaxRadiusKm, map::kMaxSize); }

BENCHMARK(MapDatabase)->Name("MapDatabase/Vistrum")->Unit(benchmark::kMillisecond);
BENCHMARK(MapContest)->Name("MapContest/Vistrum")->Unit(benchmark::kMillisecond);
BENCHMARK(MapWholeEarth)->Name("MapWholeEarth/Vistrum")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

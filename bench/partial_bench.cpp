// SPDX-License-Identifier: GPL-3.0-or-later
// The partial-call lookup on a database of 132,000 stations and a
// MASTER.SCP list of the real one's size (about 85,000 calls, 535 kB),
// both made at start in a temporary folder (and removed at the end):
// distinct pseudo-random call signs (testing_support::RandomCall, std::mt19937
// seed 22) sorted by vistrum::CompareCalls behind a header record, each with
// two 6-character locators; the list holds a fifth of the database's calls
// and as many others, behind a comment header, one call a line. The files
// have just been written, so they are hot in the page cache, as a file read
// at every typed character is.
//
//   Partial db+scp/...  one lookup of a fragment in both sources
//   Partial db/...      the same in the database alone (the window's)
//     Vistrum           vistrum::FindPartial: both files opened and read
//                       for each lookup, matched by the prefix, contains and
//                       one-edit rules, the best 20 nearest first from
//                       JO65FR with their distances, and the count of more
//     substring floor   std::string_view::find of the fragment in each call
//                       of the same records and list already in memory,
//                       counting the calls that hold it: the floor
// The fragments: 64 pieces of 3 or 4 characters cut from calls of the
// database, in a fixed order; the counter "candidates" is the mean number
// each lookup gave.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calldb/call_file.hpp"
#include "query/partial.hpp"
#include "tests/support/random_calls.hpp"
#include "tests/support/random_locators.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

constexpr std::size_t kStations = 132000;
constexpr std::size_t kScpCalls = 85456;  // the lines of the 2023 MASTER.SCP, less its header
constexpr std::size_t kFragments = 64;

struct Fixture {
  testing_support::TempDir folder;
  std::string dbPath = folder.File("calls.dat"), scpPath = folder.File("MASTER.SCP");
  std::vector<vistrum::CallRecord> records;  // sorted, without the header
  std::vector<std::string> scpCalls;
  std::vector<std::string> fragments;
  std::string problem;

  Fixture() {
    std::mt19937 rng(22);
    const auto less = [](const std::string& a, const std::string& b) { return vistrum::CompareCalls(a, b) < 0; };
    std::vector<std::string> calls;
    while (calls.size() < kStations + kScpCalls) {
      while (calls.size() < kStations + kScpCalls) calls.push_back(testing_support::RandomCall(rng));
      std::sort(calls.begin(), calls.end(), less);
      calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    }
    std::shuffle(calls.begin(), calls.end(), rng);
    std::vector<std::string> stations(calls.begin(), calls.begin() + kStations);
    std::sort(stations.begin(), stations.end(), less);
    for (const std::string& call : stations) {
      records.push_back(vistrum::MakeCallRecord(call, testing_support::RandomLocator(rng),
                                                testing_support::RandomLocator(rng)));
    }
    scpCalls.assign(calls.begin(), calls.begin() + kScpCalls / 5);
    scpCalls.insert(scpCalls.end(), calls.begin() + kStations, calls.begin() + kStations + (kScpCalls - scpCalls.size()));
    std::sort(scpCalls.begin(), scpCalls.end(), less);
    for (std::size_t i = 0; i < kFragments; ++i) {
      const std::string& call = stations[rng() % stations.size()];
      const std::size_t n = std::min<std::size_t>(3 + rng() % 2, call.size());
      fragments.push_back(call.substr(rng() % (call.size() - n + 1), n));
    }
    Write();
  }

  void Write() {
    std::FILE* db = std::fopen(dbPath.c_str(), "wb");
    std::FILE* scp = std::fopen(scpPath.c_str(), "wb");
    bool ok = db != nullptr && scp != nullptr;
    if (ok) {
      const vistrum::CallRecord header = vistrum::MakeCallDbHeader(records.size());
      ok = std::fwrite(&header, sizeof header, 1, db) == 1 &&
           std::fwrite(records.data(), sizeof(vistrum::CallRecord), records.size(), db) == records.size();
      ok = std::fputs("#\n# Release 2026.12.01.00\n# made for the partial-call benchmark\n#\n", scp) >= 0 && ok;
      for (const std::string& call : scpCalls) ok = std::fprintf(scp, "%s\n", call.c_str()) > 0 && ok;
    }
    if (db != nullptr) ok = std::fclose(db) == 0 && ok;
    if (scp != nullptr) ok = std::fclose(scp) == 0 && ok;
    if (!ok) problem = "cannot write the fixture's files";
  }
};

Fixture* fixture = nullptr;

void PartialVistrum(benchmark::State& state, bool withScp) {
  if (!fixture->problem.empty()) return state.SkipWithError(fixture->problem.c_str());
  vistrum::PartialRequest request;
  request.own = "JO65FR";
  request.database = fixture->dbPath;
  if (withScp) request.scp = fixture->scpPath;
  std::size_t i = 0;
  std::int64_t candidates = 0;
  for (auto _ : state) {
    request.fragment = fixture->fragments[i];
    const vistrum::PartialAnswer answer = vistrum::FindPartial(request);
    if (!answer.database || !answer.scp || answer.stations != kStations) {
      return state.SkipWithError("a lookup could not read its files");
    }
    candidates += static_cast<std::int64_t>(answer.candidates.size());
    benchmark::DoNotOptimize(answer.candidates.data());
    i = (i + 1) % fixture->fragments.size();
  }
  state.counters["candidates"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
}

void PartialFloor(benchmark::State& state, bool withScp) {
  if (!fixture->problem.empty()) return state.SkipWithError(fixture->problem.c_str());
  std::size_t i = 0;
  std::int64_t holding = 0;
  for (auto _ : state) {
    const std::string_view fragment = fixture->fragments[i];
    std::int64_t n = 0;
    for (const vistrum::CallRecord& r : fixture->records) n += vistrum::CallView(r).find(fragment) != std::string_view::npos;
    if (withScp) {
      for (const std::string& call : fixture->scpCalls) n += std::string_view(call).find(fragment) != std::string_view::npos;
    }
    holding += n;
    benchmark::DoNotOptimize(n);
    i = (i + 1) % fixture->fragments.size();
  }
  state.counters["candidates"] = benchmark::Counter(static_cast<double>(holding), benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Fixture made;
  fixture = &made;
  for (const bool withScp : {true, false}) {
    const std::string set = withScp ? "Partial db+scp/" : "Partial db/";
    benchmark::RegisterBenchmark((set + "Vistrum").c_str(), PartialVistrum, withScp)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((set + "substring floor").c_str(), PartialFloor, withScp)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

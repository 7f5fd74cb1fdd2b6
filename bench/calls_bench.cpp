// SPDX-License-Identifier: GPL-3.0-or-later
// The call database lookup side by side with its peers, on one generated
// database of 1,000,000 records made at start in a temporary folder (and
// removed at the end): pseudo-random call signs (std::mt19937, seed 38),
// each with two 6-character locators, made with vistrum::MakeCallRecord and
// sorted by vistrum::CompareCalls behind the unread record 0. Both files have
// just been written, so they are hot in the page cache.
//
//   FindCall present/...  4,096 calls of the database, in a fixed order
//   FindCall absent/...   4,096 calls that are not in it
//     Vistrum             vistrum::CallDatabase::FindCall; the counters
//                         "reads" and "most_reads" are the mean and the
//                         largest CallDatabase::LastReads() of the lookups
//     SQLite              the same records in
//                         calls(call TEXT PRIMARY KEY, wwl1, wwl2) WITHOUT
//                         ROWID, one prepared SELECT of both locators
//     lower_bound         std::lower_bound over the records in memory: the
//                         floor without I/O
//     pread               one bare pread of one 38-byte record of the same
//                         database file, at each record the set's lookups
//                         probe in turn (a binary search over records 1 on,
//                         as FindCall's): FindCall reads one record per
//                         probe and caches nothing, so its floor is "reads"
//                         such preads (scripts/bench prints the ratio to
//                         that floor as its target)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/random_calls.hpp"
#include "tests/support/random_locators.hpp"
#include "tests/support/temp_dir.hpp"

#ifdef VISTRUM_BENCH_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr std::size_t kRecords = 1000000;
constexpr std::size_t kQueries = 4096;

bool CallLess(std::string_view a, std::string_view b) { return vistrum::CompareCalls(a, b) < 0; }

struct Fixture {
  testing_support::TempDir folder;  // removed with everything in it
  std::string vistrumPath, sqlitePath;
  std::vector<vistrum::CallRecord> records;  // sorted, without record 0
  std::vector<std::string> present, absent;
  std::vector<off_t> presentProbes, absentProbes;  // offsets of the records their lookups read
  std::string problem;  // why the fixture could not be made, or empty

  Fixture() {
    vistrumPath = folder.File("calls.dat");
    sqlitePath = folder.File("calls.sqlite");
    MakeRecords();
    WriteVistrum();
#ifdef VISTRUM_BENCH_SQLITE
    WriteSqlite();
#endif
  }

  void MakeRecords() {
    std::mt19937 rng(38);
    // A sixteenth more distinct calls than the database holds.
    std::vector<std::string> calls;
    while (calls.size() < kRecords + kRecords / 16) {
      while (calls.size() < kRecords + kRecords / 16) calls.push_back(testing_support::RandomCall(rng));
      std::sort(calls.begin(), calls.end(), CallLess);
      calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    }
    // Keep kRecords of them, spread over the whole range, and take the rest
    // as absent calls.
    std::vector<std::string> kept, dropped;
    const std::size_t surplus = calls.size() - kRecords;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      // Bresenham: exactly `surplus` of them are dropped, evenly.
      const bool drop = (i + 1) * surplus / calls.size() != i * surplus / calls.size();
      (drop ? dropped : kept).push_back(calls[i]);
    }
    records.reserve(kRecords);
    for (const std::string& call : kept) {
      records.push_back(vistrum::MakeCallRecord(call, testing_support::RandomLocator(rng), testing_support::RandomLocator(rng)));
    }
    for (std::size_t i = 0; i < kQueries; ++i) {
      present.push_back(kept[rng() % kept.size()]);
      absent.push_back(dropped[rng() % dropped.size()]);
    }
    for (const std::string& call : present) AddProbes(call, presentProbes);
    for (const std::string& call : absent) AddProbes(call, absentProbes);
  }

  // The file offsets a binary search for `call` reads, over records 1 to
  // kRecords of the file (records[n - 1] is record n), taking the middle of
  // lo and hi rounded down as FindCall does.
  void AddProbes(std::string_view call, std::vector<off_t>& probes) const {
    std::int64_t lo = 1, hi = static_cast<std::int64_t>(records.size()) + 1;
    while (lo <= hi) {
      const std::int64_t mid = (lo + hi) / 2;
      if (mid == static_cast<std::int64_t>(records.size()) + 1) return;
      probes.push_back(static_cast<off_t>(mid) * static_cast<off_t>(vistrum::kCallRecordSize));
      const int order = vistrum::CompareCalls(call, vistrum::CallView(records[static_cast<std::size_t>(mid - 1)]));
      if (order == 0) return;
      if (order > 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }

  void WriteVistrum() {
    std::FILE* f = std::fopen(vistrumPath.c_str(), "wb");
    if (f == nullptr) {
      problem = "cannot write " + vistrumPath;
      return;
    }
    const vistrum::CallRecord unread = vistrum::MakeCallRecord("", "", "");
    bool ok = std::fwrite(&unread, sizeof unread, 1, f) == 1;
    ok = ok && std::fwrite(records.data(), sizeof(vistrum::CallRecord), records.size(), f) == records.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) problem = "cannot write " + vistrumPath;
  }

#ifdef VISTRUM_BENCH_SQLITE
  void WriteSqlite() {
    sqlite3* db = nullptr;
    if (sqlite3_open(sqlitePath.c_str(), &db) != SQLITE_OK) {
      problem = "cannot make " + sqlitePath;
      sqlite3_close(db);
      return;
    }
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                 "CREATE TABLE calls(call TEXT PRIMARY KEY, wwl1, wwl2) WITHOUT ROWID; BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO calls VALUES(?1, ?2, ?3)", -1, &insert, nullptr);
    for (const vistrum::CallRecord& r : records) {
      const std::string call(vistrum::CallView(r)), wwl1 = vistrum::Wwl1Text(r), wwl2 = vistrum::Wwl2Text(r);
      sqlite3_bind_text(insert, 1, call.data(), static_cast<int>(call.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, wwl1.data(), static_cast<int>(wwl1.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, wwl2.data(), static_cast<int>(wwl2.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) problem = "cannot fill " + sqlitePath;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) problem = "cannot fill " + sqlitePath;
    sqlite3_close(db);
  }
#endif
};

Fixture* fixture = nullptr;

const std::vector<std::string>& Queries(bool present) { return present ? fixture->present : fixture->absent; }

// Counts the lookups that found their call, to check each row against its
// query set.
void ReportFound(benchmark::State& state, std::int64_t found, bool present) {
  const auto expected = present ? state.iterations() : 0;
  if (found != expected) state.SkipWithError("a lookup gave the wrong answer");
}

void FindCallVistrum(benchmark::State& state, bool present) {
  if (!fixture->problem.empty()) return state.SkipWithError(fixture->problem.c_str());
  vistrum::CallDatabase db;
  db.OpenCallFile(fixture->vistrumPath);
  if (!db.CallFileOpen()) return state.SkipWithError("cannot open the database");
  const std::vector<std::string>& queries = Queries(present);
  std::size_t i = 0;
  std::int64_t found = 0, reads = 0;
  int mostReads = 0;
  for (auto _ : state) {
    found += db.FindCall(queries[i]);
    benchmark::DoNotOptimize(db.CallBuffer());
    reads += db.LastReads();
    mostReads = std::max(mostReads, db.LastReads());
    i = (i + 1) % queries.size();
  }
  state.counters["reads"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
  state.counters["most_reads"] = mostReads;
  ReportFound(state, found, present);
}

void FindCallSqlite(benchmark::State& state, bool present) {
#ifdef VISTRUM_BENCH_SQLITE
  if (!fixture->problem.empty()) return state.SkipWithError(fixture->problem.c_str());
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  if (sqlite3_open_v2(fixture->sqlitePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "SELECT wwl1, wwl2 FROM calls WHERE call = ?1", -1, &select, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return state.SkipWithError("cannot open the SQLite database");
  }
  const std::vector<std::string>& queries = Queries(present);
  std::size_t i = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    const std::string& call = queries[i];
    sqlite3_bind_text(select, 1, call.data(), static_cast<int>(call.size()), SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW) {
      ++found;
      benchmark::DoNotOptimize(sqlite3_column_text(select, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
    }
    sqlite3_reset(select);
    i = (i + 1) % queries.size();
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  ReportFound(state, found, present);
#else
  (void)present;
  state.SkipWithError("skipped: SQLite (pkg-config sqlite3) was not found when building");
#endif
}

void FindCallLowerBound(benchmark::State& state, bool present) {
  if (!fixture->problem.empty()) return state.SkipWithError(fixture->problem.c_str());
  const std::vector<vistrum::CallRecord>& records = fixture->records;
  const std::vector<std::string>& queries = Queries(present);
  std::size_t i = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    const std::string_view call = queries[i];
    const auto before = [](const vistrum::CallRecord& r, std::string_view c) { return CallLess(vistrum::CallView(r), c); };
    const auto it = std::lower_bound(records.begin(), records.end(), call, before);
    if (it != records.end() && vistrum::CallView(*it) == call) {
      ++found;
      benchmark::DoNotOptimize(*it);
    }
    i = (i + 1) % queries.size();
  }
  ReportFound(state, found, present);
}

void PreadProbes(benchmark::State& state, bool present) {
  if (!fixture->problem.empty()) return state.SkipWithError(fixture->problem.c_str());
  const int fd = ::open(fixture->vistrumPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("cannot open the database");
  const std::vector<off_t>& offsets = present ? fixture->presentProbes : fixture->absentProbes;
  char record[vistrum::kCallRecordSize];
  std::size_t i = 0;
  bool shortRead = false;
  for (auto _ : state) {
    shortRead |= ::pread(fd, record, sizeof record, offsets[i]) != static_cast<ssize_t>(sizeof record);
    benchmark::DoNotOptimize(record);
    i = (i + 1) % offsets.size();
  }
  ::close(fd);
  // The probes a lookup of the set makes, for comparison with FindCall's
  // own count.
  state.counters["reads"] = static_cast<double>(offsets.size()) / static_cast<double>(kQueries);
  if (shortRead) state.SkipWithError("a pread read less than a record");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Fixture made;
  fixture = &made;
  for (const bool present : {true, false}) {
    const std::string set = present ? "FindCall present/" : "FindCall absent/";
    benchmark::RegisterBenchmark((set + "Vistrum").c_str(), FindCallVistrum, present);
    benchmark::RegisterBenchmark((set + "SQLite").c_str(), FindCallSqlite, present);
    benchmark::RegisterBenchmark((set + "lower_bound").c_str(), FindCallLowerBound, present);
    benchmark::RegisterBenchmark((set + "pread").c_str(), PreadProbes, present);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

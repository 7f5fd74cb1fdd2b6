// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a generated contest (tests/support/contest_generator.hpp) into a
// folder, one EDI log per station, for scripts/bench-score to time score
// with and without --cross. The last station sends no log, so that the
// cross-check has stations without log to count. With FAULTS (per mille of
// the QSOs, default 0), that many QSOs have the second station's copy of
// the first's call with two neighbouring characters swapped, so that the
// near calls are looked up as well: each a busted call, nothing else.
//   contest_gen DIR STATIONS DENSITY SEED [FAULTS]
// Prints "N logs, R records, F faults".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "tests/support/contest_generator.hpp"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: contest_gen DIR STATIONS DENSITY SEED [FAULTS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  testing_support::Contest contest = testing_support::GenerateContest(
      std::strtoul(argv[2], nullptr, 10), std::strtod(argv[3], nullptr),
      static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
  const unsigned long perMille = argc == 6 ? std::strtoul(argv[5], nullptr, 10) : 0;
  if (!contest.stations.empty()) contest.stations.back().sendsLog = false;
  // Every (1000 / FAULTS)-th QSO between two stations that send logs.
  std::size_t faults = 0;
  const std::size_t step = perMille == 0 ? 0 : 1000 / perMille;
  for (std::size_t i = 0; step != 0 && i < contest.qsos.size(); i += step) {
    testing_support::ContestQso& q = contest.qsos[i];
    if (!contest.stations[q.a].sendsLog || !contest.stations[q.b].sendsLog) continue;
    std::swap(q.callOfA[1], q.callOfA[2]);  // a letter and a digit: never alike
    ++faults;
  }
  std::size_t records = 0;
  const std::vector<std::string> logs = contest.Logs();
  for (std::size_t s = 0; s < contest.stations.size(); ++s) {
    if (!contest.stations[s].sendsLog) continue;
    const std::string path = dir + "/" + contest.FileName(s);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const std::string& log = logs[s];
    if (f == nullptr || std::fwrite(log.data(), 1, log.size(), f) != log.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "contest_gen: cannot write %s\n", path.c_str());
      return 1;
    }
    for (const char c : log) records += c == '\n';
  }
  std::printf("%zu logs, %zu records, %zu faults\n", contest.stations.size() - 1, records, faults);
  return 0;
}

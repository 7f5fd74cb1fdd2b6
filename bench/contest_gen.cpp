// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a generated contest (tests/support/contest_generator.hpp) into a
// folder, one EDI log per station, for scripts/bench-score to time score
// with and without --cross. The last station sends no log, so that the
// cross-check has stations without log to count.
//   contest_gen DIR STATIONS DENSITY SEED
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/contest_generator.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: contest_gen DIR STATIONS DENSITY SEED\n");
    return 2;
  }
  const std::string dir = argv[1];
  testing_support::Contest contest = testing_support::GenerateContest(
      std::strtoul(argv[2], nullptr, 10), std::strtod(argv[3], nullptr),
      static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
  if (!contest.stations.empty()) contest.stations.back().sendsLog = false;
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
  std::printf("%zu logs, %zu records\n", contest.stations.size() - 1, records);
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-calldb build on generated station data, timed as whole processes
// with their peak resident memory (ru_maxrss, the kernel's VmHWM), beside
// grep on the same file in the same run:
//
//   ADIF log      1,000,000 QSOs of 1,000 distinct stations, about 150 MB:
//                 a header, then records of 9 to 11 fields (CALL,
//                 QSO_DATE, TIME_ON, BAND, FREQ, MODE, RST_SENT, RST_RCVD,
//                 GRIDSQUARE, now and then NAME and COMMENT) as loggers
//                 export them; timed against grep -c -i '<eor>'
//   ADIF log      1,000,000 QSOs of 1,000,000 distinct stations
//   call list     130,000 lines "CALL,GRID,,," with "//" comments, as the
//                 community lists are
//
// Each build runs `runs` times (default 3) on files hot in the page cache;
// the median time and the largest peak memory are shown with the targets:
// the first log within 8 x grep and 16 MB, the second within 200 MB.
//   calldb_build_bench VISTRUM-CALLDB [RUNS]
// The generated files (about 300 MB) live in a temporary folder removed at
// the end. Calls and locators are pseudo-random (std::mt19937, seed 38).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/random_locators.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

struct Measured {
  int status = -1;
  double seconds = 0;
  long peakKb = 0;
};

// Runs argv with stdout to `out` and stderr to /dev/null (not stdout to
// /dev/null: grep then stops at its first match). The child's peak memory
// counts from the fork, so the parent keeps small: the files are made in a
// child of their own.
Measured RunTimed(const std::vector<std::string>& argv, const std::string& out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 1);
    ::dup2(null, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  Measured m;
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  m.peakKb = usage.ru_maxrss;
  return m;
}

struct Summary {
  double seconds = 0;  // median
  long peakKb = 0;     // largest
  int status = 0;      // of the last run
};

Summary RunMany(const std::vector<std::string>& argv, int runs, const std::string& out) {
  std::vector<double> times;
  Summary s;
  for (int i = 0; i < runs; ++i) {
    const Measured m = RunTimed(argv, out);
    times.push_back(m.seconds);
    s.peakKb = std::max(s.peakKb, m.peakKb);
    s.status = m.status;
  }
  std::sort(times.begin(), times.end());
  s.seconds = times[times.size() / 2];
  return s;
}

char Letter(std::mt19937& rng, int count) { return static_cast<char>('A' + rng() % count); }

// Distinct call signs of the common shapes, "/P" now and then.
std::vector<std::string> Calls(std::size_t count, std::mt19937& rng) {
  std::vector<std::string> calls;
  char buf[32];
  for (std::size_t i = 0; i < count; ++i) {
    // The number i written in base 26 after a prefix makes each distinct.
    std::string suffix;
    for (std::size_t n = i; suffix.size() < 3 || n != 0; n /= 26) suffix += static_cast<char>('A' + n % 26);
    std::snprintf(buf, sizeof buf, "%c%c%u%s%s", Letter(rng, 26), Letter(rng, 26), static_cast<unsigned>(rng() % 10),
                  suffix.c_str(), rng() % 16 == 0 ? "/P" : "");
    calls.push_back(buf);
  }
  return calls;
}

void Field(std::string& out, const char* name, const std::string& value) {
  out += '<';
  out += name;
  out += ':';
  out += std::to_string(value.size());
  out += '>';
  out += value;
  out += ' ';
}

bool WriteAdif(const std::string& path, std::size_t qsos, std::size_t stations, std::mt19937& rng) {
  const std::vector<std::string> calls = Calls(stations, rng);
  std::vector<std::string> grids;
  for (std::size_t i = 0; i < stations; ++i) grids.push_back(testing_support::RandomLocator(rng));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::string out = "Generated log for the calldb benchmark\n<ADIF_VER:5>3.1.4 <PROGRAMID:9>calldbgen <EOH>\n";
  const char* bands[] = {"160m", "80m", "40m", "20m", "15m", "10m", "6m", "2m"};
  const char* freqs[] = {"1.840000", "3.573000", "7.074000", "14.074000", "21.074000", "28.074000", "50.313000",
                         "144.174000"};
  const char* modes[] = {"FT8", "SSB", "CW", "FT4"};
  char date[16], time[16], rst[8];
  for (std::size_t q = 0; q < qsos; ++q) {
    // As many stations as QSOs: each one once, in a scrambled order (7919
    // is prime to 1,000,000); fewer: drawn at random.
    const std::size_t who = stations >= qsos ? q * 7919 % stations : rng() % stations;
    const unsigned band = rng() % 8;
    std::snprintf(date, sizeof date, "20%02u%02u%02u", 15 + static_cast<unsigned>(rng() % 10),
                  1 + static_cast<unsigned>(rng() % 12), 1 + static_cast<unsigned>(rng() % 28));
    std::snprintf(time, sizeof time, "%02u%02u%02u", static_cast<unsigned>(rng() % 24),
                  static_cast<unsigned>(rng() % 60), static_cast<unsigned>(rng() % 60));
    Field(out, "CALL", calls[who]);
    Field(out, "QSO_DATE", date);
    Field(out, "TIME_ON", time);
    Field(out, "BAND", bands[band]);
    Field(out, "FREQ", freqs[band]);
    Field(out, "MODE", modes[rng() % 4]);
    std::snprintf(rst, sizeof rst, "-%02u", static_cast<unsigned>(rng() % 25));
    Field(out, "RST_SENT", rst);
    std::snprintf(rst, sizeof rst, "-%02u", static_cast<unsigned>(rng() % 25));
    Field(out, "RST_RCVD", rst);
    // Most QSOs give the square; some the 6-character locator; some none.
    const unsigned grid = rng() % 10;
    if (grid < 6) Field(out, "GRIDSQUARE", grids[who].substr(0, 4));
    else if (grid < 9) Field(out, "GRIDSQUARE", grids[who]);
    if (rng() % 5 == 0) Field(out, "NAME", "Op");
    if (rng() % 7 == 0) Field(out, "COMMENT", "tnx fer QSO 73");
    out += "<EOR>\n";
    if (out.size() >= (1 << 20)) {
      if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) break;
      out.clear();
    }
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteList(const std::string& path, std::size_t lines, std::mt19937& rng) {
  const std::vector<std::string> calls = Calls(lines, rng);
  std::string out = "// Generated community list for the calldb benchmark\n// CALL,GRID,,,\n";
  for (std::size_t i = 0; i < lines; ++i) {
    out += calls[i] + "," + testing_support::RandomLocator(rng).substr(0, rng() % 4 == 0 ? 4 : 6) + ",,,\n";
    if (i % 10000 == 9999) out += "// ---\n";
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

void Row(const char* what, const Summary& s) {
  std::printf("  %-44s %8.3f s %8.1f MB  (exit %d)\n", what, s.seconds, s.peakKb / 1024.0, s.status);
}

void Target(const char* what, double value, double limit, const char* unit) {
  std::printf("  %-44s %8.2f %-3s (at most %g)  %s\n", what, value, unit, limit, value <= limit ? "holds" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: calldb_build_bench VISTRUM-CALLDB [RUNS]\n");
    return 2;
  }
  const std::string tool = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  testing_support::TempDir dir;
  const std::string few = dir.File("few.adi"), many = dir.File("many.adi"), list = dir.File("list.txt");
  std::fprintf(stderr, "calldb_build_bench: generating the logs and the list\n");
  const pid_t maker = ::fork();
  if (maker == 0) {
    std::mt19937 rng(38);
    const bool made = WriteAdif(few, 1000000, 1000, rng) && WriteAdif(many, 1000000, 1000000, rng) &&
                      WriteList(list, 130000, rng);
    std::fflush(nullptr);
    ::_exit(made ? 0 : 1);
  }
  int made = 0;
  ::waitpid(maker, &made, 0);
  if (!WIFEXITED(made) || WEXITSTATUS(made) != 0) {
    std::fprintf(stderr, "calldb_build_bench: cannot write the files in %s\n", dir.path().c_str());
    return 1;
  }
  const auto size = [](const std::string& p) { return static_cast<double>(std::filesystem::file_size(p)) / 1e6; };
  std::printf("vistrum-calldb build (median of %d runs, peak resident memory):\n", runs);
  std::printf("  files: ADIF %.0f MB (1,000 stations), ADIF %.0f MB (1,000,000 stations), list %.1f MB\n", size(few),
              size(many), size(list));

  const std::string grep = std::filesystem::exists("/usr/bin/grep") ? "/usr/bin/grep" : "/bin/grep";
  const std::string out = dir.File("out.txt");
  RunMany({grep, "-c", "-i", "<eor>", few}, 1, out);  // into the page cache
  const Summary grepFew = RunMany({grep, "-c", "-i", "<eor>", few}, runs, out);
  const Summary buildFew = RunMany({tool, "build", "-o", dir.File("few.dat"), few}, runs, out);
  const Summary buildMany = RunMany({tool, "build", "-o", dir.File("many.dat"), many}, runs, out);
  const Summary buildList = RunMany({tool, "build", "-o", dir.File("list.dat"), list}, runs, out);
  const Summary floor = RunMany({"/bin/true"}, 1, out);
  Row("grep -c -i '<eor>' ADIF, 1,000 stations", grepFew);
  Row("build ADIF, 1,000,000 QSOs of 1,000 stations", buildFew);
  Row("build ADIF, 1,000,000 QSOs of 1,000,000", buildMany);
  Row("build list, 130,000 lines", buildList);
  Row("/bin/true (the floor of the memory figures)", floor);
  std::printf("\ntargets:\n");
  Target("ADIF build / grep -c -i '<eor>'", buildFew.seconds / grepFew.seconds, 8, "x");
  Target("peak memory, 1,000 stations", buildFew.peakKb / 1024.0, 16, "MB");
  Target("peak memory, 1,000,000 stations", buildMany.peakKb / 1024.0, 200, "MB");
  const bool built = buildFew.status == 0 && buildMany.status == 0 && buildList.status == 0;
  if (!built) std::printf("  a build did not exit 0\n");
  return built ? 0 : 1;
}

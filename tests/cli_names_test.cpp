// SPDX-License-Identifier: GPL-3.0-or-later
// File names in the tools' messages: a name holding ESC and a line end is
// shown escaped, so that it neither drives the terminal nor forges a
// message line of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_files.hpp"

namespace {

using testing_files::RunResult;
using testing_files::TempDir;

// A name as a hostile archive could hold it: a colour sequence, and a line
// end followed by what looks like a message of the tool.
const std::string kName = "a\x1B[31m\nvistrum-calldb: forged";
const std::string kShown = "a\\x1B[31m\\x0Avistrum-calldb: forged";

using testing_files::Lines;

TEST(NamesInMessages, EscapedInEveryMessageOfBothTools) {
  TempDir dir;
  // A call list with one good and one bad line: a problem, a summary and
  // the written database, each naming the file.
  testing_files::WriteBytes(dir.File(kName + ".txt"), "DL1ABC,JO62QM\nG4XYZ,JO65FZ\n");
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::size_t errLines;     // each a message of the tool, naming the file
    std::size_t namedOutLines;  // lines of standard output naming it
  } cases[] = {
      {"build: a problem and the summary", {VISTRUM_CALLDB, "build", "-o", kName + ".dat", kName + ".txt"}, 3, 0},
      {"check: the summary", {VISTRUM_CALLDB, "check", kName + ".dat"}, 0, 1},
      {"check: cannot open", {VISTRUM_CALLDB, "check", kName + ".none"}, 1, 0},
      {"build: cannot open", {VISTRUM_CALLDB, "build", "-o", "x.dat", kName + ".none"}, 1, 0},
      {"score: cannot open", {VISTRUM_CLI, "score", kName + ".none"}, 1, 0},
      {"query: cannot open the database", {VISTRUM_CLI, "query", "--own", "JO65FR", "--db", kName + ".none", "X"}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = testing_files::Run(c.argv, "", dir.path());
    const std::string tool = c.argv[0] == VISTRUM_CLI ? "vistrum-cli: " : "vistrum-calldb: ";
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << r.out;
    const std::vector<std::string> err = Lines(r.err);
    std::size_t named = 0;
    for (const std::string& line : err) {
      EXPECT_EQ(line.rfind(tool, 0), 0u) << line;
      EXPECT_NE(line.rfind("vistrum-calldb: forged", 0), 0u) << line;
      if (line.find(kShown) != std::string::npos) ++named;
    }
    EXPECT_EQ(named, c.errLines) << r.err;
    std::size_t namedOut = 0;
    for (const std::string& line : Lines(r.out)) {
      if (line.find(kShown) != std::string::npos) ++namedOut;
      EXPECT_NE(line.rfind("vistrum-calldb: forged", 0), 0u) << line;
    }
    EXPECT_EQ(namedOut, c.namedOutLines) << r.out;
  }
}

}  // namespace

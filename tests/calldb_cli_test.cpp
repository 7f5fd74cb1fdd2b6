// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-calldb's front as a user meets it: bad usage, options anywhere
// and the end of options, unreadable files, standard output that cannot be
// written, help and version. What build makes of its inputs is
// calldb_tool_test.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/calldb_run.hpp"

namespace {

using testing_files::Calldb;
using testing_files::FileStations;
using testing_files::FolderNames;
using testing_files::Lines;
using testing_files::OurDatabaseBytes;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;
using vistrum::MakeCallRecord;

// Standard error is compared as a whole: the program's name, the case's text, the hint at --help
// and one line end. A second message or a summary line would fail the case too. The files named in
// the arguments are not made here, and the usage error is still what gets reported, not a missing
// file.
TEST(CalldbCli, BadUsageExits2WithOneLine) {
  struct Case {
    std::vector<std::string> args;
    // The full message between the prefix and the hint, not a part to search for: a message that
    // merely contains this text fails.
    const char* mentions;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"build"}, "build needs -o OUTPUT"},
      {{"build", "calls.txt"}, "build needs -o OUTPUT"},
      {{"build", "calls.txt", "calls.dat"},
       "build needs -o OUTPUT; the form 'build LIST OUT' is gone: write 'build -o calls.dat calls.txt'"},
      {{"build", "-o", "out.dat"}, "build needs at least one INPUT"},
      {{"build", "-o"}, "-o needs a value"},
      {{"build", "-o", "-", "c.txt"}, "-o needs a file name (the database is no stream)"},
      {{"build", "-o", "a.dat", "-o", "b.dat", "c.txt"}, "-o is given twice"},
      {{"build", "-o", "a.dat", "--format", "csv", "c.txt"},
       "unknown format \"csv\"; the formats are list, history, adif, adx, edi, db and auto"},
      {{"build", "--force=yes", "-o", "a.dat", "c.txt"}, "--force takes no value"},
      {{"build", "-x", "-o", "a.dat", "c.txt"}, "unknown option \"-x\""},
      {{"check"}, "check needs one FILE"},
      {{"check", "a", "b"}, "check needs one FILE"},
      {{"dump"}, "dump needs one FILE"},
      {{"check", "-x"}, "unknown option \"-x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mentions);
    const RunResult r = Calldb(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("vistrum-calldb: ") + c.mentions + " (try 'vistrum-calldb --help')\n");
  }
}

TEST(CalldbCli, OptionsAnywhereAndTheEndOfOptions) {
  TempDir dir;
  // This file's name is itself an option. Only the "--" before the last argument makes build take
  // it as an input, and DL1QXZ in out.dat shows that it was read.
  WriteBytes(dir.File("-o"), "DL1QXZ,JO62QM\n");
  WriteBytes(dir.File("b.txt"), "OZ1QZZ,JO65FR\n");
  const RunResult r = Calldb({"build", "b.txt", "--output=out.dat", "--strict", "--", "-o"}, dir.path());
  // Under --strict a problem in an input gives status 2, so 0 also says that both lists were read
  // without one.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"DL1QXZ|JO62QM|", "OZ1QZZ|JO65FR|"}));
  EXPECT_EQ(Calldb({"check", "--", "out.dat"}, dir.path()).status, 0);
  // "--" may stand before the command too: "check" is still taken as the command and out.dat as
  // its file.
  EXPECT_EQ(Calldb({"--", "check", "out.dat"}, dir.path()).status, 0);
}

TEST(CalldbCli, UnreadableFilesExit2) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // These texts are the whole of standard error, without the hint at --help: a file that cannot be
  // read shares status 2 with bad usage but not its wording.
  const Case cases[] = {
      {{"check", "none.dat"}, "vistrum-calldb: cannot open none.dat: No such file or directory\n"},
      {{"dump", "none.dat"}, "vistrum-calldb: cannot open none.dat: No such file or directory\n"},
      {{"build", "-o", "out.dat", "none.txt"}, "vistrum-calldb: cannot open none.txt: No such file or directory\n"},
      {{"check", "folder"}, "vistrum-calldb: folder is a folder, not a file\n"},
      {{"build", "-o", "out.dat", "folder"}, "vistrum-calldb: folder is a folder, not a file\n"},
      // Only regular files: these would never end.
      {{"check", "/dev/zero"}, "vistrum-calldb: /dev/zero is a device, not a regular file\n"},
      {{"dump", "/dev/zero"}, "vistrum-calldb: /dev/zero is a device, not a regular file\n"},
  };
  for (const Case& c : cases) {
    // The file at fault is the last argument in each case, so the trace names command and file for
    // build too, where args[1] is -o.
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const RunResult r = Calldb(c.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // One look after the loop covers the builds: neither out.dat nor a temporary file may be left
  // beside the folder made above.
  EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"folder"});
}

TEST(CalldbCli, CheckAndDumpOutputIsCheckedWriting) {
  TempDir dir;
  WriteBytes(dir.File("d.dat"), OurDatabaseBytes({MakeCallRecord("A", "JO62QM", "")}));
  for (const char* command : {"check", "dump"}) {
    SCOPED_TRACE(command);
    // sh -c hands the arguments after the script to it as $0 and $1, here the tool's path and the
    // command, so neither needs quoting inside the script. exec puts the tool in the shell's
    // place, which makes the status the tool's own.
    const RunResult full =
        testing_files::Run({"/bin/sh", "-c", "exec \"$0\" \"$1\" d.dat > /dev/full", VISTRUM_CALLDB, command}, "", dir.path());
    // One station gives so little output that it can sit in a buffer until the end, and the error
    // then first shows when the buffer is flushed. Status 2 needs that late error to be noticed as
    // well.
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "vistrum-calldb: cannot write the standard output: No space left on device\n");
    // ">&-" starts the tool with descriptor 1 closed, so there is no standard output at all. The
    // reason after the colon is left open below; only the start of the message is compared.
    const RunResult closed =
        testing_files::Run({"/bin/sh", "-c", "exec \"$0\" \"$1\" d.dat >&-", VISTRUM_CALLDB, command}, "", dir.path());
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err.rfind("vistrum-calldb: cannot write the standard output: ", 0), 0u) << closed.err;
  }
}

TEST(CalldbCli, HelpAndVersion) {
  const RunResult help = Calldb({"--help"});
  EXPECT_EQ(help.status, 0);
  // The line end and the indent make this match an entry in the list of commands, not the word
  // "build" inside a sentence.
  EXPECT_NE(help.out.find("\n  build "), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  const RunResult buildHelp = Calldb({"build", "--help"});
  EXPECT_EQ(buildHelp.status, 0);
  EXPECT_NE(buildHelp.out.find("The form 'build LIST OUT' is gone"), std::string::npos);
  // rfind from position 0 can match only at the start, so a result of 0 means "begins with". The
  // next check keeps the other commands' usage out of build's own help.
  EXPECT_EQ(buildHelp.out.rfind("Usage:\n  vistrum-calldb build -o OUTPUT", 0), 0u) << buildHelp.out;
  EXPECT_EQ(buildHelp.out.find("vistrum-calldb check"), std::string::npos);
  const RunResult version = Calldb({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vistrum-calldb ", 0), 0u);
  EXPECT_EQ(Lines(version.out).size(), 1u);
}

}  // namespace

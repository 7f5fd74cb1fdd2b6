// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli settings in a folder of its own: VISTRUM.INI with the faults
// a user meets (no file, no database, a database without stations, a
// mistyped key, a bad number), what the report says of each, and the exit
// status that tells whether the window would find a call.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/cli_run.hpp"

namespace {

using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;
using vistrum::MakeCallRecord;

// The folder's path with every link followed, as the report shows it.
std::string RealPath(const std::string& path) {
  // With a null second argument realpath allocates the result, which is why it is freed below. On
  // failure it returns null: the path is then kept as given, and free does nothing. Without this
  // step a temporary folder reached through a link would make the expected text name another path
  // than the report.
  char* real = ::realpath(path.c_str(), nullptr);
  std::string resolved = real ? real : path;
  ::free(real);
  return resolved;
}

// Runs the command with the folder as its working directory, where the report looks for
// VISTRUM.INI and from which relative database paths are resolved. Extra arguments go after the
// subcommand name.
RunResult Settings(const TempDir& dir, std::vector<std::string> more = {}) {
  more.insert(more.begin(), "settings");
  return testing_files::Cli(more, "", dir.path());
}

// "DIR" in a text stands for the folder.
std::string InDir(std::string text, const std::string& dir) {
  // The search starts again from the beginning after each replacement and ends when no "DIR" is
  // left, so the folder's own path must not contain those three capitals.
  for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
  return text;
}

// The size of this list appears in the expected texts as "3 stations", so adding a record here
// changes the tables of two tests.
const std::vector<vistrum::CallRecord> kThreeStations = {MakeCallRecord("DL1AAA", "JO62QM", "JO50WC"),
                                                         MakeCallRecord("OZ1ABC", "JO65FR", ""),
                                                         MakeCallRecord("SM5XYZ", "JO89XI", "")};

TEST(CliSettings, WholeReports) {
  // Expected reports written by hand from what the window does with each
  // file: the line rules, the four keys, the default and initial place
  // (left 200, top 108; W - 251 and H - 203 without a file).
  struct Case {
    const char* name;
    std::optional<std::string> ini;  // none: no VISTRUM.INI
    int status;
    std::string out;
  };
  // The width limit is the saved value plus 251: 300 gives 551 and 12 gives 263. The height limit
  // adds 153, so 400 gives 553, although the fallback is the height less 203; do not derive one
  // from the other. Where a key is repeated the last line decides, even a bad one:
  // FOLLOW=localhost cancels the good address before it, while ROTATOR=[::1] replaces the refused
  // "shack pi". Bad locator, rotator or follow lines leave the status at 0, since the database
  // still opens with stations.
  const Case cases[] = {
      {"no settings file", std::nullopt, 1,
       "VISTRUM.INI in DIR: none; the window starts with its defaults\n"
       "own locator: \"WWL\" (no OWNWWL line: the field's initial text), not a 6- or 8-character locator "
       "(\"WWL\" has 3 characters, not 6 or 8): no distance or bearing is shown, and a locator entry shows nothing\n"
       "call database: none (no FILE line): every call is \"Call not found\"\n"
       "window place: left edge screen width - 251, top edge screen height - 203 (the place without VISTRUM.INI); "
       "a terminal has no screen: the window takes the sizes of the screen it opens on\n"},
      {"as the window saves it",
       "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=300\r\nY=400\r\n", 0,
       "VISTRUM.INI in DIR: 4 lines\n"
       "  line 1: \"File=calls.dat\": call database path \"calls.dat\"\n"
       "  line 2: \"OwnWWL=JO65FR\": own locator \"JO65FR\"\n"
       "  line 3: \"X=300\": left edge 300 on a screen at least 551 pixels wide, else screen width - 251\n"
       "  line 4: \"Y=400\": top edge 400 on a screen at least 553 pixels high, else screen height - 203\n"
       "own locator: \"JO65FR\", a locator: distances and bearings are shown\n"
       "call database: \"calls.dat\", that is DIR/calls.dat: opens, 3 stations; the window reads it when it starts, so a database built later is seen at its next start\n"
       "window place: left edge 300 on a screen at least 551 pixels wide, else screen width - 251; "
       "top edge 400 on a screen at least 553 pixels high, else screen height - 203; "
       "a terminal has no screen: the window takes the sizes of the screen it opens on\n"},
      {"written by hand, with the usual mistakes",
       "! my station\r\nfile = calls.dat ! the list\r\nOWN WWL=jo65fz\r\nOWNLOC=JO65FR\r\n\r\nx=abc\r\nY=-5\r\n"
       "x = 12\r\n",
       0,
       "VISTRUM.INI in DIR: 8 lines\n"
       "  line 1: \"! my station\": ignored: a comment\n"
       "  line 2: \"file = calls.dat ! the list\": call database path \"calls.dat\"\n"
       "  line 3: \"OWN WWL=jo65fz\": own locator \"JO65FZ\"\n"
       "  line 4: \"OWNLOC=JO65FR\": ignored: \"OWNLOC\" is none of the keys FILE, OWNWWL, X, Y, ROTATOR, FOLLOW\n"
       "  line 6: \"x=abc\": left edge screen width - 251 (\"ABC\" is no number); line 8 sets it again\n"
       "  line 7: \"Y=-5\": top edge screen height - 203 (a negative value is never taken)\n"
       "  line 8: \"x = 12\": left edge 12 on a screen at least 263 pixels wide, else screen width - 251\n"
       "  and 1 empty line, ignored\n"
       "own locator: \"JO65FZ\", not a 6- or 8-character locator (\"JO65FZ\": the sixth character must be A to X): "
       "no distance or bearing is shown, and a locator entry shows nothing\n"
       "call database: \"calls.dat\", that is DIR/calls.dat: opens, 3 stations; the window reads it when it starts, so a database built later is seen at its next start\n"
       "window place: left edge 12 on a screen at least 263 pixels wide, else screen width - 251; "
       "top edge screen height - 203 (a negative value is never taken); "
       "a terminal has no screen: the window takes the sizes of the screen it opens on\n"},
      {"with a rotator",
       "File=calls.dat\r\nOwnWWL=JO65FR\r\nrotator = Shack-Pi:4534 ! attic\r\nROTATOR=\r\nRotator=shack pi\r\n"
       "ROTATOR=[::1]\r\n",
       0,
       "VISTRUM.INI in DIR: 6 lines\n"
       "  line 1: \"File=calls.dat\": call database path \"calls.dat\"\n"
       "  line 2: \"OwnWWL=JO65FR\": own locator \"JO65FR\"\n"
       "  line 3: \"rotator = Shack-Pi:4534 ! attic\": the window turns the antenna through rotctld at "
       "Shack-Pi:4534; line 6 sets it again\n"
       "  line 4: \"ROTATOR=\": the window turns the antenna through rotctld at localhost:4533 (the default); "
       "line 6 sets it again\n"
       "  line 5: \"Rotator=shack pi\": \"shack pi\" is no rotctld address HOST[:PORT]: the host holds \" \": "
       "the window turns no antenna; line 6 sets it again\n"
       "  line 6: \"ROTATOR=[::1]\": the window turns the antenna through rotctld at [::1]:4533\n"
       "own locator: \"JO65FR\", a locator: distances and bearings are shown\n"
       "call database: \"calls.dat\", that is DIR/calls.dat: opens, 3 stations; the window reads it when it starts, so a database built later is seen at its next start\n"
       "window place: left edge 200 (no X line read); top edge 108 (no Y line read); "
       "a terminal has no screen: the window takes the sizes of the screen it opens on\n"},
      {"following WSJT-X",
       "File=calls.dat\r\nOwnWWL=JO65FR\r\nfollow = 239.255.0.1:2237 ! with the logger\r\nFOLLOW=localhost\r\n",
       0,
       "VISTRUM.INI in DIR: 4 lines\n"
       "  line 1: \"File=calls.dat\": call database path \"calls.dat\"\n"
       "  line 2: \"OwnWWL=JO65FR\": own locator \"JO65FR\"\n"
       "  line 3: \"follow = 239.255.0.1:2237 ! with the logger\": the window follows WSJT-X's UDP messages to "
       "239.255.0.1:2237; line 4 sets it again\n"
       "  line 4: \"FOLLOW=localhost\": \"localhost\" is not A.B.C.D:PORT, an IPv4 address (such as 127.0.0.1, or a "
       "multicast group such as 239.255.0.1) and a port 1..65535: the window follows nothing\n"
       "own locator: \"JO65FR\", a locator: distances and bearings are shown\n"
       "call database: \"calls.dat\", that is DIR/calls.dat: opens, 3 stations; the window reads it when it starts, so a database built later is seen at its next start\n"
       "window place: left edge 200 (no X line read); top edge 108 (no Y line read); "
       "a terminal has no screen: the window takes the sizes of the screen it opens on\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The database is present in every case, so the status 1 of the first case comes from the
    // missing FILE line, not from a missing file.
    testing_files::WriteDatabase(dir.File("calls.dat"), kThreeStations);
    // Without a value no file is created at all, which the report words differently from a file
    // that has lines.
    if (c.ini) WriteBytes(dir.File("VISTRUM.INI"), *c.ini);
    const RunResult r = Settings(dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, InDir(c.out, RealPath(dir.path())));
    // Faults in the settings belong to the report on standard output; standard error stays empty
    // even when the status is 1.
    EXPECT_EQ(r.err, "");
  }
}

TEST(CliSettings, WhyTheWindowFindsNoCall) {
  // One line of the report for each way the window ends up with no call,
  // and the exit status 1; a database with stations gives 0.
  struct Case {
    const char* name;
    std::string ini;
    int status;
    std::string line;  // a whole line of the report, "DIR" the folder
  };
  // Two cases end in status 0: the path through sub and link.dat, which the report resolves to
  // DIR/calls.dat, and the pair of FILE lines whose second one replaces the misspelt first. For a
  // list or log in place of a database the report also gives the build command; there the name
  // with a space stands in single quotes, so a shell takes it as one argument.
  const Case cases[] = {
      {"no FILE line", "OwnWWL=JO65FR\r\n", 1, "call database: none (no FILE line): every call is \"Call not found\""},
      {"an empty FILE line", "File=\r\n", 1, "call database: none (the FILE line is empty): every call is \"Call not found\""},
      {"a file that is not there", "File=calls.dta\r\n", 1,
       "call database: \"calls.dta\", that is DIR/calls.dta: does not open (No such file or directory): every call is "
       "\"Call not found\""},
      {"a folder", "File=sub\r\n", 1,
       "call database: \"sub\", that is DIR/sub: does not open (it is a folder, not a file): every call is "
       "\"Call not found\""},
      {"a FIFO", "File=fifo\r\n", 1,
       "call database: \"fifo\", that is DIR/fifo: does not open (it is a FIFO, not a regular file): every call is "
       "\"Call not found\""},
      {"a header record alone", "File=empty.dat\r\n", 1,
       "call database: \"empty.dat\", that is DIR/empty.dat: opens, but holds no station (a database is a header "
       "record and one 38-byte record a station): every call is \"Call not found\""},
      {"a path into a folder, through a link", "File=sub/../link.dat\r\n", 0,
       "call database: \"sub/../link.dat\", that is DIR/calls.dat: opens, 3 stations; the window reads it when it starts, so a database built later is seen at its next start"},
      {"a call list, not a database", "File=CALL3.TXT\r\n", 1,
       "call database: \"CALL3.TXT\", that is DIR/CALL3.TXT: opens, but is not a Vistrum database (it holds a call list): "
       "every call is \"Call not found\"; make one with \"vistrum-calldb build -o calls.dat CALL3.TXT\" and set "
       "File=calls.dat"},
      {"an ADIF log with a space in its name", "File=my log.adi\r\n", 1,
       "call database: \"my log.adi\", that is DIR/my log.adi: opens, but is not a Vistrum database (it holds an ADIF log): "
       "every call is \"Call not found\"; make one with \"vistrum-calldb build -o calls.dat 'my log.adi'\" and set "
       "File=calls.dat"},
      {"a call list in UTF-16", "File=utf16.txt\r\n", 1,
       "call database: \"utf16.txt\", that is DIR/utf16.txt: opens, but is not a Vistrum database (it holds a call list): "
       "every call is \"Call not found\"; make one with \"vistrum-calldb build -o calls.dat utf16.txt\" and set "
       "File=calls.dat"},
      {"the later FILE line decides", "File=calls.dta\r\nFILE=calls.dat\r\n", 0,
       "call database: \"calls.dat\", that is DIR/calls.dat: opens, 3 stations; the window reads it when it starts, so a database built later is seen at its next start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The folder is the same in every case and VISTRUM.INI alone differs. A good calls.dat
    // therefore lies beside the missing calls.dta, and the report must not fall back on it.
    testing_files::WriteDatabase(dir.File("calls.dat"), kThreeStations);
    // This database opens without error but has no stations, which must give status 1 just as a
    // file that does not open.
    testing_files::WriteDatabase(dir.File("empty.dat"), {});
    // The folder serves twice: as a FILE value that is no file, and as a step in sub/../link.dat,
    // which the system can resolve only if sub exists.
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    // No process writes to the FIFO, so a plain blocking open for reading would hang here.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    // A relative target is looked up from the link's own folder, so this leads to the calls.dat
    // beside it.
    ASSERT_EQ(::symlink("calls.dat", dir.File("link.dat").c_str()), 0);
    // 38 lines of 38 bytes: a list whose size is a whole number of records.
    std::string list;
    // A line is 4 + 1 + 8 + 25 = 38 characters and a newline, so 39 bytes; 38 lines make 1,482
    // bytes, exactly 39 records of 38. The size cannot give the list away, so its content has to.
    // The letter wraps after Z, so the calls ending in A to L occur twice.
    for (int i = 0; i < 38; ++i) list += "G4BB" + std::string(1, static_cast<char>('A' + i % 26)) + ",IO91WM," + std::string(25, ' ') + "\n";
    WriteBytes(dir.File("CALL3.TXT"), list);
    WriteBytes(dir.File("my log.adi"), "<CALL:5>G4BBB<GRIDSQUARE:4>IO91<EOR>\n<CALL:6>DL1AAA<GRIDSQUARE:6>JO62QM<EOR>\n");
    // FF FE is the little-endian byte-order mark, so in the text that follows the low byte of each
    // character comes first and a zero byte after it.
    std::string utf16 = "\xFF\xFE";
    // The braces build a two-character string, the letter and a zero byte; with parentheses the
    // letter would be taken as a repeat count.
    for (const char ch : std::string("G4BBB,IO91WM\r\nDL1AAA,JO62QM\r\nOZ1XY,JO65FR\r\nSM7ABC,JO65NO\r\n")) utf16 += std::string{ch, '\0'};
    WriteBytes(dir.File("utf16.txt"), utf16);
    WriteBytes(dir.File("VISTRUM.INI"), c.ini);
    const RunResult r = Settings(dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string line = InDir(c.line, RealPath(dir.path())) + "\n";
    // A newline on both sides makes this match a whole line, so extra words at either end fail. It
    // could not find the report's first line, but the database line comes later.
    EXPECT_NE(r.out.find("\n" + line), std::string::npos) << r.out;
  }
}

TEST(CliSettings, WhatTheReadingMeets) {
  // The limits of the line rules, each named where it takes effect.
  const std::string a248(248, 'A');
  struct Case {
    const char* name;
    std::string ini;   // empty: VISTRUM.INI is a FIFO
    std::string line;  // a whole line of the report
  };
  // The echo of a line keeps its case while the locator is put in capitals, hence [31m and [31M in
  // one expected line. The path of 90 characters is echoed whole but cut to 80 as the database
  // path. In the last case 1 << 20 newlines fill the first 1,048,576 bytes, so X=5 starts just
  // past what is read.
  const Case cases[] = {
      {"a long line", "OwnWWL=" + a248 + "BBB\r\n",
       "  line 1: \"OwnWWL=" + a248 + "\" (only its first 255 bytes count): own locator \"" + a248 + "\""},
      {"a path of more than 80 characters", "File=" + std::string(90, 'p') + "\r\n",
       "  line 1: \"File=" + std::string(90, 'p') + "\": call database path \"" + std::string(80, 'p') +
           "\" (its first 80 characters: the window opens that path, and Exit writes the whole value back)"},
      {"Ctrl-Z", "X=5\r\n\x1AY=7\r\n", "  a Ctrl-Z byte (26) ends the file: what follows it is not read"},
      {"control bytes are shown escaped", "OwnWWL=\x1B[31m\r\n",
       "  line 1: \"OwnWWL=\\x1B[31m\": own locator \"\\x1B[31M\""},
      {"a FIFO as VISTRUM.INI", "",
       "VISTRUM.INI in DIR: cannot be read, so the window applies nothing of it: VISTRUM.INI is a FIFO, not a "
       "regular file"},
      {"more than the first MiB", std::string(1 << 20, '\n') + "X=5",
       "  only the first 1048576 bytes are read; the rest is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The empty string is taken as the mark for a FIFO, so this table cannot express an empty
    // regular file.
    if (c.ini.empty()) {
      ASSERT_EQ(::mkfifo(dir.File("VISTRUM.INI").c_str(), 0644), 0);
    } else {
      WriteBytes(dir.File("VISTRUM.INI"), c.ini);
    }
    const RunResult r = Settings(dir);
    EXPECT_EQ(r.status, 1) << r.err;  // none of them names a database
    const std::string line = InDir(c.line, RealPath(dir.path())) + "\n";
    // Searching backwards from position 0 tests the start of the report alone. The FIFO case needs
    // it, because its line is the first one and has no newline before it.
    EXPECT_TRUE(r.out.rfind(line, 0) == 0 || r.out.find("\n" + line) != std::string::npos) << r.out;
  }
}

// Whether Exit could save: a read-only VISTRUM.INI, a FIFO, a folder that
// may not be written (as the user nobody: root writes any folder) are each
// one line; a file Exit can replace gets none.
TEST(CliSettings, SaysWhenExitWillNotSave) {
  {
    TempDir dir;
    WriteBytes(dir.File("VISTRUM.INI"), "OwnWWL=JO65FR\r\n");
    // The notice is expected for root as well, whom mode bits do not keep from writing, so a trial
    // write would not be enough to produce it.
    ASSERT_EQ(::chmod(dir.File("VISTRUM.INI").c_str(), 0444), 0);
    const RunResult r = Settings(dir);
    // The match runs on into the next line, which also fixes the place of the notice: directly
    // before the own locator.
    EXPECT_NE(r.out.find("\nVISTRUM.INI: read-only: Exit will not save\nown locator:"), std::string::npos) << r.out;
  }
  {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("VISTRUM.INI").c_str(), 0644), 0);
    const RunResult r = Settings(dir);
    EXPECT_NE(r.out.find("\nVISTRUM.INI: a FIFO, not a regular file: Exit will not save\n"), std::string::npos) << r.out;
  }
  {
    TempDir dir;
    WriteBytes(dir.File("VISTRUM.INI"), "OwnWWL=JO65FR\r\n");
    const RunResult r = Settings(dir);
    // This is the counterpart to the two blocks above, which would also pass if the notice were
    // printed every time.
    EXPECT_EQ(r.out.find("Exit will not save"), std::string::npos) << r.out;
  }
  // Switching to another user takes root's rights; under another account this block is passed over
  // silently and the test still counts as passed.
  if (::geteuid() == 0) {
    TempDir dir;
    WriteBytes(dir.File("VISTRUM.INI"), "OwnWWL=JO65FR\r\n");
    // The file is made writable for everyone so that the folder is the one obstacle left.
    ASSERT_EQ(::chmod(dir.File("VISTRUM.INI").c_str(), 0666), 0);
    // Mode 0555 lets the other user enter the folder and read the file, but not create or rename
    // anything in it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // setpriv has to stand before the program, so the whole argument list goes to Run instead of
    // through Settings. Clearing the groups matters because the supplementary groups of root would
    // otherwise stay with the new user.
    const RunResult r = testing_files::Run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                            VISTRUM_CLI, "settings"},
                                           "", dir.path());
    EXPECT_NE(r.out.find("\nVISTRUM.INI: its folder: Permission denied: Exit will not save\n"), std::string::npos)
        << r.out << r.err;
  }
}

TEST(CliSettings, AHugeSettingsFileIsReadOnlyToItsFirstMebibyte) {
  // A sparse VISTRUM.INI of 10 GB (a hole after its first line): the
  // query reads its own locator from it and the report ends at once, both
  // within the 10 seconds timeout(1) gives them (reading all of it took
  // minutes).
  TempDir dir;
  WriteBytes(dir.File("VISTRUM.INI"), "OwnWWL=jo65fr\r\n");
  // The shift is done in off_t because 10 << 30 is 10,737,418,240 and overflows a 32-bit int. The
  // added part reads as zero bytes and takes up no disk space where sparse files are supported;
  // where the size is refused, the test is skipped.
  if (::truncate(dir.File("VISTRUM.INI").c_str(), off_t{10} << 30) != 0) GTEST_SKIP() << "no sparse file of 10 GB here";
  // When the program ends in time, timeout passes on its status, so the 0 below shows both that it
  // was quick and that it found an answer.
  const RunResult query = testing_files::Run({"/usr/bin/timeout", "10", VISTRUM_CLI, "query", "JN58TD"}, "", dir.path());
  EXPECT_EQ(query.status, 0) << query.err;  // 124: timed out
  // The own locator is given nowhere but in the settings file, so a distance in the answer proves
  // that its first line was read.
  EXPECT_NE(query.out.find("846 km"), std::string::npos) << query.out;
  const RunResult report = testing_files::Run({"/usr/bin/timeout", "10", VISTRUM_CLI, "settings"}, "", dir.path());
  EXPECT_EQ(report.status, 1) << report.err;  // no database named
  EXPECT_NE(report.out.find("\n  only the first 1048576 bytes are read; the rest is not\n"), std::string::npos) << report.out;
}

TEST(CliSettings, TakesNoArguments) {
  TempDir dir;
  const RunResult r = Settings(dir, {"VISTRUM.INI"});
  // Status 2 keeps a usage error apart from the 1 of a report that finds no usable database, and
  // no part of the report is printed.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vistrum-cli: settings: takes no arguments, not \"VISTRUM.INI\" (try 'vistrum-cli --help')\n");
}

}  // namespace

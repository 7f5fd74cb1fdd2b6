// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-calldb build on the inputs real use brings and attacks bring: a
// database of another builder, a binary file, ADX and UTF-16 logs,
// stations without a locator, logs that give no station, markers past the
// first 64 KiB, files that are no station data; and the output checked and
// locked before any input is read.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/calldb_run.hpp"

namespace {

using testing_files::Calldb;
using testing_files::FileStations;
using testing_files::Lines;
using testing_files::ReadBytes;
using testing_files::RecordBytes;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;
using vistrum::MakeCallRecord;

// UTF-16 of ASCII `text`, little- or big-endian, after its byte-order mark.
std::string Utf16(const std::string& text, bool bigEndian) {
  // Both marks are free of zero bytes, so a plain C literal carries them whole into the string.
  // U+FEFF is written FE FF in big-endian order and FF FE in little-endian order.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : text) {
    // One byte becomes one two-byte unit: "D" (0x44) turns into 00 44 big-endian and 44 00
    // little-endian. The zero byte is built with std::string(1, '\0') because a literal "\0" would
    // append nothing.
    out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
  }
  return out;
}

// vistrum-calldb as a user without special rights: as root, as the user
// nobody (setpriv, util-linux), for whom permissions count; the folder
// `dir` is opened to everyone for it.
RunResult CalldbAsUser(std::vector<std::string> args, const TempDir& dir, const std::string& input = "") {
  // An ordinary user is held by the permission bits already and runs the tool directly. Root
  // passes over those bits, so the tests with a 0555 folder and a 0222 file would see no refusal
  // without the change of user below.
  if (::geteuid() != 0) return Calldb(std::move(args), dir.path(), input);
  ::chmod(dir.path().c_str(), 0777);
  // setpriv runs what follows its own options, so its path goes first, the tool's path last of the
  // inserted words, and the caller's arguments after that. 65534 is the numeric id used for
  // nobody, and --clear-groups drops root's supplementary groups, which could otherwise still
  // grant access.
  args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VISTRUM_CALLDB});
  // Run takes the whole command with the program as its first word, while Calldb is given just the
  // arguments of the tool.
  return testing_files::Run(args, input, dir.path());
}

const char kAdx[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ADX>\n"
    "  <HEADER><ADIF_VER>3.1.4</ADIF_VER><PROGRAMID>TestLog</PROGRAMID></HEADER>\n"
    "  <RECORDS>\n"
    "    <RECORD><CALL>DL1QXZ</CALL><QSO_DATE>20240302</QSO_DATE><TIME_ON>1412</TIME_ON>\n"
    "      <GRIDSQUARE>jo62qm</GRIDSQUARE><MY_GRIDSQUARE>JO65FR</MY_GRIDSQUARE></RECORD>\n"
    "    <RECORD><CALL>G4ZQX</CALL><GRIDSQUARE>IO91WM50</GRIDSQUARE><GRIDSQUARE_EXT>AB</GRIDSQUARE_EXT>\n"
    "      <APP PROGRAMID=\"TestLog\" FIELDNAME=\"X\" TYPE=\"S\">y</APP></RECORD>\n"
    "    <RECORD><GRIDSQUARE>JO01AA</GRIDSQUARE></RECORD>\n"
    "    <RECORD><CALL>SM5XQZ</CALL><GRIDSQUARE>JO6</GRIDSQUARE></RECORD>\n"
    "  </RECORDS>\n"
    "</ADX>\n";

// old.dat is 38 + 2 * 38 = 114 bytes, so its size is a multiple of the record size and its two
// station records have valid length bytes. That shape is what has to identify it, as record 0
// gives no help here.
TEST(StationInputs, ADatabaseOfAnotherBuilderIsToldByItsShape) {
  // Record 0 of the record format is free: zeros, or another program's
  // text. Either way the file is a database, merged as one.
  const std::string stations = RecordBytes(MakeCallRecord("DL1QXZ", "JO62QM", "")) +
                               RecordBytes(MakeCallRecord("OZ9QXZ", "JO65FR", "JO55WR"));
  struct Case {
    const char* name;
    // Both values are built with an explicit count of 38. The text literal has 37 characters, so
    // the count takes in its terminating zero as the last byte of the record.
    std::string record0;
  } cases[] = {
      {"zeros", std::string(38, '\0')},
      {"text", std::string("Calls exported by another program  \r\n", 38)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // One byte too many or too few would shift the records behind it and break the shape under
    // test, so the length is settled before the file is written.
    ASSERT_EQ(c.record0.size(), 38u);
    WriteBytes(dir.File("old.dat"), c.record0 + stations);
    WriteBytes(dir.File("new.txt"), "G4ZQX,IO91WM\n");
    const RunResult r = Calldb({"build", "-o", "merged.dat", "old.dat", "new.txt"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Inputs are reported in the order of the command line, which puts the line for old.dat first.
    // It counts 2 stations: record 0 is not one of them.
    EXPECT_EQ(Lines(r.err)[0], "vistrum-calldb: old.dat: Vistrum database, 2 stations") << r.err;
    // The stations come out ordered by call sign and not by input: G4ZQX from the second file
    // lands between the two stations of the first.
    EXPECT_EQ(FileStations(dir.File("merged.dat")),
              (std::vector<std::string>{"DL1QXZ|JO62QM|", "G4ZQX|IO91WM|", "OZ9QXZ|JO65FR|JO55WR"}));
  }
}

// Each case fails the database shape in its own way: the picture is 16 + 200 = 216 bytes, no
// multiple of 38; the second is 76 bytes, but its last record has length bytes of 0x7F; the third
// is 29 bytes of readable lines with a single zero byte between them.
TEST(StationInputs, ABinaryFileThatIsNoDatabaseIsOneLine) {
  struct Case {
    const char* name;
    // The strings are built with explicit lengths, because a C literal would end at its first zero
    // byte and the zeros are what makes these files binary.
    std::string bytes;
  } cases[] = {
      {"a picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + std::string(200, '\x01')},
      {"38-byte records with length bytes out of range", std::string(38, '\0') + std::string(38, '\x7F')},
      {"text with a 0 byte", std::string("DL1QXZ,JO62QM\n\0OZ9QXZ,JO65FR\n", 29)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("picture.bin"), c.bytes);
    // A good input stands behind the binary one, so its station and its summary line show whether
    // the build went on.
    WriteBytes(dir.File("calls.txt"), "DL1QXZ,JO62QM\n");
    // The part of the message that both runs share. Each run ends it differently: with the advice
    // to use --keep-going, or with the note that the file was left out.
    const std::string line =
        "vistrum-calldb: picture.bin is a binary file, not station data (no call list, call history, ADIF, ADX "
        "or EDI log, nor a call database); --format FORMAT before it reads it as one";
    // By default it ends the build, nothing read after it.
    const RunResult r = Calldb({"build", "-o", "out.dat", "picture.bin", "calls.txt"}, dir.path());
    EXPECT_EQ(r.status, 2);
    // The whole error output is compared, so a summary line for calls.txt would fail the test.
    // That is how reading past the bad input would show.
    EXPECT_EQ(r.err, line + "; --keep-going leaves it out\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
    // With --keep-going it is left out, one line, and the status is 1.
    const RunResult kept = Calldb({"build", "--keep-going", "-o", "out.dat", "picture.bin", "calls.txt"}, dir.path());
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, line + ": left out (--keep-going)\n"
                        "vistrum-calldb: calls.txt: call list, 1 line, 1 station\n"
                        "vistrum-calldb: out.dat: 1 station written\n");
    // The binary file adds nothing to the database: the one station comes from calls.txt.
    EXPECT_EQ(FileStations(dir.File("out.dat")), std::vector<std::string>{"DL1QXZ|JO62QM|"});
  }
}

// The same log is read twice, once with its format found from the content and once with it given,
// and both ways must give identical messages and stations.
TEST(StationInputs, AdxLogsAreReadByContentOrByFormat) {
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "--format adx" : "detected");
    TempDir dir;
    WriteBytes(dir.File("log.adx"), kAdx);
    std::vector<std::string> args = {"build", "-o", "out.dat"};
    // The option is placed before the file name, since a format applies to the inputs that follow
    // it.
    if (forced) args.insert(args.end(), {"--format", "adx"});
    args.push_back("log.adx");
    const RunResult r = Calldb(args, dir.path());
    // Status 1 stands for a database that was written although something was skipped or left out,
    // as opposed to 2 for a build that wrote none.
    EXPECT_EQ(r.status, 1) << r.err;
    // Of 4 QSOs one has no CALL and one loses its locator. The latter, SM5XQZ, counts as a QSO but
    // not as a station: a log entry without a locator adds none, so 2 stations remain.
    EXPECT_EQ(r.err,
              "vistrum-calldb: log.adx:9: no CALL; record skipped\n"
              "vistrum-calldb: log.adx:10: GRIDSQUARE \"JO6\" is not a locator; left out\n"
              "vistrum-calldb: log.adx: ADX, 4 QSOs, 2 stations, 1 skipped, 1 locator left out\n"
              "vistrum-calldb: out.dat: 2 stations written\n");
    // G4ZQX was logged with IO91WM50 and the extension AB and is stored with the first six
    // characters, IO91WM.
    EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"DL1QXZ|JO62QM|", "G4ZQX|IO91WM|"}));
  }
}

// Every text here is plain ASCII before encoding, so the expected station is the same in each row
// and byte order. The ADX row also declares encoding="UTF-16", which must not upset the XML reader
// once the bytes it gets are UTF-8.
TEST(StationInputs, Utf16TextIsReadAsUtf8InEveryFormat) {
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    const char* format;
  } cases[] = {
      {"ADIF", "log.adi", "<ADIF_VER:5>3.1.4<EOH>\r\n<CALL:6>DL1QXZ<GRIDSQUARE:6>JO62QM<EOR>\r\n", "ADIF, 1 QSO"},
      {"ADX", "log.adx",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<ADX><RECORDS><RECORD><CALL>DL1QXZ</CALL>"
       "<GRIDSQUARE>JO62QM</GRIDSQUARE></RECORD></RECORDS></ADX>\r\n",
       "ADX, 1 QSO"},
      {"call list", "calls.txt", "DL1QXZ,JO62QM\r\n", "call list, 1 line"},
      {"call history", "history.csv", "!!Order!!,Call,Loc1\r\nDL1QXZ,JO62QM\r\n", "call history, 1 row"},
      {"EDI", "contest.edi", "[REG1TEST;1]\r\nPCall=OZ9QXZ\r\nPWWLo=JO65FR\r\n[QSORecords;1]\r\n240302;1412;DL1QXZ;1;59;001;59;003;;JO62QM;1;;N;;\r\n"
       "[END;OZ9QXZ]\r\n",
       "EDI, 1 QSO"},
  };
  for (const Case& c : cases) {
    for (const bool big : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (big ? " big-endian" : " little-endian"));
      TempDir dir;
      WriteBytes(dir.File(c.file), Utf16(c.text, big));
      const RunResult r = Calldb({"build", "-o", "out.dat", c.file}, dir.path());
      EXPECT_EQ(r.status, 0) << r.err;
      // The next line takes the first element of this list, so an empty error output has to end
      // the test here.
      ASSERT_FALSE(Lines(r.err).empty());
      // rfind with position 0 can match at the start alone, which makes this a prefix test. The
      // rest of the summary line differs by format, for example in its number of stations.
      EXPECT_EQ(Lines(r.err)[0].rfind(std::string("vistrum-calldb: ") + c.file + ": " + c.format, 0), 0u) << r.err;
      const std::vector<std::string> stations = FileStations(dir.File("out.dat"));
      // The station is searched for instead of comparing the whole list, because the EDI log also
      // yields its own station OZ9QXZ from PCall and PWWLo.
      EXPECT_NE(std::find(stations.begin(), stations.end(), "DL1QXZ|JO62QM|"), stations.end()) << r.err;
    }
  }
}

// One logger writes its ADIF and ADX exports in UTF-16 without a
// byte-order mark: told by their first bytes, in either byte order. Other
// text so written is read with its format given.
TEST(StationInputs, Utf16WithoutAMarkIsReadInBothByteOrders) {
  // The two logs go in with no option, as the start of their text is enough to tell the encoding.
  // The call list begins like no export, so its row supplies "--format list".
  struct Case {
    const char* file;
    std::string text;
    std::vector<std::string> format;  // --format before the input, if any
    const char* summary;
  } cases[] = {
      {"log.adi", "Ham Radio Deluxe\r\n<ADIF_VER:5>3.1.0 <EOH>\r\n<CALL:6>DL1QXZ<GRIDSQUARE:6>JO62QM<EOR>\r\n", {},
       "log.adi: ADIF, 1 QSO, 1 station"},
      {"log.adx",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<ADX><RECORDS><RECORD><CALL>DL1QXZ</CALL>"
       "<GRIDSQUARE>JO62QM</GRIDSQUARE></RECORD></RECORDS></ADX>\r\n",
       {}, "log.adx: ADX, 1 QSO, 1 station"},
      {"calls.txt", "DL1QXZ,JO62QM\r\n", {"--format", "list"}, "calls.txt: call list, 1 line, 1 station"},
  };
  for (const Case& c : cases) {
    for (const bool big : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (big ? " big-endian" : " little-endian"));
      TempDir dir;
      std::string bytes;
      // The braces build a string of two characters from a list, so the zero is kept. Unlike Utf16
      // above, nothing is put in front: the first unit is already the first character of the text.
      for (const char ch : c.text) bytes += big ? std::string{'\0', ch} : std::string{ch, '\0'};
      WriteBytes(dir.File(c.file), bytes);
      std::vector<std::string> args = {"build", "-o", "out.dat"};
      args.insert(args.end(), c.format.begin(), c.format.end());
      args.push_back(c.file);
      const RunResult r = Calldb(args, dir.path());
      EXPECT_EQ(r.status, 0) << r.err;
      // Comparing the complete output shows that decoding left no stray character behind that a
      // reader would have warned about.
      EXPECT_EQ(r.err, std::string("vistrum-calldb: ") + c.summary + "\nvistrum-calldb: out.dat: 1 station written\n");
      EXPECT_EQ(FileStations(dir.File("out.dat")), std::vector<std::string>{"DL1QXZ|JO62QM|"});
    }
  }
}

TEST(StationInputs, DatabaseKeepsAStationWhoseSecondLocatorIsUnusable) {
  // As dump does: the field is left out and named, the station kept.
  TempDir dir;
  // The tab in "JO50\tWC" is a control byte and "Nowhere" is merely no locator, so the two records
  // draw two different messages. They are named as records 1 and 2, because record 0 is the
  // header.
  WriteBytes(dir.File("old.dat"), testing_files::OurDatabaseBytes({MakeCallRecord("DL1QXZ", "JO62QM", "JO50\tWC"),
                                                                   MakeCallRecord("OZ9QXZ", "JO65FR", "Nowhere")}));
  const RunResult r = Calldb({"build", "-o", "out.dat", "old.dat"}, dir.path());
  // Losing a field is enough for status 1, even though both stations and their first locators were
  // written.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vistrum-calldb: old.dat: record 1: second locator \"JO50\\x09WC\" holds the control byte 0x09; left out\n"
            "vistrum-calldb: old.dat: record 2: second locator \"Nowhere\" is not a locator; left out\n"
            "vistrum-calldb: old.dat: Vistrum database, 2 stations, 2 locators left out\n"
            "vistrum-calldb: out.dat: 2 stations written\n");
  EXPECT_EQ(FileStations(dir.File("out.dat")), (std::vector<std::string>{"DL1QXZ|JO62QM|", "OZ9QXZ|JO65FR|"}));
}

TEST(StationInputs, StationsWithoutALocatorAreKeptCountedAndHideNothing) {
  TempDir dir;
  // The log comes first and gives both of its stations a locator. The two later files name the
  // same calls without a usable one, which would wipe out those locators if the newest entry
  // simply replaced the older.
  WriteBytes(dir.File("log.adi"), "<EOH>\n<CALL:5>G4BBB<GRIDSQUARE:6>IO91WM<EOR>\n<CALL:6>DL1QXZ<GRIDSQUARE:6>JO62QM<EOR>\n");
  // "Bob" stands where a locator belongs and is reported, while the empty field after "OZ9QXZ," is
  // no error. Both stations count as being without a locator, but just the first adds to the
  // locators left out.
  WriteBytes(dir.File("calls.txt"), "G4BBB,Bob\nOZ9QXZ,\n");
  WriteBytes(dir.File("history.csv"), "!!Order!!,Call,Name\nDL1QXZ,Hans\nSM5XQZ,Sven\n");
  const RunResult r = Calldb({"build", "-o", "out.dat", "log.adi", "calls.txt", "history.csv"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  // The three inputs report 2 stations each, 6 in all, yet 4 are written, since G4BBB and DL1QXZ
  // each appear in two of them.
  EXPECT_EQ(r.err,
            "vistrum-calldb: log.adi: ADIF, 2 QSOs, 2 stations\n"
            "vistrum-calldb: calls.txt:1: first locator \"Bob\" is not a locator; left out\n"
            "vistrum-calldb: calls.txt: call list, 2 lines, 2 stations (2 without a locator), 1 locator left out\n"
            "vistrum-calldb: history.csv: call history, 2 rows, 2 stations (2 without a locator)\n"
            "vistrum-calldb: out.dat: 4 stations written\n");
  // The log's locators stay: a later input without one hides nothing.
  EXPECT_EQ(FileStations(dir.File("out.dat")),
            (std::vector<std::string>{"DL1QXZ|JO62QM|", "G4BBB|IO91WM|", "OZ9QXZ||", "SM5XQZ||"}));
}

TEST(StationInputs, AnInputThatGivesNoStationSaysWhy) {
  std::string noLocators = "<EOH>\n";
  // i % 10 keeps the call at six characters, DL0QXZ to DL9QXZ, as CALL:6 promises. With i itself,
  // the value 10 would give DL10QXZ, seven characters, and the field would be cut short.
  for (int i = 0; i < 19; ++i) noLocators += "<CALL:6>DL" + std::to_string(i % 10) + "QXZ<QSO_DATE:8>20240302<EOR>\n";
  struct Case {
    const char* name;
    // The second case uses spaces, or nothing, after the call, and a space is no separator in a
    // call list. The third holds a comment alone, which is not counted as a line.
    std::string bytes;
    const char* summary;
  } cases[] = {
      {"QSOs without locators", noLocators, "vistrum-calldb: in.txt: ADIF, 19 QSOs, none with a locator: no station"},
      {"every line skipped", "DL1QXZ JO62QM\nOZ9QXZ JO65FR\nG4ZQX\n",
       "vistrum-calldb: in.txt: call list, 3 lines, all skipped: no station"},
      {"no line", "# only a comment\n", "vistrum-calldb: in.txt: call list, 0 lines: no station"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("in.txt"), c.bytes);
    const RunResult r = Calldb({"build", "-o", "out.dat", "in.txt"}, dir.path());
    EXPECT_EQ(r.status, 2);
    const std::vector<std::string> lines = Lines(r.err);
    // The index size() - 2 below would wrap round to a huge number for a list of fewer than two
    // lines.
    ASSERT_GE(lines.size(), 2u);
    // The summary of the input is the last line but one. Messages on single skipped lines may
    // stand before it, so it is counted from the end.
    EXPECT_EQ(lines[lines.size() - 2], c.summary) << r.err;
    EXPECT_EQ(lines.back(), "vistrum-calldb: no stations in the inputs; out.dat not written");
  }
}

TEST(StationInputs, MarkersAreLookedForInTheFirstMebibyte) {
  // A mail header line of 70,000 bytes before the log's first line.
  const std::string header = "X-Long-Header: " + std::string(70000, 'x') + "\r\n\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* summary;
    // The EDI log yields two stations from a single QSO, the one worked and its own. The ADIF log
    // yields the one worked.
    std::vector<std::string> stations;
  } cases[] = {
      {"EDI", header + "[REG1TEST;1]\r\nPCall=OZ9QXZ\r\nPWWLo=JO65FR\r\n[QSORecords;1]\r\n"
                       "240302;1412;DL2ABC;1;59;001;59;003;;JO62QM;1;;N;;\r\n[END;OZ9QXZ]\r\n",
       "vistrum-calldb: in.txt: EDI, 1 QSO, 2 stations, 1 warning", {"DL2ABC|JO62QM|", "OZ9QXZ|JO65FR|"}},
      {"ADIF", "Exported " + std::string(70000, '-') + "\n<EOH>\n<CALL:6>DL2ABC<GRIDSQUARE:6>JO62QM<EOR>\n",
       "vistrum-calldb: in.txt: ADIF, 1 QSO, 1 station", {"DL2ABC|JO62QM|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("in.txt"), c.bytes);
    const RunResult r = Calldb({"build", "-o", "out.dat", "in.txt"}, dir.path());
    // The EDI row ends with "1 warning" and still has status 0: a warning takes nothing away from
    // the result, unlike a skipped record.
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.summary) << r.err;
    EXPECT_EQ(FileStations(dir.File("out.dat")), c.stations);
  }
}

TEST(StationInputs, MostlyNoCallsSaysTheFileIsProbablyNotOfItsFormat) {
  TempDir dir;
  // Four of the five lines fail as call signs: "Date" has no digit and the three dates have no
  // letter. The last line is a proper station, so the file is still read as a call list and
  // written.
  WriteBytes(dir.File("numbers.csv"), "Date,Value\n20240301,17\n20240302,19\n20240303,23\nDL1QXZ,JO62QM\n");
  const RunResult r = Calldb({"build", "-o", "out.dat", "numbers.csv"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // The four skipped lines give messages 0 to 3, which puts the summary at index 4.
  EXPECT_EQ(Lines(r.err)[4],
            "vistrum-calldb: numbers.csv: call list, 5 lines, 1 station, 4 skipped; most of its lines hold no call "
            "sign: probably not a call list");
}

TEST(StationInputs, TheOutputIsCheckedBeforeAnyInputIsRead) {
  TempDir dir;
  // The input is standard input, which a run that read it would drain.
  const RunResult missing = Calldb({"build", "-o", "no/such/folder/calls.dat", "-"}, dir.path(), "DL1QXZ,JO62QM\n");
  EXPECT_EQ(missing.status, 2);
  // An exact match leaves no room for a line about standard input, which was given a valid
  // station.
  EXPECT_EQ(missing.err, "vistrum-calldb: cannot write no/such/folder/calls.dat: the folder no/such/folder does not exist\n");

  std::filesystem::create_directory(dir.File("locked"));
  // Mode 0555 lets everyone list and enter the folder but not create a file in it. CalldbAsUser
  // opens the folder above it and leaves this one as it is.
  ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0555), 0);
  const RunResult locked = CalldbAsUser({"build", "-o", "locked/calls.dat", "-"}, dir, "DL1QXZ,JO62QM\n");
  EXPECT_EQ(locked.status, 2);
  EXPECT_EQ(locked.err,
            "vistrum-calldb: cannot write locked/calls.dat: the folder locked is not writable (Permission denied)\n");
}

TEST(StationInputs, AnUnreadableDatabaseIsReportedWithItsCause) {
  TempDir dir;
  // The output already exists as a proper database, so the refusal below comes from its
  // permissions and not from its content.
  WriteBytes(dir.File("calls.dat"), testing_files::OurDatabaseBytes({MakeCallRecord("DL1QXZ", "JO62QM", "")}));
  // Mode 0222 allows writing and forbids reading. A check for writing alone would pass here, so
  // the failure has to come from opening the old database.
  ASSERT_EQ(::chmod(dir.File("calls.dat").c_str(), 0222), 0);
  WriteBytes(dir.File("new.txt"), "OZ9QXZ,JO65FR\n");
  // The mode is set outright so that the user nobody can read the input whatever the umask is.
  // Otherwise the build could fail on the wrong file.
  ASSERT_EQ(::chmod(dir.File("new.txt").c_str(), 0644), 0);
  const RunResult r = CalldbAsUser({"build", "-o", "calls.dat", "new.txt"}, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vistrum-calldb: cannot open calls.dat: Permission denied\n");
  // The equality above already implies this. It spells out the rule on its own: a file that cannot
  // be read must not be answered with advice to use --force.
  EXPECT_EQ(r.err.find("--force"), std::string::npos);
}

TEST(StationInputs, TwoBuildsOfOneOutputRunOneAfterTheOther) {
  TempDir dir;
  WriteBytes(dir.File("calls.txt"), "DL1QXZ,JO62QM\n");
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "an existing output" : "a new output");
    ::unlink(dir.File("calls.dat").c_str());
    // The old station OLD1 makes a leftover visible: if it turned up in the final database, the
    // build would have kept the old output's content.
    if (exists) WriteBytes(dir.File("calls.dat"), testing_files::OurDatabaseBytes({MakeCallRecord("OLD1", "", "")}));
    // The first build reads standard input from a pipe that stays open:
    // it holds the lock until the pipe is closed.
    int in[2];
    // The parent keeps the write end, in[1], and so decides when the first build reaches the end
    // of its input.
    ASSERT_EQ(::pipe(in), 0);
    const pid_t first = ::fork();
    // The child puts the read end on standard input and closes both original descriptors. If it
    // kept in[1], it would hold a write end of its own pipe and never see the end of the input.
    if (first == 0) {
      ::dup2(in[0], 0);
      ::close(in[0]);
      ::close(in[1]);
      // The messages of the first build are discarded so that they do not mix with the test's own
      // output. If execl fails, _exit ends the child without running the destructors it inherited,
      // which would remove the parent's folder.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execl(VISTRUM_CALLDB, VISTRUM_CALLDB, "build", "-o", dir.File("calls.dat").c_str(), "-",
              dir.File("calls.txt").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    // Wait until the first build holds the lock: --no-wait then refuses.
    RunResult refused;
    // A fork returns before the child has taken the lock, so the parent has to try repeatedly, up
    // to 200 times with 10 ms between tries. A try that comes too early simply builds calls.dat
    // from calls.txt and returns another status than 2.
    for (int i = 0; i < 200; ++i) {
      refused = Calldb({"build", "--no-wait", "-o", "calls.dat", "calls.txt"}, dir.path());
      if (refused.status == 2) break;
      ::usleep(10000);
    }
    EXPECT_EQ(refused.status, 2);
    // This run was given the relative name calls.dat and reports it so. The second build below
    // gets a full path and names that.
    EXPECT_EQ(refused.err, "vistrum-calldb: another build of calls.dat is running; not waiting (--no-wait)\n");

    // A second build without --no-wait waits, says so once, and runs after.
    int out[2];
    // This pipe collects the error output of the second build, which is read in two parts: its
    // first line while it waits, the rest after it has ended.
    ASSERT_EQ(::pipe(out), 0);
    const pid_t second = ::fork();
    // The child inherits in[1] as well and must close it. Otherwise the first build would not see
    // the end of its input while the second lives, and the second would be waiting for the first:
    // neither would end.
    if (second == 0) {
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::close(out[1]);
      ::close(in[1]);
      ::execl(VISTRUM_CALLDB, VISTRUM_CALLDB, "build", "-o", dir.File("calls.dat").c_str(), dir.File("calls.txt").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char first_line[200] = {};
    std::size_t got = 0;
    // Reading one byte at a time takes nothing beyond the line end, so the rest stays in the pipe
    // for later. The read blocks until the second build has spoken, which proves that it is
    // waiting before the first is released. The limit leaves the last byte of the array zero.
    while (got < sizeof first_line - 1) {
      const ssize_t n = ::read(out[0], first_line + got, 1);
      // The length is tested first, because at the end of the pipe or on an error no new byte was
      // stored to compare with the line end.
      if (n <= 0 || first_line[got] == '\n') break;
      ++got;
    }
    EXPECT_EQ(std::string(first_line, got),
              "vistrum-calldb: waiting for another build of " + dir.File("calls.dat") + " to finish");
    // "SM5XQZ,JO99AH\n" is 6 + 1 + 6 + 1 = 14 bytes. This station goes to the first build alone,
    // so it tells the two results apart. Closing the pipe afterwards lets that build finish and
    // give up the lock.
    EXPECT_EQ(::write(in[1], "SM5XQZ,JO99AH\n", 14), 14);
    ::close(in[1]);
    int status = 0;
    // The first build is collected first, as the second cannot end before it.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string rest;
    char buffer[512];
    // The loop ends when no write end is left: the parent has closed its copy and the second build
    // has exited. Had the parent kept out[1] open, this read would block for good.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    // The notice was consumed as the first line, so another "waiting" here would mean that it was
    // repeated.
    EXPECT_EQ(rest.find("waiting"), std::string::npos) << rest;
    // The second build ran after the first: it built calls.txt alone.
    EXPECT_EQ(FileStations(dir.File("calls.dat")), std::vector<std::string>{"DL1QXZ|JO62QM|"}) << rest;
  }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The station readers: the check of call signs and locators, the call
// list, call history, ADIF and EDI readers on small fixtures with the warts
// of real files, each read in every cut of its bytes into blocks, and the
// format detection.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "files/byte_source.hpp"
#include "files/utf16_source.hpp"
#include "stations/adif_reader.hpp"
#include "stations/adx_reader.hpp"
#include "stations/edi_stations.hpp"
#include "stations/hamradio_files.hpp"
#include "stations/history_reader.hpp"
#include "stations/list_reader.hpp"
#include "stations/station_format.hpp"
#include "stations/station_rules.hpp"
#include "tests/support/edi_fixture.hpp"
#include "tests/support/failing_source.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/test_files.hpp"
#include "text/dates.hpp"

namespace {

using vistrum::ByteSource;
using vistrum::ReaderSummary;
using vistrum::StationFormat;
using vistrum::StationSink;
using Reader = std::function<ReaderSummary(ByteSource&, StationSink&)>;

// Keeps the two results of a reader together: what it told the sink while reading and the counts
// it returned at the end.
struct Outcome {
  // One line per event, in order. A sighting reads "L1 DL1ABC|JO62QM|JO62|0": the place, the call,
  // two locators and the time as a number, 0 for undated. "E:" marks an error and "W:" a warning.
  // ADIF places are "R2@17", record and byte offset.
  std::vector<std::string> got;
  ReaderSummary summary;
};

// A block size of 0 hands over the whole input in one piece. Any other value is the number of
// bytes per piece, so a reader has to carry unfinished lines and fields from one piece to the
// next.
Outcome ReadWith(const Reader& reader, const std::string& input, std::size_t block) {
  vistrum::MemorySource source(input, block);
  testing_support::RecordingSink sink;
  Outcome outcome;
  outcome.summary = reader(source, sink);
  // The sink dies with this function, so its lines are moved out instead of copied.
  outcome.got = std::move(sink.got);
  return outcome;
}

// Reads `input` whole and in every block size up to 64 bytes (and a few
// larger ones): each cut must give the same, which is returned.
Outcome ReadInEveryCut(const Reader& reader, const std::string& input) {
  // The uncut result is the yardstick, and callers compare it with their expected values. A fault
  // that occurs in some cuts only therefore shows up in this function, with the block size named.
  const Outcome whole = ReadWith(reader, input, 0);
  // The sizes run 1, 2, 3 up to 64 and then on in steps of 61: 125, 186 and so forth. The
  // conditional binds as block += (block < 64 ? 1 : 61). An empty input skips the loop and is read
  // once.
  for (std::size_t block = 1; block <= input.size(); block += block < 64 ? 1 : 61) {
    SCOPED_TRACE(testing::Message() << "in blocks of " << block);
    const Outcome cut = ReadWith(reader, input, block);
    EXPECT_EQ(cut.got, whole.got);
    // Of the summary, the number of items is compared between cuts. The other counts are checked
    // by callers on the uncut result.
    EXPECT_EQ(cut.summary.items, whole.summary.items);
  }
  return whole;
}

// Each line gets a line end, the last one too, so the line number in a message is the place in the
// list counted from 1.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// ---------------------------------------------------------------------------
// The rules

TEST(StationRules, CallSigns) {
  // Expected from the rule: a..z to capitals; 1 to 14 letters, digits and
  // "/", at least one letter and one digit; not beginning "//". So no date,
  // number, word or section line of another format is a call sign.
  struct Case {
    // Some literals are split, as in "\xC3\x84" "BC", because a hexadecimal escape runs on over
    // every hexadecimal digit and would swallow the B and C. The entry with a zero byte needs its
    // length given for the zero to survive.
    std::string field;
    // Exactly one of this and problem is filled, except that nothing is stored on failure: a
    // refused field must leave the checked call empty.
    std::string call;     // the checked call sign, or
    // Valid UTF-8 is shown as it is, while the lone byte 0xE9 and control bytes are written as
    // \xE9 or \x1B, so an escape sequence from a file never reaches a terminal through these
    // messages.
    std::string problem;  // the message of the failed check
  } cases[] = {
      {"DL1ABC", "DL1ABC", ""},
      {"dl1abc/p", "DL1ABC/P", ""},
      {"A1", "A1", ""},
      {"/MM1", "/MM1", ""},
      {"9A1A", "9A1A", ""},
      {"ABCDEFGHIJKLM1", "ABCDEFGHIJKLM1", ""},
      {"ABCDEFGHIJKLMNO", "", "call sign \"ABCDEFGHIJKLMNO\" is longer than 14 characters"},
      {"", "", "empty call sign"},
      {"A", "", "call sign \"A\" has no digit"},
      {"/MM", "", "call sign \"/MM\" has no digit"},
      {"240302", "", "call sign \"240302\" has no letter"},
      {"[END", "", "call sign \"[END\" holds a character other than letters, digits and \"/\""},
      {"!~1A", "", "call sign \"!~1A\" holds a character other than letters, digits and \"/\""},
      {"DL1-AB", "", "call sign \"DL1-AB\" holds a character other than letters, digits and \"/\""},
      {"DL 1ABC", "", "call sign \"DL 1ABC\" holds a space"},
      {"DL1,AB", "", "call sign \"DL1,AB\" holds a comma"},
      {"DL1\xC3\x84" "BC", "", "call sign \"DL1\xC3\x84" "BC\" holds a character that is not ASCII"},
      {"DL1\xE9", "", "call sign \"DL1\\xE9\" holds a character that is not ASCII"},
      {"DL1\x1B[31m", "", "call sign \"DL1\\x1B[31m\" holds the control byte 0x1B"},
      {"DL1\x7F", "", "call sign \"DL1\\x7F\" holds the control byte 0x7F"},
      {std::string("DL\0X", 4), "", "call sign \"DL\\x00X\" holds the control byte 0x00"},
      {"#DL1", "", "call sign \"#DL1\" holds a character other than letters, digits and \"/\""},
      {"//X1", "", "call sign \"//X1\" begins as a comment does (\"//\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    vistrum::CheckedCall call;
    // One check returns both the verdict and, through call, the cleaned value: "dl1abc/p" passes
    // and becomes DL1ABC/P. "ABCDEFGHIJKLM1" has 14 characters and just fits, one more is refused.
    const vistrum::FieldCheck check = vistrum::CheckCallSign(c.field, call);
    EXPECT_EQ(std::string(call.view()), c.call);
    EXPECT_EQ(static_cast<bool>(check), c.problem.empty());
    if (!check) {
      // The wording is made in a separate step from the original field and the verdict. The first
      // argument is the name the reader uses for the field, which is why other readers report
      // "CALL" or "Call" instead.
      EXPECT_EQ(vistrum::FieldProblem("call sign", c.field, check), c.problem);
    }
  }
}

TEST(StationRules, Locators) {
  // Expected from the rule: pairs A-R, 0-9, then A-X and 0-9 alternating;
  // 4 characters kept, 6 to 12 stored as their first 6.
  struct Case {
    // The failures probe each pair: "SO62" goes past R, "JO62QY" past X, and "JO62QM45YA" past X
    // in the fifth pair. Odd lengths such as "JO62Q" end inside a pair, and 2 or 14 characters are
    // outside the range of lengths.
    std::string field;
    // An empty field passes and stores nothing, since a missing locator is no error. Callers can
    // therefore not tell "absent" from "refused" by this value and have to look at the check.
    std::string stored;
    std::string problem;
  } cases[] = {
      {"", "", ""},
      {"JO62", "JO62", ""},
      {"jo62qm", "JO62QM", ""},
      {"AA00AA", "AA00AA", ""},
      {"RR99XX", "RR99XX", ""},
      {"JO62QM45", "JO62QM", ""},
      {"JO62QM45AB", "JO62QM", ""},
      {"jo62qm45ab12", "JO62QM", ""},
      {"JO", "", "GRIDSQUARE \"JO\" is not a locator"},
      {"JO6", "", "GRIDSQUARE \"JO6\" is not a locator"},
      {"JO62Q", "", "GRIDSQUARE \"JO62Q\" is not a locator"},
      {"SO62", "", "GRIDSQUARE \"SO62\" is not a locator"},
      {"JO62QY", "", "GRIDSQUARE \"JO62QY\" is not a locator"},
      {"JO62QM4", "", "GRIDSQUARE \"JO62QM4\" is not a locator"},
      {"JO62QMA5", "", "GRIDSQUARE \"JO62QMA5\" is not a locator"},
      {"JO62QM45YA", "", "GRIDSQUARE \"JO62QM45YA\" is not a locator"},
      {"JO62QM45AB1", "", "GRIDSQUARE \"JO62QM45AB1\" is not a locator"},
      {"JO62QM45ABC2", "", "GRIDSQUARE \"JO62QM45ABC2\" is not a locator"},
      {"JO62QM45AB12CD", "", "GRIDSQUARE \"JO62QM45AB12CD\" is not a locator"},
      {"JO 62", "", "GRIDSQUARE \"JO 62\" is not a locator"},
      {"JO62\t", "", "GRIDSQUARE \"JO62\\x09\" holds the control byte 0x09"},
      {"JO62\r", "", "GRIDSQUARE \"JO62\\x0D\" holds the control byte 0x0D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    vistrum::CheckedLocator locator;
    // All characters are judged, not just the six that are stored: "JO62QM45ABC2" fails although
    // "JO62QM" in front of it is good.
    const vistrum::FieldCheck check = vistrum::CheckLocator(c.field, locator);
    EXPECT_EQ(std::string(locator.view()), c.stored);
    EXPECT_EQ(static_cast<bool>(check), c.problem.empty());
    if (!check) {
      // Control bytes get a message of their own that names the byte. A space gets the general "is
      // not a locator", unlike in a call sign, where it is named.
      EXPECT_EQ(vistrum::FieldProblem("GRIDSQUARE", c.field, check), c.problem);
    }
  }
}

TEST(StationRules, DayWhen) {
  struct Case {
    std::string text;
    // The number is the date followed by the time 0000: 20240302 gives 202403020000. Leading zeros
    // vanish, so 00010101 gives 101010000. Zero means that the text is no date.
    std::uint64_t when;
  } cases[] = {
      {"20240302", 202403020000}, {"19991231", 199912310000}, {"00010101", 101010000},
      {"20240230", 202402300000}, {"20241301", 0},           {"20240100", 0},
      {"20240132", 0},            {"00000101", 0},           {"2024031", 0},
      {"202403021", 0},           {"2024-3-1", 0},           {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The day is checked against 1 to 31 and not against its month, so 20240230 passes while
    // 20240132 and 20241301 do not. The text must have exactly 8 digits, and the year 0000 is
    // refused.
    EXPECT_EQ(vistrum::DayWhen(c.text), c.when);
  }
}

// ---------------------------------------------------------------------------
// The call list

TEST(ListReader, WartyList) {
  const std::string list =
      "\xEF\xBB\xBF" "DL1ABC,JO62QM,JO62\r\n"  // 1: a byte-order mark, CR LF
      "# comment\r\n"                          // 2
      "  // another comment\n"                 // 3
      "\n"                                     // 4
      "dl2xyz , jo31ab45 ,\n"                  // 5: small letters, spaces, 8 characters
      "OK1AAA\tJN79\n"                         // 6: a tab as the separator
      "SP2BBB;JO93;JO94AA\n"                   // 7: semicolons
      "G4CCC,IO91,,,\n"                        // 8: the community lists' form
      "DL1ABC,JO50\n"                          // 9: a call again
      "DL3DDD\n"                               // 10: no separator
      "DL4EEE,JO6,JO62\n"                      // 11: a bad locator
      "DL5\x1B[2J,JO62\n"                      // 12: an escape sequence
      "DL6FFF,JO62\tX,JO62QM\n"                // 13: a tab inside a comma-separated field
      "DL7GGGGGGGGGGGG,JO62\n"                 // 14: 15 characters
      "  ,JO62\n"                              // 15
      "DL8HHH,\n"                              // 16: no locators
      "DL9III,,JO62QM\n"                        // 17: only LOC2
      "\x1A\n"                                 // 18: Ctrl-Z ends the list
      "DL0JJJ,JO62";                           // 19: after the end, not read
  const Outcome read = ReadInEveryCut(vistrum::ReadCallList, list);
  const std::vector<std::string> expected = {
      "L1 DL1ABC|JO62QM|JO62|0",
      "L5 DL2XYZ|JO31AB||0",
      "L6 OK1AAA|JN79||0",
      "L7 SP2BBB|JO93|JO94AA|0",
      "L8 G4CCC|IO91||0",
      "L9 DL1ABC|JO50||0",
      "L10 E: no comma, tab or semicolon after call sign \"DL3DDD\"; a station is CALL,LOCATOR1[,LOCATOR2]; line "
      "skipped",
      "L11 E: first locator \"JO6\" is not a locator; left out",
      "L11 DL4EEE|JO62||0",
      "L12 E: call sign \"DL5\\x1B[2J\" holds the control byte 0x1B; line skipped",
      // An unusable locator costs the station nothing but that field.
      "L13 E: first locator \"JO62\\x09X\" holds the control byte 0x09; left out",
      "L13 DL6FFF|JO62QM||0",
      "L14 E: call sign \"DL7GGGGGGGGGGGG\" is longer than 14 characters; line skipped",
      "L15 E: empty call sign; line skipped",
      "L16 DL8HHH|||0",
      "L17 DL9III|JO62QM||0",
  };
  EXPECT_EQ(read.got, expected);
  EXPECT_EQ(read.summary.items, 14u);
  // Four of the 14 lines are skipped: 10, 12, 14 and 15.
  EXPECT_EQ(read.summary.sightings, 10u);
  // Errors count skipped lines and dropped fields together: 4 + 2 = 6.
  EXPECT_EQ(read.summary.errors, 6u);
  EXPECT_EQ(read.summary.leftOut, 2u);
  EXPECT_EQ(read.summary.nonCalls, 3u);
  EXPECT_EQ(read.summary.warnings, 0u);
  // Bad lines do not make the reading a failure. This turns false when the input itself cannot be
  // read or is not of the format.
  EXPECT_TRUE(read.summary.read);
}

TEST(ListReader, LineEndsAndLongLines) {
  struct Case {
    std::string input;
    std::vector<std::string> got;
  } cases[] = {
      // A lone CR ends a line: nothing is swallowed into a locator field.
      {"DL1ABC,JO62\rDL2XYZ,JO31\r", {"L1 DL1ABC|JO62||0", "L2 DL2XYZ|JO31||0"}},
      {"DL1ABC,JO62\r\n\r\nDL2XYZ,JO31", {"L1 DL1ABC|JO62||0", "L3 DL2XYZ|JO31||0"}},
      {"DL1ABC," + std::string(5000, 'A') + "\nDL2XYZ,JO31\n",
       {"L1 E: line longer than 4,096 bytes; line skipped", "L2 DL2XYZ|JO31||0"}},
      {"#" + std::string(5000, 'A') + "\nDL2XYZ,JO31\n", {"L2 DL2XYZ|JO31||0"}},
      {"", {}},
      {"\xEF\xBB\xBF", {}},
      {" \t \n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    EXPECT_EQ(ReadInEveryCut(vistrum::ReadCallList, c.input).got, c.got);
  }
}

// ---------------------------------------------------------------------------
// The call history

TEST(HistoryReader, WartyHistory) {
  const std::string history = Join({
      "# Call history for an invented contest",                        // 1
      "!!Version!!,2",                                                 // 2: another program's directive
      "DL0ROW,JO62",                                                   // 3: before the order
      "!!Order!!,call,Name,LOC2,Loc1,UserText",                        // 4
      "DL1ABC,Hans,JO62,JO62QM,\"worked \"\"portable\"\", 2023\"",     // 5
      "\"dl2xyz\" , Eva ,, jo31ab",                                    // 6
      "OK1AAA,\"Petr",                                                 // 7: a row over three lines
      "Novak\",,JN79,\"two",                                           // 8
      "lines\"",                                                       // 9
      "SP2BBB,\"Jan\"x,JO93,,",                                        // 10: text after a closing quote
      "G4CCC",                                                         // 11
      "DL4EEE,,JO6,JO62",                                              // 12
      "",                                                              // 13
      "!!Order!!;Call;Loc1",                                           // 14: semicolons
      "PA3FFF;JO21;extra",                                             // 15
      "!!Order!!,Name",                                                // 16
      "DL7GGG,JO62",                                                   // 17
  });
  const Outcome read = ReadInEveryCut(vistrum::ReadCallHistory, history);
  const std::vector<std::string> expected = {
      "L3 E: no \"!!Order!!\" line naming a Call column before this row; row skipped",
      "L5 DL1ABC|JO62QM|JO62|0",
      "L6 DL2XYZ|JO31AB||0",
      "L7 OK1AAA|JN79||0",
      "L10 E: text after the closing quote of field 2; row skipped",
      "L11 G4CCC|||0",
      "L12 E: Loc2 \"JO6\" is not a locator; left out",
      "L12 DL4EEE|JO62||0",
      "L15 PA3FFF|JO21||0",
      "L16 E: the \"!!Order!!\" line names no Call column; the rows after it are not read",
      "L17 E: no \"!!Order!!\" line naming a Call column before this row; row skipped",
  };
  EXPECT_EQ(read.got, expected);
  EXPECT_EQ(read.summary.items, 9u);
  EXPECT_EQ(read.summary.sightings, 6u);
}

TEST(HistoryReader, QuotesAndLines) {
  struct Case {
    std::string input;
    std::vector<std::string> got;
  } cases[] = {
      {"!!Order!!,Call,Loc1\nDL1ABC,\"JO62\n", {"L2 E: a quoted field is still open at the end of the file; row skipped"}},
      // A line end inside the call sign's quotes is a control byte in it.
      {"!!Order!!,Call,Loc1\n\"DL1\nABC\",JO62\n",
       {"L2 E: Call \"DL1\\x0AABC\" holds the control byte 0x0A; row skipped"}},
      {"\xEF\xBB\xBF!!ORDER!!,CALL,LOC1\rDL1ABC,\"JO62\"\r", {"L2 DL1ABC|JO62||0"}},
      {"!!Order!!,Call,Loc1\n\"DL1ABC\",\"\"\n", {"L2 DL1ABC|||0"}},
      {"!!Order!!,Call,Loc1\n\"DL1ABC\"\"\",JO62\n",
       {"L2 E: Call \"DL1ABC\"\" holds a character other than letters, digits and \"/\"; row skipped"}},
      {"!!Order!!:Call\nDL1ABC\n",
       {"L1 E: \"!!Order!!\" is followed by \":\", not by \",\" or \";\"; the rows after it are not read",
        "L2 E: no \"!!Order!!\" line naming a Call column before this row; row skipped"}},
      {"!!Order!!,Call,Loc1\nDL1ABC," + std::string(5000, 'A') + "\nDL2XYZ,JO31\n",
       {"L2 E: line longer than 4,096 bytes; row skipped", "L3 DL2XYZ|JO31||0"}},
      {"!!Order!!,Call,Loc1\nDL1ABC,\"" + std::string(3000, 'A') + "\n" + std::string(3000, 'B') + "\"\nDL2XYZ,JO31\n",
       {"L2 E: row longer than 4,096 bytes; row skipped", "L4 DL2XYZ|JO31||0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 60));
    // The line ends inside quotes and the doubled quotes are the delicate places here: with blocks
    // of one byte, a quote arrives before it is known whether a second one follows.
    EXPECT_EQ(ReadInEveryCut(vistrum::ReadCallHistory, c.input).got, c.got);
  }
}

// ---------------------------------------------------------------------------
// ADIF

std::string RecordAt(const std::string& log, const std::string& start, std::size_t record) {
  // The offset is looked up in the fixture instead of being written out as a number, so editing
  // the log does not upset later records. find gives the first match, so the start passed in must
  // not occur earlier in the text.
  const std::size_t at = log.find(start);
  // A fatal ASSERT cannot be used in a function that returns a value, so a missing start is
  // recorded as a failure and the function goes on.
  EXPECT_NE(at, std::string::npos) << start;
  return "R" + std::to_string(record) + "@" + std::to_string(at);
}

TEST(AdifReader, WartyLog) {
  // Values are taken by their stated length and not by looking for the next "<". The 13 bytes of
  // APP_X_NOTE hold "<b>" and "<c>", which would otherwise be read as fields. The last record
  // promises 999,999 bytes and the file ends long before.
  const std::string log =
      "Exported by an invented logger, version 1.0 <ADIF_VER:5>3.1.4 <PROGRAMID:7>TESTLOG <eoh>"
      "\n<CALL:6>DL1ABC <QSO_DATE:8>20240302 <TIME_ON:6>141259 <GRIDSQUARE:6>jo62qm "
      "<MY_GRIDSQUARE:6>JO65FR <BAND:2>2m <EOR>\n"
      "<call:6:s>ok1aaa <qso_date:8:d>20240301 <time_on:4>0930 <gridsquare:8>JN79AB12 "
      "<gridsquare_ext:2>cd <APP_X_NOTE:13>a <b> and <c> <eor>\n"
      "<CALL:6>SP2BBB <GRIDSQUARE:3>JO9 <QSO_DATE:8>2024-3-1 <EOR>\n"
      "<NAME:4>Hans <GRIDSQUARE:4>JO31 <EOR>\n"
      "CALL:6>G4CCC <GRIDSQUARE:4>IO91 <EOR>\n"
      "<CALL:5>PA3FF<CALL:5>PA9ZZ<GRIDSQUARE:4>JO21<GRIDSQUARE_EXT:2>AB<EOR>"
      "<CALL:6>DL2XYZ <BAD FIELD:3>abc <GRIDSQUARE:4>JO31 <EOR>"
      "\n<CALL:6>YU1BB\x1B <EOR>"
      "\n<CALL:6>LZ2XYZ <COMMENT:999999>cut short";
  // A record begins at its first text after the previous end, blanks aside. For the fifth that is
  // the "C" of a specifier that lost its "<", not a field.
  const std::string r1 = RecordAt(log, "<CALL:6>DL1ABC", 1), r2 = RecordAt(log, "<call:6:s>", 2),
                    r3 = RecordAt(log, "<CALL:6>SP2BBB", 3), r4 = RecordAt(log, "<NAME:4>", 4),
                    r5 = RecordAt(log, "CALL:6>G4CCC", 5), r6 = RecordAt(log, "<CALL:5>PA3FF", 6),
                    r7 = RecordAt(log, "<CALL:6>DL2XYZ", 7), r8 = RecordAt(log, "<CALL:6>YU1BB", 8),
                    r9 = RecordAt(log, "<CALL:6>LZ2XYZ", 9);
  const Outcome read = ReadInEveryCut(vistrum::ReadAdifLog, log);
  // Times are cut to the minute: 141259 on 20240302 gives 202403021412. GRIDSQUARE_EXT counts
  // behind an 8-character locator, as in the second record, and is ignored behind JO21 in the
  // sixth. SP2BBB loses its date and its locator and is still reported, so it is up to the caller
  // what to do with a call alone.
  const std::vector<std::string> expected = {
      r1 + " DL1ABC|JO62QM||202403021412",
      r2 + " OK1AAA|JN79AB||202403010930",
      r3 + " W: QSO_DATE \"2024-3-1\" is not a date YYYYMMDD; the QSO is undated",
      r3 + " E: GRIDSQUARE \"JO9\" is not a locator; left out",
      r3 + " SP2BBB|||0",
      r4 + " E: no CALL; record skipped",
      r5 + " W: text \"CALL:6>G4CCC\" between fields ignored (a field specifier without its \"<\"?)",
      r5 + " E: no CALL; record skipped",
      r6 + " W: CALL given again in the record; the first kept",
      r6 + " W: GRIDSQUARE_EXT \"AB\" does not make GRIDSQUARE \"JO21\" a 10- or 12-character locator; ignored",
      r6 + " PA3FF|JO21||0",
      r7 + " E: \"<BAD \" is not a field specifier <NAME:LENGTH>; ignored",
      r7 + " W: text \"FIELD:3>abc\" between fields ignored (a field specifier without its \"<\"?)",
      r7 + " DL2XYZ|JO31||0",
      r8 + " E: CALL \"YU1BB\\x1B\" holds the control byte 0x1B; record skipped",
      r9 + " E: the value of \"COMMENT\" (999,999 bytes) runs past the end of the file; record skipped",
  };
  EXPECT_EQ(read.got, expected);
  // All nine records count, including the last one, which the end of the file cuts off.
  EXPECT_EQ(read.summary.items, 9u);
  // Records 4, 5, 8 and 9 are skipped: two without a CALL, one with a control byte in it and one
  // cut off.
  EXPECT_EQ(read.summary.sightings, 5u);
  EXPECT_TRUE(read.summary.read);
}

TEST(AdifReader, HeadersAndEnds) {
  // Offsets can be checked by hand. "<CALL:4>W1AW<EOR>" is 8 + 4 + 5 = 17 bytes, so the next
  // record starts at 17. A byte-order mark of 3 bytes and two blanks put a record at 5, and the
  // header "<ADIF_VER:5>3.1.4<EOH>" with its line end takes 23.
  struct Case {
    // A file that begins with "<" may start with records at once, while one that begins with other
    // text has a header and needs an <EOH>. Without it, nothing is read as a record and the
    // message has no place, which is shown as "-".
    std::string input;
    // After a broken specifier, reading resumes behind the part that was refused, so one mistake
    // can give several messages. A remainder with a ">" in it is reported as a possible specifier,
    // while plain text such as "W1AW" after "<CALL>" passes without one.
    std::vector<std::string> got;
  } cases[] = {
      {"", {}},
      {" \r\n", {}},
      {"<CALL:4>W1AW<GRIDSQUARE:4>FN31<EOR>", {"R1@0 W1AW|FN31||0"}},
      {"\xEF\xBB\xBF  <CALL:4>W1AW<EOR>", {"R1@5 W1AW|||0"}},
      // A file beginning with "<" whose header is specifiers only.
      {"<ADIF_VER:5>3.1.4<EOH>\n<CALL:4>W1AW<EOR>", {"R1@23 W1AW|||0"}},
      {"<CALL:4>W1AW<EOR><EOH><CALL:4>K1AB<EOR>",
       {"R1@0 W1AW|||0", "R2@17 W: <EOH> after the header ignored", "R2@22 K1AB|||0"}},
      {"Some text\n<CALL:4>W1AW<EOR>\n",
       {"@22 W: <EOR> in the header, before any <EOH>; ignored",
        "- E: no <EOH> ends the header the file begins with; no records read"}},
      {"<CALL:4>W1AW<EOR><CAL", {"R1@0 W1AW|||0", "R2@17 E: field specifier \"<CAL\" cut off by the end of the file; record skipped"}},
      {"<CALL:4>W1AW", {"R1@0 E: no <EOR> after the last record; record skipped"}},
      {"<EOR>", {"R1@0 E: no CALL; record skipped"}},
      {"<CALL:4>W1AW<GRIDSQUARE:10>FN31PR12AB<EOR>", {"R1@0 W1AW|FN31PR||0"}},
      {"<CALL:4>W1AW<QSO_DATE:8>20240230<TIME_ON:4>2460<EOR>",
       {"R1@0 W: TIME_ON \"2460\" is not a time HHMM or HHMMSS; the QSO is dated by its day",
        "R1@0 W1AW|||202402300000"}},
      {"<CALL:4>W1AW<QSO_DATE:8>19991231<EOR>", {"R1@0 W1AW|||199912310000"}},
      {"<CALL:0><EOR>", {"R1@0 E: empty CALL; record skipped"}},
      {"<CALL:0:>W1AW<EOR>", {"R1@0 E: empty CALL; record skipped"}},
      {"<CALL:>W1AW<EOR>", {"R1@0 E: \"<CALL:>\" is not a field specifier: no length after \":\"; ignored",
                            "R1@0 W: text \">W1AW\" between fields ignored (a field specifier without its \"<\"?)",
                            "R1@0 E: no CALL; record skipped"}},
      {"<CALL>W1AW<EOR>", {"R1@0 E: \"<CALL>\" is not a field specifier: it has no length; ignored",
                           "R1@0 E: no CALL; record skipped"}},
      {"<CALL:1234567890123456789>W<EOR>",
       {"R1@0 E: \"<CALL:1234567890123456789\" is not a field specifier: a length of more than 18 digits; ignored",
        "R1@0 W: text \"9>W\" between fields ignored (a field specifier without its \"<\"?)",
        "R1@0 E: no CALL; record skipped"}},
      // A long value of a read field is judged by its first bytes.
      {"<CALL:100>" + std::string(100, 'K') + "<EOR>",
       {"R1@0 E: CALL \"KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK...\" is longer than 14 characters; record skipped"}},
      {"<COMMENT:100000>" + std::string(100000, '<') + "<CALL:4>W1AW<EOR>", {"R1@0 W1AW|||0"}},
      {"<CALL:4>W1AW<EOR:0><CALL:4>K1AB<eOr>", {"R1@0 W1AW|||0", "R2@19 K1AB|||0"}},
      {"<CALL:4>W1AW\r\n GRIDSQUARE:4>FN31\r\n<EOR>",
       {"R1@0 W: text \"GRIDSQUARE:4>FN31\" between fields ignored (a field specifier without its \"<\"?)",
        "R1@0 W1AW|||0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 60));
    // The value of 100,000 "<" characters has to be skipped by its length in every cut. If the
    // reader searched it for fields, the record behind it would be lost in error messages.
    EXPECT_EQ(ReadInEveryCut(vistrum::ReadAdifLog, c.input).got, c.got);
  }
}

// ---------------------------------------------------------------------------
// ADX

TEST(AdxReader, WartyLog) {
  const std::string log =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"  // 1
      "<!-- exported by a logger -->\n"                            // 2
      "<ADX><HEADER><ADIF_VER>3.1.4</ADIF_VER></HEADER>\n"          // 3
      "<RECORDS>\n"                                                // 4
      "<RECORD><call>dl1abc</call><QSO_DATE>20240302</QSO_DATE><TIME_ON>141233</TIME_ON>\n"  // 5
      "  <GRIDSQUARE> jo62qm </GRIDSQUARE><MY_GRIDSQUARE>JO65FR</MY_GRIDSQUARE></RECORD>\n"  // 6
      "<RECORD><CALL>OZ1ABC</CALL><GRIDSQUARE>JO65FR12</GRIDSQUARE><GRIDSQUARE_EXT>AB</GRIDSQUARE_EXT>"
      "<CALL>X1X</CALL><USERDEF FIELDNAME=\"CALL\">Y1Y</USERDEF></RECORD>\n"  // 7
      "<RECORD><GRIDSQUARE>JO01</GRIDSQUARE></RECORD>\n"            // 8
      "<RECORD><CALL>G4&amp;AB</CALL></RECORD>\n"                   // 9
      "<RECORD><CALL>SM5ABC</CALL><QSO_DATE>2024</QSO_DATE><GRIDSQUARE>JO6</GRIDSQUARE></RECORD>\n"  // 10
      "<RECORD><CALL>LA1ABC</CALL><GRIDSQUARE>JP53</GRIDSQUARE>\n"  // 11: never closed
      "</RECORDS>\n"                                                // 12
      "</ADX>\n";
  const Outcome read = ReadInEveryCut(vistrum::ReadAdxLog, log);
  const std::vector<std::string> expected = {
      "L5 DL1ABC|JO62QM||202403021412",
      "L7 W: CALL given again in the record; the first kept",
      "L7 OZ1ABC|JO65FR||0",
      "L8 E: no CALL; record skipped",
      "L9 E: CALL \"G4&AB\" holds a character other than letters, digits and \"/\"; record skipped",
      "L10 W: QSO_DATE \"2024\" is not a date YYYYMMDD; the QSO is undated",
      "L10 E: GRIDSQUARE \"JO6\" is not a locator; left out",
      "L10 SM5ABC|||0",
      "L12 E: not well-formed XML (mismatched tag) at column 3; nothing after it is read, the record open there "
      "skipped",
  };
  EXPECT_EQ(read.got, expected);
  // The record that is never closed counts too, which makes six. It is given up when </RECORDS>
  // arrives in its place.
  EXPECT_EQ(read.summary.items, 6u);
  // XML that is not well formed is reported as an error to the sink, and what was read before it
  // stands. The reading itself has not failed.
  EXPECT_TRUE(read.summary.read);
}

std::string DeeplyNested() {
  std::string deep = "<ADX>";
  // With the ADX element this makes one level more than the limit: for a limit of 32, 33 elements
  // are open at the end. A document of exactly the limit would not trigger the message.
  for (std::size_t i = 0; i < vistrum::kAdxMaxDepth; ++i) deep += "<A>";
  return deep;
}

TEST(AdxReader, EncodingsAndHostileDocuments) {
  // The outer elements are left open on purpose of the cases: those that go on to a proper end
  // append their own closing tags, and those that must be stopped append what stops them.
  const std::string record = "<ADX><RECORDS><RECORD><CALL>DL1ABC</CALL><GRIDSQUARE>JO62QM</GRIDSQUARE></RECORD>";
  struct Case {
    const char* name;
    std::string input;
    // Records finished before the trouble are kept: the over-long token comes after DL1ABC, which
    // is reported first. The declared entity comes before the record, so there the error is the
    // sole result.
    std::vector<std::string> got;
  } cases[] = {
      // Windows-1252, which expat does not know by itself: 0xC4 is a capital A with diaeresis.
      {"Windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + record +
                           "<RECORD><CALL>DL1\xC4" "B</CALL></RECORD></RECORDS></ADX>",
       {"L1 DL1ABC|JO62QM||0", "L1 E: CALL \"DL1\xC3\x84" "B\" holds a character that is not ASCII; record skipped"}},
      // A UTF-16 file decoded to UTF-8 before the reader keeps its declaration.
      {"declared UTF-16, given UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + record + "</RECORDS></ADX>",
       {"L1 DL1ABC|JO62QM||0"}},
      {"an entity declared", "<?xml version=\"1.0\"?>\n<!DOCTYPE ADX [<!ENTITY a \"DL1ABC\">]>\n" + record,
       {"L2 E: the document declares an entity, which ADX never needs; nothing after it is read"}},
      {"a token over the limit", record + "<COMMENT " + std::string(vistrum::kAdxMaxToken + 10, 'x'),
       {"L1 DL1ABC|JO62QM||0", "L1 E: an XML token longer than 1,048,576 bytes; nothing after it is read"}},
      {"nested too deep", DeeplyNested(), {"L1 E: elements nested deeper than 32; nothing after it is read"}},
      {"no XML at all", "DL1ABC,JO62QM\n",
       {"L1 E: not well-formed XML (syntax error) at column 1; nothing after it is read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixed block of 4,096 bytes is used here. ReadInEveryCut would read the over-long token,
    // more than 1 MiB of it, about 17,000 times.
    const Outcome read = ReadWith(vistrum::ReadAdxLog, c.input, 4096);
    EXPECT_EQ(read.got, c.got);
  }
}

// ---------------------------------------------------------------------------
// UTF-16 text

TEST(Utf16Source, DecodesAfterAByteOrderMarkInPiecesCutAnywhere) {
  struct Case {
    const char* name;
    // Explicit lengths keep the zero bytes. The pair 3D D8 00 DE is the surrogates D83D and DE00,
    // which together make U+1F600, F0 9F 98 80 in UTF-8.
    std::string bytes;
    // What cannot be decoded becomes U+FFFD (EF BF BD) instead of being dropped: once for the
    // surrogate without a partner and once for the single byte left at the end. Input without a
    // mark passes unchanged, even when it is just the first half of one.
    std::string text;
  } cases[] = {
      {"little-endian", std::string("\xFF\xFE" "D\0L\0" "1\0,\0\xC4\0\n\0", 14), "DL1,\xC3\x84\n"},
      {"big-endian", std::string("\xFE\xFF\0D\0L\x20\xAC", 8), "DL\xE2\x82\xAC"},
      {"a pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"a lone surrogate and an odd byte", std::string("\xFF\xFE\x00\xDCZ\0!", 7), "\xEF\xBF\xBDZ\xEF\xBF\xBD"},
      {"no mark: as it is", "DL1ABC,JO62QM\n", "DL1ABC,JO62QM\n"},
      {"one byte", "\xFF", "\xFF"},
      {"only a mark", "\xFE\xFF", ""},
  };
  for (const Case& c : cases) {
    // Size 0 is the whole input, and 1 up to the full length put a cut into the mark, into a unit
    // and between the halves of a pair. The decoder must hold back the incomplete part each time.
    for (std::size_t block = 0; block <= c.bytes.size(); ++block) {
      SCOPED_TRACE(testing::Message() << c.name << " in blocks of " << block);
      vistrum::MemorySource inner(c.bytes, block);
      vistrum::Utf16Source source(inner);
      std::string got;
      std::string_view piece;
      // An empty piece signals the end, so the source must not hand one out just because it is
      // still waiting for the second byte of a unit. The loop would stop early and the text would
      // be short.
      do {
        ASSERT_TRUE(source.Next(piece));
        got.append(piece);
      } while (!piece.empty());
      EXPECT_EQ(got, c.text);
    }
  }
}

// ---------------------------------------------------------------------------
// EDI

TEST(EdiStations, WartyLog) {
  // Reading the same warty fixture in every cut also covers the misspelt first line, which has to
  // be recognised when it arrives in pieces.
  const Outcome read = ReadInEveryCut(vistrum::ReadEdiStations, testing_files::WartyEdiLog());
  // Line numbers and values from the fixture's own table; ERROR (line 20)
  // is no station.
  const std::vector<std::string> expected = {
      "L4 W: \"[REGITEST;1]\" is misspelt: read as [REG1TEST",
      "L7 LZ1ABC|KN12PQ||202403020000",
      "L18 LZ2XYZ|KN22TK||202403021412",
      "L19 YO5KLD|KN17UL||202403021415",
      "L21 LZ2XYZ|KN22TK||202403021422",
      "L22 SV1AAA|KM18||202403021425",
      "L23 YU1BB|KN04FR||202403021430",
      "L24 YO5KLD|KN17UL||202403021431",
      "L25 LZ3CC|KN22AA||202403021440",
  };
  EXPECT_EQ(read.got, expected);
  EXPECT_EQ(read.summary.items, 8u);
  EXPECT_TRUE(read.summary.read);
}

TEST(EdiStations, OwnStationAndBadFields) {
  // The header has a second PCall and a date that is too short, and the three QSOs have one fault
  // each: a bad locator, a bad date and the word "error" in place of a call.
  const std::string log = Join({
      "[REG1TEST;1]",                                     // 1
      "PCall=dl0abc",                                     // 2
      "PWWLo=JO62QM",                                     // 3
      "TDate=2024",                                       // 4
      "PCall=DL9ZZZ",                                     // 5
      "[QSORecords;3]",                                   // 6
      "240302;1412;DL1ABC;1;59;001;59;001;;JO6;2;;;;",     // 7
      "2403;1412;DL2XYZ;1;59;002;59;002;;JO31AB;2;;;;",    // 8
      "240302;1415;error;1;;;;;;;;;;;",                   // 9
      "[END;test]",                                       // 10
  });
  const Outcome read = ReadInEveryCut(vistrum::ReadEdiStations, log);
  const std::vector<std::string> expected = {
      "L5 W: PCall given again, first on line 2; the first kept",
      "L4 W: TDate \"2024\" does not begin with a date YYYYMMDD; the own station is undated",
      "L2 DL0ABC|JO62QM||0",
      "L7 E: received WWL \"JO6\" is not a locator; left out",
      "L7 DL1ABC|||202403021412",
      "L8 W: date \"2403\" and time \"1412\" are not YYMMDD (or YYYYMMDD) and HHMM; the QSO is undated",
      "L8 DL2XYZ|JO31AB||0",
  };
  EXPECT_EQ(read.got, expected);
  // All three QSO lines count, including the one marked "error" in small letters, which gives no
  // station and no message.
  EXPECT_EQ(read.summary.items, 3u);
}

TEST(EdiStations, NotAnEdiLogGivesNoStation) {
  // The header alone would make a good own station, DL1ABC in JO62QM. It must be held back until a
  // [QSORecords line proves that this is a log.
  const Outcome read = ReadWith(vistrum::ReadEdiStations, "[REG1TEST;1]\nPCall=DL1ABC\nPWWLo=JO62QM\n", 0);
  EXPECT_TRUE(read.got.empty());
  // Here the failure is in the result and not in a message to the sink, so a caller that looks at
  // the sightings alone would take this for an empty log.
  EXPECT_FALSE(read.summary.read);
  EXPECT_EQ(read.summary.read.reason(), "input is not an EDI log: it has no [QSORecords line");
}

// ---------------------------------------------------------------------------
// Read errors: every reader gives what it read before, and the failure.

TEST(StationReaders, AReadErrorEndsTheInputWithItsReason) {
  // Each text breaks off inside an item: "DL2" in the list and the history, "24" in the EDI log, a
  // record without <EOR> in ADIF. That unfinished part must not be reported, neither as a station
  // nor as a mistake of the file.
  struct Case {
    const char* format;
    Reader reader;
    std::string bytes;
    std::vector<std::string> got;
  } cases[] = {
      {"list", vistrum::ReadCallList, "DL1ABC,JO62\nDL2", {"L1 DL1ABC|JO62||0"}},
      {"history", vistrum::ReadCallHistory, "!!Order!!,Call\nDL1ABC\nDL2", {"L2 DL1ABC|||0"}},
      {"adif", vistrum::ReadAdifLog, "<CALL:6>DL1ABC<EOR><CALL:3>DL2", {"R1@0 DL1ABC|||0"}},
      {"edi", vistrum::ReadEdiStations,
       "[REG1TEST;1]\nPCall=DL0ABC\nPWWLo=JO62QM\n[QSORecords;1]\n240302;1412;DL1ABC;1;;;;;;JO31;;;;;\n24",
       {"L2 DL0ABC|JO62QM||0", "L5 DL1ABC|JO31||202403021412"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // This source gives out the bytes and then an error instead of an end. "log" is the name that
    // appears in its message.
    testing_support::FailingSource source(c.bytes, "log");
    testing_support::RecordingSink sink;
    const ReaderSummary summary = c.reader(source, sink);
    // There is no "cut off by the end of the file" here, as there is for a real end. After a read
    // error nobody knows what would have followed, so the reader says nothing about the rest.
    EXPECT_EQ(sink.got, c.got);
    EXPECT_FALSE(summary.read);
    // The reason of the source is passed through unchanged, so the user sees the cause given by
    // the system whatever the format is.
    EXPECT_EQ(summary.read.reason(), "cannot read log: Input/output error");
  }
}

// ---------------------------------------------------------------------------
// Formats

std::string DatabaseHead() {
  // The header announces 2 stations but no station record follows it. Detection has to accept it
  // from the header alone.
  const vistrum::CallRecord header = vistrum::MakeCallDbHeader(2);
  // The raw bytes of the record are what a file would start with. The length is needed because the
  // record may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

// A 38-byte record: the bytes of `literal` (NUL bytes included) and zeros
// after them.
template <std::size_t N>
std::string Record38(const char (&literal)[N]) {
  // N includes the zero that ends the literal, so the text itself is N - 1 bytes. A literal that
  // is too long stops the compilation instead of being cut by the resize below.
  static_assert(N - 1 <= 38, "a record holds 38 bytes");
  std::string record(literal, N - 1);
  record.resize(38, '\0');
  return record;
}

// The order of the rules shows in the mixed cases: "<CALL" inside a comment line does not make a
// call list ADIF, and an "!!Order!!" line behind a station line does not make it a history.
TEST(StationFormat, DetectedByContent) {
  struct Case {
    // A station record has a length byte and 14 bytes for the call, then a length byte and the
    // locator. In the first foreign database that is 6, "DL1ABC", 8 zeros, 6, "JO62QM". The value
    // 0x0F in the failing case is 15, one more than a call can have. 38 + 39 = 77 bytes fails by
    // its size.
    std::string head;
    // A call list is the answer when nothing else fits, even for empty input and for a database
    // header that lacks its last byte.
    StationFormat format;
  } cases[] = {
      {DatabaseHead(), StationFormat::kDatabase},
      {DatabaseHead().substr(0, 37), StationFormat::kList},
      // Another builder's database: record 0 free, records with 0 bytes
      // and length bytes in range.
      {std::string(38, '\0') + Record38("\x06" "DL1ABC\0\0\0\0\0\0\0\0\x06" "JO62QM"), StationFormat::kDatabase},
      {Record38("Free text, as some builders write it \n") + Record38("\x02" "A1"), StationFormat::kDatabase},
      // A length byte out of range, or a size that is no multiple of 38.
      {std::string(38, '\0') + std::string(1, '\x0F') + std::string(37, '\0'), StationFormat::kList},
      {std::string(38, '\0') + std::string(39, '\0'), StationFormat::kList},
      {"<?xml version=\"1.0\"?>\n<ADX>", StationFormat::kAdx},
      {"\xEF\xBB\xBF  <?XML version=\"1.0\"?>", StationFormat::kAdx},
      {"<ADX><RECORDS>", StationFormat::kAdx},
      {"<!-- exported -->\n<ADX>", StationFormat::kAdx},
      {"!!Order!!,Call,Loc1\n", StationFormat::kHistory},
      {"\xEF\xBB\xBF# a comment\n\n \t!!order!!,call\n", StationFormat::kHistory},
      {"DL1ABC,JO62\n!!Order!!,Call\n", StationFormat::kList},
      {"[REG1TEST;1]\r\n", StationFormat::kEdi},
      {"\n[regitest;1]\n", StationFormat::kEdi},
      {"[REGlTEST;1]\n", StationFormat::kEdi},
      {"From: dl1abc@example.org\n\n[REG1TEST;1]\n", StationFormat::kEdi},
      {"<CALL:4>W1AW<EOR>", StationFormat::kAdif},
      {" \r\n\t<ADIF_VER:5>3.1.4", StationFormat::kAdif},
      {"Exported, with commas\nmore text <eoh>\n", StationFormat::kAdif},
      {"DL1ABC,JO62\n", StationFormat::kList},
      {"# <CALL:4>W1AW\nDL1ABC,JO62\n", StationFormat::kList},
      {"", StationFormat::kList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head.substr(0, 40));
    // Several markers are accepted in more than one spelling: "[regitest;1]" and "[REGlTEST;1]"
    // with a small L are both EDI, and "<?XML" after a byte-order mark is ADX.
    EXPECT_EQ(vistrum::DetectStationFormat(c.head), c.format);
  }
  // Markers are looked for in the first MiB, but ADX's in the first 64 KiB.
  const std::string mail = "X-Header: " + std::string(70000, 'x') + "\n";
  EXPECT_EQ(vistrum::DetectStationFormat(mail + "[REG1TEST;1]\n"), StationFormat::kEdi);
  EXPECT_EQ(vistrum::DetectStationFormat(mail + "<EOH>\n"), StationFormat::kAdif);
  EXPECT_EQ(vistrum::DetectStationFormat(mail + "<ADX>\n"), StationFormat::kList);
  // The size given, not the head's, decides for a head of a whole MiB.
  const std::string records = std::string(38, '\0') + std::string("\x02" "A1", 3) + std::string(35, '\0');
  // Copies of record 1 are added until the head reaches 1 MiB. It grows by 38 at a time and ends
  // at 27,595 records, 1,048,610 bytes, still a multiple of 38.
  std::string big = records;
  while (big.size() < vistrum::kDetectBytes) big += records.substr(38);
  // big.size() % 38 is 0 here, so the file is said to be one whole record longer than the head.
  EXPECT_TRUE(vistrum::LooksLikeDatabase(big, big.size() + 38 - big.size() % 38));
  // One byte more than that, and the file cannot consist of whole records, although the bytes
  // looked at are the same as before.
  EXPECT_FALSE(vistrum::LooksLikeDatabase(big, big.size() + 39 - big.size() % 38));
}

// UTF-16 of `text` (U+0000 ... U+00FF) in one byte order, without a mark.
std::string MarklessUtf16(const std::string& text, bool bigEndian) {
  std::string out;
  // A character becomes the low byte of its unit and the high byte is zero, which is why the text
  // is limited to U+00FF. The braces make a string of two characters and so keep the zero.
  for (const char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

TEST(StationFormat, Utf16WithoutAMarkIsToldByItsFirstBytes) {
  using vistrum::Utf16Order;
  // The rows are tested in both byte orders, so a rule that works in one order alone fails here by
  // name.
  struct Case {
    const char* name;
    std::string text;  // encoded without a mark in each order
    // True when the user has named the format. Any text may then be taken for UTF-16, whereas
    // without it the text must begin like an ADIF or ADX export: the same call list is decoded in
    // one row and left alone in the other.
    bool anyText;
    bool decoded;
    // Compared for the rows that are decoded, as the others leave the loop before this check.
    StationFormat format;  // of the text the readers get
  } cases[] = {
      {"an ADX export", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<ADX><RECORDS>", false, true,
       StationFormat::kAdx},
      {"an XML declaration alone", "<?xml version=\"1.0\"?>", false, true, StationFormat::kAdx},
      {"an ADIF export", "Ham Radio Deluxe export\r\n<ADIF_VER:5>3.1.0 <EOH>\r\n<CALL:6>DL1ABC<EOR>", false,
       true, StationFormat::kAdif},
      {"ADIF records alone", "<CALL:6>DL1ABC<GRIDSQUARE:6>JO62QM<EOR>\r\n", false, true, StationFormat::kAdif},
      {"a call list is no logger's export", "DL1ABC,JO62QM\r\n", false, false, StationFormat::kList},
      {"a call list with its format given", "DL1ABC,JO62QM\r\n", true, true, StationFormat::kList},
      {"one unit is too few", "<", false, false, StationFormat::kList},
  };
  for (const Case& c : cases) {
    for (const bool big : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (big ? ", big-endian" : ", little-endian"));
      const std::string bytes = MarklessUtf16(c.text, big);
      // No decoding gives kNone whatever the byte order. Otherwise the order expected is the one
      // the text was encoded in.
      const Utf16Order want = !c.decoded ? Utf16Order::kNone : big ? Utf16Order::kBigEndian : Utf16Order::kLittleEndian;
      EXPECT_EQ(vistrum::MarklessUtf16Order(bytes, c.anyText), want);
      // Block sizes of 1 and 7 are odd and split units between pieces, both while peeking and
      // while reading on.
      for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        vistrum::MemorySource inner(bytes, block);
        vistrum::StationInput in(inner);
        const StationFormat list = StationFormat::kList;
        // The pointer says whether a format was given: null means it is to be found from the
        // content. With an unknown size, the test for a database by its shape cannot rely on the
        // length of the file.
        ASSERT_TRUE(in.Peek(vistrum::kUnknownSize, c.anyText ? &list : nullptr));
        EXPECT_EQ(in.Decoding(), c.decoded);
        if (!c.decoded) continue;
        // The head is already decoded at this point. Detection therefore works on UTF-8 text and
        // needs no knowledge of UTF-16.
        EXPECT_EQ(vistrum::DetectStationFormat(in.Head()), c.format);
        std::string got;
        std::string_view piece;
        // Peeking must not use up the text: reading from the start afterwards has to give all of
        // it, including the part that was looked at.
        do {
          ASSERT_TRUE(in.Source().Next(piece));
          got.append(piece);
        } while (!piece.empty());
        EXPECT_EQ(got, c.text);
      }
    }
  }
  // A character past U+00FF among the first units, text in one byte, a
  // database by its shape and a binary file are none.
  EXPECT_EQ(vistrum::MarklessUtf16Order(MarklessUtf16("<CALL:6>", false) + std::string("\x20\x01", 2)),
            Utf16Order::kNone);
  EXPECT_EQ(vistrum::MarklessUtf16Order("<CALL:6>DL1ABC<EOR>"), Utf16Order::kNone);
  // Read as little-endian, these are the units 1, 2 and 0. The zero high bytes look like UTF-16,
  // but control characters are no text.
  EXPECT_EQ(vistrum::MarklessUtf16Order(std::string("\x01\0\x02\0\0\0", 6)), Utf16Order::kNone);
  // A database is full of zero bytes, much as UTF-16 text is. This one is 76 bytes, and its size
  // is passed to Peek, so its shape can be recognised and its bytes stay as they are.
  const std::string database = std::string(38, '\0') + Record38("\x06" "DL1ABC\0\0\0\0\0\0\0\0\x06" "JO62QM");
  vistrum::MemorySource inner(database, 0);
  vistrum::StationInput in(inner);
  ASSERT_TRUE(in.Peek(database.size()));
  EXPECT_FALSE(in.Decoding());
}

TEST(StationFormat, PeekedSourceHandsOutEveryByteOnce) {
  std::string bytes;
  // The call lines fill about 100,000 bytes, and a full MiB of "#" after them pushes "<EOH>"
  // beyond the part that is looked at.
  for (int i = 0; bytes.size() < 100000; ++i) bytes += "DL" + std::to_string(i) + ",JO62\n";
  // "<EOH>" past the first MiB is not looked at.
  bytes += std::string(vistrum::kDetectBytes, '#') + "\n<EOH>";
  // 4 KiB and 64 KiB divide 1 MiB evenly. 100,001 does not, so the eleventh piece reaches over the
  // limit, and 0 gives everything in one piece that is larger than the limit.
  for (const std::size_t block : {std::size_t{1} << 12, std::size_t{1} << 16, std::size_t{100001}, std::size_t{0}}) {
    SCOPED_TRACE(block);
    vistrum::MemorySource inner(bytes, block);
    vistrum::PeekedSource source(inner);
    ASSERT_TRUE(source.Peek());
    // The head is exactly the first MiB even when the last piece taken from the source was longer.
    // The surplus has to be kept for reading on.
    EXPECT_EQ(source.Head(), std::string_view(bytes).substr(0, vistrum::kDetectBytes));
    // If the "<EOH>" were in the head, this would be ADIF.
    EXPECT_EQ(vistrum::DetectStationFormat(source.Head()), StationFormat::kList);
    std::string again;
    std::string_view piece;
    do {
      ASSERT_TRUE(source.Next(piece));
      again.append(piece);
    } while (!piece.empty());
    // An exact match catches both ways to go wrong where the head meets the rest: bytes handed out
    // twice and bytes lost.
    EXPECT_EQ(again, bytes);
  }
}

TEST(StationFormat, NamesForTheSummaryAndTheFormatOption) {
  // The word is what --format takes, and the other two are for the summary line, as in "ADIF, 2
  // QSOs". The items are given in the plural.
  struct Case {
    const char* word;
    StationFormat format;
    const char* name;
    const char* items;
  } cases[] = {
      {"list", StationFormat::kList, "call list", "lines"},
      {"history", StationFormat::kHistory, "call history", "rows"},
      {"adif", StationFormat::kAdif, "ADIF", "QSOs"},
      {"edi", StationFormat::kEdi, "EDI", "QSOs"},
      {"db", StationFormat::kDatabase, "Vistrum database", "stations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    StationFormat format = StationFormat::kList;
    // The result comes through the second argument, and the return value says whether the word is
    // known.
    EXPECT_TRUE(vistrum::ParseStationFormat(c.word, format));
    EXPECT_EQ(format, c.format);
    EXPECT_STREQ(vistrum::StationFormatName(c.format), c.name);
    EXPECT_STREQ(vistrum::StationItemsName(c.format), c.items);
  }
  // The start value is kAdif so that the last check can show that a refused word leaves the
  // variable untouched.
  StationFormat format = StationFormat::kAdif;
  // The words are matched in small letters alone: "adif" is accepted above and "ADIF" is not.
  EXPECT_FALSE(vistrum::ParseStationFormat("ADIF", format));
  EXPECT_FALSE(vistrum::ParseStationFormat("", format));
  EXPECT_EQ(format, StationFormat::kAdif);
}

// ---------------------------------------------------------------------------
// MASTER.SCP

// A MASTER.SCP that is not there is told with the package that provides it
// and how to install it; a file that is there, or another list, is not.
TEST(MissingScpHint, NamesThePackageOnlyForAMissingMasterScp) {
  testing_files::TempDir dir;
  // The text begins with "; " because it is meant to be added to the end of another message. In
  // the cases with no hint the result is an empty string, which can be added without a test.
  const std::string hint =
      "; MASTER.SCP comes with Debian's hamradio-files package: sudo apt install hamradio-files puts it in "
      "/usr/share/hamradio-files/";
  // The folder is new and empty, so the file is missing at this point. The order matters: the same
  // call is made again after the file exists.
  EXPECT_EQ(vistrum::MissingScpHint(dir.File("MASTER.SCP")), hint);
  // Just the last part of the path is compared, without regard to case.
  EXPECT_EQ(vistrum::MissingScpHint(dir.File("master.scp")), hint);
  // A bare name is looked up in the working directory of the test, so this line needs that
  // directory to have no MASTER.SCP.
  EXPECT_EQ(vistrum::MissingScpHint("MASTER.SCP"), hint);
  EXPECT_EQ(vistrum::MissingScpHint(dir.File("calls.txt")), "");
  testing_files::WriteBytes(dir.File("MASTER.SCP"), "DL1ABC\n");
  // Once the file is there, trouble with it has another cause, and advice to install the package
  // would mislead.
  EXPECT_EQ(vistrum::MissingScpHint(dir.File("MASTER.SCP")), "");
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The EDI log reader: what it hands on from logs with the warts real
// submitted logs have, in every cut of the input into blocks, and when a
// file is not an EDI log at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edi/edi_log.hpp"
#include "files/byte_source.hpp"

namespace {

using vistrum::EdiQso;

// Each visitor call as one text: "H3 KEY=VALUE", "R5 COUNT", "Q6 f1|f2|...
// #n" (the 15 fields and the field count), "P7 message".
class Recorder : public vistrum::EdiVisitor {
 public:
  // Calls are kept in the order they arrive, so comparing this vector with an expected one checks
  // their order as well as their content.
  std::vector<std::string> got;
  void Header(std::uint64_t line, std::string_view key, std::string_view value) override {
    // The key and value come as views, and building strings from them here means the recorded text
    // no longer depends on the reader's memory after the call returns.
    got.push_back("H" + std::to_string(line) + " " + std::string(key) + "=" + std::string(value));
  }
  void RecordsBegin(std::uint64_t line, std::string_view count) override {
    got.push_back("R" + std::to_string(line) + " " + std::string(count));
  }
  void Qso(const EdiQso& qso) override {
    std::string text = "Q" + std::to_string(qso.line) + " ";
    // An empty field still gets its separator, so a field that slipped by one place shows up: an
    // empty eighth field reads as "003||KN22TK".
    for (std::size_t i = 0; i < qso.fields.size(); ++i) text += (i ? "|" : "") + std::string(qso.fields[i]);
    // The array has 15 places whatever the record held, so the count is written separately. A
    // record of 6 fields prints nine empty places and "#6", and one of 17 prints 15 fields and
    // "#17".
    got.push_back(text + " #" + std::to_string(qso.fieldCount));
  }
  void Problem(std::uint64_t line, std::string message) override {
    got.push_back("P" + std::to_string(line) + " " + message);
  }
};

// Calls and failure are kept side by side because a read that fails may already have made calls,
// and the failure test looks at those too.
struct Outcome {
  std::vector<std::string> got;
  std::string failure;  // empty on success
};

// Runs one whole read over bytes in memory. The name given to the source, "log.edi", is the one
// the expected failure messages start with.
Outcome Read(const std::string& bytes, std::size_t blockSize = 0) {
  vistrum::MemorySource source(bytes, blockSize, "log.edi");
  Recorder recorder;
  const vistrum::FileResult result = vistrum::ReadEdiLog(source, recorder);
  // The reason is asked for only when the result converts to false; a success becomes the empty
  // string that the tests compare with.
  return {recorder.got, result ? "" : result.reason()};
}

TEST(EdiLog, TakesTheWartsOfRealLogs) {
  // Expected calls written out by hand from the reader's rules.
  struct Case {
    const char* what;
    std::string input;
    // The number after each letter is the line of the input, counted from 1 with blank lines
    // included. P0 is a problem tied to no single line, such as a missing first line, and it comes
    // after the header calls, just before the R call. A problem with a record comes before the Q
    // call of that same record.
    std::vector<std::string> expected;
  } cases[] = {
      {"a clean log, CR LF",
       "[REG1TEST;1]\r\nPCall=LZ1ABC\r\nPWWLo=KN12PQ\r\n[Remarks]\r\nnot=a header\r\n[QSORecords;1]\r\n"
       "240302;1412;LZ2XYZ;1;59;001;59;003;;KN22TK;103;;N;;\r\n[END;Logger 1.0]\r\n",
       {"H2 PCall=LZ1ABC", "H3 PWWLo=KN12PQ", "R6 1",
        "Q7 240302|1412|LZ2XYZ|1|59|001|59|003||KN22TK|103||N|| #15"}},
      {"mail headers and blank lines before a misspelt first line; lower case, spaces, no [END",
       "From: lz1abc@example.org\nContent-Type: text/plain; charset=us-ascii\n\n[regitest;1]\n"
       " pwwlo = kn12pq \nCQSOs=5,2\n[QSORecords;1]\n 240302 ; 1412 ;lz2xyz;1;59;001;59;003;;kn22t;103;;N;;\n",
       {"P4 \"[regitest;1]\" is misspelt: read as [REG1TEST", "H5 pwwlo=kn12pq", "H6 CQSOs=5,2", "R7 1",
        "Q8 240302|1412|lz2xyz|1|59|001|59|003||kn22t|103||N|| #15"}},
      {"a ';' after the 15th field, a short record, a long one, a blank line",
       "[REG1TEST;1]\nPWWLo=KN12PQ\n[QSORecords;3]\n"
       "240302;1412;LZ2XYZ;1;59;001;59;003;;KN22TK;103;;N;;D;\n\n"
       "240302;1415;ERROR;1;59;002\n"
       "240302;1416;LZ3A;1;59;003;59;004;;KN22TK;103;;;;;x;y\n[END;]\n",
       {"H2 PWWLo=KN12PQ", "R3 3", "Q4 240302|1412|LZ2XYZ|1|59|001|59|003||KN22TK|103||N||D #15",
        "P6 QSO record of 6 fields, not 15: the missing ones taken as empty",
        "Q6 240302|1415|ERROR|1|59|002||||||||| #6",
        "P7 QSO record of 17 fields, not 15: the fields after the 15th ignored",
        "Q7 240302|1416|LZ3A|1|59|003|59|004||KN22TK|103|||| #17"}},
      {"no first line at all; a UTF-8 byte-order mark",
       "\xEF\xBB\xBFPWWLo=KN12PQ\n[QSORecords]\n[END;x]\n",
       {"H1 PWWLo=KN12PQ", "P0 no [REG1TEST;1] line before the header", "R2 "}},
      {"lines after [END are not read; a second log is named",
       "[REG1TEST;1]\nPWWLo=KN12PQ\n[QSORecords;0]\n[END;x]\n73 de LZ1ABC\n[REG1TEST;1]\nPWWLo=KN22TK\n",
       {"H2 PWWLo=KN12PQ", "R3 0", "P6 another log begins after [END;: only the first log of a file is read"}},
      {"a second log inside the records of a first without [END; and without a first line",
       "PWWLo=KN12PQ\n[QSORecords;0]\n[REG1TEST;1]\nPWWLo=KN22TK\n[QSORecords;0]\n",
       {"H1 PWWLo=KN12PQ", "P0 no [REG1TEST;1] line before the header", "R2 0",
        "P3 another log begins inside the QSO records: only the first log of a file is read"}},
      {"a line that is not Key=Value in the header; a section line inside the records",
       "[REG1TEST;1]\nPWWLo=KN12PQ\njunk\n[QSORecords;0]\n[Remarks]\n[END;x]\n",
       {"H2 PWWLo=KN12PQ", "P3 \"junk\" is not a Key=Value line: ignored", "R4 0",
        "P5 \"[Remarks]\" inside the QSO records: ignored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every cut of the input into blocks gives the same calls.
    for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
      // Blocks of one byte part CR from LF and split the three bytes of the byte-order mark, so
      // the reader has to carry its state from block to block.
      SCOPED_TRACE("block size " + std::to_string(block));
      const Outcome outcome = Read(c.input, block);
      // The oddities in these logs are reported through Problem and must not turn the read into a
      // failure.
      EXPECT_EQ(outcome.failure, "");
      EXPECT_EQ(outcome.got, c.expected);
    }
  }
}

// Two things are required: a [QSORecords line, and a PWWLo with a value before it. With both
// missing, as in the empty input, the message names the records line.
TEST(EdiLog, NotAnEdiLogOnlyWithoutRecordsOrOwnLocator) {
  struct Case {
    const char* what;
    std::string input;
    std::string failure;
  } bad[] = {
      {"empty", "", "log.edi is not an EDI log: it has no [QSORecords line"},
      {"a call list", "LZ1ABC,KN12PQ\n", "log.edi is not an EDI log: it has no [QSORecords line"},
      {"a header without records", "[REG1TEST;1]\nPWWLo=KN12PQ\n[END;x]\n",
       "log.edi is not an EDI log: it has no [QSORecords line"},
      {"no PWWLo", "[REG1TEST;1]\nPCall=LZ1ABC\n[QSORecords;1]\n240302;1412;LZ2XYZ;1;59;001;59;003;;KN22TK;103;;N;;\n",
       "log.edi is not an EDI log: it has no PWWLo line before [QSORecords"},
      {"an empty PWWLo", "[REG1TEST;1]\nPWWLo=\n[QSORecords;0]\n",
       "log.edi is not an EDI log: it has no PWWLo line before [QSORecords"},
      {"PWWLo only after the records begin", "[REG1TEST;1]\n[QSORecords;0]\nPWWLo=KN12PQ\n",
       "log.edi is not an EDI log: it has no PWWLo line before [QSORecords"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Read(c.input);
    EXPECT_EQ(outcome.failure, c.failure);
    // No QSO may be handed on before the read fails. The "no PWWLo" case tests this with a
    // complete record after its records line. Taking front() is fine because each recorded text
    // starts with its letter.
    for (const std::string& call : outcome.got) EXPECT_NE(call.front(), 'Q') << call;
  }
}

TEST(EdiLog, LongLinesAreSkippedInBoundedMemory) {
  // One overlong line sits in the header (100,006 bytes) and one among the records (5,019 bytes),
  // so skipping is checked in both parts of the log.
  const std::string log = "[REG1TEST;1]\nPWWLo=KN12PQ\nPAdr1=" + std::string(100000, 'x') +
                          "\n[QSORecords;1]\n240302;1412;LZ2XYZ;" + std::string(5000, ' ') + "\n[END;x]\n";
  const Outcome outcome = Read(log, 4096);
  EXPECT_EQ(outcome.failure, "");
  // A skipped line gives a problem instead of its H or Q call, yet it still counts as a line: the
  // records line after the long third line is reported as R4.
  EXPECT_EQ(outcome.got, (std::vector<std::string>{"H2 PWWLo=KN12PQ", "P3 line longer than 4,096 bytes: not read",
                                                   "R4 1", "P5 line longer than 4,096 bytes: not read"}));
}

// The comma separates only if the value holds no semicolon at all, so "A, B;C" gives "A, B" at
// index 0. Blanks around a part are dropped, and an index past the last part gives an empty text.
TEST(EdiLog, SubfieldsTakeACommaWhenThereIsNoSemicolon) {
  struct Case {
    const char* value;
    std::size_t index;
    const char* expected;
  } cases[] = {
      {"52;2", 0, "52"},       {"52;2", 1, "2"},        {"52;2", 2, ""},
      {"52,2", 1, "2"},        {" 52 , 2 ", 1, "2"},    {"YO5KLD;KN17UL;550", 2, "550"},
      {"A, B;C", 0, "A, B"},   {"", 0, ""},             {"52", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " #" + std::to_string(c.index));
    EXPECT_EQ(vistrum::EdiSubfield(c.value, c.index), c.expected);
  }
  EXPECT_TRUE(vistrum::EdiKeyIs("pwwlo", "PWWLo"));
  // Letter case is ignored, but the whole key has to match; a mere beginning of it is not enough.
  EXPECT_FALSE(vistrum::EdiKeyIs("PWWL", "PWWLo"));
}

// A frequency maps to the band whose range holds it, so 145 MHz gives "144 MHz" and 10368 MHz
// gives "10 GHz". Wavelengths work too, and a bare number counts as MHz.
TEST(EdiLog, BandNamesByTheirAllocation) {
  // Allocation edges from the Region 1 band plans.
  struct Case {
    const char* pband;
    // Text that fits no band comes back unchanged: 148 MHz is still "144 MHz", while "148,001 MHz"
    // lies just outside and stays as written. Blanks alone give an empty name.
    const char* expected;
  } cases[] = {
      {"144 MHz", "144 MHz"},   {"145 MHz", "144 MHz"},   {"144,300MHz", "144 MHz"}, {"144.3 mhz", "144 MHz"},
      {"148 MHz", "144 MHz"},   {"148,001 MHz", "148,001 MHz"}, {"2m", "144 MHz"},  {"1.25cm", "24 GHz"}, {"6MM", "47 GHz"}, {"1mm", "241 GHz"},  {"144", "144 MHz"},
      {"432 MHz", "432 MHz"},   {"435 MHz", "432 MHz"},   {"430 MHz", "432 MHz"},   {"70CM", "432 MHz"},
      {"1296 MHz", "1,3 GHz"},  {"1,3 GHz", "1,3 GHz"},   {"1.3GHz", "1,3 GHz"},    {"50 MHz", "50 MHz"},
      {"70 MHz", "70 MHz"},     {"10 GHz", "10 GHz"},     {"10368 MHz", "10 GHz"},  {"76 GHz", "76 GHz"},
      {"  ", ""},               {"two metres", "two metres"}, {"999999999999 MHz", "999999999999 MHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pband);
    EXPECT_EQ(vistrum::EdiBandName(c.pband), c.expected);
  }
}

// Date and time become one number in the order year, month, day, hour, minute: 240302 and 1412
// give 202403021412. Two-digit years get their century, with 99 read as 1999 and 69 as 2069, while
// eight-digit dates are taken as they are.
TEST(EdiLog, QsoTimesAsNumbers) {
  struct Case {
    const char* date;
    const char* time;
    // The value needs 64 bits, as twelve digits overflow 32. Zero means no valid time, which
    // covers wrong lengths, a letter among the digits, hour 24, minute 60 and days the month
    // lacks, such as 31 February.
    std::uint64_t expected;
  } cases[] = {
      {"240302", "1412", 202403021412u}, {"991231", "2359", 199912312359u}, {"000101", "0000", 200001010000u},
      {"20240302", "1412", 202403021412u}, {"690101", "0000", 206901010000u}, {"240231", "1412", 0},
      {"241301", "1412", 0},             {"240300", "1412", 0},             {"240332", "1412", 0},
      {"240302", "2400", 0},             {"240302", "1260", 0},             {"24032", "1412", 0},
      {"240302", "141", 0},              {"2403O2", "1412", 0},             {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    EXPECT_EQ(vistrum::EdiQsoWhen(c.date, c.time), c.expected);
  }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Partial calls: the fragment check, the match rules and their order, the
// MASTER.SCP reader, and the lookup over a database and a list written by
// each test.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "query/partial.hpp"
#include "query/text_form.hpp"
#include "tests/support/partial_reference.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/test_files.hpp"

namespace {

using vistrum::MakeCallRecord;
using vistrum::PartialMatch;

TEST(CheckFragment, LettersDigitsSlashAtLeastTwo) {
  struct Case {
    const char* written;
    const char* problem;  // empty: a fragment
  };
  const Case cases[] = {
      {"G4", ""},
      {"g4a", ""},  // small letters count as capitals
      {"/P", ""},
      {"OZ/DL9XYZ/P", ""},
      {"G4ABCDEFGHIJKLMNOP", ""},  // longer than any call: fits nothing, but no error
      {"G", "\"G\" is too short: a partial call has at least 2 characters"},
      {"", "\"\" is too short: a partial call has at least 2 characters"},
      {"G4-A", "\"G4-A\": its character 3 is not a letter, a digit or \"/\""},
      {"G4 A", "\"G4 A\": its character 3 is not a letter, a digit or \"/\""},
      {"-", "\"-\": its character 1 is not a letter, a digit or \"/\""},
      {"G4\xC3\xA5", "\"G4\xC3\xA5\": its character 3 is not a letter, a digit or \"/\""},
      {"G4*", "\"G4*\": its character 3 is not a letter, a digit or \"/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const vistrum::FileResult r = vistrum::CheckFragment(c.written);
    EXPECT_EQ(static_cast<bool>(r), *c.problem == '\0');
    EXPECT_EQ(r.reason(), c.problem);
  }
}

TEST(MatchPartial, Rules) {
  // Worked out by hand from the rules in query/partial.hpp.
  struct Case {
    const char* fragment;
    const char* call;
    std::optional<PartialMatch> expected;
  };
  const std::optional<PartialMatch> none;
  const Case cases[] = {
      {"G4", "G4ABC", PartialMatch::kPrefix},
      {"G4ABC", "G4ABC", PartialMatch::kPrefix},  // the whole call
      {"4AB", "G4ABC", PartialMatch::kContains},
      {"ABC", "G4ABC", PartialMatch::kContains},  // at its end
      {"/P", "DL1ABC/P", PartialMatch::kContains},
      {"G5", "G4ABC", none},                     // two characters: no one-edit
      {"AC", "G4ABC", none},
      {"G5A", "G4ABC", PartialMatch::kOneEdit},  // one changed, at the start
      {"ABD", "G4ABC", PartialMatch::kOneEdit},  // one changed, at the end
      {"A4C", "G4ABC", PartialMatch::kOneEdit},  // "ABC" with its middle changed
      {"G4BC", "G4ABC", PartialMatch::kOneEdit},   // the call holds one more: "A"
      {"G4AC", "XG4ABC", PartialMatch::kOneEdit},  // one more, inside the call
      {"G4ABCD", "G4ABC", PartialMatch::kOneEdit},  // the fragment has one too many, at its end
      {"XG4ABC", "G4ABC", PartialMatch::kOneEdit},  // ... at its start
      {"G4AXBC", "G4ABC", PartialMatch::kOneEdit},  // ... inside
      {"G4A", "G4", PartialMatch::kOneEdit},        // a call of 2 from a fragment of 3
      {"G4ABCD", "XG4ABC", none},   // one too many counts for the whole call only
      {"G4ABCDE", "G4ABC", none},   // two too many
      {"G5B", "G4ABC", none},       // two changed
      {"G4XY", "G4ABC", none},
      {"G4A", "g4abc", none},       // stored small letters are other bytes
      {"4A", "g4Abc", PartialMatch::kContains},  // ... and only those
      {"G4", "G", none},
      {"G4", "", none},
      {"G", "G4ABC", none},         // no fragment
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fragment) + " in " + c.call);
    EXPECT_EQ(vistrum::MatchPartial(c.fragment, c.call), c.expected);
    EXPECT_EQ(testing_support::ReferencePartialMatch(c.fragment, c.call), c.expected);
  }
}

TEST(MatchPartial, AgreesWithEveryEditWrittenOut) {
  // Short random texts over four characters meet every rule often,
  // including at the ends and with repeats.
  std::mt19937 rng(22);
  const char alphabet[] = "AB1/";
  const auto text = [&](std::size_t most) {
    std::string s(rng() % (most + 1), 'A');
    for (char& c : s) c = alphabet[rng() % 4];
    return s;
  };
  int fits = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string fragment = text(6), call = text(8);
    const auto expected = testing_support::ReferencePartialMatch(fragment, call);
    ASSERT_EQ(vistrum::MatchPartial(fragment, call), expected) << fragment << " in " << call;
    fits += expected.has_value();
  }
  EXPECT_GT(fits, 1500);
}

// The calls and skipped lines of a list read in blocks of `block` bytes.
struct ScpRead {
  std::vector<std::string> calls;
  vistrum::ScpSummary summary;
  bool ok = false;
};
ScpRead ReadScp(const std::string& bytes, std::size_t block) {
  ScpRead out;
  vistrum::MemorySource source(bytes, block, "MASTER.SCP");
  out.ok = static_cast<bool>(
      vistrum::ReadScpCalls(source, [&](std::string_view call) { out.calls.emplace_back(call); }, out.summary));
  return out;
}

TEST(ReadScpCalls, CallsCommentsAndWarts) {
  // The shape of the lists contest loggers share: a comment header, one
  // call a line; here with the warts such files pick up on their way.
  const std::string list = std::string("\xEF\xBB\xBF# Release 2026.12.01\r\n") +
                           "#\r\n"
                           "G4ABC\r\n"
                           "  dl1aaa  \r\n"                // spaces, small letters
                           "\r\n"                          // empty
                           "OZ/DL9XYZ/P # portable\r\n"    // a comment after the call
                           "G4 ABC\n"                      // two words: no call
                           "SM0\xC5Z\n"                    // a letter outside A-Z
                           "ABCDEFGHIJKLMNO\n"             // 15 characters
                           "ABCDEFGHIJKLMN\n"              // 14
                           + std::string(300, 'A') + "\n"  // longer than a line is read
                           "G4ABC\r"                       // a repeat, lone CR
                           "W1AW";                         // no line end
  const std::vector<std::string> calls = {"G4ABC", "DL1AAA", "OZ/DL9XYZ/P", "ABCDEFGHIJKLMN", "G4ABC", "W1AW"};
  for (std::size_t block : {0, 1, 2, 3, 5, 7, 64}) {
    SCOPED_TRACE(block);
    const ScpRead r = ReadScp(list, block);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.calls, calls);
    EXPECT_EQ(r.summary.calls, calls.size());
    EXPECT_EQ(r.summary.skipped, 4u);
    EXPECT_EQ(r.summary.firstSkippedLine, 7u);
    EXPECT_EQ(r.summary.firstSkipped, "G4 ABC");
  }
  const ScpRead empty = ReadScp("", 0);
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.calls.empty());
  EXPECT_EQ(empty.summary.skipped, 0u);
  EXPECT_EQ(empty.summary.firstSkippedLine, 0u);
}

class FindPartialTest : public ::testing::Test {
 protected:
  vistrum::PartialRequest Request(const std::string& fragment, const std::string& scp = "") {
    vistrum::PartialRequest r;
    r.fragment = fragment;
    r.own = "JO65FR";
    r.database = db;
    r.scp = scp;
    return r;
  }
  // "CALL match source WWL QRB QTF ..." for each candidate.
  static std::vector<std::string> Lines(const vistrum::PartialAnswer& a) {
    std::vector<std::string> out;
    for (const vistrum::PartialCandidate& c : a.candidates) {
      std::string line = c.call + " " + vistrum::PartialMatchName(c.match) + " " + vistrum::PartialSourceName(c.source);
      for (const vistrum::PartialLocator& l : c.locators) line += " " + l.wwl + "|" + l.qrb + "|" + l.qtf;
      out.push_back(line);
    }
    return out;
  }

  testing_files::TempDir dir;
  std::string db = dir.File("calls.dat");
  std::string scp = dir.File("MASTER.SCP");
};

TEST_F(FindPartialTest, OrderSourcesAndTheWindowsDistances) {
  // Distances from JO65FR as query_test has them: JO62QM 362 km 170
  // degrees, JO50WC 627 km 184 degrees, JO65FR "~".
  testing_files::WriteBytes(db, testing_files::OurDatabaseBytes({
                                    MakeCallRecord("DL1AAA", "JO62QM", "JO50WC"),
                                    MakeCallRecord("DL1AAB", "JO62QM12", ""),  // 8 characters: no distance
                                    MakeCallRecord("DL1AAB", "JO50WC", ""),    // the same call again
                                    MakeCallRecord("DL1ABA", "", "JO65FR"),
                                    MakeCallRecord("DL1BAA", "junk", ""),
                                    MakeCallRecord("XDL1AA", "", ""),
                                    MakeCallRecord("YDL1AA", "JO50WC", ""),
                                }));
  testing_files::WriteBytes(scp, "# test list\nDL1AAC\nDL1AAA\nZDL1AA\nDL1AA\nDL1BAA\n");
  EXPECT_EQ(Lines(vistrum::FindPartial(Request("DL1AA", scp))),
            (std::vector<std::string>{
                "DL1AA prefix scp",
                "DL1AAA prefix db JO62QM|362 km|170\xB0 JO50WC|627 km|184\xB0",
                "DL1AAB prefix db JO62QM12||",
                "DL1AAC prefix scp",
                "XDL1AA contains db",
                "YDL1AA contains db JO50WC|627 km|184\xB0",
                "ZDL1AA contains scp",
                "DL1ABA one-edit db JO65FR|~|~",
                "DL1BAA one-edit db junk||",
            }));
  // At most `max`, the best first.
  vistrum::PartialRequest three = Request("DL1AA", scp);
  three.max = 3;
  EXPECT_EQ(Lines(vistrum::FindPartial(three)),
            (std::vector<std::string>{"DL1AA prefix scp",
                                      "DL1AAA prefix db JO62QM|362 km|170\xB0 JO50WC|627 km|184\xB0",
                                      "DL1AAB prefix db JO62QM12||"}));
  // Without a usable own locator the locators stay, the distances go, as
  // in the window.
  vistrum::PartialRequest noOwn = Request("YDL1", scp);
  noOwn.own = "JO65";
  EXPECT_EQ(Lines(vistrum::FindPartial(noOwn)),
            (std::vector<std::string>{"YDL1AA prefix db JO50WC||", "XDL1AA one-edit db", "ZDL1AA one-edit scp"}));
}

TEST_F(FindPartialTest, TheWindowShowsTheSameForEachCandidate) {
  const std::vector<vistrum::CallRecord> records = {
      MakeCallRecord("OZ1HOME", "JO65FR", "junk"),  MakeCallRecord("OZ2NONE", "JO65", "JO65FR22"),
      MakeCallRecord("OZ3TWO", "JN58TD", "IO91WM"), MakeCallRecord("OZ4EMPTY", "", "JP50AA"),
  };
  testing_files::WriteDatabase(db, records);
  vistrum::CallDatabase calls;
  calls.OpenCallFile(db);
  for (const char* own : {"JO65FR", "JO65FR22", "JO65", ""}) {
    SCOPED_TRACE(own);
    vistrum::PartialRequest r = Request("OZ");
    r.own = own;
    const vistrum::PartialAnswer a = vistrum::FindPartial(r);
    ASSERT_EQ(a.candidates.size(), records.size());
    for (const vistrum::PartialCandidate& c : a.candidates) {
      vistrum::TextForm form;
      form.own = own;
      form.entry = c.call;
      vistrum::RunQuery(form, calls);
      std::vector<std::string> shown;
      for (const vistrum::PartialLocator& l : c.locators) {
        shown.insert(shown.end(), {l.wwl, l.qrb, l.qtf});
        if (l.figures) {
          EXPECT_EQ(vistrum::QrbText(l.figures->qrb), l.qrb);
        }
        EXPECT_EQ(l.figures.has_value(), !l.qrb.empty());
      }
      std::vector<std::string> window;
      for (int column = 0; column < 2; ++column) {
        if (form.results[1 + 3 * column].empty()) continue;
        window.insert(window.end(), form.results.begin() + 1 + 3 * column, form.results.begin() + 4 + 3 * column);
      }
      EXPECT_EQ(shown, window) << c.call;
    }
  }
}

TEST_F(FindPartialTest, RecordZeroTailAndSourcesThatFail) {
  // A header record whose call would fit is never read; a tail is ignored.
  testing_files::WriteBytes(db, testing_files::OurDatabaseBytes({MakeCallRecord("CALLDB1", "JO65FR", "")}) +
                                    std::string(37, 'C'));
  vistrum::PartialAnswer a = vistrum::FindPartial(Request("CALLDB"));
  EXPECT_TRUE(a.database);
  EXPECT_EQ(a.stations, 1u);
  EXPECT_EQ(Lines(a), (std::vector<std::string>{"CALLDB1 prefix db JO65FR|~|~"}));

  // Missing files are named; the other source still answers.
  testing_files::WriteBytes(scp, "CALLDB2\n");
  vistrum::PartialRequest r = Request("CALLDB", scp);
  r.database = dir.File("missing.dat");
  a = vistrum::FindPartial(r);
  EXPECT_EQ(a.database.reason(), "cannot open " + r.database + ": No such file or directory");
  EXPECT_EQ(a.stations, 0u);
  EXPECT_EQ(Lines(a), (std::vector<std::string>{"CALLDB2 prefix scp"}));
  r = Request("CALLDB", dir.path());
  a = vistrum::FindPartial(r);
  EXPECT_EQ(a.scp.reason(), dir.path() + " is a folder, not a file");
  EXPECT_EQ(Lines(a), (std::vector<std::string>{"CALLDB1 prefix db JO65FR|~|~"}));

  // A database of no station records.
  testing_files::WriteDatabase(db, {});
  a = vistrum::FindPartial(Request("CALLDB"));
  EXPECT_TRUE(a.database);
  EXPECT_EQ(a.stations, 0u);
  EXPECT_TRUE(a.candidates.empty());
}

TEST_F(FindPartialTest, ReadsTheFileAsItIsNowAcrossBlocks) {
  // More records than one block of the read holds, so that records cross
  // blocks; every tenth fits the fragment.
  std::vector<vistrum::CallRecord> records;
  constexpr int kRecords = 5000;
  for (int i = 0; i < kRecords; ++i) {
    char call[16];
    std::snprintf(call, sizeof call, "%s%05d", i % 10 == 0 ? "QQ" : "AB", i);
    records.push_back(MakeCallRecord(call, "JO65FR", ""));
  }
  ASSERT_GT(records.size() * vistrum::kCallRecordSize, 2 * vistrum::FdSource::kBlockSize);
  testing_files::WriteDatabase(db, records);
  vistrum::PartialRequest r = Request("QQ");
  r.max = vistrum::kMostPartialMax;
  vistrum::PartialAnswer a = vistrum::FindPartial(r);
  EXPECT_EQ(a.stations, static_cast<std::uint64_t>(kRecords));
  ASSERT_EQ(a.candidates.size(), static_cast<std::size_t>(kRecords / 10));
  EXPECT_EQ(a.candidates.front().call, "QQ00000");
  EXPECT_EQ(a.candidates.back().call, "QQ04990");

  // A database replaced between two lookups: the second reads the new one.
  const std::string next = dir.File("calls.new");
  testing_files::WriteDatabase(next, {MakeCallRecord("QQ1NEW", "JO65FR", "")});
  ASSERT_EQ(std::rename(next.c_str(), db.c_str()), 0);
  a = vistrum::FindPartial(r);
  EXPECT_EQ(Lines(a), (std::vector<std::string>{"QQ1NEW prefix db JO65FR|~|~"}));
}

}  // namespace

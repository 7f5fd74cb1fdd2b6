// SPDX-License-Identifier: GPL-3.0-or-later
// Partial calls: the fragment check, the match rules and their order, the
// MASTER.SCP reader, the lookup over a database and a list written by each
// test, its order nearest first, and the whole-call tests of its scan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "query/aim.hpp"
#include "query/partial.hpp"
#include "query/text_form.hpp"
#include "radio/radio.hpp"
#include "stations/call_bytes.hpp"
#include "stations/station_rules.hpp"
#include "tests/support/partial_reference.hpp"
#include "tests/support/random_locators.hpp"
#include "tests/support/temp_dir.hpp"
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
      {"LZ?KSC", ""},
      {"??", ""},                  // a "?" counts as a character
      {"?", "\"?\" is too short: a partial call has at least 2 characters"},
      {"G", "\"G\" is too short: a partial call has at least 2 characters"},
      {"", "\"\" is too short: a partial call has at least 2 characters"},
      {"G4-A", "\"G4-A\": its character 3 is not a letter, a digit, \"/\" or \"?\""},
      {"G4 A", "\"G4 A\": its character 3 is not a letter, a digit, \"/\" or \"?\""},
      {"-", "\"-\": its character 1 is not a letter, a digit, \"/\" or \"?\""},
      {"G4\xC3\xA5", "\"G4\xC3\xA5\": its character 3 is not a letter, a digit, \"/\" or \"?\""},
      {"G4*", "\"G4*\": its character 3 is not a letter, a digit, \"/\" or \"?\""},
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
      // "?" stands for any one byte of the call.
      {"LZ?KSC", "LZ1KSC", PartialMatch::kPrefix},
      {"LZ?KSC", "LZ/KSC", PartialMatch::kPrefix},
      {"Z?K", "LZ1KSC", PartialMatch::kContains},
      {"G?", "G", none},            // the "?" needs a byte
      {"??", "G4", PartialMatch::kPrefix},
      {"LZ?KSC", "LZ1KSX", PartialMatch::kOneEdit},   // one changed beside the "?"
      {"LZ?KSC", "LZ12KSC", PartialMatch::kOneEdit},  // one more
      {"LZ?KSC", "LZKSC", PartialMatch::kOneEdit},    // the "?" left out
      {"LZ?KSC", "LZ1KXX", none},                     // two changed
      {"A?C", "XYZ", none},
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
    std::string fragment = text(6);
    const std::string call = text(8);
    if (i % 2 == 1 && !fragment.empty()) fragment[rng() % fragment.size()] = '?';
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
      for (const vistrum::PartialLocator& l : c.locators) {
        line += " " + l.wwl + (l.narrowed.empty() ? "" : ">" + l.narrowed) + "|" + l.qrb + "|" + l.qtf;
      }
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
                                    MakeCallRecord("DL1AAB", "JO62QM12", ""),
                                    MakeCallRecord("DL1AAB", "JO50WC", ""),  // the same call again
                                    MakeCallRecord("DL1ABA", "", "JO65FR"),
                                    MakeCallRecord("DL1BAA", "junk", ""),
                                    MakeCallRecord("XDL1AA", "", ""),
                                    MakeCallRecord("YDL1AA", "JO50WC", ""),
                                }));
  testing_files::WriteBytes(scp, "# test list\nDL1AAC\nDL1AAA\nZDL1AA\nDL1AA\nDL1BAA\n");
  // By kind, nearest first within each, the stations without a distance
  // (the list's, a field that is no locator) last in call-sign order.
  vistrum::PartialAnswer a = vistrum::FindPartial(Request("DL1AA", scp));
  EXPECT_EQ(Lines(a), (std::vector<std::string>{
                          "DL1AAA prefix db JO62QM|362 km|170\xB0 JO50WC|627 km|184\xB0",
                          "DL1AAB prefix db JO62QM12|363 km|170\xB0",
                          "DL1AA prefix scp",
                          "DL1AAC prefix scp",
                          "YDL1AA contains db JO50WC|627 km|184\xB0",
                          "XDL1AA contains db",
                          "ZDL1AA contains scp",
                          "DL1ABA one-edit db JO65FR|~|~",
                          "DL1BAA one-edit db junk||",
                      }));
  EXPECT_EQ(a.more, 0u);
  // At most `max`, the best first, and how many more fit (each call once:
  // DL1AAA and DL1BAA of the list are the database's).
  vistrum::PartialRequest three = Request("DL1AA", scp);
  three.max = 3;
  a = vistrum::FindPartial(three);
  EXPECT_EQ(Lines(a), (std::vector<std::string>{"DL1AAA prefix db JO62QM|362 km|170\xB0 JO50WC|627 km|184\xB0",
                                                "DL1AAB prefix db JO62QM12|363 km|170\xB0", "DL1AA prefix scp"}));
  EXPECT_EQ(a.more, 6u);
  three.scp.clear();
  EXPECT_EQ(vistrum::FindPartial(three).more, 3u);  // DL1AAB's second record counts once
  // Call-sign order on request.
  vistrum::PartialRequest byCall = Request("DL1AA", scp);
  byCall.order = vistrum::PartialOrder::kCall;
  EXPECT_EQ(Lines(vistrum::FindPartial(byCall)),
            (std::vector<std::string>{
                "DL1AA prefix scp",
                "DL1AAA prefix db JO62QM|362 km|170\xB0 JO50WC|627 km|184\xB0",
                "DL1AAB prefix db JO62QM12|363 km|170\xB0",
                "DL1AAC prefix scp",
                "XDL1AA contains db",
                "YDL1AA contains db JO50WC|627 km|184\xB0",
                "ZDL1AA contains scp",
                "DL1ABA one-edit db JO65FR|~|~",
                "DL1BAA one-edit db junk||",
            }));
  // Without a usable own locator the locators stay, the distances go, as
  // in the window, and the order is call-sign order.
  vistrum::PartialRequest noOwn = Request("YDL1", scp);
  noOwn.own = "JO65";
  EXPECT_EQ(Lines(vistrum::FindPartial(noOwn)),
            (std::vector<std::string>{"YDL1AA prefix db JO50WC||", "XDL1AA one-edit db", "ZDL1AA one-edit scp"}));
}

TEST_F(FindPartialTest, NearestLocatorSquaresAndNearSquares) {
  // From JO65FR: a record ranks by its nearer locator, which is the one a
  // one-line list shows; a square is narrowed (JO43 to JO43XX, as
  // query_test has it; the figures are QrbQtf's); the own square and its neighbours show "~" and
  // rank as 0 km; an 8-character locator is measured too.
  testing_files::WriteDatabase(db, {
                                       MakeCallRecord("OZ1AA", "JN58TD", "JO62QM"),
                                       MakeCallRecord("OZ1AB", "JO43", ""),
                                       MakeCallRecord("OZ1AC", "JO66", "JN58TD"),
                                       MakeCallRecord("OZ1AD", "IO91WM", ""),
                                       MakeCallRecord("OZ1AE", "", ""),
                                       MakeCallRecord("OZ1AF", "JO65FR22", ""),
                                   });
  const vistrum::PartialAnswer a = vistrum::FindPartial(Request("OZ1A"));
  EXPECT_EQ(Lines(a), (std::vector<std::string>{
                          "OZ1AC prefix db JO66|~|~ JN58TD|846 km|184\xB0",
                          "OZ1AF prefix db JO65FR22|2 km|238\xB0",
                          "OZ1AB prefix db JO43>JO43XX|252 km|220\xB0",
                          "OZ1AA prefix db JN58TD|846 km|184\xB0 JO62QM|362 km|170\xB0",
                          "OZ1AD prefix db IO91WM|953 km|246\xB0",
                          "OZ1AE prefix db",
                      }));
  std::vector<std::size_t> shown;
  std::vector<std::int32_t> km;
  for (const vistrum::PartialCandidate& c : a.candidates) {
    shown.push_back(c.shown);
    km.push_back(c.km.value_or(-1));
  }
  EXPECT_EQ(shown, (std::vector<std::size_t>{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(km, (std::vector<std::int32_t>{0, 2, 252, 362, 953, -1}));
}

TEST_F(FindPartialTest, TheWindowAndTheAimShowTheSameForEachCandidate) {
  // A 6-character locator shows what the window's callsign query shows;
  // a square or an 8-character locator (which the query shows no distance
  // for) what the aim at it gives, as turning to it would.
  const std::vector<vistrum::CallRecord> records = {
      MakeCallRecord("OZ1HOME", "JO65FR", "junk"),  MakeCallRecord("OZ2NONE", "JO65", "JO65FR22"),
      MakeCallRecord("OZ3TWO", "JN58TD", "IO91WM"), MakeCallRecord("OZ4EMPTY", "", "JP50AA"),
      MakeCallRecord("OZ5SQ", "JN58", "IO91"),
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
      SCOPED_TRACE(c.call);
      vistrum::TextForm form;
      form.own = own;
      form.entry = c.call;
      vistrum::RunQuery(form, calls);
      std::size_t column = 0;
      for (const vistrum::PartialLocator& l : c.locators) {
        while (form.results[1 + 3 * column].empty()) ++column;
        ASSERT_LT(column, 2u);
        EXPECT_EQ(l.wwl, form.results[1 + 3 * column]);
        const vistrum::Aim aim = vistrum::AimAtLocator(own, l.wwl);
        std::vector<std::string> expected = {form.results[2 + 3 * column], form.results[3 + 3 * column]};
        if (!radio::IsLocator6(l.wwl) && !aim.locator.empty()) {
          expected = {vistrum::QrbText(aim.figures.qrb), vistrum::QtfText(aim.figures.qrb, aim.figures.qtf)};
          if (aim.fault == vistrum::AimFault::kNearSquare) expected = {"~", "~"};
        }
        EXPECT_EQ((std::vector<std::string>{l.qrb, l.qtf}), expected) << l.wwl;
        EXPECT_EQ(l.narrowed, aim && aim.Narrowed() ? aim.locator : "") << l.wwl;
        EXPECT_EQ(l.figures.has_value(), !l.qrb.empty() && aim.fault != vistrum::AimFault::kNearSquare) << l.wwl;
        if (l.figures) {
          EXPECT_EQ(vistrum::QrbText(l.figures->qrb), l.qrb);
        }
        ++column;
      }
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

namespace {

// A locator near `own`: its square or one up to two squares away (kept on
// the grid), at a random sub-square; a square alone when `square`.
std::string NearLocator(std::mt19937& rng, const std::string& own, bool square) {
  std::string s = own.substr(0, 4);
  for (const std::size_t i : {std::size_t{2}, std::size_t{3}}) {
    const int digit = (s[i] - '0') + static_cast<int>(rng() % 5) - 2;
    if (digit >= 0 && digit <= 9) s[i] = static_cast<char>('0' + digit);
  }
  if (square) return s;
  s += static_cast<char>('A' + rng() % 24);
  s += static_cast<char>('A' + rng() % 24);
  return s;
}

TEST(FindPartialOrder, TheBestOfACutListAreTheBestOfTheWholeList) {
  // Thousands of stations over the world and around the own locator, in
  // every form a record holds: the list cut at 20 is the first 20 of the
  // list not cut (where nothing is turned away unmeasured), and that list
  // is in the order its figures say. Own locators near the poles and the
  // 180th meridian test the bound where the grid is densest.
  std::mt19937 rng(32);
  const std::vector<std::string> calls = testing_files::ManyCalls(6000);
  for (const std::string own : {"JO65FR", "RR99XX", "AA00AA", "KP20LE", "FN31PR", "AJ89MA"}) {
    SCOPED_TRACE(own);
    std::vector<std::string> sorted = calls;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return vistrum::CompareCalls(a, b) < 0;
    });
    std::vector<vistrum::CallRecord> records;
    for (const std::string& call : sorted) {
      std::string wwl[2];
      for (std::string& w : wwl) {
        const unsigned kind = rng() % 20;
        if (kind < 8) w = testing_support::RandomLocator(rng);
        else if (kind < 12) w = NearLocator(rng, own, false);
        else if (kind < 14) w = testing_support::RandomLocator(rng).substr(0, 4);
        else if (kind < 16) w = NearLocator(rng, own, true);
        else if (kind < 17) w = testing_support::RandomLocator(rng, true);
        else if (kind < 18) w = "X1";
      }
      records.push_back(MakeCallRecord(call, wwl[0], wwl[1]));
    }
    testing_support::TempDir dir;
    const std::string db = dir.File("calls.dat");
    testing_files::WriteDatabase(db, records);
    for (int f = 0; f < 12; ++f) {
      const std::string& call = sorted[rng() % sorted.size()];
      const std::size_t n = std::min<std::size_t>(2 + f % 3, call.size());
      std::string fragment = call.substr(rng() % (call.size() - n + 1), n);
      if (f % 4 == 3) fragment[rng() % n] = '?';
      SCOPED_TRACE(fragment);
      vistrum::PartialRequest whole{fragment, own, db, "", vistrum::kMostPartialMax, vistrum::PartialOrder::kNearest};
      vistrum::PartialRequest cut = whole;
      cut.max = 20;
      const vistrum::PartialAnswer all = vistrum::FindPartial(whole), best = vistrum::FindPartial(cut);
      ASSERT_EQ(all.more, 0u);
      ASSERT_EQ(best.candidates.size(), std::min<std::size_t>(20, all.candidates.size()));
      EXPECT_EQ(best.more, all.candidates.size() - best.candidates.size());
      for (std::size_t i = 0; i < best.candidates.size(); ++i) {
        EXPECT_EQ(best.candidates[i].call, all.candidates[i].call) << i;
        EXPECT_EQ(best.candidates[i].km, all.candidates[i].km) << i;
      }
      for (std::size_t i = 0; i < all.candidates.size(); ++i) {
        const vistrum::PartialCandidate& c = all.candidates[i];
        std::optional<std::int32_t> km;
        for (const vistrum::PartialLocator& l : c.locators) {
          const std::optional<std::int32_t> here =
              l.figures ? std::optional<std::int32_t>(l.figures->qrb) : l.qrb == "~" ? std::optional<std::int32_t>(0) : std::nullopt;
          if (here && (!km || *here < *km)) km = here;
        }
        ASSERT_EQ(c.km, km) << c.call;
        if (i == 0 || all.candidates[i - 1].match != c.match) continue;
        const vistrum::PartialCandidate& b = all.candidates[i - 1];
        const bool ordered = b.km && c.km ? (*b.km < *c.km || (*b.km == *c.km && vistrum::CompareCalls(b.call, c.call) < 0))
                                          : b.km ? true : !c.km && vistrum::CompareCalls(b.call, c.call) < 0;
        ASSERT_TRUE(ordered) << b.call << " before " << c.call;
      }
    }
  }
}

}  // namespace

namespace {

TEST(CallBytes, WholeCallTestsAgreeWithTheBytes) {
  // Every length 0 to 16 (14 and more are cut to 14), bytes of every kind:
  // call characters, small letters, NUL, blanks, bytes above 0x7F, and
  // the neighbours of each range ("." "0" "9" ":" "@" "A" "Z" "[").
  std::mt19937 rng(16);
  const std::string kinds = std::string("./09:@AZ[az \t\x80\xFF", 16) + std::string(1, '\0');
  for (int i = 0; i < 20000; ++i) {
    std::string text(rng() % 17, 'A');
    for (char& c : text) c = rng() % 2 ? kinds[rng() % kinds.size()] : static_cast<char>('A' + rng() % 26);
    const std::string cut = text.substr(0, vistrum::kCallMax);
    SCOPED_TRACE(testing::PrintToString(text));
    const vistrum::CallBytes bytes = vistrum::CallBytesOf(text);
    bool calls = true;
    for (const char c : cut) calls = calls && vistrum::IsCallCharacter(c);
    EXPECT_EQ(vistrum::AreCallCharacters(bytes, cut.size()), calls);
    const vistrum::CallBytes record = vistrum::CallBytesOf(MakeCallRecord(cut, "JO65FR", "JO65FR"));
    for (const char c : kinds) {
      if (c == '\0') continue;
      const bool holds = cut.find(c) != std::string::npos;
      EXPECT_EQ(vistrum::HoldsByte(bytes, static_cast<unsigned char>(c)), holds) << c;
      EXPECT_EQ(vistrum::HoldsByte(record, static_cast<unsigned char>(c)), holds) << c;
    }
  }
}

}  // namespace

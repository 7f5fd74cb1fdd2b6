// SPDX-License-Identifier: GPL-3.0-or-later
// The check of an EDI log against the contest rule: what each QSO scores and
// why, the log's totals, and which claims agree. The rule's arithmetic at
// its boundaries is radio's to test; here the rule's bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contest/edi_score.hpp"
#include "files/byte_source.hpp"
#include "tests/support/edi_fixture.hpp"

namespace {

using vistrum::LogScore;
using vistrum::QsoScore;
using vistrum::QsoVerdict;

// One scored QSO as the tests compare it. Lines count from 1, so a `duplicateOf` of 0 can mean
// that the QSO repeats no earlier one; otherwise it is the line of the earlier QSO, as in {21,
// kDuplicate, ..., 18}.
struct Row {
  std::uint64_t line;
  QsoVerdict verdict;
  std::int64_t points;
  bool pointsAgree, newSquare, flaggedNew;
  std::uint64_t duplicateOf;
  // Compares all seven fields. A field added to Row must be added here, or a difference in it
  // passes unnoticed.
  bool operator==(const Row& o) const {
    return line == o.line && verdict == o.verdict && points == o.points && pointsAgree == o.pointsAgree &&
           newSquare == o.newSquare && flaggedNew == o.flaggedNew && duplicateOf == o.duplicateOf;
  }
};
// Has to stay in Row's own namespace, where GoogleTest finds it by argument-dependent lookup;
// without it a failed comparison prints raw bytes. The verdict appears as the number of its
// enumerator.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{line " << r.line << ", verdict " << static_cast<int>(r.verdict) << ", points " << r.points
            << (r.pointsAgree ? ", agrees" : ", disagrees") << (r.newSquare ? ", new square" : "")
            << (r.flaggedNew ? ", flagged N" : "") << ", duplicate of " << r.duplicateOf << "}";
}

// Stores what ScoreEdiLog reports in the order it arrives, so a test can find a QSO's row by the
// record's position in the log.
class Recorder : public vistrum::ScoreSink {
 public:
  std::vector<Row> rows;
  std::vector<std::string> problems;
  void Qso(const QsoScore& q) override {
    // Fills Row by position. Three bools stand side by side, so a swap among them here or in Row
    // would still compile.
    rows.push_back({q.line, q.verdict, q.points, q.pointsAgree, q.newSquare, q.flaggedNew, q.duplicateOf});
  }
  // Puts the line number into the text, so that one string comparison checks both the place and
  // the wording, as in "3: band multiplier ...".
  void Problem(std::uint64_t line, std::string message) override {
    problems.push_back(std::to_string(line) + ": " + message);
  }
};

// All that one run of Check yields. Use a fresh one for each log, since the recorder appends and
// Check does not clear it.
struct Checked {
  Recorder recorder;
  LogScore score;
  std::string failure;
};

// Runs the scorer over a log held in memory. It returns nothing, so a caller that relies on
// success has to look at `failure`, which is empty when the log was read.
void Check(const std::string& log, Checked& out) {
  // The name given here turns up in failure messages; the last test expects "log.edi" in its text.
  vistrum::MemorySource source(log, 0, "log.edi");
  const vistrum::FileResult result = vistrum::ScoreEdiLog(source, out.recorder, out.score);
  out.failure = result ? "" : result.reason();
}

// A log of the given header lines and records, own locator KN12PQ unless
// the header names one.
std::string Log(const std::string& header, const std::vector<std::string>& records) {
  std::string log = "[REG1TEST;1]\n";
  if (header.find("PWWLo") == std::string::npos) log += "PWWLo=KN12PQ\n";
  // The header must be empty or end in a newline, or its last line would run into [QSORecords. The
  // count is taken from the records, so it cannot cause a warning about a wrong number.
  log += header + "[QSORecords;" + std::to_string(records.size()) + "]\n";
  for (const std::string& r : records) log += r + "\n";
  return log + "[END;test]\n";
}

// A record with the fields that the check reads; the rest plausible.
std::string Record(const std::string& call, const std::string& wwl, const std::string& points,
                   const std::string& newWwl = "", const std::string& dupe = "") {
  // The place between semicolons decides the meaning: the call is the 3rd field, the locator the
  // 10th, the points the 11th, the new-square flag the 13th and the duplicate flag the 15th.
  // Record("YO5KLD", "KN17UL", "534", "N") gives
  // "240302;1412;YO5KLD;1;59;001;59;001;;KN17UL;534;;N;;".
  return "240302;1412;" + call + ";1;59;001;59;001;;" + wwl + ";" + points + ";;" + newWwl + ";;" + dupe;
}

TEST(Contest, TheWartyFixtureLog) {
  Checked c;
  Check(testing_files::WartyEdiLog(), c);
  ASSERT_EQ(c.failure, "");
  // Expected rows and totals from the fixture's comment (distances computed
  // independently there).
  const std::vector<Row> rows = {
      {18, QsoVerdict::kCounts, 388, true, true, true, 0},
      {19, QsoVerdict::kCounts, 1068, false, true, true, 0},
      {20, QsoVerdict::kErrorCall, 0, true, false, false, 0},
      {21, QsoVerdict::kDuplicate, 0, false, false, false, 18},
      {22, QsoVerdict::kBadLocator, 0, true, false, false, 0},
      {23, QsoVerdict::kCounts, 644, true, true, true, 0},
      {24, QsoVerdict::kFlaggedDupe, 0, true, false, false, 0},
      {25, QsoVerdict::kCounts, 194, true, false, true, 0},
  };
  EXPECT_EQ(c.recorder.rows, rows);
  const LogScore& s = c.score;
  EXPECT_EQ(s.call, "LZ1ABC");
  EXPECT_EQ(s.ownLocator, "KN12PQ");
  EXPECT_EQ(s.band, "144 MHz");
  EXPECT_EQ(s.multiplier, 2);
  EXPECT_EQ(s.records, 8u);
  EXPECT_EQ(s.valid, 4u);
  // The sum of the four rows that count: 388 + 1068 + 644 + 194 = 2294.
  EXPECT_EQ(s.points, 2294);
  EXPECT_EQ(s.squares, 3u);
  EXPECT_TRUE(s.hasOdx);
  EXPECT_EQ(s.odxLine, 19u);
  EXPECT_EQ(s.odxCall, "YO5KLD");
  EXPECT_EQ(s.odxLocator, "KN17UL");
  // The whole kilometres of the distance, without the multiplier and without the one that the
  // points add: 2 * (533 + 1) = 1068.
  EXPECT_EQ(s.odxKm, 533);
  EXPECT_EQ(s.claimedQsos.text, "5");
  EXPECT_EQ(s.claimedQsos.line, 10u);
  // The header claims 5 QSOs where 4 count. Flagged, repeated and unusable records are in
  // `records` but not in `valid`.
  EXPECT_FALSE(s.claimedQsos.agrees);
  EXPECT_TRUE(s.claimedPoints.agrees);
  EXPECT_TRUE(s.claimedSquares.agrees);
  EXPECT_TRUE(s.claimedOdx.agrees);
  EXPECT_EQ(s.claimedDxcc, "3;0;1");
  // Two points and one header claim; the flag is a note.
  EXPECT_EQ(s.disagreements, 3u);
  EXPECT_EQ(s.notes, 1u);
  // A misspelt first line is reported as a problem and the log is still scored, so `failure` stays
  // empty above.
  EXPECT_EQ(c.recorder.problems, (std::vector<std::string>{"4: \"[REGITEST;1]\" is misspelt: read as [REG1TEST"}));
}

TEST(Contest, WhichQsosCount) {
  // Each case is one QSO after a first one, LZ2XYZ KN22TK (194 points).
  struct Case {
    const char* what;
    std::string header;
    std::string record;
    QsoVerdict verdict;
    // The expected score, which is also what each record claims. A distance of 0 km still gives 1
    // point, and a multiplier of 3 gives 3 * 534 = 1602.
    std::int64_t points;
  } cases[] = {
      {"a 6-character locator", "", Record("YO5KLD", "KN17UL", "534"), QsoVerdict::kCounts, 534},
      {"small letters", "", Record("yo5kld", "kn17ul", "534"), QsoVerdict::kCounts, 534},
      {"the own locator", "", Record("LZ1XX", "KN12PQ", "1"), QsoVerdict::kCounts, 1},
      {"the multiplier", "CQSOs=2;3\n", Record("YO5KLD", "KN17UL", "1602"), QsoVerdict::kCounts, 1602},
      {"a 4-character square", "", Record("YO5KLD", "KN17", "0"), QsoVerdict::kBadLocator, 0},
      {"5 characters", "", Record("YO5KLD", "KN17U", "0"), QsoVerdict::kBadLocator, 0},
      {"8 characters", "", Record("YO5KLD", "KN17UL12", "0"), QsoVerdict::kBadLocator, 0},
      {"out of range", "", Record("YO5KLD", "KZ17UL", "0"), QsoVerdict::kBadLocator, 0},
      {"no locator", "", Record("YO5KLD", "", "0"), QsoVerdict::kBadLocator, 0},
      {"no call", "", Record("", "KN17UL", "0"), QsoVerdict::kNoCall, 0},
      {"ERROR in small letters", "", Record("error", "KN17UL", "0"), QsoVerdict::kErrorCall, 0},
      {"flagged d", "", Record("lz2xyz", "KN17UL", "0", "", "d"), QsoVerdict::kFlaggedDupe, 0},
      {"the same call again, unflagged", "", Record("lz2xyz", "KN17UL", "0"), QsoVerdict::kDuplicate, 0},
      {"portable is another station", "", Record("LZ2XYZ/P", "KN17UL", "534"), QsoVerdict::kCounts, 534},
      {"an own locator the rule cannot use", "PWWLo=KN12\n", Record("YO5KLD", "KN17UL", "0"),
       QsoVerdict::kBadOwnLocator, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checked checked;
    // The first record claims no points, which is itself a disagreement whenever that QSO counts.
    // The loop therefore looks only at the second row and leaves the log's total of disagreements
    // alone.
    Check(Log(c.header, {Record("LZ2XYZ", "KN22TK", ""), c.record}), checked);
    ASSERT_EQ(checked.failure, "");
    ASSERT_EQ(checked.recorder.rows.size(), 2u);
    const Row& row = checked.recorder.rows[1];
    EXPECT_EQ(row.verdict, c.verdict);
    EXPECT_EQ(row.points, c.points);
    EXPECT_TRUE(row.pointsAgree);
  }
}

TEST(Contest, ClaimedPointsAndFlags) {
  struct Case {
    const char* what;
    std::string record;
    // `flagAgrees` says whether the N flag matches what the scorer found: set for a new square,
    // absent otherwise.
    bool pointsAgree, flagAgrees;
  } cases[] = {
      {"right", Record("YO5KLD", "KN17UL", "534", "N"), true, true},
      {"one too many", Record("YO5KLD", "KN17UL", "535", "N"), false, true},
      {"one too few", Record("YO5KLD", "KN17UL", "533", "N"), false, true},
      {"empty", Record("YO5KLD", "KN17UL", "", "N"), false, true},
      {"not a number", Record("YO5KLD", "KN17UL", "53x", "N"), false, true},
      {"signed", Record("YO5KLD", "KN17UL", "+534", "N"), false, true},
      {"new square unflagged", Record("YO5KLD", "KN17UL", "534"), true, false},
      {"small n", Record("YO5KLD", "KN17UL", "534", "n"), true, true},
      {"empty points for a QSO that does not count", Record("YO5KLD", "KN17", ""), true, true},
      {"a QSO that does not count flagged N", Record("YO5KLD", "KN17", "0", "N"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checked checked;
    // With a single record, a QSO that counts is bound to be a new square, and with no header
    // claims a disagreement can come only from the points.
    Check(Log("", {c.record}), checked);
    ASSERT_EQ(checked.recorder.rows.size(), 1u);
    const Row& row = checked.recorder.rows[0];
    EXPECT_EQ(row.pointsAgree, c.pointsAgree);
    EXPECT_EQ(row.newSquare == row.flaggedNew, c.flagAgrees);
    EXPECT_EQ(checked.score.disagreements, c.pointsAgree ? 0u : 1u);
    // A wrong flag raises the notes and not the disagreements; the row "new square unflagged"
    // expects 0 disagreements and 1 note.
    EXPECT_EQ(checked.score.notes, c.flagAgrees ? 0u : 1u);
  }
}

TEST(Contest, HeaderClaims) {
  // Two QSOs: YO5KLD KN17UL (floor(d) 533) and LZ2XYZ KN22TK (193): 2 QSOs,
  // 728 points, 2 squares.
  const std::vector<std::string> records = {Record("YO5KLD", "KN17UL", "534", "N"),
                                            Record("LZ2XYZ", "KN22TK", "194", "N")};
  struct Case {
    const char* what;
    std::string header;
    // The expected `agrees` of each claim. It is true for a claim that is missing or empty, so a
    // header that claims nothing has no disagreements.
    bool qsos, points, squares, odx;
    std::uint64_t disagreements;
  } cases[] = {
      {"all right", "CQSOs=2;1\nCQSOP=728\nCWWLs=2;0;1\nCODXC=YO5KLD;KN17UL;533\n", true, true, true, true, 0},
      {"km points for the ODX", "CODXC=yo5kld;kn17ul;534\n", true, true, true, true, 0},
      {"commas for semicolons", "CQSOs=2,1\nCWWLs=2,0,1\nCODXC=YO5KLD,KN17UL,534\n", true, true, true, true, 0},
      {"no claims at all", "", true, true, true, true, 0},
      {"empty claims", "CQSOs=;1\nCQSOP=\nCWWLs=\nCODXC=;;\n", true, true, true, true, 0},
      {"wrong counts", "CQSOs=3;1\nCQSOP=729\nCWWLs=1\n", false, false, false, true, 3},
      {"unreadable counts", "CQSOs=two\nCQSOP=7 28\nCWWLs=-2\n", false, false, false, true, 3},
      {"ODX km off by two", "CODXC=YO5KLD;KN17UL;535\n", true, true, true, false, 1},
      {"ODX km one short", "CODXC=YO5KLD;KN17UL;532\n", true, true, true, false, 1},
      {"ODX not the best QSO", "CODXC=LZ2XYZ;KN22TK;193\n", true, true, true, false, 1},
      {"ODX of a QSO not in the log", "CODXC=YO5KLD;KN17UM;533\n", true, true, true, false, 1},
      {"ODX without its km", "CODXC=YO5KLD;KN17UL\n", true, true, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checked checked;
    // Both records carry the right points and flags, so whatever is counted in `disagreements`
    // comes from the header.
    Check(Log(c.header, records), checked);
    ASSERT_EQ(checked.failure, "");
    const LogScore& s = checked.score;
    EXPECT_EQ(s.claimedQsos.agrees, c.qsos);
    EXPECT_EQ(s.claimedPoints.agrees, c.points);
    EXPECT_EQ(s.claimedSquares.agrees, c.squares);
    // The claimed ODX needs the call, the locator and the kilometres of a best QSO. Either 533 or
    // 534 is accepted, the distance rounded down or its points; 532 and 535 are not.
    EXPECT_EQ(s.claimedOdx.agrees, c.odx);
    EXPECT_EQ(s.disagreements, c.disagreements);
  }
}

TEST(Contest, TheOdxIsTheFirstOfTheGreatestAndAnyOfThemMayBeClaimed) {
  // KN17UL from two calls: the same distance.
  const std::vector<std::string> records = {Record("LZ2XYZ", "KN22TK", "194", "N"),
                                            Record("YO5KLD", "KN17UL", "534", "N"),
                                            Record("YO5XX", "KN17UL", "534")};
  Checked checked;
  Check(Log("CODXC=YO5XX;KN17UL;533\n", records), checked);
  EXPECT_EQ(checked.score.odxCall, "YO5KLD");
  EXPECT_EQ(checked.score.odxLine, 6u);
  EXPECT_TRUE(checked.score.claimedOdx.agrees);

  Checked none;
  Check(Log("CODXC=YO5KLD;KN17UL;533\n", {Record("YO5KLD", "KN17", "0")}), none);
  EXPECT_FALSE(none.score.hasOdx);
  // The only QSO has a 4-character locator and does not count, so the log has no ODX. A claim to
  // one then disagrees, whereas leaving the claim out would agree.
  EXPECT_FALSE(none.score.claimedOdx.agrees);
}

TEST(Contest, MultiplierAndWarnings) {
  struct Case {
    const char* header;
    std::int64_t multiplier;
    std::vector<std::string> problems;
  } cases[] = {
      {"", 1, {}},
      {"CQSOs=1\n", 1, {}},
      {"CQSOs=1;\n", 1, {}},
      {"CQSOs=1;10000\n", 10000, {}},
      {"CQSOs=1;0\n", 1, {"3: band multiplier \"0\" is not a whole number 1 to 10000: 1 is used"}},
      {"CQSOs=1;10001\n", 1, {"3: band multiplier \"10001\" is not a whole number 1 to 10000: 1 is used"}},
      {"CQSOs=1;x\n", 1, {"3: band multiplier \"x\" is not a whole number 1 to 10000: 1 is used"}},
      {"PWWLo=KN12PQ\nPWWLo=KN22TK\n", 1, {"3: PWWLo given again: the first, on line 2, counts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    Checked checked;
    // The claimed points grow with the expected multiplier, 5340000 for 10000. Had the scorer used
    // another multiplier, or the second PWWLo, the points would differ and the check for 0
    // disagreements would fail.
    Check(Log(c.header, {Record("YO5KLD", "KN17UL", std::to_string(534 * c.multiplier), "N")}), checked);
    EXPECT_EQ(checked.score.multiplier, c.multiplier);
    EXPECT_EQ(checked.recorder.problems, c.problems);
    EXPECT_EQ(checked.score.disagreements, 0u);
  }
  Checked count;
  // Written out by hand because Log announces the true number of records, and this case needs a
  // wrong one.
  Check("[REG1TEST;1]\nPWWLo=KN12PQ\n[QSORecords;3]\n" + Record("YO5KLD", "KN17UL", "534", "N") + "\n[END;x]\n",
        count);
  EXPECT_EQ(count.recorder.problems,
            (std::vector<std::string>{"3: [QSORecords;3] announces 3 records, the log holds 1"}));
}

TEST(Contest, DuplicatesAmongManyCalls) {
  // Enough distinct calls for the call table to grow many times and its
  // arena to take many chunks; then each call again, every seventh flagged D
  // and so not a duplicate but a QSO that does not count.
  const int calls = 60000;
  std::vector<std::string> records;
  const auto call = [](int i) { return "Z" + std::to_string(i) + "X"; };
  // Each QSO is at the own locator, so it scores 1 point, and all share one square, so only the
  // first is flagged N.
  for (int i = 0; i < calls; ++i) records.push_back(Record(call(i), "KN12PQ", "1", i == 0 ? "N" : ""));
  for (int i = calls - 1; i >= 0; --i) records.push_back(Record(call(i), "KN12PQ", "0", "", i % 7 == 0 ? "D" : ""));
  Checked checked;
  Check(Log("", records), checked);
  ASSERT_EQ(checked.recorder.rows.size(), 2u * calls);
  EXPECT_EQ(checked.score.valid, static_cast<std::uint64_t>(calls));
  EXPECT_EQ(checked.score.disagreements, 0u);
  // The log's records start on line 4.
  for (int k = 0; k < calls; ++k) {
    const Row& row = checked.recorder.rows[static_cast<std::size_t>(calls + k)];
    const int i = calls - 1 - k;
    if (i % 7 == 0) {
      // ASSERT ends the test at the first wrong row, where EXPECT could print tens of thousands of
      // failures.
      ASSERT_EQ(row.verdict, QsoVerdict::kFlaggedDupe) << row;
    } else {
      ASSERT_EQ(row.verdict, QsoVerdict::kDuplicate) << row;
      ASSERT_EQ(row.duplicateOf, static_cast<std::uint64_t>(4 + i)) << row;
    }
  }
}

TEST(Contest, NotAnEdiLogFailsAsTheReaderDoes) {
  Checked checked;
  // Goes to Check directly, since Log would add the [QSORecords line whose absence is tested.
  Check("LZ1ABC,KN12PQ\n", checked);
  EXPECT_EQ(checked.failure, "log.edi is not an EDI log: it has no [QSORecords line");
  EXPECT_TRUE(checked.recorder.rows.empty());
}

}  // namespace

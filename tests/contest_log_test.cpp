// SPDX-License-Identifier: GPL-3.0-or-later
// One log checked with and without a contest's rules: the period, dates and
// times, the D flag, exact ties, band multipliers, the readings of fields
// written off the format, and which findings are notes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "contest/contest_rules.hpp"
#include "contest/edi_score.hpp"
#include "files/byte_source.hpp"
#include "text/dates.hpp"

namespace {

using vistrum::ContestRules;
using vistrum::LogScore;
using vistrum::QsoScore;
using vistrum::QsoVerdict;

// A QSO record by its fields, each plausible unless set.
struct Rec {
  // The defaults fit together: KN17UL is worth 534 points from the KN12PQ that Log() writes, and N
  // marks the square as new. A second record with the same square must clear newWwl, or its N is
  // wrong. Members without an initializer start as empty fields.
  std::string date = "240302", time = "1412", call = "YO5KLD", mode = "1", sentRst = "59", sent = "001",
              rcvdRst = "59", rcvd = "017", exchange, wwl = "KN17UL", points = "534", newExc, newWwl = "N", newDxcc,
              dupe;
  // The join order is the field order of a record, 15 fields with 14 semicolons. The defaults give
  // "240302;1412;YO5KLD;1;59;001;59;017;;KN17UL;534;;N;;". Fields are written as they stand, so a
  // test can put in blanks or leave one empty.
  std::string Line() const {
    return date + ";" + time + ";" + call + ";" + mode + ";" + sentRst + ";" + sent + ";" + rcvdRst + ";" + rcvd +
           ";" + exchange + ";" + wwl + ";" + points + ";" + newExc + ";" + newWwl + ";" + newDxcc + ";" + dupe;
  }
};

// A log of PCall LZ1ABC, PWWLo KN12PQ and PBand 144 MHz unless `header`
// gives its own.
std::string Log(const std::string& header, const std::vector<Rec>& records) {
  std::string log = "[REG1TEST;1]\nPCall=LZ1ABC\n";
  // A default is left out when the header has the key, so the log never holds the key twice.
  if (header.find("PWWLo=") == std::string::npos) log += "PWWLo=KN12PQ\n";
  if (header.find("PBand=") == std::string::npos) log += "PBand=144 MHz\n";
  // The header goes in unchanged right before the section line, so each header text must end with
  // a newline; without it [QSORecords would be glued to the last value.
  log += header + "[QSORecords;" + std::to_string(records.size()) + "]\n";
  for (const Rec& r : records) log += r.Line() + "\n";
  return log;
}

// Keeps what the scorer reports while it reads, so a test can look at it after ScoreEdiLog has
// returned. It copies the single values it needs from each QsoScore and does not hold on to the
// reference.
class Recorder : public vistrum::ScoreSink {
 public:
  // Filled by position in Qso(), so the order of the members must match the braces there. Two
  // swapped integers or two swapped flags would still compile and mix up the results.
  struct Row {
    QsoVerdict verdict;
    std::int64_t points, minute, sentSerial, receivedSerial;
    bool pointsAgree, withoutPlusOne, dupeFlagOnFirst;
    // Index of the field in which a locator was found when the locator field has none;
    // kEdiFieldCount means that it was found nowhere.
    std::size_t locatorField;
  };
  std::vector<Row> rows;
  std::vector<std::string> problems;
  void Qso(const QsoScore& q) override {
    rows.push_back({q.verdict, q.points, q.minute, q.sentSerial, q.receivedSerial, q.pointsAgree,
                    q.claimsWithoutPlusOne, q.dupeFlagOnFirst, q.locatorField});
  }
  void Problem(std::uint64_t line, std::string message) override {
    // The line number goes in front of the text, so one string comparison checks both, as in "1:
    // ...".
    problems.push_back(std::to_string(line) + ": " + message);
  }
};

// The two outputs of one scoring run: the findings per QSO and the totals with their checked
// claims.
struct Checked {
  Recorder recorder;
  LogScore score;
};

// Scores a log held in memory; without rules the scorer gets a null pointer. A failed read is
// reported with its reason but does not stop the test, which is why callers check the number of
// rows before they index them.
Checked Check(const std::string& log, const ContestRules* rules = nullptr) {
  Checked c;
  vistrum::MemorySource source(log, 0, "log.edi");
  const vistrum::FileResult read = vistrum::ScoreEdiLog(source, c.recorder, c.score, rules);
  EXPECT_TRUE(read) << read.reason();
  return c;
}

// Parses rules from text through the same reader as a rules file. If the reading fails, the test
// is marked failed and goes on with whatever was filled in.
ContestRules Rules(const std::string& text) {
  ContestRules rules;
  vistrum::MemorySource source(text, 0, "rules.ini");
  const vistrum::FileResult read = vistrum::ReadContestRules(source, rules);
  EXPECT_TRUE(read) << read.reason();
  return rules;
}

// A plausible record with the fields given set: With({{&Rec::wwl, ""},
// {&Rec::rcvd, "020 KN33GX"}}).
Rec With(std::initializer_list<std::pair<std::string Rec::*, const char*>> fields) {
  Rec r;
  // The pairs are applied in order through pointers to members, so a field named twice keeps its
  // last value, and fields not named keep their plausible default.
  for (const auto& [field, value] : fields) r.*field = value;
  return r;
}
// Short form for one field; it wraps the pair in a list and calls the overload above.
Rec With(std::string Rec::*field, const char* value) { return With({{field, value}}); }

TEST(ContestLog, DatesAndTimes) {
  // TDate 2024-03-02 to 2024-03-03: the period runs from 00:00 of the 2nd
  // to the end of the 3rd.
  const std::string header = "TDate=20240302;20240303\n";
  // Each case is a log of one record, so no other QSO can make it a duplicate or change its
  // verdict.
  struct Case {
    const char* what;
    Rec rec;
    QsoVerdict verdict;
    std::int64_t minute;  // -1: no such time
  } cases[] = {
      {"a time inside", With(&Rec::time, "1412"), QsoVerdict::kCounts, vistrum::UtcMinute(2024, 3, 2, 14, 12)},
      {"the period's first minute", With(&Rec::time, "0000"), QsoVerdict::kCounts,
       vistrum::UtcMinute(2024, 3, 2, 0, 0)},
      {"the last minute of the last day", With(&Rec::date, "240303"), QsoVerdict::kCounts,
       vistrum::UtcMinute(2024, 3, 3, 14, 12)},
      {"the day before", With(&Rec::date, "240301"), QsoVerdict::kOutsidePeriod,
       vistrum::UtcMinute(2024, 3, 1, 14, 12)},
      {"the day after", With(&Rec::date, "240304"), QsoVerdict::kOutsidePeriod,
       vistrum::UtcMinute(2024, 3, 4, 14, 12)},
      {"a day that does not exist", With(&Rec::date, "991332"), QsoVerdict::kBadDate, -1},
      {"February 30", With(&Rec::date, "240230"), QsoVerdict::kBadDate, -1},
      {"a 5-digit date", With(&Rec::date, "24032"), QsoVerdict::kBadDate, -1},
      {"no date", With(&Rec::date, ""), QsoVerdict::kBadDate, -1},
      {"an 8-digit date", With(&Rec::date, "20240302"), QsoVerdict::kCounts, vistrum::UtcMinute(2024, 3, 2, 14, 12)},
      {"2400", With(&Rec::time, "2400"), QsoVerdict::kBadTime, -1},
      {"minute 60", With(&Rec::time, "1460"), QsoVerdict::kBadTime, -1},
      {"a 3-digit time", With(&Rec::time, "912"), QsoVerdict::kBadTime, -1},
      {"a time with a colon", With(&Rec::time, "14:1"), QsoVerdict::kBadTime, -1},
  };
  for (const Case& c : cases) {
    // The cases share the same assertion lines, so the name of the case is what tells a failure of
    // one from another.
    SCOPED_TRACE(c.what);
    Checked checked = Check(Log(header, {c.rec}));
    // ASSERT rather than EXPECT: with no row, the rows[0] below would read past the end of the
    // vector.
    ASSERT_EQ(checked.recorder.rows.size(), 1u);
    EXPECT_EQ(checked.recorder.rows[0].verdict, c.verdict);
    // A QSO outside the period still has its minute, because its date and time could be read; -1
    // is left for those that could not.
    EXPECT_EQ(checked.recorder.rows[0].minute, c.minute);
    // The record claims 534 in all cases, but a QSO that does not count scores 0.
    EXPECT_EQ(checked.recorder.rows[0].points, c.verdict == QsoVerdict::kCounts ? 534 : 0);
  }
}

TEST(ContestLog, ThePeriodComesFromTheRulesOrTheHeader) {
  // The period is half open. 14:00 on the 7th is in, 13:59 on the 8th is the last minute in, and
  // 14:00 on the 8th is out.
  const ContestRules rules = Rules("[contest]\nstart = 2016-05-07 14:00\nend = 2016-05-08 14:00\n");
  struct Case {
    const char* what;
    std::string header, date, time;
    bool withRules;
    QsoVerdict verdict;
  } cases[] = {
      {"the rules' start is included", "", "160507", "1400", true, QsoVerdict::kCounts},
      {"a minute before the start", "", "160507", "1359", true, QsoVerdict::kOutsidePeriod},
      {"the last minute", "", "160508", "1359", true, QsoVerdict::kCounts},
      {"the rules' end is excluded", "", "160508", "1400", true, QsoVerdict::kOutsidePeriod},
      {"the rules win over TDate", "TDate=20160501;20160502\n", "160507", "1500", true, QsoVerdict::kCounts},
      {"TDate of one day", "TDate=20160507\n", "160507", "2359", false, QsoVerdict::kCounts},
      {"TDate of one day, the next day", "TDate=20160507\n", "160508", "0000", false, QsoVerdict::kOutsidePeriod},
      {"no TDate: no period", "", "991231", "2359", false, QsoVerdict::kCounts},
      {"an unreadable TDate: no period", "TDate=7.5.2016\n", "991231", "2359", false, QsoVerdict::kCounts},
      // A YYMMDD date's century is the one nearest the period's year.
      {"a 1995 log", "TDate=19950506;19950507\n", "950506", "1830", false, QsoVerdict::kCounts},
      {"a 1995 log, a 2095 date outside", "TDate=19950506;19950507\n", "20950506", "1830", false,
       QsoVerdict::kOutsidePeriod},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rec rec;
    // An 8-digit date states its century, so 20950506 stays in 2095 and falls outside, while
    // 950506 is drawn to 1995 by the TDate.
    rec.date = c.date;
    rec.time = c.time;
    Checked checked = Check(Log(c.header, {rec}), c.withRules ? &rules : nullptr);
    ASSERT_EQ(checked.recorder.rows.size(), 1u);
    EXPECT_EQ(checked.recorder.rows[0].verdict, c.verdict);
  }
}

TEST(ContestLog, TheDFlag) {
  // A D flag on a first contact is no duplicate: the QSO counts, a note.
  Rec first;
  first.dupe = "D";
  Checked alone = Check(Log("", {first}));
  ASSERT_EQ(alone.recorder.rows.size(), 1u);
  EXPECT_EQ(alone.recorder.rows[0].verdict, QsoVerdict::kCounts);
  EXPECT_EQ(alone.recorder.rows[0].points, 534);
  EXPECT_TRUE(alone.recorder.rows[0].dupeFlagOnFirst);
  // The flag leaves the QSO valid and is no disagreement with the claims; it adds one note, which
  // gives the number of such flags and the line of the first.
  EXPECT_EQ(alone.score.valid, 1u);
  EXPECT_EQ(alone.score.disagreements, 0u);
  EXPECT_EQ(alone.score.notes, 1u);
  EXPECT_EQ(alone.score.dupeFlagOnFirst.count, 1u);
  EXPECT_EQ(alone.score.dupeFlagOnFirst.firstLine, 6u);

  // Flagged on the repeat, as meant: a duplicate, no note.
  Rec again = first;
  // The copy was taken before this line, so `again` keeps the D and `first` loses it. Swapping the
  // two steps would leave both records without a flag.
  first.dupe = "";
  // A repeat claims 0 points and no new square; with the 534 and the N of the first it would bring
  // findings of its own, and the zero counts below would not hold.
  again.points = "0";
  again.newWwl = "";
  Checked repeat = Check(Log("CQSOs=1;1\n", {first, again}));
  ASSERT_EQ(repeat.recorder.rows.size(), 2u);
  EXPECT_EQ(repeat.recorder.rows[1].verdict, QsoVerdict::kFlaggedDupe);
  EXPECT_FALSE(repeat.recorder.rows[1].dupeFlagOnFirst);
  EXPECT_EQ(repeat.score.disagreements, 0u);
  EXPECT_EQ(repeat.score.notes, 0u);

  // Flagged on the first of two: the first counts, the repeat is the duplicate.
  Rec flaggedFirst = first;
  flaggedFirst.dupe = "D";
  // Same call and claims as the repeat above, but without its D: the scorer must find this
  // duplicate by itself.
  Rec unflagged = again;
  unflagged.dupe = "";
  Checked swapped = Check(Log("CQSOs=1;1\n", {flaggedFirst, unflagged}));
  ASSERT_EQ(swapped.recorder.rows.size(), 2u);
  EXPECT_EQ(swapped.recorder.rows[0].verdict, QsoVerdict::kCounts);
  // A repeat found without a flag has its own verdict, kDuplicate, apart from the kFlaggedDupe of
  // the case before.
  EXPECT_EQ(swapped.recorder.rows[1].verdict, QsoVerdict::kDuplicate);
  // CQSOs claims one QSO, which agrees because the duplicate is not counted.
  EXPECT_TRUE(swapped.score.claimedQsos.agrees);
  EXPECT_EQ(swapped.score.notes, 1u);
}

TEST(ContestLog, ExactTies) {
  // KN12KR to KN13KX: d = 138.99999999998826 in double (evaluated
  // independently, Python 3 floats), 139 km on the 111.2 km sphere: 140
  // points; a claim of floor(d) + 1 = 139 agrees too.
  struct Case {
    // 140 is 139 + 1, and 139 is floor(138.99...) + 1. The values next to them, 141 and 138, fit
    // neither reading and must be refused.
    const char* claimed;
    bool agrees;
  } cases[] = {{"140", true}, {"139", true}, {"141", false}, {"138", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimed);
    Rec rec;
    rec.wwl = "KN13KX";
    rec.points = c.claimed;
    Checked checked = Check(Log("PWWLo=KN12KR\nCODXC=YO5KLD;KN13KX;139\n", {rec}));
    ASSERT_EQ(checked.recorder.rows.size(), 1u);
    EXPECT_EQ(checked.recorder.rows[0].points, 140);
    EXPECT_EQ(checked.recorder.rows[0].pointsAgree, c.agrees);
    // The ODX is a distance in km, not points, so it is 139 where the same QSO scores 140.
    EXPECT_EQ(checked.score.odxKm, 139);
    EXPECT_TRUE(checked.score.claimedOdx.agrees);
  }
}

TEST(ContestLog, TiesInTheClaimedTotal) {
  // Two QSOs with KN13KX from KN12KR, each a tie of 140 or 139 points: the
  // total may be claimed with either reading of each.
  struct Case {
    const char* cqsop;
    // With two ties the total may be 140 + 140 = 280, 140 + 139 = 279 or 139 + 139 = 278. One step
    // beyond at either end, 281 and 277, does not agree.
    bool agrees;
  } cases[] = {{"280", true}, {"279", true}, {"278", true}, {"277", false}, {"281", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cqsop);
    Rec a, b;
    a.wwl = b.wwl = "KN13KX";
    // Another call keeps the second QSO from being a duplicate. Its N is cleared below because the
    // first has already claimed the square.
    b.call = "YO5KLE";
    a.points = b.points = "140";
    b.newWwl = "";
    Checked checked = Check(Log("PWWLo=KN12KR\nCQSOP=" + std::string(c.cqsop) + "\n", {a, b}));
    // The computed total takes the higher reading of each tie; the number of ties tells how far
    // below it a claim may lie.
    EXPECT_EQ(checked.score.points, 280);
    EXPECT_EQ(checked.score.ties, 2u);
    EXPECT_EQ(checked.score.claimedPoints.agrees, c.agrees);
  }
}

TEST(ContestLog, ClaimedExchanges) {
  struct Case {
    const char* cexcs;
    // The first number of CExcs is compared with the count: 2 agrees and 3 does not. An empty
    // value claims nothing and so cannot disagree.
    bool agrees;
  } cases[] = {{"2;0;1", true}, {"3", false}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cexcs);
    std::vector<Rec> recs(4);
    const char* calls[] = {"YO5KLD", "YO5KLE", "YO5KLF", "YO5KLG"};
    // Two distinct exchanges: AB and ab are the same one, CD is the second, and the empty field is
    // none.
    const char* exchanges[] = {"AB", "ab", "CD", ""};
    for (int i = 0; i < 4; ++i) {
      recs[i].call = calls[i];
      recs[i].exchange = exchanges[i];
      // All four records have the same square, so the N belongs to the first alone.
      recs[i].newWwl = i == 0 ? "N" : "";
    }
    Checked checked = Check(Log("CExcs=" + std::string(c.cexcs) + "\n", recs));
    EXPECT_EQ(checked.score.exchanges, 2u);
    EXPECT_EQ(checked.score.claimedExchanges.agrees, c.agrees);
    EXPECT_EQ(checked.score.disagreements, c.agrees ? 0u : 1u);
  }
}

TEST(ContestLog, BandsAndMultipliers) {
  const ContestRules rules = Rules("[band 144 MHz]\nmultiplier = 1\n[band 432 MHz]\nmultiplier = 2\n");
  // The rules' multiplier goes before the one in CQSOs; without rules the log's own is used. The
  // claimed points of a record include the multiplier, so 534 becomes 1068 with 2 and 5340 with
  // 10. The rules' 432 MHz section also applies to a log that writes 435 MHz.
  struct Case {
    const char* what;
    std::string header;
    const ContestRules* rules;
    std::string points;
    bool listed;
    std::int64_t multiplier;
    bool fromRules;
    // A log claiming 10 where the rules say 1 disagrees twice, in its multiplier and in its 5340
    // points against 534. For a band not listed the count stays at 1, although CQSOs=9;9 and
    // CQSOP=1 do not match a score of 0 either.
    std::uint64_t disagreements;
  } cases[] = {
      {"the band's multiplier", "", &rules, "534", true, 1, true, 0},
      {"the log claims the band's", "CQSOs=1;1\n", &rules, "534", true, 1, true, 0},
      {"the log claims another", "CQSOs=1;10\n", &rules, "5340", true, 1, true, 2},
      {"the rules' 2 for 432 MHz", "PBand=435 MHz\nCQSOs=1;2\n", &rules, "1068", true, 2, true, 0},
      {"a band the rules do not list", "PBand=1296 MHz\nCQSOs=9;9\nCQSOP=1\n", &rules, "534", false, 1, false, 1},
      {"without rules the log's own", "CQSOs=1;10\n", nullptr, "5340", true, 10, false, 0},
      {"rules without bands take the log's", "CQSOs=1;10\n", nullptr, "5340", true, 10, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rec rec;
    rec.points = c.points;
    Checked checked = Check(Log(c.header, {rec}), c.rules);
    EXPECT_EQ(checked.score.bandListed, c.listed);
    EXPECT_EQ(checked.score.multiplier, c.multiplier);
    EXPECT_EQ(checked.score.multiplierFromRules, c.fromRules);
    EXPECT_EQ(checked.score.disagreements, c.disagreements);
    if (!c.listed) {
      EXPECT_EQ(checked.recorder.rows[0].verdict, QsoVerdict::kBandNotListed);
      EXPECT_EQ(checked.score.points, 0);
    }
  }
  // Rules that have a contest section but no band sections do not make the band unlisted: the
  // log's 10 is used, and 534 * 10 = 5340 agrees.
  const ContestRules noBands = Rules("[contest]\nname = x\n");
  Rec rec;
  rec.points = "5340";
  Checked checked = Check(Log("CQSOs=1;10\n", {rec}), &noBands);
  EXPECT_EQ(checked.score.multiplier, 10);
  EXPECT_EQ(checked.score.disagreements, 0u);
}

TEST(ContestLog, FieldsReadWhereTheReadingIsCertain) {
  struct Case {
    const char* what;
    Rec rec;
    // -1 stands for a serial that was not read, be it missing or uncertain.
    std::int64_t sent, received;
    // kLeniencies is the number of kinds, so it is no valid kind itself. As an index it matches
    // none in the loop below, and all counts are then expected to be 0. How a run-together 59011
    // is split depends on the mode: 59 and 011 in mode 1, while mode 2 takes three digits, 599 and
    // 001.
    vistrum::Leniency kind;  // kLeniencies: none
  } cases[] = {
      {"plain serials", Rec{}, 1, 17, vistrum::kLeniencies},
      {"a serial and a mark", With(&Rec::rcvd, "011/"), 1, 11, vistrum::kSerialWithMark},
      {"a serial and letters: not read", With(&Rec::rcvd, "011A"), 1, -1, vistrum::kLeniencies},
      {"a serial with a blank inside: not read", With(&Rec::rcvd, "01 1"), 1, -1, vistrum::kLeniencies},
      {"report and serial run together", With({{&Rec::rcvdRst, "59011"}, {&Rec::rcvd, ""}}), 1, 11,
       vistrum::kReportAndSerial},
      {"in CW a 3-digit report", With({{&Rec::mode, "2"}, {&Rec::sentRst, "599001"}, {&Rec::sent, ""}}), 1, 17,
       vistrum::kReportAndSerial},
      {"a mode that does not say: not read", With({{&Rec::mode, "0"}, {&Rec::rcvdRst, "59011"}, {&Rec::rcvd, ""}}),
       1, -1, vistrum::kLeniencies},
      {"no serial", With(&Rec::rcvd, ""), 1, -1, vistrum::kLeniencies},
      {"an 8-digit date", With(&Rec::date, "20240302"), 1, 17, vistrum::kEightDigitDate},
      {"a time with blanks around it", With(&Rec::time, " 1412\t"), 1, 17, vistrum::kPaddedField},
      {"a serial with blanks around it", With(&Rec::rcvd, " 017 "), 1, 17, vistrum::kPaddedField},
      {"a call with blanks around it is no note", With(&Rec::call, " YO5KLD "), 1, 17, vistrum::kLeniencies},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same record twice (another call): one note of its kind, with the
    // count and the first line.
    Rec second = c.rec;
    second.call = "YO5KLE";
    // The square is not new the second time; a leftover N would add a note and spoil the count of
    // notes below.
    second.newWwl = "";
    Checked checked = Check(Log("", {c.rec, second}));
    ASSERT_EQ(checked.recorder.rows.size(), 2u);
    EXPECT_EQ(checked.recorder.rows[0].sentSerial, c.sent);
    EXPECT_EQ(checked.recorder.rows[0].receivedSerial, c.received);
    for (std::size_t k = 0; k < vistrum::kLeniencies; ++k) {
      const vistrum::LeniencyCount& l = checked.score.leniency[k];
      EXPECT_EQ(l.count, k == c.kind ? 2u : 0u) << k;
      EXPECT_EQ(l.firstLine, k == c.kind ? 6u : 0u) << k;
    }
    // Notes are counted by kind, not by record: two records with the same leniency have a count of
    // 2 but make one note.
    EXPECT_EQ(checked.score.notes, c.kind == vistrum::kLeniencies ? 0u : 1u);
  }
}

TEST(ContestLog, ALocatorInTheWrongField) {
  struct Case {
    const char* what;
    Rec rec;
    // Finding the locator elsewhere does not repair the QSO: the verdict stays kBadLocator and the
    // field is merely pointed out. Small letters are recognised, but it takes all six characters;
    // KN33 alone is not enough.
    std::size_t field;
  } cases[] = {
      {"in the serial field", With({{&Rec::wwl, ""}, {&Rec::rcvd, "020 KN33GX"}}), vistrum::kEdiReceivedNumber},
      {"in the exchange field, small letters", With({{&Rec::wwl, ""}, {&Rec::exchange, "kn33gx"}}),
       vistrum::kEdiReceivedExchange},
      {"nowhere", With(&Rec::wwl, ""), vistrum::kEdiFieldCount},
      {"a 4-character square elsewhere is none", With({{&Rec::wwl, ""}, {&Rec::rcvd, "020 KN33"}}),
       vistrum::kEdiFieldCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checked checked = Check(Log("", {c.rec}));
    ASSERT_EQ(checked.recorder.rows.size(), 1u);
    EXPECT_EQ(checked.recorder.rows[0].verdict, QsoVerdict::kBadLocator);
    EXPECT_EQ(checked.recorder.rows[0].locatorField, c.field);
  }
}

TEST(ContestLog, NewSquareFlagsAreNotes) {
  // No N flag at all: one note, no flag checked.
  Rec a, b;
  // Both squares, KN17 and KN22, are worked for the first time, so each record ought to have an N
  // and neither has one. A log without a single N is taken as not using the flag.
  a.newWwl = "";
  b.call = "LZ2XYZ";
  b.wwl = "KN22TK";
  b.points = "194";
  b.newWwl = "";
  Checked none = Check(Log("", {a, b}));
  EXPECT_FALSE(none.score.newSquareFlagsChecked);
  EXPECT_EQ(none.score.notes, 1u);
  EXPECT_EQ(none.score.disagreements, 0u);
  // Some flags: each wrong one a note.
  b.newWwl = "N";
  Checked some = Check(Log("", {a, b}));
  EXPECT_TRUE(some.score.newSquareFlagsChecked);
  // The N of the second record is right; the one wrong flag is the missing N of the first, now
  // that the log is seen to use them.
  EXPECT_EQ(some.score.flagDisagreements, 1u);
  EXPECT_EQ(some.score.notes, 1u);
  EXPECT_EQ(some.score.disagreements, 0u);
}

TEST(ContestLog, ClaimsOfFloorWithoutThePlusOne) {
  // Three QSOs claim floor(d), one claims nonsense.
  std::vector<Rec> recs(4);
  const char* calls[] = {"YO5KLD", "LZ2XYZ", "YU1BB", "LZ3CC"};
  const char* locators[] = {"KN17UL", "KN22TK", "KN04FR", "KN22AA"};
  // The first three are one below the points of their locators, 534, 194 and 322; the 7 is far
  // from any distance here.
  const char* claims[] = {"533", "193", "321", "7"};
  for (int i = 0; i < 4; ++i) {
    recs[i].call = calls[i];
    recs[i].wwl = locators[i];
    recs[i].points = claims[i];
    // KN22AA lies in the square KN22 that KN22TK has already claimed, so the last record has no N.
    recs[i].newWwl = i == 3 ? "" : "N";
  }
  Checked checked = Check(Log("", recs));
  // A claim of floor(d) is still a disagreement, so the three are counted here as well as in
  // withoutPlusOne.
  EXPECT_EQ(checked.score.pointsDisagreements, 4u);
  EXPECT_EQ(checked.score.withoutPlusOne, 3u);
  EXPECT_TRUE(checked.recorder.rows[0].withoutPlusOne);
  EXPECT_FALSE(checked.recorder.rows[3].withoutPlusOne);
}

TEST(ContestLog, AMisspeltFirstLineIsShownWhole) {
  const std::string first = "[REGITEST;1] written by an invented logger, version 1.2.3 of 2024";
  // Written by hand, as Log() puts in a correct first line. The whole list of problems is
  // compared, so any further problem fails the test too.
  Checked checked = Check(first + "\nPWWLo=KN12PQ\n[QSORecords;0]\n");
  EXPECT_EQ(checked.recorder.problems, (std::vector<std::string>{"1: \"" + first + "\" is misspelt: read as [REG1TEST"}));
}

TEST(ContestLog, ALogOfNineteenNinetyFiveWithoutEndLine) {
  // Shaped as the format's own 1995 example (invented calls): TDate in
  // 1995, YYMMDD dates of 95, no [END; line. Distances from KN12PQ as in
  // the shared fixture: KN22TK 194, KN17UL 534, KN04FR 322 points.
  const std::string log =
      "[REG1TEST;1]\r\nTName=Invented Contest\r\nTDate=19950506;19950507\r\nPCall=LZ1ABC\r\nPWWLo=KN12PQ\r\n"
      "PBand=144 MHz\r\nCQSOs=3;1\r\nCQSOP=1050\r\nCWWLs=3;0;1\r\nCODXC=YO5KLD;KN17UL;534\r\n[QSORecords;3]\r\n"
      "950506;1412;LZ2XYZ;1;59;001;59;003;;KN22TK;194;;N;;\r\n"
      "950506;1630;YO5KLD;2;599;002;599;017;;KN17UL;534;;N;;\r\n"
      "950507;0904;YU1BB;1;59;003;59;011;;KN04FR;322;;N;;\r\n";
  Checked checked = Check(log);
  EXPECT_EQ(checked.score.valid, 3u);
  EXPECT_EQ(checked.score.points, 1050);
  EXPECT_EQ(checked.score.disagreements, 0u);
  EXPECT_EQ(checked.score.notes, 0u);
  EXPECT_TRUE(checked.score.hasPeriod);
  // The two-digit 95 must come out as 1995, which it takes from the TDate, as no rules are given.
  EXPECT_EQ(checked.recorder.rows[0].minute, vistrum::UtcMinute(1995, 5, 6, 14, 12));
  // The streamed part is evaluated only when the check fails, so problems[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(checked.recorder.problems.empty()) << checked.recorder.problems[0];
}

}  // namespace

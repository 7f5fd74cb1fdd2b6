// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli score as a contest manager runs it: a rules file, notes and
// --strict, the floor(d) line, and --cross over the logs of a contest, in
// text, TSV and JSON, with clock runs, sections and the entrants' reports.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cli_run.hpp"
#include "tests/support/contest_generator.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;

RunResult Score(std::vector<std::string> args, const TempDir& dir) {
  args.insert(args.begin(), "score");
  return testing_files::Cli(args, "", dir.path());
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> LinesFrom(const std::string& text, const std::string& prefix) {
  // Keeps the order of the output, so callers can compare the result with a list directly. No
  // match gives an empty vector, which the tests use to show that a line is absent.
  std::vector<std::string> lines;
  for (const std::string& line : testing_files::Lines(text)) {
    // rfind with position 0 tries a match at the start of the line and nowhere else, so a prefix
    // that turns up later in a line is not taken.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The lines of `text` about a line of `file`: "FILE:LINE: ...".
std::vector<std::string> NumberedLines(const std::string& text, const std::string& file) {
  std::vector<std::string> lines;
  for (const std::string& line : LinesFrom(text, file + ":")) {
    // The digit after the colon separates a finding on a record, "a.edi:9: busted call", from
    // lines about the whole log, "a.edi: QA1AAA: claimed". The size test comes first because the
    // index file.size() + 1 must exist: a bare "a.edi:" has 6 characters and index 6 would be past
    // its last one.
    if (line.size() > file.size() + 1 && line[file.size() + 1] >= '0' && line[file.size() + 1] <= '9') {
      lines.push_back(line);
    }
  }
  return lines;
}

// Three logs of an invented contest, points left for the check to give.
// a works b (right), c (written QC3CCX: a busted call), d (unique) and e
// (no log, also worked by c); b works c 40 minutes away from c's time; c
// copies a's locator wrong.
void WriteContest(const TempDir& dir) {
  WriteBytes(dir.File("a.edi"),
             "[REG1TEST;1]\r\nTDate=20240302;20240303\r\nPCall=QA1AAA\r\nPWWLo=JN18AA\r\nPBand=144 MHz\r\n"
             "PSect=SINGLE\r\n[QSORecords;4]\r\n"
             "240302;1400;QB2BBB;1;59;001;59;005;;JO20BB;274;;N;;\r\n"
             "240302;1410;QC3CCX;1;59;002;59;007;;JO30CC;382;;N;;\r\n"
             "240302;1430;QD4DDD;1;59;003;59;001;;JO40DD;513;;N;;\r\n"
             "240302;1500;QE5EEE;1;59;004;59;001;;JO50EE;653;;N;;\r\n");
  // The contact with QA1AAA is logged at 1405 here and at 1400 in a.edi. Those 5 minutes pass as
  // confirmed under the default tolerance, while the 40 minutes to c.edi's 1540 do not.
  WriteBytes(dir.File("b.edi"),
             "[REG1TEST;1]\r\nTDate=20240302;20240303\r\nPCall=QB2BBB\r\nPWWLo=JO20BB\r\nPBand=144 MHz\r\n"
             "PSect=SINGLE\r\n[QSORecords;2]\r\n"
             "240302;1405;QA1AAA;1;59;005;59;001;;JN18AA;274;;N;;\r\n"
             "240302;1500;QC3CCC;1;59;006;59;009;;JO30CC;149;;N;;\r\n");
  // The band is written 145 MHz here but 144 MHz in the other two logs; the expected results still
  // rank this log under 144 MHz, so both spellings must lead to one band. PSect differs as well,
  // which gives the rankings a second section.
  WriteBytes(dir.File("c.edi"),
             "[REG1TEST;1]\r\nTDate=20240302;20240303\r\nPCall=QC3CCC\r\nPWWLo=JO30CC\r\nPBand=145 MHz\r\n"
             "PSect=MULTI\r\n[QSORecords;3]\r\n"
             "240302;1411;QA1AAA;1;59;007;59;002;;JN18AB;379;;N;;\r\n"
             "240302;1540;QB2BBB;1;59;009;59;006;;JO20BB;149;;N;;\r\n"
             "240302;1600;QE5EEE;1;59;010;59;002;;JO50EE;298;;N;;\r\n");
}

TEST(CliScoreContest, CrossCheckInText) {
  TempDir dir;
  WriteContest(dir);
  // No rules file is given, so this run pins the defaults: unique QSOs and QSOs with a station
  // that sent no log keep their points, and a busted QSO loses its own points without a further
  // penalty.
  const RunResult r = Score({"--cross", "a.edi", "b.edi", "c.edi"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // Every single-log check agrees; then the cross-check. Expected lines
  // written from the logs above by hand.
  const std::string cross = r.out.substr(r.out.find("a.edi:9: busted call"));
  // Compares the output from the first cross-check finding to its very end, so an extra line after
  // the rankings fails too. The totals follow from the records: a.edi loses the busted 382 of
  // 1,822 and keeps 1,440, b.edi loses 149 of 423 and keeps 274, c.edi loses 379 and 149 of 826
  // and keeps 298.
  EXPECT_EQ(cross,
            "a.edi:9: busted call QC3CCX: QC3CCC logged this QSO (c.edi:8): 0 points\n"
            "a.edi:10: unique QD4DDD: in no other log: counted\n"
            "a.edi: QA1AAA: claimed nothing, checked 1,822, cross-checked 1,440 points; 3 of 4 QSOs kept: "
            "1 confirmed, 1 unique, 1 no log, 1 busted call\n"
            "b.edi:9: time QC3CCC 1500: c.edi:9 logs it at 1540, 40 minutes apart: 0 points for both\n"
            "b.edi: QB2BBB: claimed nothing, checked 423, cross-checked 274 points; 1 of 2 QSOs kept: "
            "1 confirmed, 1 time\n"
            "c.edi:8: busted locator QA1AAA JN18AB (sent JN18AA) (a.edi:9): 0 points\n"
            "c.edi:9: time QB2BBB 1540: b.edi:9 logs it at 1500, 40 minutes apart: 0 points for both\n"
            "c.edi: QC3CCC: claimed nothing, checked 826, cross-checked 298 points; 1 of 3 QSOs kept: "
            "0 confirmed, 1 no log, 1 busted locator, 1 time\n"
            "results 144 MHz MULTI:\n"
            "  1. QC3CCC 298 points (checked 826, claimed nothing) c.edi\n"
            "results 144 MHz SINGLE:\n"
            "  1. QA1AAA 1,440 points (checked 1,822, claimed nothing) a.edi\n"
            "  2. QB2BBB 274 points (checked 423, claimed nothing) b.edi\n");
  // The single-log summary has the locator straight after the call, while the cross-check total
  // has a colon there, so this prefix matches the former alone.
  EXPECT_EQ(LinesFrom(r.out, "a.edi: QA1AAA JN18AA").size(), 1u);

  // A rules file's tolerance of an hour takes the 40 minutes.
  WriteBytes(dir.File("rules.ini"), "[contest]\ntime-tolerance = 60\n");
  const RunResult wide = Score({"--cross", "--rules", "rules.ini", "a.edi", "b.edi", "c.edi"}, dir);
  // With 60 minutes allowed, the 40 between 1500 and 1540 are no finding, and b.edi gets its 149
  // points back: 274 + 149 = 423, the same as its checked total.
  EXPECT_EQ(LinesFrom(wide.out, "b.edi:9: time").size(), 0u);
  EXPECT_EQ(LinesFrom(wide.out, "b.edi: QB2BBB: claimed nothing, checked 423, cross-checked 423 points").size(), 1u);
}

TEST(CliScoreContest, CrossCheckInTsvAndJson) {
  TempDir dir;
  WriteContest(dir);
  const RunResult tsv = Score({"--cross", "--tsv", "a.edi", "b.edi", "c.edi"}, dir);
  EXPECT_EQ(tsv.status, 1);
  // Five of the nine QSOs have a row. The two confirmed sides of QA1AAA with QB2BBB and the two
  // QSOs with QE5EEE, who sent no log, appear in the totals alone. The minutes column is the other
  // log's time minus this one's: b.edi's 1500 against 1540 gives 40, and the same pair seen from
  // c.edi gives -40.
  EXPECT_EQ(LinesFrom(tsv.out, "cross\t"),
            (std::vector<std::string>{
                "cross\ta.edi\t9\tbusted-call\tQC3CCX\tJO30CC\t7\tc.edi\t8\tQC3CCC\tQC3CCC\t1\t0\tcall",
                "cross\ta.edi\t10\tunique\tQD4DDD\tJO40DD\t1\t\t\t\t\t\t513\t",
                "cross\tb.edi\t9\ttime\tQC3CCC\tJO30CC\t9\tc.edi\t9\tQC3CCC\t1540\t40\t0\t",
                "cross\tc.edi\t8\tbusted-locator\tQA1AAA\tJN18AB\t2\ta.edi\t9\tQA1AAA\tJN18AA\t-1\t0\tlocator",
                "cross\tc.edi\t9\ttime\tQB2BBB\tJO20BB\t6\tb.edi\t9\tQB2BBB\t1500\t-40\t0\t",
            }));
  // The empty column before 1822 is the claimed total, since the logs claim none. After the
  // checked 1822 and the cross-checked 1440 come 4 QSOs, 3 kept, then the counts by verdict.
  EXPECT_EQ(LinesFrom(tsv.out, "cross-log\ta.edi"),
            (std::vector<std::string>{"cross-log\ta.edi\tQA1AAA\t144 MHz\tSINGLE\t\t1822\t1440\t4\t3\t1\t1\t1\t0\t1\t0\t0\t0\t0"}));
  EXPECT_EQ(LinesFrom(tsv.out, "rank\t"), (std::vector<std::string>{
                                              "rank\t144 MHz\tMULTI\t1\tQC3CCC\tc.edi\t298\t826\t",
                                              "rank\t144 MHz\tSINGLE\t1\tQA1AAA\ta.edi\t1440\t1822\t",
                                              "rank\t144 MHz\tSINGLE\t2\tQB2BBB\tb.edi\t274\t423\t",
                                          }));
  const RunResult json = Score({"--cross", "--json", "a.edi", "b.edi", "c.edi"}, dir);
  EXPECT_EQ(json.status, 1);
  // The prefix runs up to the line number, which picks out one finding; the whole object is then
  // compared, so the order of its fields is pinned as well as their values.
  EXPECT_EQ(LinesFrom(json.out, "{\"type\":\"cross\",\"file\":\"a.edi\",\"line\":9"),
            (std::vector<std::string>{
                "{\"type\":\"cross\",\"file\":\"a.edi\",\"line\":9,\"verdict\":\"busted-call\",\"call\":\"QC3CCX\","
                "\"locator\":\"JO30CC\",\"received_serial\":7,\"other_file\":\"c.edi\",\"other_line\":8,"
                "\"other_call\":\"QC3CCC\",\"sent\":\"QC3CCC\",\"minutes\":1,\"points\":0,\"errors\":\"call\"}"}));
  // The same five findings, three logs and three ranks as in the TSV output: the two formats must
  // not differ in what they leave out.
  EXPECT_EQ(LinesFrom(json.out, "{\"type\":\"cross\"").size(), 5u);
  EXPECT_EQ(LinesFrom(json.out, "{\"type\":\"cross_log\"").size(), 3u);
  EXPECT_EQ(LinesFrom(json.out, "{\"type\":\"rank\"").size(), 3u);
  // Every line parses: findings, totals and ranks alike.
  const auto objects = testing_support::JsonLines(json.out);
  EXPECT_EQ(std::count_if(objects.begin(), objects.end(), [](const auto& o) { return o["type"] == "cross_log"; }), 3);
  for (const auto& o : objects) EXPECT_TRUE(o.is_object()) << o.dump();
}

TEST(CliScoreContest, AGeneratedContestThroughTheTool) {
  // A clean contest but for one NIL: exactly one finding line, exit 1; the
  // same contest without it: exit 0.
  testing_support::Contest contest = testing_support::GenerateContest(24, 0.5, 7);
  TempDir dir;
  std::vector<std::string> args = {"--cross"};
  // Captures the contest by reference, so a second call writes the logs as they are after a change
  // to the contest and overwrites the earlier files under the same names. The argument list
  // therefore serves both runs.
  const auto write = [&] {
    const std::vector<std::string> logs = contest.Logs();
    for (std::size_t s = 0; s < logs.size(); ++s) WriteBytes(dir.File(contest.FileName(s)), logs[s]);
  };
  for (std::size_t s = 0; s < contest.stations.size(); ++s) args.push_back(contest.FileName(s));
  write();
  const RunResult clean = Score(args, dir);
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(LinesFrom(clean.out, "results 144 MHz SINGLE:").size(), 1u);
  // Takes the QSO out of the log of its second station while the first still holds it. That
  // one-sided contact is what the tool must report as NIL, against the station that logged it.
  contest.qsos[0].inB = false;
  write();
  const RunResult nil = Score(args, dir);
  EXPECT_EQ(nil.status, 1);
  const std::string a = contest.FileName(contest.qsos[0].a), b = contest.stations[contest.qsos[0].b].call;
  const std::vector<std::string> found = NumberedLines(nil.out, a);
  // Must stop the test on a mismatch, because the next line reads found[0]. The check looks at
  // numbered lines of the first station's log, where the NIL belongs.
  ASSERT_EQ(found.size(), 1u) << nil.out;
  EXPECT_NE(found[0].find(": NIL " + b + ": not in " + b + "'s log ("), std::string::npos) << found[0];
}

// A generated contest with what a manager's rules and the cross-check
// have to say besides findings: station 3 logs three QSOs an hour late (a
// clock run), station 5's log gives QM8MMM though every partner heard
// QM8MMM/P, station 6 sends a check log, station 7 a PSect the rules do
// not declare, station 8 busts a locator (penalty 2).
struct ManagedContest {
  // One contest carries all the special cases, so each alteration has to stay clear of the others.
  // The generator's arguments are fixed because the constructor needs a contest with enough
  // suitable QSOs; other values can leave fewer than three late ones.
  testing_support::Contest c = testing_support::GenerateContest(14, 0.9, 11);
  std::vector<std::size_t> late;  // station 3's QSOs an hour late
  std::size_t busted = 0;         // station 8's busted locator

  // Builds the altered contest in memory; nothing reaches the disk before Write. The indexes it
  // records in late and busted point into c.qsos, so that vector must not be reordered or
  // shortened afterwards.
  ManagedContest() {
    for (std::size_t i = 0; i < c.qsos.size(); ++i) {
      testing_support::ContestQso& q = c.qsos[i];
      // The partner must be station 9 or above, which keeps the late QSOs away from stations 5 to
      // 8 and their own alterations. The limit of 1300 leaves room for the added hour: 1299 + 60 =
      // 1359 is still below the 1,440 minutes of a day.
      if (q.a == 3 && q.b >= 9 && late.size() < 3 && q.minuteA < 1300) late.push_back(i);
      // The call is changed on whichever side station 5 stands, so that all its partners logged
      // the portable call. If one side were missed, those partners would show busted calls instead
      // of the single note.
      if (q.a == 5) q.callOfA = "QM8MMM/P";
      if (q.b == 5) q.callOfB = "QM8MMM/P";
    }
    for (const std::size_t i : late) c.qsos[i].minuteA += 60;
    // The station's call becomes the portable one that its partners heard, while the PCall header
    // is set to the plain call. That difference alone is what the pcall note reports.
    c.stations[5].call = "QM8MMM/P";
    c.stations[5].pcall = "QM8MMM";
    // The rules file written below has no check logs block, so this value has to be recognised as
    // a check log without one.
    c.stations[6].psect = "CHECK LOG";
    c.stations[7].psect = "ROOKIE";
    for (std::size_t i = 0; i < c.qsos.size(); ++i) {
      // Keeps the last QSO that fits. A partner numbered 9 or above is again a station with no
      // alteration of its own, so the locator is the one thing wrong with this contact.
      if (c.qsos[i].a == 8 && c.qsos[i].b >= 9) busted = i;
    }
    std::string& locator = c.qsos[busted].locatorOfB;
    // Changes the sixth character and makes sure it really differs: A becomes B, and any other
    // letter becomes A. Both are valid there, so the result is a wrong locator and not a malformed
    // one.
    locator[5] = locator[5] == 'A' ? 'B' : 'A';
  }
  // Writes the rules and the logs, and returns the arguments for a text run; callers append --tsv
  // or --json to a copy. The logs are named in station order, which is also the order in which the
  // test expects the notes for stations 5, 6 and 7.
  std::vector<std::string> Write(const TempDir& dir) const {
    WriteBytes(dir.File("rules.ini"), "[contest]\npenalty = 2\n[section Single]\npsect = SINGLE\n");
    std::vector<std::string> args = {"--cross", "--rules", "rules.ini"};
    const std::vector<std::string> logs = c.Logs();
    for (std::size_t s = 0; s < logs.size(); ++s) {
      WriteBytes(dir.File(c.FileName(s)), logs[s]);
      args.push_back(c.FileName(s));
    }
    return args;
  }
  // Turns minutes after the 14:00 start into a time of day, wrapping at midnight: 90 gives 15:30,
  // and 600 gives 00:00. The result is five characters and a terminator, so the buffer of 8 holds
  // it.
  std::string Clock(std::size_t s) const {
    char text[8];
    const int m = (14 * 60 + static_cast<int>(s)) % (24 * 60);
    std::snprintf(text, sizeof text, "%02d:%02d", m / 60, m % 60);
    return text;
  }
};

TEST(CliScoreContest, ClockRunsNotesSectionsAndPenalties) {
  TempDir dir;
  const ManagedContest m;
  // The expectations below name three QSOs, so the test stops here if the generated contest did
  // not offer that many.
  ASSERT_EQ(m.late.size(), 3u);
  const std::vector<std::string> args = m.Write(dir);
  const RunResult r = Score(args, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // One line for the run, none for its QSOs.
  int first = 1440, last = 0;
  for (const std::size_t i : m.late) {
    // The times are read after the hour was added, so the range is given in the late station's own
    // clock, as the finding prints it. The starting value of 1440 lies above each possible late
    // minute, so the first QSO replaces it.
    first = std::min(first, m.c.qsos[i].minuteA);
    last = std::max(last, m.c.qsos[i].minuteA);
  }
  const std::string late = m.c.FileName(3);
  const std::vector<std::string> lines = NumberedLines(r.out, late);
  // Three QSOs are an hour off but one numbered line is expected: in text the run stands for its
  // QSOs, and a separate time finding for any of them would make the size wrong.
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_NE(lines[0].find(": clock off by about 60 min, " + m.Clock(first) + " to " + m.Clock(last) +
                          " (3 QSOs): 0 points, the partners keep theirs"),
            std::string::npos)
      << lines[0];
  const std::string portable = m.c.FileName(5);
  // Counts QSOs and uses the number as a count of partner logs, which holds as long as each
  // partner works station 5 once.
  const auto partners = std::count_if(m.c.qsos.begin(), m.c.qsos.end(), [](const auto& q) { return q.a == 5 || q.b == 5; });
  EXPECT_EQ(LinesFrom(r.out, portable + ": note: "),
            (std::vector<std::string>{portable + ": note: PCall QM8MMM: " + std::to_string(partners) +
                                      " partner logs logged QM8MMM/P; their QSOs are judged as with this log"}));
  const std::string rookie = m.c.FileName(7);
  EXPECT_EQ(LinesFrom(r.out, rookie + ": note: "),
            (std::vector<std::string>{rookie + ": note: PSect \"ROOKIE\" is in no section of the rules: ranked under "
                                               "ROOKIE"}));
  // The colon after the call selects the cross-check total and leaves out the single-log summary,
  // which has the locator there.
  const std::vector<std::string> totals = LinesFrom(r.out, m.c.FileName(8) + ": " + m.c.stations[8].call + ":");
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_NE(totals[0].find(" points (penalties "), std::string::npos) << totals[0];
  const std::vector<std::string> check = LinesFrom(r.out, m.c.FileName(6) + ": " + m.c.stations[6].call + ": claimed");
  ASSERT_EQ(check.size(), 1u);
  EXPECT_NE(check[0].find("; a check log, not ranked"), std::string::npos) << check[0];
  // The results: the sections as the rules name them, the check log in none.
  EXPECT_EQ(LinesFrom(r.out, "results "),
            (std::vector<std::string>{"results 144 MHz ROOKIE:", "results 144 MHz Single:"}));
  // Ranking lines are indented by two spaces. None may name station 6's file, because a check log
  // serves to confirm the others and takes no place.
  for (const std::string& line : LinesFrom(r.out, "  ")) EXPECT_EQ(line.find(m.c.FileName(6)), std::string::npos);

  // TSV: a clock row, the run's QSOs each a cross row, the notes as rows.
  std::vector<std::string> tsvArgs = args;
  tsvArgs.push_back("--tsv");
  const RunResult tsv = Score(tsvArgs, dir);
  const std::vector<std::string> clock = LinesFrom(tsv.out, "clock\t");
  ASSERT_EQ(clock.size(), 1u);
  // The search starts at 6, just past "clock" and its tab, and so finds the tab that ends the file
  // name. The next check steps back over two tabs from the end to compare the last two columns,
  // without tying the test to those in between.
  EXPECT_EQ(clock[0].substr(0, clock[0].find('\t', 6)), "clock\t" + late);
  // The sign is the partners' time minus this log's, as in the cross rows: a clock an hour fast
  // gives -60. The text line gives the size without a sign.
  EXPECT_EQ(clock[0].substr(clock[0].rfind('\t', clock[0].rfind('\t') - 1)), "\t-60\t3");
  std::size_t times = 0;
  // Adds 1 for each row whose verdict is time. Unlike the text, TSV keeps a row for each QSO of
  // the run beside the clock row.
  for (const std::string& row : LinesFrom(tsv.out, "cross\t" + late + "\t")) times += row.find("\ttime\t") != std::string::npos;
  EXPECT_EQ(times, 3u);
  EXPECT_EQ(LinesFrom(tsv.out, "cross-note\t"),
            (std::vector<std::string>{"cross-note\t" + portable + "\tpcall\tQM8MMM/P",
                                      "cross-note\t" + m.c.FileName(6) + "\tcheck-log\tCHECK LOG",
                                      "cross-note\t" + rookie + "\tsection\tROOKIE"}));
  // Fourteen stations less the check log and the ROOKIE log leave twelve in the declared section.
  EXPECT_EQ(LinesFrom(tsv.out, "rank\t144 MHz\tSingle\t").size(), 12u);  // all but the check log and ROOKIE
  // JSON: every line an object; the clock run's fields.
  std::vector<std::string> jsonArgs = args;
  jsonArgs.push_back("--json");
  const auto objects = testing_support::JsonLines(Score(jsonArgs, dir).out);
  const auto run = std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o["type"] == "clock"; });
  // The iterator is dereferenced below, so a missing clock object must end the test here.
  ASSERT_NE(run, objects.end());
  EXPECT_EQ((*run)["file"], late);
  EXPECT_EQ((*run)["minutes"], -60);
  EXPECT_EQ((*run)["qsos"], 3);
  EXPECT_EQ(std::count_if(objects.begin(), objects.end(), [](const auto& o) { return o["type"] == "cross_note"; }), 3);
}

TEST(CliScoreContest, AReportForEachEntrant) {
  TempDir dir;
  WriteContest(dir);
  // The folder has to exist before the run, because the tool refuses a missing one instead of
  // creating it.
  ASSERT_EQ(::mkdir(dir.File("reports").c_str(), 0755), 0);
  // A second log of QA1AAA on 144 MHz, and a log whose PCall is no call.
  WriteBytes(dir.File("a2.edi"), "[REG1TEST;1]\r\nPCall=QA1AAA\r\nPWWLo=JN18AA\r\nPBand=2m\r\n[QSORecords;0]\r\n");
  // With no usable call, the report takes its name from the log file, less the last extension:
  // odd.log.edi gives odd.log-432MHz.txt.
  WriteBytes(dir.File("odd.log.edi"), "[REG1TEST;1]\r\nPCall=???\r\nPWWLo=JN18AA\r\nPBand=432 MHz\r\n[QSORecords;0]\r\n");
  const RunResult r =
      Score({"--cross", "--reports", "reports", "a.edi", "b.edi", "c.edi", "a2.edi", "odd.log.edi"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // Comparing the whole set of names also catches stray files. The second QA1AAA log writes its
  // band as 2m, which counts as 144 MHz, so both want the same report name and the later one gets
  // the suffix -2.
  EXPECT_EQ(testing_files::FolderNames(dir.File("reports")),
            (std::set<std::string>{"QA1AAA-144MHz.txt", "QA1AAA-144MHz-2.txt", "QB2BBB-144MHz.txt",
                                   "QC3CCC-144MHz.txt", "odd.log-432MHz.txt"}));
  // Written from the logs above by hand.
  EXPECT_EQ(testing_files::ReadBytes(dir.File("reports/QA1AAA-144MHz.txt")),
            "Cross-check of QA1AAA on 144 MHz (a.edi)\n"
            "Section SINGLE: place 1 of 2\n"
            "QA1AAA: claimed nothing, checked 1,822, cross-checked 1,440 points; 3 of 4 QSOs kept: 1 confirmed, "
            "1 unique, 1 no log, 1 busted call\n"
            "\n"
            "line 9: busted call QC3CCX: QC3CCC logged this QSO (c.edi:8): 0 points\n"
            "  your line 9: 240302;1410;QC3CCX;1;59;002;59;007;;JO30CC;382;;N;;\n"
            "  their line 8: 240302;1411;QA1AAA;1;59;007;59;002;;JN18AB;379;;N;;\n"
            "\n"
            "line 10: unique QD4DDD: in no other log: counted\n"
            "  your line 10: 240302;1430;QD4DDD;1;59;003;59;001;;JO40DD;513;;N;;\n");
  // The log named first on the command line is the one that is judged. The later one still gets a
  // report, which names the log that took its place, but no section or rank.
  EXPECT_EQ(testing_files::ReadBytes(dir.File("reports/QA1AAA-144MHz-2.txt")),
            "Cross-check of QA1AAA on 144 MHz (a2.edi)\n"
            "Not cross-checked: the same band and PCall as a.edi\n"
            "QA1AAA: claimed nothing, checked 0, cross-checked 0 points\n");
  // TSV says so too.
  EXPECT_EQ(LinesFrom(Score({"--cross", "--tsv", "a.edi", "a2.edi"}, dir).out, "cross-note\t"),
            std::vector<std::string>{"cross-note\ta2.edi\tsame-log\ta.edi"});
  // The report quotes both records as they were written. The partner's line shows QC3CCX, its own
  // mistake, and the two are still paired although each side has an error.
  EXPECT_NE(testing_files::ReadBytes(dir.File("reports/QC3CCC-144MHz.txt"))
                .find("line 8: busted locator QA1AAA JN18AB (sent JN18AA) (a.edi:9): 0 points\n"
                      "  your line 8: 240302;1411;QA1AAA;1;59;007;59;002;;JN18AB;379;;N;;\n"
                      "  their line 9: 240302;1410;QC3CCX;1;59;002;59;007;;JO30CC;382;;N;;\n"),
            std::string::npos);
  // Run again: each report replaced whole.
  WriteBytes(dir.File("reports/QB2BBB-144MHz.txt"), std::string(100000, 'x'));
  EXPECT_EQ(Score({"--cross", "--reports", "reports", "a.edi", "b.edi", "c.edi"}, dir).status, 1);
  EXPECT_EQ(testing_files::ReadBytes(dir.File("reports/QB2BBB-144MHz.txt")).substr(0, 41),
            "Cross-check of QB2BBB on 144 MHz (b.edi)\n");
}

TEST(CliScoreContest, PenaltiesInTheTotalsAndTheReport) {
  // penalty 2: c.edi's busted locator (379 points) takes 758 off, a.edi's
  // busted call (382) 764; dupe-penalty 10: a.edi's duplicate of QB2BBB
  // claiming 274 takes 2,740 off, a.edi's total below 0.
  TempDir dir;
  WriteContest(dir);
  std::string a = testing_files::ReadBytes(dir.File("a.edi"));
  // Raises the declared number of records to match the one appended next, so that the header stays
  // true. The 14 is the length of the text being replaced.
  a.replace(a.find("[QSORecords;4]"), 14, "[QSORecords;5]");
  WriteBytes(dir.File("a.edi"), a + "240302;1600;QB2BBB;1;59;005;59;010;;JO20BB;274;;;;\r\n");
  WriteBytes(dir.File("rules.ini"), "[contest]\npenalty = 2\ndupe-penalty = 10\n");
  ASSERT_EQ(::mkdir(dir.File("reports").c_str(), 0755), 0);
  const RunResult r =
      Score({"--cross", "--rules", "rules.ini", "--reports", "reports", "a.edi", "b.edi", "c.edi"}, dir);
  EXPECT_EQ(r.status, 1);
  // The two penalties on this log are 382 x 2 = 764 and 274 x 10 = 2,740, together 3,504, and
  // 1,440 - 3,504 = -2,064. The checked total stays at 1,822 because the duplicate earns nothing,
  // and the total may go below zero.
  EXPECT_EQ(LinesFrom(r.out, "a.edi: QA1AAA:"),
            (std::vector<std::string>{"a.edi: QA1AAA: claimed nothing, checked 1,822, cross-checked -2,064 points "
                                      "(penalties 3,504); 3 of 4 QSOs kept: 1 confirmed, 1 unique, 1 no log, 1 busted "
                                      "call"}));
  // A penalty falls on the log that made the mistake: 379 x 2 = 758 for c.edi, which is no part of
  // a.edi's 3,504.
  EXPECT_EQ(LinesFrom(r.out, "c.edi:8: "),
            (std::vector<std::string>{"c.edi:8: busted locator QA1AAA JN18AB (sent JN18AA) (a.edi:9): 0 points and a "
                                      "penalty of 758"}));
  const std::string report = testing_files::ReadBytes(dir.File("reports/QA1AAA-144MHz.txt"));
  EXPECT_NE(report.find("\nline 12: a duplicate of line 8 claims 274 points: a penalty of 2,740\n"
                        "  your line 12: 240302;1600;QB2BBB;1;59;005;59;010;;JO20BB;274;;;;\n"),
            std::string::npos)
      << report;
}

TEST(CliScoreContest, ReportsGoOnlyWhereTheyMay) {
  TempDir dir;
  WriteContest(dir);
  ASSERT_EQ(::mkdir(dir.File("reports").c_str(), 0755), 0);
  // Opening a FIFO for writing normally waits for a reader, and there is none here, so a tool that
  // simply opened the path would hang instead of reporting it.
  ASSERT_EQ(::mkfifo(dir.File("reports/QB2BBB-144MHz.txt").c_str(), 0644), 0);
  // The first three cases are refused over the option or the folder. The last one gets as far as
  // writing reports, and its status is 2 although the logs also have findings that alone would
  // give 1: a failed write outranks them.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"--reports without --cross", {"--reports", "reports", "a.edi"}, 2,
       "vistrum-cli: score: --reports needs --cross (try 'vistrum-cli --help')\n"},
      {"a folder that does not exist, named escaped", {"--cross", "--reports", "re\x1bports", "a.edi"}, 2,
       "vistrum-cli: cannot write reports in re\\x1Bports: No such file or directory\n"},
      {"a file, not a folder", {"--cross", "--reports", "a.edi", "a.edi"}, 2,
       "vistrum-cli: cannot write reports in a.edi: it is not a folder\n"},
      {"a FIFO where a report goes: the others are written",
       {"--cross", "--reports", "reports", "a.edi", "b.edi", "c.edi"}, 2,
       "vistrum-cli: cannot write reports/QB2BBB-144MHz.txt: it is a FIFO, not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Score(c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  struct stat st;
  // The path must still be a FIFO after the run: replacing it with a regular file would be as
  // wrong as writing into it.
  ASSERT_EQ(::stat(dir.File("reports/QB2BBB-144MHz.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Of the four cases only the last can produce this report, so its presence shows that one
  // blocked report does not stop QA1AAA's.
  EXPECT_EQ(testing_files::ReadBytes(dir.File("reports/QA1AAA-144MHz.txt")).substr(0, 8), "Cross-ch");
}

TEST(CliScoreContest, TheRulesOfTheManPageReadForScoreAndEdi) {
  // Every key and block of the rules file, as the man page shows them:
  // score takes them; edi uses [contest] and [band] and accepts the rest.
  TempDir dir;
  WriteBytes(dir.File("rules.ini"),
             "[contest]\nname = Invented Contest\nstart = 2024-03-02 14:00\nend = 2024-03-03 14:00\n"
             "time-tolerance = 10\nno-log = count\nunique = count\nportable = strict\npenalty = 0\ndupe-penalty = 0\n"
             "[band 144 MHz]\nmultiplier = 1\n[section Single operator]\npsect = SINGLE, SO\n"
             "[check logs]\npsect = CHECK, CHECKLOG\n");
  WriteContest(dir);
  const RunResult score = Score({"--cross", "--rules", "rules.ini", "a.edi", "b.edi", "c.edi"}, dir);
  // Empty standard error shows that no key or block was refused, since a rules error is reported
  // there.
  EXPECT_EQ(score.err, "");
  // A section may list several PSect values separated by commas; a.edi and b.edi match SINGLE and
  // appear under the section's name. MULTI is declared nowhere and keeps its own name.
  EXPECT_EQ(LinesFrom(score.out, "results "),
            (std::vector<std::string>{"results 144 MHz MULTI:", "results 144 MHz Single operator:"}));
  // The number in each ADIF tag is the length of the value after it, so a changed value needs its
  // number changed too, or the record is misread.
  WriteBytes(dir.File("log.adi"),
             "<CALL:6>QB2BBB<QSO_DATE:8>20240302<TIME_ON:4>1500<BAND:2>2m<MODE:3>SSB<GRIDSQUARE:6>JO20BB"
             "<STX:3>001<SRX:3>005<RST_SENT:2>59<RST_RCVD:2>59<STATION_CALLSIGN:6>QA1AAA<MY_GRIDSQUARE:6>JN18AA<EOR>\n");
  const RunResult edi = testing_files::Cli({"edi", "--rules", "rules.ini", "--cty", "", "-o", "out.edi", "log.adi"}, "",
                                           dir.path());
  EXPECT_EQ(edi.status, 0) << edi.err;
}

TEST(CliScoreContest, RulesPeriodBandsAndMultipliers) {
  TempDir dir;
  WriteBytes(dir.File("rules.ini"),
             "[contest]\nname = Invented Contest\nstart = 2024-03-02 14:00\nend = 2024-03-03 14:00\n"
             "[band 144 MHz]\nmultiplier = 1\n[band 432 MHz]\nmultiplier = 2\n");
  // 432 MHz claims x10: a header disagreement, the QSOs scored x2; one
  // QSO before the start.
  WriteBytes(dir.File("uhf.edi"),
             "[REG1TEST;1]\nPCall=QA1AAA\nPWWLo=KN12PQ\nPBand=432 MHz\nCQSOs=2;10\n[QSORecords;2]\n"
             "240302;1412;QB2BBB;1;59;001;59;001;;KN17UL;1068;;N;;\n"
             "240302;1359;QC3CCC;1;59;002;59;001;;KN22TK;388;;N;;\n");
  // This band has no block in the rules. Such a log is reported as not scored and counts as one
  // disagreement, while the other log of the same run is still scored.
  WriteBytes(dir.File("shf.edi"), "[REG1TEST;1]\nPCall=QA1AAA\nPWWLo=KN12PQ\nPBand=10 GHz\n[QSORecords;0]\n");
  const RunResult r = Score({"--rules", "rules.ini", "uhf.edi", "shf.edi"}, dir);
  EXPECT_EQ(r.status, 1);
  // The distance gives 534 points and the band doubles them to 1,068. The QSO at 1359 is one
  // minute before the start, so its 388 points fall to 0, and with it go one of the two claimed
  // QSOs and its N flag. The three disagreements are the points, the QSO count and the multiplier.
  EXPECT_EQ(r.out,
            "uhf.edi:8: QC3CCC KN22TK claims 388, rule gives 0 (outside the contest period)\n"
            "uhf.edi:5: CQSOs claims 2, the records give 1\n"
            "uhf.edi:5: CQSOs claims multiplier 10, the rules give 2\n"
            "uhf.edi:8: note: QC3CCC KN22TK flagged N, rule gives no flag (does not count: outside the contest "
            "period)\n"
            "uhf.edi: QA1AAA KN12PQ 432 MHz x2: 1 of 2 QSOs count (claimed 2), 1,068 points (not claimed), "
            "1 square (not claimed), ODX QB2BBB KN17UL 533 km (not claimed): 3 disagreements, 1 note\n"
            "shf.edi: band 10 GHz is not in the rules: not scored\n"
            "shf.edi: QA1AAA KN12PQ 10 GHz: not scored, 0 records: 1 disagreement\n");
  EXPECT_EQ(r.err, "");

  struct Case {
    const char* rules;
    const char* err;
  } bad[] = {
      {"[contest]\nstart = 2024-03-02\n",
       "vistrum-cli: rules.ini:2: start \"2024-03-02\" is not a time YYYY-MM-DD HH:MM (UTC)\n"},
      {"[band 2m]\npoints = 1\n", "vistrum-cli: rules.ini:2: unknown key \"points\" in [band 144 MHz]: its key is multiplier\n"},
  };
  // Each case overwrites rules.ini, and the same log is scored again. Standard output must stay
  // empty: a rules error ends the run before any log is judged. The second message says 144 MHz
  // for a block written as 2m, so errors use the normalised band name.
  for (const Case& c : bad) {
    SCOPED_TRACE(c.rules);
    WriteBytes(dir.File("rules.ini"), c.rules);
    const RunResult e = Score({"--rules", "rules.ini", "uhf.edi"}, dir);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, c.err);
  }
  const RunResult missing = Score({"--rules", "none.ini", "uhf.edi"}, dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "vistrum-cli: cannot open none.ini: No such file or directory\n");
}

TEST(CliScoreContest, NotesComeLastAndCountOnlyWithStrict) {
  TempDir dir;
  // Right points, but no N flags, a D flag on a first contact, 8-digit
  // dates, a serial "011/" and a locator in the serial field.
  WriteBytes(dir.File("notes.edi"),
             "[REG1TEST;1]\nPCall=QA1AAA\nPWWLo=KN12PQ\nPBand=144 MHz\nTDate=20240302;20240303\n[QSORecords;4]\n"
             "20240302;1412;QB2BBB;1;59;001;59;011/;;KN17UL;534;;;;D\n"
             "20240302;1415;QC3CCC;1;59;002;59;003;;KN22TK;194;;;;\n"
             "240302;1416;QD4DDD;1;59;003;59;020 KN33GX;;;0;;;;\n"
             "240302;1420;QE5EEE;1;59;004;59;004;;KN04FR;322;;;;\n");
  const RunResult r = Score({"notes.edi"}, dir);
  // Notes alone leave the status at 0. The points add up as claimed, 534 + 194 + 0 + 322 = 1,050,
  // and the QSO without a locator claims 0, which is what the rule gives it, so there is no
  // disagreement and no word about the misplaced locator.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "notes.edi: note: writes no new-square flags; not checked\n"
            "notes.edi:7: note: 1 QSO flagged D with no earlier QSO of the call: counted (first on this line)\n"
            "notes.edi:7: note: 2 dates written YYYYMMDD: read as YYMMDD (first on this line)\n"
            "notes.edi:7: note: 1 serial with marks after the digits (\"011/\"): read as the digits (first on this "
            "line)\n"
            "notes.edi: QA1AAA KN12PQ 144 MHz: 3 of 4 QSOs count (not claimed), 1,050 points (not claimed), 3 squares "
            "(not claimed), ODX QB2BBB KN17UL 533 km (not claimed): all claims agree, 4 notes\n");
  // The same log, now with its four notes counted as findings.
  EXPECT_EQ(Score({"--strict", "notes.edi"}, dir).status, 1);
  // The locator in the serial field is named when the QSO's claim is off.
  WriteBytes(dir.File("loc.edi"),
             "[REG1TEST;1]\nPCall=QA1AAA\nPWWLo=KN12PQ\n[QSORecords;1]\n"
             "240302;1416;QD4DDD;1;59;003;59;020 KN33GX;;;100;;;;\n");
  const RunResult loc = Score({"loc.edi"}, dir);
  // Here the record claims 100 where the rule gives 0, and so the message points to the field that
  // holds the locator.
  EXPECT_EQ(LinesFrom(loc.out, "loc.edi:5: "),
            (std::vector<std::string>{"loc.edi:5: QD4DDD claims 100, rule gives 0 (no locator; \"020 KN33GX\" in "
                                      "the received-serial field holds one)"}));
}

TEST(CliScoreContest, MostClaimsOfFloorWithoutThePlusOneAreOneLine) {
  TempDir dir;
  // Three of four claims are floor(d): one line for them, the fourth its own.
  WriteBytes(dir.File("floor.edi"),
             "[REG1TEST;1]\nPCall=QA1AAA\nPWWLo=KN12PQ\n[QSORecords;4]\n"
             "240302;1412;YO5KLD;1;59;001;59;001;;KN17UL;533;;N;;\n"
             "240302;1413;LZ2XYZ;1;59;002;59;001;;KN22TK;193;;N;;\n"
             "240302;1414;YU1BB;1;59;003;59;001;;KN04FR;321;;N;;\n"
             "240302;1415;LZ3CC;1;59;004;59;001;;KN22AA;7;;;;\n");
  const RunResult r = Score({"floor.edi"}, dir);
  EXPECT_EQ(r.status, 1);
  // The rule is the whole kilometres plus one, so a claim of 533 against 534 is short by exactly
  // that one, as are 193 against 194 and 321 against 322. Three of four is a majority, so they
  // share a line placed at the first of them. The claim of 7 against 97 has another cause and
  // keeps its own.
  EXPECT_EQ(NumberedLines(r.out, "floor.edi"),
            (std::vector<std::string>{"floor.edi:5: 3 of 4 QSOs claim floor(d) without the +1 (first on this line)",
                                      "floor.edi:8: LZ3CC KN22AA claims 7, rule gives 97"}));
  // TSV still carries every QSO.
  const RunResult tsv = Score({"--tsv", "floor.edi"}, dir);
  // Four rows, the three grouped claims and the odd one: the grouping belongs to the text output,
  // and a program reading TSV still sees each QSO.
  EXPECT_EQ(LinesFrom(tsv.out, "disagreement\tfloor.edi").size(), 4u);
}

}  // namespace

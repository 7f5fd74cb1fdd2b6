// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli score: each log is read once, as a stream. Per log, the lines
// that change the score come first, the notes after them, the summary
// last; with --cross, the cross-check's report follows the last log.

#include "app/cli_score.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_common.hpp"
#include "app/row_writer.hpp"
#include "app/score_cross.hpp"
#include "contest/contest_rules.hpp"
#include "contest/cross_check.hpp"
#include "contest/edi_score.hpp"
#include "files/byte_source.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace cli {
namespace {


constexpr char kScoreUsage[] =
    "  vistrum-cli score [--rules FILE] [--cross [--reports DIR]] [--strict] [--tsv | --json]\n"
    "                    [--] LOG.edi...\n"
    "                        check EDI (REG1TEST) contest logs by the IARU Region 1\n"
    "                        rule: a line per disagreement, then notes, a summary\n"
    "                        per log; --cross holds every log against the others\n";

constexpr char kScoreNote[] =
    "score checks each log by the IARU Region 1 VHF rule: a QSO scores\n"
    "(floor(d) + 1) x the band multiplier, d the km between the centres of PWWLo\n"
    "and the received locator on a sphere of 111.2 km a degree (d within 1e-9 km\n"
    "of a whole number counts as it); 0 for the call ERROR, a date or time that\n"
    "does not exist, a QSO outside the period, a received locator not of 6\n"
    "characters, or a call already counted in the log (a duplicate, flagged D or\n"
    "not). --rules FILE gives the period, the time tolerance and each band's\n"
    "multiplier (man vistrum-cli; an example in /usr/share/vistrum/); without it\n"
    "the period is TDate's days and the multiplier CQSOs's second part.\n"
    "Per log (\"-\" reads standard input), first what changes the score:\n"
    "  FILE:LINE: CALL LOC claims P, rule gives Q     a QSO's points field\n"
    "  FILE:LINE: KEY claims X, the records give Y    a header claim: CQSOs, CQSOP,\n"
    "                    CWWLs, CExcs, CODXC (km floor(d) or floor(d) + 1)\n"
    "then notes (\"FILE:LINE: note: ...\": new-square flags, D flags on first\n"
    "contacts, fields read leniently), then the summary:\n"
    "  FILE: CALL PWWLO BAND: V of R QSOs count, P points, S squares, ODX ...\n"
    "--cross then holds each QSO against the log of the station worked (NIL,\n"
    "busted call, locator or serial, time, unique), a busted call only where the\n"
    "exchange bears it out, a clock that was off as one line; gives each log's\n"
    "claimed, checked and cross-checked points and a results table per band and\n"
    "section; --reports DIR writes a report per log there (CALL-BAND.txt).\n"
    "--tsv and --json write the same as rows or objects (man vistrum-cli).\n"
    "Warnings on the file's form go to standard error. score exits 1 when some\n"
    "line changes a score (with --strict, when some note is written too), 2 when\n"
    "a file is not an EDI log or cannot be read.\n";

struct ScoreOptions {
  bool tsv = false, json = false, cross = false, strict = false;
  std::optional<std::string> rules, reports;
  std::vector<std::string> words;
};

// Warnings shown per log; the rest are counted.
constexpr std::uint64_t kWarningsShown = 100;


// Only the two 64-bit types match these overloads exactly. Another integer type, an int for
// instance, converts equally well to both and does not compile, so such a count needs a cast
// first, as withoutPlusOne_.size() gets in Finish.
std::string Number(std::int64_t n) { return std::to_string(n); }
std::string Number(std::uint64_t n) { return std::to_string(n); }

// Texts joined by single spaces, the empty ones left out.
std::string Words(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// The name of a record field in a message.
const char* FieldName(std::size_t f) {
  // Indexed by the field number, so the order here has to follow the numbering of the EDI fields.
  // If kEdiFieldCount grows without a new name, the last entries are null pointers, and
  // VerdictNote would append one to a string.
  static const char* const kNames[vistrum::kEdiFieldCount] = {
      "date", "time", "call", "mode", "sent-report", "sent-serial", "received-report", "received-serial",
      "received-exchange", "locator", "points", "new-exchange", "new-square", "new-country", "duplicate"};
  return f < vistrum::kEdiFieldCount ? kNames[f] : "";
}

// Why a QSO that does not count scores 0.
std::string VerdictNote(const vistrum::QsoScore& q) {
  using vistrum::QsoVerdict;
  // A counting QSO gives an empty text, and Report::Qso relies on that: an empty note leaves room
  // for the floor(d) remark and keeps the brackets out of the text line.
  switch (q.verdict) {
    case QsoVerdict::kCounts: return {};
    case QsoVerdict::kNoCall: return "no call";
    case QsoVerdict::kErrorCall: return "the call is ERROR";
    case QsoVerdict::kFlaggedDupe: return "flagged D";
    case QsoVerdict::kBadDate: return "date " + vistrum::Quoted(q.date) + " does not exist";
    case QsoVerdict::kBadTime: return "time " + vistrum::Quoted(q.time) + " does not exist";
    case QsoVerdict::kOutsidePeriod: return "outside the contest period";
    case QsoVerdict::kBadLocator:
      // Three cases in order: the locator field holds something unusable, which is quoted; it is
      // empty but another field holds a locator, which is named with its text; or there is none at
      // all. A locatorField of kEdiFieldCount or more means that no other field was found.
      if (!q.locator.empty()) return vistrum::Quoted(q.locator) + " is not a 6-character locator";
      if (q.locatorField < vistrum::kEdiFieldCount) {
        return "no locator; " + vistrum::Quoted(q.locatorFieldText) + " in the " + FieldName(q.locatorField) +
               " field holds one";
      }
      return "no locator";
    case QsoVerdict::kBadOwnLocator: return "PWWLo is not a 6-character locator";
    case QsoVerdict::kDuplicate: return "duplicate of line " + Number(q.duplicateOf);
    case QsoVerdict::kBandNotListed: return "the rules do not list the band";
  }
  return {};
}

// The square of a counting QSO: the first four characters of its locator,
// in capitals.
std::string Square(const vistrum::QsoScore& q) { return vistrum::UpperCaseText(q.locator.substr(0, 4)); }

// A number for people, grouped: "1,068".
std::string Shown(std::int64_t n) { return vistrum::GroupedSigned(n); }
std::string Shown(std::uint64_t n) { return vistrum::GroupedNumber(n); }

// A claimed number as written, grouped when it is a plain whole number
// ("2,294"; not "0534"), quoted when it is no number at all.
std::string ClaimShown(const std::string& claimed) {
  if (claimed.empty()) return claimed;
  if (!vistrum::IsDigits(claimed)) return vistrum::Quoted(claimed);
  if (claimed.size() > 18 || (claimed[0] == '0' && claimed.size() > 1)) return claimed;
  return Shown(static_cast<std::uint64_t>(std::stoull(claimed)));
}

// One line of output: a finding of a log, in the chosen form. `kind` says
// what ("points", "new-square", a header key, a note's kind); `claimed` and
// `computed` as the log and the rule give them.
struct Finding {
  // Stays 0 for a finding about the whole log, such as a band that is not in the rules; TSV and
  // JSON then write 0 as the line.
  std::uint64_t line = 0;
  std::string kind, call, locator, claimed, computed, note;
  // Chooses between "disagreement" and "note" as the row's type in TSV and JSON. It does not touch
  // the counts in the summary, which come from LogScore.
  bool changesScore = true;
  std::string text;  // the whole text line, for the text form
};

// One log's output in the chosen form, and its feed to the cross-check.
class Report : public vistrum::ScoreSink {
 public:
  Report(OutputForm form, std::string file, vistrum::CrossCheck* cross)
      : writer_(form), file_(std::move(file)), shown_(vistrum::EscapedText(file_)), cross_(cross) {}

  void Qso(const vistrum::QsoScore& q) override {
    if (cross_ != nullptr) cross_->AddQso(q);
    if (!q.pointsAgree) {
      Finding f;
      f.line = q.line;
      f.kind = "points";
      f.call.assign(q.call);
      f.locator.assign(q.locator);
      f.claimed.assign(q.claimedPoints);
      f.computed = Number(q.points);
      f.note = VerdictNote(q);
      if (q.claimsWithoutPlusOne) f.note = f.note.empty() ? "floor(d) without the +1" : f.note;
      f.text = shown_ + ":" + Number(q.line) + ": " + Words({ShownText(q.call), ShownText(q.locator)}) +
               " claims " + (f.claimed.empty() ? "nothing" : ClaimShown(f.claimed)) + ", rule gives " + Shown(q.points);
      if (!q.claimsWithoutPlusOne && !f.note.empty()) f.text += " (" + f.note + ")";
      if (q.claimsWithoutPlusOne) {
        withoutPlusOne_.push_back(std::move(f));
      } else {
        points_.push_back(std::move(f));
      }
    }
    if (q.newSquare != q.flaggedNew) {
      Finding f;
      f.line = q.line;
      f.kind = "new-square";
      f.call.assign(q.call);
      f.locator.assign(q.locator);
      f.claimed = q.flaggedNew ? "N" : "";
      f.computed = q.newSquare ? "N" : "";
      if (q.newSquare) {
        f.note = "first QSO in " + Square(q);
      } else if (q.verdict == vistrum::QsoVerdict::kCounts) {
        f.note = Square(q) + " first worked on line " + Number(q.squareLine);
      } else {
        f.note = "does not count: " + VerdictNote(q);
      }
      f.changesScore = false;
      f.text = shown_ + ":" + Number(q.line) + ": note: " + Words({ShownText(q.call), ShownText(q.locator)}) +
               (q.flaggedNew ? " flagged N, " : " not flagged N, ") + "rule gives " +
               (q.newSquare ? "N" : "no flag") + " (" + f.note + ")";
      flags_.push_back(std::move(f));
    }
  }

  void Problem(std::uint64_t line, std::string message) override {
    // Counts before comparing, so warnings_ also includes those held back: the 100th warning is
    // shown, the 101st is not, and after 130 Finish reports 30 more. Warnings go out at once,
    // ahead of the findings of the same log, which wait for Finish.
    if (++warnings_ > kWarningsShown) return;
    Error(shown_ + (line == 0 ? "" : ":" + Number(line)) + ": warning: " + message, 0);
  }

  // Everything after the last record: the lines that change the score, the
  // notes, the summary, and the count of the warnings not shown.
  void Finish(const vistrum::LogScore& s, const vistrum::ContestRules* rules) {
    if (cross_ != nullptr) cross_->FinishLog(s, file_);
    if (!s.bandListed) {
      Finding f;
      f.kind = "band";
      f.claimed = s.band;
      f.note = "not in the rules: not scored";
      f.text = shown_ + ": band " + ShownText(s.band.empty() ? "(none)" : s.band) + " is not in the rules: not scored";
      Write(f);
    } else {
      // Most points disagreements one of floor(d) without the +1: one line
      // for them in text; every row in TSV and JSON.
      const std::uint64_t all = points_.size() + withoutPlusOne_.size();
      const bool folded = writer_.Form() == OutputForm::kText && withoutPlusOne_.size() * 2 > all;
      if (folded) {
        writer_.TextOnly(shown_ + ":" + Number(withoutPlusOne_.front().line) + ": " +
                        Shown(static_cast<std::uint64_t>(withoutPlusOne_.size())) + " of " +
                        vistrum::Counted(all, "QSO", "QSOs") + (withoutPlusOne_.size() == 1 ? " claims" : " claim") +
                        " floor(d) without the +1 (first on this line)");
      }
      std::vector<Finding> rows = std::move(points_);
      if (!folded) {
        rows.insert(rows.end(), std::make_move_iterator(withoutPlusOne_.begin()),
                    std::make_move_iterator(withoutPlusOne_.end()));
        std::sort(rows.begin(), rows.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
      }
      for (const Finding& f : rows) Write(f);
      Claim(s.claimedQsos, "CQSOs", Number(s.valid));
      Claim(s.claimedPoints, "CQSOP", Number(s.points));
      Claim(s.claimedSquares, "CWWLs", Number(s.squares));
      Claim(s.claimedExchanges, "CExcs", Number(s.exchanges));
      Claim(s.claimedOdx, "CODXC", s.hasOdx ? s.odxCall + ";" + s.odxLocator + ";" + Number(s.odxKm) : "");
      if (s.claimedMultiplier.present && !s.claimedMultiplier.agrees) {
        Finding f;
        f.line = s.claimedMultiplier.line;
        f.kind = "multiplier";
        f.claimed = s.claimedMultiplier.text;
        f.computed = Number(s.multiplier);
        f.text = shown_ + ":" + Number(f.line) + ": CQSOs claims multiplier " + ClaimShown(f.claimed) +
                 ", the rules give " + f.computed;
        Write(f);
      }
      Notes(s);
    }
    Summary(s, rules);
    if (warnings_ > kWarningsShown) {
      Error(shown_ + ": " + vistrum::Counted(warnings_ - kWarningsShown, "more warning") + " not shown", 0);
    }
  }

 private:
  void Claim(const vistrum::ClaimCheck& c, const char* key, const std::string& computed) {
    if (!c.present || c.agrees) return;
    Finding f;
    f.line = c.line;
    f.kind = key;
    f.claimed = c.text;
    f.computed = computed;
    const bool number = vistrum::IsDigits(c.text) && vistrum::IsDigits(computed);
    f.text = shown_ + ":" + Number(c.line) + ": " + key + " claims " + (number ? ClaimShown(c.text) : ShownText(c.text)) +
             ", the records give " + (computed.empty() ? "none" : number ? ClaimShown(computed) : computed);
    Write(f);
  }

  // A note of a kind counted once per log: its count and first line.
  void CountNote(const vistrum::LeniencyCount& c, const char* kind, const std::string& what) {
    // A leniency that was not needed in this log leaves no line.
    if (c.count == 0) return;
    Finding f;
    f.line = c.firstLine;
    f.kind = kind;
    f.computed = Number(c.count);
    f.note = what;
    f.changesScore = false;
    f.text = shown_ + ":" + Number(c.firstLine) + ": note: " + what + " (first on this line)";
    Write(f);
  }

  void Notes(const vistrum::LogScore& s) {
    if (s.newSquareFlagsChecked) {
      for (const Finding& f : flags_) Write(f);
    } else {
      Finding f;
      f.kind = "new-square";
      f.note = "writes no new-square flags; not checked";
      f.changesScore = false;
      f.text = shown_ + ": note: writes no new-square flags; not checked";
      Write(f);
    }
    const vistrum::LeniencyCount* l = s.leniency;
    CountNote(s.dupeFlagOnFirst, "d-flag",
              vistrum::Counted(s.dupeFlagOnFirst.count, "QSO", "QSOs") + " flagged D with no earlier QSO of the call: counted");
    CountNote(l[vistrum::kEightDigitDate], "eight-digit-date",
              vistrum::Counted(l[vistrum::kEightDigitDate].count, "date", "dates") + " written YYYYMMDD: read as YYMMDD");
    CountNote(l[vistrum::kPaddedField], "padded-field",
              vistrum::Counted(l[vistrum::kPaddedField].count, "record", "records") +
                  " with blanks around a date, time or serial: read without them");
    CountNote(l[vistrum::kSerialWithMark], "serial-with-mark",
              vistrum::Counted(l[vistrum::kSerialWithMark].count, "serial", "serials") +
                  " with marks after the digits (\"011/\"): read as the digits");
    CountNote(l[vistrum::kReportAndSerial], "report-and-serial",
              vistrum::Counted(l[vistrum::kReportAndSerial].count, "report", "reports") +
                  " run together with the serial (\"59011\"): read apart by the mode");
  }

  // A finding as a row: its text line, or its fields.
  void Write(const Finding& f) {
    Record r;
    r.Text("type", f.changesScore ? "disagreement" : "note").Text("file", file_).Number("line", f.line);
    r.Text("what", f.kind).Text("call", f.call).Text("locator", f.locator).Text("claimed", f.claimed);
    r.Text("rule", f.computed).Text("note", f.note);
    writer_.Write(r.SetLine(f.text));
  }

  // For TSV, where a missing claim and an empty one look alike; the JSON summary tells them apart
  // by null and an empty string.
  static std::string Claimed(const vistrum::ClaimCheck& c) { return c.present ? c.text : std::string(); }

  // The ODX in the summary, with its claim: "ODX CALL LOC KM km (claimed
  // K: accepted)".
  static std::string OdxText(const vistrum::LogScore& s) {
    std::string out = s.hasOdx ? "ODX " + Words({ShownText(s.odxCall), ShownText(s.odxLocator)}) + " " +
                                     Shown(s.odxKm) + " km"
                               : std::string("ODX none");
    const vistrum::ClaimCheck& c = s.claimedOdx;
    if (!c.present) return out + " (not claimed)";
    const std::string call = vistrum::UpperCaseText(vistrum::EdiSubfield(c.text, 0));
    const std::string locator = vistrum::UpperCaseText(vistrum::EdiSubfield(c.text, 1));
    const std::string km(vistrum::EdiSubfield(c.text, 2));
    const bool same = call == vistrum::UpperCaseText(s.odxCall) && locator == vistrum::UpperCaseText(s.odxLocator);
    const std::string claim = same && !km.empty() ? ClaimShown(km) : ShownText(c.text);
    return out + " (claimed " + claim + (c.agrees ? ": accepted)" : ": disagrees)");
  }

  // The summary line for people: "FILE: CALL PWWLO BAND: V of R QSOs count, ...".
  std::string SummaryLine(const vistrum::LogScore& s, const vistrum::ContestRules* rules) const {
    std::string out;
    const auto claimed = [](const vistrum::ClaimCheck& c) {
      const std::string text = vistrum::IsDigits(c.text) ? ClaimShown(c.text) : ShownText(c.text);
      return c.present ? " (claimed " + text + ")" : std::string(" (not claimed)");
    };
    out = shown_ + ": " +
          Words({ShownText(s.call.empty() ? "-" : s.call), ShownText(s.ownLocator.empty() ? "-" : s.ownLocator),
                 ShownText(s.band.empty() ? "-" : s.band)});
    if (!s.bandListed) {
      out += ": not scored, " + vistrum::Counted(s.records, "record", "records");
    } else {
      if (s.multiplier != 1 || s.multiplierFromRules) out += " x" + Number(s.multiplier);
      if (s.multiplier != 1 && !s.multiplierFromRules) {
        out += rules == nullptr ? " from the log's CQSOs; --rules checks it" : " from the log's CQSOs";
      }
      out += ": " + Shown(s.valid) + " of " + vistrum::Counted(s.records, "QSO counts", "QSOs count") +
             claimed(s.claimedQsos) + ", " + Shown(s.points) + " points" +
             claimed(s.claimedPoints) + ", " + vistrum::Counted(s.squares, "square", "squares") + claimed(s.claimedSquares);
      if (s.claimedExchanges.present) {
        out += ", " + vistrum::Counted(s.exchanges, "exchange", "exchanges") + claimed(s.claimedExchanges);
      }
      out += ", " + OdxText(s);
      const std::string countries(vistrum::EdiSubfield(s.claimedDxcc, 0));
      if (!countries.empty()) {
        const long n = countries.size() < 10 ? vistrum::ReadDigits(countries, countries.size()) : -1;
        out += ", " + (n >= 0 ? vistrum::Counted(static_cast<std::uint64_t>(n), "country", "countries") + " claimed"
                              : "countries claimed " + ShownText(countries)) +
               " (not checked)";
      }
    }
    std::string verdict;
    if (s.disagreements == 0) verdict = "all claims agree";
    if (s.disagreements != 0) verdict = vistrum::Counted(s.disagreements, "disagreement", "disagreements");
    if (s.notes != 0) verdict += ", " + vistrum::Counted(s.notes, "note", "notes");
    out += ": " + verdict;
    return out;
  }

  // The summary's fields: {"type":"log", "file", "call", "locator", "band",
  // "multiplier", "records", "qsos", "claimed_qsos", "points",
  // "claimed_points", "squares", "claimed_squares", "odx": {"call",
  // "locator", "km", "line"} or null, "claimed_odx", "claimed_dxcc",
  // "disagreements", "notes", "multiplier_from", "band_listed"}; a claim
  // not made is null (an empty TSV field).
  Record SummaryRecord(const vistrum::LogScore& s) const {
    const auto claimed = [](const vistrum::ClaimCheck& c) { return c.present ? c.text : std::string(); };
    Record odx;
    odx.Text("call", s.odxCall).Text("locator", s.odxLocator).Number("km", s.odxKm);
    odx.Number("line", s.odxLine, In::kJson);
    Record r;
    r.Text("type", "log").Text("file", file_).Text("call", s.call).Text("locator", s.ownLocator).Text("band", s.band);
    r.Number("multiplier", s.multiplier).Number("records", s.records).Number("qsos", s.valid);
    r.TextOrNull("claimed_qsos", s.claimedQsos.present, claimed(s.claimedQsos)).Number("points", s.points);
    r.TextOrNull("claimed_points", s.claimedPoints.present, claimed(s.claimedPoints)).Number("squares", s.squares);
    r.TextOrNull("claimed_squares", s.claimedSquares.present, claimed(s.claimedSquares));
    r.ObjectOrNull("odx", s.hasOdx, std::move(odx));
    r.TextOrNull("claimed_odx", s.claimedOdx.present, claimed(s.claimedOdx));
    r.TextOrNull("claimed_dxcc", !s.claimedDxcc.empty(), s.claimedDxcc);
    r.Number("disagreements", s.disagreements).Number("notes", s.notes);
    r.Text("multiplier_from", s.multiplierFromRules ? "rules" : "log");
    r.Bool("band_listed", s.bandListed, In::kJson).Text("band_listed", s.bandListed ? "listed" : "not-listed", In::kTsv);
    return r;
  }

  void Summary(const vistrum::LogScore& s, const vistrum::ContestRules* rules) {
    if (writer_.Form() == OutputForm::kText) {
      writer_.TextOnly(SummaryLine(s, rules));
    } else {
      writer_.Write(SummaryRecord(s));
    }
  }

  RowWriter writer_;
  std::string file_;   // as given
  std::string shown_;  // as shown in text
  // Null without --cross. Owned by ScoreCommand and shared by the Reports of all logs.
  vistrum::CrossCheck* cross_;
  std::uint64_t warnings_ = 0;
  // Held until the log's end: the points disagreements (those claiming
  // floor(d) without the +1 apart) and the flag notes.
  std::vector<Finding> points_, withoutPlusOne_, flags_;
};

// ---- The cross-check's report

// The cross-check's report: the findings, clock runs, notes and totals of
// each log, then the results tables, each a row of the writer.
class CrossRows {
 public:
  CrossRows(const vistrum::CrossCheck& cross, const RowWriter& writer)
      : cross_(cross), writer_(writer), logs_(cross.Logs()), qsos_(cross.Qsos()), results_(cross.Results()) {}

  // Writes it all; returns whether any QSO lost points.
  bool Write() {
    for (std::uint32_t l = 0; l < logs_.size(); ++l) {
      const vistrum::CrossLog& log = logs_[l];
      if (log.duplicateOf != vistrum::kCrossNone) {
        writer_.Write(NoteRow(log, "same-log", logs_[log.duplicateOf].file)
                          .SetLine(vistrum::EscapedText(log.file) + ": same band and PCall as " +
                                   vistrum::EscapedText(logs_[log.duplicateOf].file) + ": not cross-checked"));
      }
      std::uint32_t run = 0;
      const auto& runs = cross_.ClockRuns();
      for (std::uint32_t i = log.firstQso; i < log.endQso; ++i) {
        // Each clock run before the first of its QSOs in the log.
        for (; run < runs.size() && (runs[run].log < l || (runs[run].log == l && runs[run].firstLine <= qsos_[i].line));
             ++run) {
          if (runs[run].log == l) ClockRun(runs[run]);
        }
        Finding(log, i);
      }
      for (; run < runs.size() && runs[run].log == l; ++run) ClockRun(runs[run]);
      Notes(log);
      writer_.Write(Totals(log));
    }
    Results();
    return lost_;
  }

 private:
  using V = vistrum::CrossVerdict;

  // QSO `i` of `log`, when the check found something to say of it:
  // {"type":"cross", "file", "line", "verdict", "call", "locator",
  // "received_serial", "other_file", "other_line", "other_call", "sent",
  // "minutes", "points", "errors"}, null where there is none.
  void Finding(const vistrum::CrossLog& log, std::uint32_t i) {
    const vistrum::CrossQso& q = qsos_[i];
    const vistrum::CrossResult& r = results_[i];
    lost_ = lost_ || r.penalty != 0 || (r.verdict != V::kNotChecked && r.points != q.points);
    if (!Listed(cross_, i, false)) return;
    CrossOther other = OtherSide(cross_, i);
    const std::string text = vistrum::EscapedText(log.file) + ":" + Number(q.line) + ": " + FindingText(cross_, i, other);
    Record row;
    row.Text("type", "cross").Text("file", log.file).Number("line", q.line);
    row.Text("verdict", vistrum::CrossWordsOf(r.verdict).name).Text("call", cross_.Call(q.call));
    row.Text("locator", q.Locator());
    row.NumberOrNull("received_serial", q.receivedSerial >= 0, q.receivedSerial);
    row.TextOrNull("other_file", !other.file.empty(), other.file);
    row.NumberOrNull("other_line", other.line != 0, other.line);
    row.TextOrNull("other_call", !other.call.empty(), other.call);
    row.TextOrNull("sent", !other.sent.empty(), other.sent);
    row.NumberOrNull("minutes", r.other != vistrum::kCrossNone, r.minutes).Number("points", r.points);
    row.TextOrNull("errors", r.errors != 0, ErrorNames(r.errors));
    if (writer_.Form() == OutputForm::kText && r.run != vistrum::kCrossNone) return;
    writer_.Write(row.SetLine(text));
  }

  // A clock run: {"type":"clock", "file", "line", "minutes", "qsos"}.
  void ClockRun(const vistrum::CrossClockRun& run) const {
    const vistrum::CrossLog& log = logs_[run.log];
    Record r;
    r.Text("type", "clock").Text("file", log.file).Number("line", run.firstLine).Number("minutes", run.minutes);
    r.Number("qsos", run.qsos);
    writer_.Write(r.SetLine(vistrum::EscapedText(log.file) + ":" + Number(run.firstLine) + ": " + ClockRunText(run)));
  }

  // A note of the cross-check on a log: {"type":"cross_note" ("cross-note"
  // in TSV), "file", "what", "value"}.
  static Record NoteRow(const vistrum::CrossLog& log, const char* what, const std::string& value) {
    Record r;
    r.Text("type", "cross_note", In::kJson).Text("type", "cross-note", In::kTsv).Text("file", log.file);
    r.Text("what", what).Text("value", value);
    return r;
  }

  // The cross-check's notes of a log: what "pcall" (value the call heard),
  // "section" (the section ranked in), and in TSV and JSON only (the text
  // says it in the totals) "check-log" (its PSect).
  void Notes(const vistrum::CrossLog& log) const {
    const std::vector<std::string> texts = CrossNoteTexts(log);
    std::size_t k = 0;
    const auto note = [&](const char* what, const std::string& value) {
      writer_.Write(NoteRow(log, what, value).SetLine(vistrum::EscapedText(log.file) + ": note: " + texts[k++]));
    };
    if (!log.heardAs.empty()) note("pcall", log.heardAs);
    if (!log.sectionDeclared) note("section", log.section);
    if (log.checkLog && writer_.Form() != OutputForm::kText) writer_.Write(NoteRow(log, "check-log", log.psect));
  }

  // The totals of a log: its claimed, checked and cross-checked points,
  // the count of each verdict and the penalties ("cross_log" in JSON,
  // "cross-log" in TSV; a claim not made is null).
  Record Totals(const vistrum::CrossLog& log) const {
    Record r;
    r.Text("type", "cross_log", In::kJson).Text("type", "cross-log", In::kTsv);
    r.Text("file", log.file).Text("call", log.call).Text("band", log.band).Text("section", log.section);
    r.NumberOrNull("claimed_points", log.claimedPoints >= 0, log.claimedPoints);
    r.Number("checked_points", log.checkedPoints).Number("cross_points", log.crossPoints);
    r.Number("qsos", log.qsos).Number("cross_qsos", log.crossQsos);
    for (const vistrum::CrossVerdictWords& row : vistrum::kCrossVerdictTable) {
      if (row.verdict == V::kNotChecked) continue;
      std::string name = row.name;
      std::replace(name.begin(), name.end(), '-', '_');
      r.Number(name, log.verdicts[static_cast<std::size_t>(row.verdict)]);
    }
    r.Number("penalties", log.penalties);
    return r.SetLine(vistrum::EscapedText(log.file) + ": " + TotalsText(log));
  }

  // The results: per band and section, by cross-checked points (then call):
  // {"type":"rank", "band", "section", "place", "call", "file",
  // "cross_points", "checked_points", "claimed_points"}.
  void Results() const {
    for (const vistrum::Standing& table : vistrum::Standings(cross_)) {
      writer_.TextOnly("results " +
                       Words({ShownText(table.band.empty() ? "-" : table.band), ShownText(table.section)}) + ":");
      for (const vistrum::Standing::Entry& entry : table.entries) {
        const vistrum::CrossLog& log = logs_[entry.log];
        Record r;
        r.Text("type", "rank").Text("band", table.band).Text("section", table.section).Number("place", entry.place);
        r.Text("call", log.call).Text("file", log.file).Number("cross_points", log.crossPoints);
        r.Number("checked_points", log.checkedPoints);
        r.NumberOrNull("claimed_points", log.claimedPoints >= 0, log.claimedPoints);
        r.SetLine("  " + Number(entry.place) + ". " + ShownText(log.call.empty() ? "-" : log.call) + " " +
                  Shown(log.crossPoints) + " points" + " (checked " + Shown(log.checkedPoints) + ", claimed " +
                  ClaimedText(log) + ") " + vistrum::EscapedText(log.file));
        writer_.Write(r);
      }
    }
  }

  const vistrum::CrossCheck& cross_;
  const RowWriter& writer_;
  const std::vector<vistrum::CrossLog>& logs_;
  const std::vector<vistrum::CrossQso>& qsos_;
  const std::vector<vistrum::CrossResult>& results_;
  bool lost_ = false;
};

// The rules file of --rules into `rules`; 0, or the exit status of its
// failure.
int ReadRules(const std::string& file, vistrum::ContestRules& rules) {
  std::unique_ptr<vistrum::FdSource> source;
  if (vistrum::FileResult open = vistrum::OpenRegularFile(file, source); !open) return Error(open.reason(), 2);
  if (vistrum::FileResult read = vistrum::ReadContestRules(*source, rules); !read) return Error(read.reason(), 2);
  return 0;
}

// The folder of --reports must be one: 0, or the exit status of the
// failure.
int CheckReportsFolder(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    return Error("cannot write reports in " + vistrum::EscapedText(folder) + ": " + std::strerror(errno), 2);
  }
  if (!S_ISDIR(st.st_mode)) {
    return Error("cannot write reports in " + vistrum::EscapedText(folder) + ": it is not a folder", 2);
  }
  return 0;
}

// Scores each log of `words`, writing its report, and hands it to `cross`
// when given; `fromStdin` gets, for each log handed on, whether it was
// standard input. Returns the exit status so far.
int ScoreLogs(const ScoreOptions& a, OutputForm form, const vistrum::ContestRules* rules, vistrum::CrossCheck* cross,
              std::vector<bool>& fromStdin) {
  int status = 0;
  for (const std::string& file : a.words) {
    std::unique_ptr<vistrum::FdSource> source;
    if (vistrum::FileResult open = vistrum::OpenInput(file, source); !open) {
      status = Error(open.reason(), 2);
      continue;
    }
    Report report(form, source->Name(), cross);
    vistrum::LogScore score;
    try {
      if (vistrum::FileResult read = vistrum::ScoreEdiLog(*source, report, score, rules); !read) {
        if (cross) cross->DropLog();
        status = Error(read.reason(), 2);
        continue;
      }
      report.Finish(score, rules);
      fromStdin.push_back(file == "-");
    } catch (const std::bad_alloc&) {
      // The distinct calls of the log, or the QSOs of the contest so far,
      // did not fit in memory.
      if (cross) cross->DropLog();
      status = Error("cannot check " + vistrum::EscapedText(source->Name()) + ": out of memory", 2);
      continue;
    }
    if ((score.disagreements != 0 || (a.strict && score.notes != 0)) && status == 0) status = 1;
  }
  return status;
}

int RunScore(const ScoreOptions& a) {
  if (a.tsv && a.json) return UsageError("score: --tsv and --json exclude each other");
  if (a.words.empty()) return UsageError("score: no LOG.edi given");
  if (a.reports && !a.cross) return UsageError("score: --reports needs --cross");
  const OutputForm form = OutputFormOf(a.tsv, a.json);
  vistrum::ContestRules rules;
  if (a.rules) {
    if (const int status = ReadRules(*a.rules, rules); status != 0) return status;
  }
  if (a.reports) {
    if (const int status = CheckReportsFolder(*a.reports); status != 0) return status;
  }
  std::unique_ptr<vistrum::CrossCheck> cross;
  if (a.cross) cross = std::make_unique<vistrum::CrossCheck>(rules);
  std::vector<bool> fromStdin;
  int status = ScoreLogs(a, form, a.rules ? &rules : nullptr, cross.get(), fromStdin);
  if (!cross) return status;
  try {
    cross->Run();
  } catch (const std::bad_alloc&) {
    return Error("cannot cross-check the logs: out of memory", 2);
  }
  const RowWriter writer(form);
  if (CrossRows(*cross, writer).Write() && status == 0) status = 1;
  if (a.reports) {
    if (WriteCrossReports(*cross, *a.reports, a.rules ? &rules : nullptr, fromStdin) != 0) status = 2;
  }
  return status;
}

}  // namespace

Command ScoreCommand() {
  using O = ScoreOptions;
  return MakeCommand<O>({"score", "EDI contest logs checked by the IARU Region 1 rule", kScoreUsage, {kScoreNote}, true},
                        {Flag("tsv", &O::tsv), Flag("json", &O::json), Value("rules", &O::rules),
                         Flag("cross", &O::cross), Value("reports", &O::reports), Flag("strict", &O::strict)},
                        RunScore);
}

}  // namespace cli

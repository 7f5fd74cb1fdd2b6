// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli score: each log is read once, as a stream. Per log, the lines
// that change the score come first, the notes after them, the summary
// last; with --cross, the cross-check's report follows the last log.

#include "app/cli_score.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_common.hpp"
#include "app/command_table.hpp"
#include "contest/contest_rules.hpp"
#include "contest/cross_check.hpp"
#include "contest/edi_score.hpp"
#include "files/byte_source.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

// Scores amateur radio contest logs in EDI form and writes what the rules and the log's own claims
// disagree on, as text, TSV or JSON. ScoreCommand opens the logs one by one and hands each to
// ScoreEdiLog with a fresh Report as its sink; Report holds the findings per QSO while the log is
// read, and its Finish then writes them in order, with the summary. With --cross, one CrossCheck
// shared by the Reports collects the QSOs of the logs; its Run must come after the last log and
// before CrossReport, which prints its verdicts, totals and standings. The exit status is gathered
// on the way.
enum class Form { kText, kTsv, kJson };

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

// A claimed number as written: plain when it is digits, else quoted.
std::string ClaimShown(const std::string& claimed) {
  // An empty claim comes back empty, not as a pair of quotes, so a caller that may have one
  // supplies its own word, as Qso does with "nothing". A claim of 250 is shown bare, while one
  // such as 25x is quoted.
  return claimed.empty() || vistrum::IsDigits(claimed) ? claimed : vistrum::Quoted(claimed);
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
  // shown_ is made from file_, not from the parameter, which has been moved from by then. This
  // works because file_ is declared before shown_ and members are initialised in the order of
  // their declaration.
  Report(Form form, std::string file, vistrum::CrossCheck* cross)
      : form_(form), file_(std::move(file)), shown_(vistrum::EscapedText(file_)), cross_(cross) {}

  // Judges one record while the log is being read and writes nothing itself. A record can leave
  // two findings, one about its points and one about its new-square flag, and both wait for
  // Finish, because how they are shown depends on totals known only at the end.
  void Qso(const vistrum::QsoScore& q) override {
    // Each QSO is passed on, whether or not its points agree, since the cross-check compares all
    // records of a log and not just the disputed ones.
    if (cross_ != nullptr) cross_->AddQso(q);
    if (!q.pointsAgree) {
      Finding f;
      f.line = q.line;
      f.kind = "points";
      // The texts are copied into the finding, which outlives this call.
      f.call.assign(q.call);
      f.locator.assign(q.locator);
      f.claimed.assign(q.claimedPoints);
      f.computed = Number(q.points);
      f.note = VerdictNote(q);
      // The verdict's reason has precedence; the floor(d) remark fills the note only when the QSO
      // counts. With a distance whose floor is 250, the rule gives 251 and such a log claims 250.
      if (q.claimsWithoutPlusOne) f.note = f.note.empty() ? "floor(d) without the +1" : f.note;
      f.text = shown_ + ":" + Number(q.line) + ": " + Words({ShownText(q.call), ShownText(q.locator)}) +
               " claims " + (f.claimed.empty() ? "nothing" : ClaimShown(f.claimed)) + ", rule gives " + f.computed;
      // The floor(d) reason is left out of the single text line; TSV and JSON carry it in the note
      // column.
      if (!q.claimsWithoutPlusOne && !f.note.empty()) f.text += " (" + f.note + ")";
      // Kept apart so that Finish can compare the sizes of the two lists and decide whether to
      // fold this one into a single line.
      if (q.claimsWithoutPlusOne) {
        withoutPlusOne_.push_back(std::move(f));
      } else {
        points_.push_back(std::move(f));
      }
    }
    // Two ways to differ. A first QSO in a square without the flag has an empty claim and "N" as
    // the rule's value; a flagged QSO that is not the first has them the other way round, and its
    // note says which line worked the square first or, if the QSO does not count, why not.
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
      // Whether these are written at all is settled in Notes, once it is known if the log uses the
      // flags.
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
    // Closes this log in the cross-check, including one whose band is not listed. ScoreCommand
    // calls DropLog instead for a log that could not be read to its end, for which Finish is not
    // reached.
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
      // More than half is needed: 3 of 5 fold (6 > 5), 2 of 4 do not (4 > 4 is false). With no
      // disagreements 0 > 0 is false too, so front() below is not reached on an empty list.
      const bool folded = form_ == Form::kText && withoutPlusOne_.size() * 2 > all;
      if (folded) {
        cli::Out::Write(shown_ + ":" + Number(withoutPlusOne_.front().line) + ": " +
                        Number(static_cast<std::uint64_t>(withoutPlusOne_.size())) + " of " +
                        vistrum::Counted(all, "QSO", "QSOs") + (withoutPlusOne_.size() == 1 ? " claims" : " claim") +
                        " floor(d) without the +1 (first on this line)\n");
      }
      // Empties the member list, so Finish can be called only once per Report.
      std::vector<Finding> rows = std::move(points_);
      // When folded, the withoutPlusOne_ rows are left out, as the line above stands for them, and
      // the other points findings still get a line each. Otherwise both lists are merged and
      // sorted back into the order of the log; a QSO is in just one of them.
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
      // Written in the same call;locator;km shape as the claim. Without an ODX the text is empty,
      // which Claim shows as "none".
      Claim(s.claimedOdx, "CODXC", s.hasOdx ? s.odxCall + ";" + s.odxLocator + ";" + Number(s.odxKm) : "");
      // Not done through Claim, because the multiplier is read from the CQSOs line and the message
      // has to say so, apart from the finding about that line's QSO count.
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
  // Whether the claim agrees was decided by the scoring, not by comparing texts here; `computed`
  // is only for display. A header line that is absent is not a disagreement and writes nothing.
  void Claim(const vistrum::ClaimCheck& c, const char* key, const std::string& computed) {
    if (!c.present || c.agrees) return;
    Finding f;
    f.line = c.line;
    f.kind = key;
    f.claimed = c.text;
    f.computed = computed;
    f.text = shown_ + ":" + Number(c.line) + ": " + key + " claims " + ShownText(c.text) + ", the records give " +
             (computed.empty() ? "none" : computed);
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

  // Writes one finding as one line. The text form uses the line prepared in `text`; TSV and JSON
  // are built from the separate fields, so a finding has to fill in both. `kind` goes out
  // unescaped because the kinds are plain literals of this class; one with a tab or a quote in it
  // would break the row.
  void Write(const Finding& f) {
    std::string out;
    const char* type = f.changesScore ? "disagreement" : "note";
    switch (form_) {
      case Form::kText:
        out = f.text;
        break;
      case Form::kTsv:
        out = std::string(type) + "\t" + TsvField(file_) + "\t" + Number(f.line) + "\t" + f.kind + "\t" +
              TsvField(f.call) + "\t" + TsvField(f.locator) + "\t" + TsvField(f.claimed) + "\t" +
              TsvField(f.computed) + "\t" + TsvField(f.note);
        break;
      case Form::kJson:
        out = "{\"type\":\"" + std::string(type) + "\",\"file\":" + JsonString(file_) + ",\"line\":" +
              Number(f.line) + ",\"what\":\"" + f.kind + "\",\"call\":" + JsonString(f.call) +
              ",\"locator\":" + JsonString(f.locator) + ",\"claimed\":" + JsonString(f.claimed) +
              ",\"rule\":" + JsonString(f.computed) + ",\"note\":" + JsonString(f.note) + "}";
        break;
    }
    Out::Write(out + "\n");
  }

  // For TSV, where a missing claim and an empty one look alike; the JSON summary tells them apart
  // by null and an empty string.
  static std::string Claimed(const vistrum::ClaimCheck& c) { return c.present ? c.text : std::string(); }

  // The ODX in the summary, with its claim: "ODX CALL LOC KM km (claimed
  // K: accepted)".
  static std::string OdxText(const vistrum::LogScore& s) {
    std::string out = s.hasOdx ? "ODX " + Words({ShownText(s.odxCall), ShownText(s.odxLocator)}) + " " +
                                     Number(s.odxKm) + " km"
                               : std::string("ODX none");
    const vistrum::ClaimCheck& c = s.claimedOdx;
    if (!c.present) return out + " (not claimed)";
    const std::string call = vistrum::UpperCaseText(vistrum::EdiSubfield(c.text, 0));
    const std::string locator = vistrum::UpperCaseText(vistrum::EdiSubfield(c.text, 1));
    const std::string km(vistrum::EdiSubfield(c.text, 2));
    // When the claim names the same call and locator, capitals aside, only its distance is
    // repeated: a claim of CALL;LOC;512 is shown as "claimed 512". If the station differs or the
    // distance is empty, the whole claim is shown. The closing word comes from `agrees`, so the
    // same station can still read "disagrees".
    const bool same = call == vistrum::UpperCaseText(s.odxCall) && locator == vistrum::UpperCaseText(s.odxLocator);
    const std::string claim = same && !km.empty() ? ClaimShown(km) : ShownText(c.text);
    return out + " (claimed " + claim + (c.agrees ? ": accepted)" : ": disagrees)");
  }

  // Writes the closing line of a log. It takes its figures and its counts of disagreements and
  // notes from LogScore, not from the lines written before, so folding or leaving out findings
  // does not change them.
  void Summary(const vistrum::LogScore& s, const vistrum::ContestRules* rules) {
    std::string out;
    switch (form_) {
      case Form::kText: {
        const auto claimed = [](const vistrum::ClaimCheck& c) {
          return c.present ? " (claimed " + ShownText(c.text) + ")" : std::string(" (not claimed)");
        };
        out = shown_ + ": " +
              Words({ShownText(s.call.empty() ? "-" : s.call), ShownText(s.ownLocator.empty() ? "-" : s.ownLocator),
                     ShownText(s.band.empty() ? "-" : s.band)});
        if (!s.bandListed) {
          out += ": not scored, " + vistrum::Counted(s.records, "record", "records");
        } else {
          // A multiplier of 1 is shown only when the rules gave it; one of 1 from the log is left
          // unsaid. A larger one from the log is marked as such, with the hint about --rules only
          // when no rules were given.
          if (s.multiplier != 1 || s.multiplierFromRules) out += " x" + Number(s.multiplier);
          if (s.multiplier != 1 && !s.multiplierFromRules) {
            out += rules == nullptr ? " from the log's CQSOs; --rules checks it" : " from the log's CQSOs";
          }
          out += ": " + Number(s.valid) + " of " + vistrum::Counted(s.records, "QSO counts", "QSOs count") +
                 claimed(s.claimedQsos) + ", " + Number(s.points) + " points" +
                 claimed(s.claimedPoints) + ", " + vistrum::Counted(s.squares, "square", "squares") + claimed(s.claimedSquares);
          if (s.claimedExchanges.present) {
            out += ", " + vistrum::Counted(s.exchanges, "exchange", "exchanges") + claimed(s.claimedExchanges);
          }
          out += ", " + OdxText(s);
          const std::string countries(vistrum::EdiSubfield(s.claimedDxcc, 0));
          if (!countries.empty()) {
            // At most nine digits are read as a number, since ten could exceed a 32-bit long. A
            // longer or negative result, as well as text that is no number, is shown as written
            // instead.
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
        break;
      }
      case Form::kTsv: {
        // Readers find these columns by position, so a missing value leaves its column empty and
        // does not drop it. The last two say where the multiplier came from and whether the band
        // is listed.
        const std::string fields[] = {
            "log", file_, s.call, s.ownLocator, s.band, Number(s.multiplier), Number(s.records),
            Number(s.valid), Claimed(s.claimedQsos), Number(s.points), Claimed(s.claimedPoints),
            Number(s.squares), Claimed(s.claimedSquares), s.hasOdx ? s.odxCall : "", s.hasOdx ? s.odxLocator : "",
            s.hasOdx ? Number(s.odxKm) : "", Claimed(s.claimedOdx), s.claimedDxcc, Number(s.disagreements),
            Number(s.notes), s.multiplierFromRules ? "rules" : "log", s.bandListed ? "listed" : "not-listed"};
        // An empty `out` marks the first column. That holds only because the first field is the
        // non-empty word "log"; an empty one there would swallow the next tab.
        for (const std::string& f : fields) out += (out.empty() ? "" : "\t") + TsvField(f);
        break;
      }
      case Form::kJson: {
        const auto claimed = [](const vistrum::ClaimCheck& c) {
          return c.present ? JsonString(c.text) : std::string("null");
        };
        out = "{\"type\":\"log\",\"file\":" + JsonString(file_) + ",\"call\":" + JsonString(s.call) +
              ",\"locator\":" + JsonString(s.ownLocator) + ",\"band\":" + JsonString(s.band) +
              ",\"multiplier\":" + Number(s.multiplier) + ",\"records\":" + Number(s.records) +
              ",\"qsos\":" + Number(s.valid) + ",\"claimed_qsos\":" + claimed(s.claimedQsos) +
              ",\"points\":" + Number(s.points) + ",\"claimed_points\":" + claimed(s.claimedPoints) +
              ",\"squares\":" + Number(s.squares) + ",\"claimed_squares\":" + claimed(s.claimedSquares) +
              ",\"odx\":" +
              (s.hasOdx ? "{\"call\":" + JsonString(s.odxCall) + ",\"locator\":" + JsonString(s.odxLocator) +
                              ",\"km\":" + Number(s.odxKm) + ",\"line\":" + Number(s.odxLine) + "}"
                        : std::string("null")) +
              ",\"claimed_odx\":" + claimed(s.claimedOdx) + ",\"claimed_dxcc\":" +
              (s.claimedDxcc.empty() ? std::string("null") : JsonString(s.claimedDxcc)) +
              ",\"disagreements\":" + Number(s.disagreements) + ",\"notes\":" + Number(s.notes) +
              ",\"multiplier_from\":\"" + (s.multiplierFromRules ? "rules" : "log") + "\",\"band_listed\":" +
              (s.bandListed ? "true" : "false") + "}";
        break;
      }
    }
    Out::Write(out + "\n");
  }

  Form form_;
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

// The words of a verdict in text.
const char* VerdictWords(vistrum::CrossVerdict v) {
  using V = vistrum::CrossVerdict;
  // The verdicts without words here are the ones CrossReport skips before it asks for any.
  switch (v) {
    case V::kNotInLog: return "NIL";
    case V::kBustedCall: return "busted call";
    case V::kBustedLocator: return "busted locator";
    case V::kBustedSerial: return "busted serial";
    case V::kTime: return "time";
    case V::kUnique: return "unique";
    default: return "";
  }
}

// Writes the cross-check's findings, each log's totals and the results
// table; returns whether any QSO lost its points.
bool CrossReport(const vistrum::CrossCheck& cross, Form form) {
  using V = vistrum::CrossVerdict;
  const auto& logs = cross.Logs();
  const auto& qsos = cross.Qsos();
  // The three lists work by index: results[i] is the verdict on qsos[i], a log owns the QSOs from
  // firstQso up to but not including endQso, and a QSO's `log` leads back into logs. Run has to
  // have filled the results before this.
  const auto& results = cross.Results();
  bool lost = false;
  // Takes an index into qsos and must not be given kCrossNone, so it is called only for verdicts
  // that come with a QSO on the other side.
  const auto place = [&](std::uint32_t q) {
    return vistrum::EscapedText(logs[qsos[q].log].file) + ":" + Number(qsos[q].line);
  };
  // A negative serial means that none was logged and gives an empty text.
  const auto serial = [](std::int32_t s) { return s < 0 ? std::string() : std::to_string(s); };
  for (std::uint32_t l = 0; l < logs.size(); ++l) {
    const vistrum::CrossLog& log = logs[l];
    const std::string shown = vistrum::EscapedText(log.file);
    if (log.duplicateOf != vistrum::kCrossNone && form == Form::kText) {
      Out::Write(shown + ": same band and PCall as " + vistrum::EscapedText(logs[log.duplicateOf].file) +
                 ": not cross-checked\n");
    }
    for (std::uint32_t i = log.firstQso; i < log.endQso; ++i) {
      const vistrum::CrossQso& q = qsos[i];
      const vistrum::CrossResult& r = results[i];
      // These get no line of their own. Confirmed QSOs and those with no log to compare appear as
      // numbers in the totals below; the unchecked ones are not listed there either.
      if (r.verdict == V::kConfirmed || r.verdict == V::kNotChecked || r.verdict == V::kNoLog) continue;
      // A unique QSO is reported but keeps its points, so it does not count as a loss.
      lost = lost || r.verdict != V::kUnique;
      const std::string call = ShownText(cross.Call(q.call));
      // The length is given outright, so the six characters need no terminator after them; a first
      // byte of 0 means there is no locator.
      const std::string locator(q.locator, q.locator[0] == 0 ? 0 : 6);
      std::string otherFile, otherCall, sent;
      std::uint64_t otherLine = 0;
      // With a matching QSO the file, line and call come from it. With only the other station's
      // log known, as when the QSO is missing there, the line stays 0, and TSV and JSON write it
      // as empty or null.
      if (r.other != vistrum::kCrossNone) {
        otherFile = logs[qsos[r.other].log].file;
        otherLine = qsos[r.other].line;
        otherCall = logs[qsos[r.other].log].call;
      } else if (r.otherLog != vistrum::kCrossNone) {
        otherFile = logs[r.otherLog].file;
        otherCall = logs[r.otherLog].call;
      }
      std::string text = shown + ":" + Number(q.line) + ": " + VerdictWords(r.verdict) + " ";
      // Runs for all three forms, not just for text, because it also sets `sent`, which TSV and
      // JSON write. A verdict that leaves `sent` empty gives an empty column or null.
      switch (r.verdict) {
        case V::kNotInLog:
          text += call + ": not in " + call + "'s log (" + vistrum::EscapedText(otherFile) + "): 0 points";
          break;
        case V::kBustedCall:
          text += call + ": " + ShownText(otherCall) + " logged this QSO (" + place(r.other) + "): 0 points";
          sent = otherCall;
          break;
        case V::kBustedLocator:
          sent = logs[qsos[r.other].log].locator;
          text += call + " " + locator + ": " + call + " sent " + ShownText(sent) + " (" + place(r.other) +
                  "): 0 points";
          break;
        case V::kBustedSerial:
          sent = serial(qsos[r.other].sentSerial);
          text += call + " " + (q.receivedSerial < 0 ? std::string("(no serial)") : serial(q.receivedSerial)) +
                  ": " + call + " sent " + sent + " (" + place(r.other) + "): 0 points";
          break;
        case V::kTime:
          sent = vistrum::UtcClockText(qsos[r.other].minute);
          // The difference has a sign, and the text shows its size only: -12 reads "12 minutes
          // apart", while TSV and JSON keep -12.
          text += call + " " + vistrum::UtcClockText(q.minute) + ": " + place(r.other) + " logs it at " + sent + ", " +
                  vistrum::Counted(static_cast<std::uint64_t>(r.minutes < 0 ? -r.minutes : r.minutes), "minute", "minutes") +
                  " apart: 0 points for both";
          break;
        case V::kUnique:
          text += call + ": in no other log: counted";
          break;
        default:
          break;
      }
      std::string out;
      switch (form) {
        case Form::kText:
          out = text;
          break;
        case Form::kTsv:
          out = "cross\t" + TsvField(log.file) + "\t" + Number(q.line) + "\t" + vistrum::CrossVerdictName(r.verdict) +
                "\t" + TsvField(cross.Call(q.call)) + "\t" + locator + "\t" + serial(q.receivedSerial) + "\t" +
                TsvField(otherFile) + "\t" + (otherLine == 0 ? "" : Number(otherLine)) + "\t" + TsvField(otherCall) +
                "\t" + TsvField(sent) + "\t" + (r.other == vistrum::kCrossNone ? "" : Number(r.minutes)) + "\t" +
                Number(r.points);
          break;
        case Form::kJson:
          out = "{\"type\":\"cross\",\"file\":" + JsonString(log.file) + ",\"line\":" + Number(q.line) +
                ",\"verdict\":\"" + vistrum::CrossVerdictName(r.verdict) + "\",\"call\":" +
                JsonString(cross.Call(q.call)) + ",\"locator\":" + JsonString(locator) + ",\"received_serial\":" +
                (q.receivedSerial < 0 ? std::string("null") : serial(q.receivedSerial)) + ",\"other_file\":" +
                (otherFile.empty() ? std::string("null") : JsonString(otherFile)) + ",\"other_line\":" +
                (otherLine == 0 ? std::string("null") : Number(otherLine)) + ",\"other_call\":" +
                (otherCall.empty() ? std::string("null") : JsonString(otherCall)) + ",\"sent\":" +
                (sent.empty() ? std::string("null") : JsonString(sent)) + ",\"minutes\":" +
                (r.other == vistrum::kCrossNone ? std::string("null") : Number(r.minutes)) + ",\"points\":" +
                Number(r.points) + "}";
          break;
      }
      Out::Write(out + "\n");
    }
    // The totals.
    const auto n = [&](V v) { return log.verdicts[static_cast<std::size_t>(v)]; };
    std::string out;
    switch (form) {
      case Form::kText: {
        out = shown + ": " + ShownText(log.call.empty() ? "-" : log.call) + ": claimed " +
              (log.claimedPoints < 0 ? std::string("nothing") : Number(log.claimedPoints)) + ", checked " +
              Number(log.checkedPoints) + ", cross-checked " +
              Number(log.crossPoints) + " points";
        // A log set aside as a duplicate was not cross-checked, so its text line ends after the
        // points. TSV and JSON still write all their columns and keys.
        if (log.duplicateOf != vistrum::kCrossNone) break;
        out += "; " + Number(log.crossQsos) + " of " + vistrum::Counted(log.qsos, "QSO", "QSOs") + " kept: " +
               Number(n(V::kConfirmed)) + " confirmed";
        const std::pair<V, const char*> kinds[] = {{V::kUnique, "unique"},         {V::kNoLog, "no log"},
                                                   {V::kNotInLog, "NIL"},          {V::kBustedCall, "busted call"},
                                                   {V::kBustedLocator, "busted locator"},
                                                   {V::kBustedSerial, "busted serial"}, {V::kTime, "time"}};
        for (const auto& [v, words] : kinds) {
          if (n(v) != 0) out += ", " + Number(n(v)) + " " + words;
        }
        break;
      }
      case Form::kTsv: {
        out = "cross-log\t" + TsvField(log.file) + "\t" + TsvField(log.call) + "\t" + TsvField(log.band) + "\t" +
              TsvField(log.section) + "\t" + (log.claimedPoints < 0 ? "" : Number(log.claimedPoints)) + "\t" +
              Number(log.checkedPoints) + "\t" + Number(log.crossPoints) + "\t" + Number(log.qsos) + "\t" +
              Number(log.crossQsos);
        // Zeros are written here, unlike in the text form, to keep the columns in place. The order
        // of this list is the order of the columns.
        for (const V v : {V::kConfirmed, V::kUnique, V::kNoLog, V::kNotInLog, V::kBustedCall, V::kBustedLocator,
                          V::kBustedSerial, V::kTime}) {
          out += "\t" + Number(n(v));
        }
        break;
      }
      case Form::kJson: {
        out = "{\"type\":\"cross_log\",\"file\":" + JsonString(log.file) + ",\"call\":" + JsonString(log.call) +
              ",\"band\":" + JsonString(log.band) + ",\"section\":" + JsonString(log.section) +
              ",\"claimed_points\":" + (log.claimedPoints < 0 ? std::string("null") : Number(log.claimedPoints)) +
              ",\"checked_points\":" + Number(log.checkedPoints) + ",\"cross_points\":" + Number(log.crossPoints) +
              ",\"qsos\":" + Number(log.qsos) + ",\"cross_qsos\":" + Number(log.crossQsos);
        for (const V v : {V::kConfirmed, V::kUnique, V::kNoLog, V::kNotInLog, V::kBustedCall, V::kBustedLocator,
                          V::kBustedSerial, V::kTime}) {
          std::string name = vistrum::CrossVerdictName(v);
          // The verdict names become JSON keys with underscores, in line with the other keys of
          // this object; the verdict in the rows above keeps its hyphens.
          std::replace(name.begin(), name.end(), '-', '_');
          out += ",\"" + name + "\":" + Number(n(v));
        }
        out += "}";
        break;
      }
    }
    Out::Write(out + "\n");
  }

  // The results: per band and section, by cross-checked points (then call).
  for (const vistrum::Standing& table : vistrum::Standings(cross)) {
    // The text form names band and section once, above the places; TSV and JSON repeat them in
    // each row, so a row can be read alone.
    if (form == Form::kText) {
      Out::Write("results " + Words({ShownText(table.band.empty() ? "-" : table.band), ShownText(table.section)}) +
                 ":\n");
    }
    for (const vistrum::Standing::Entry& entry : table.entries) {
      const vistrum::CrossLog& log = logs[entry.log];
      const std::uint64_t rank = entry.place;
      std::string out;
      switch (form) {
        case Form::kText:
          out = "  " + Number(rank) + ". " + ShownText(log.call.empty() ? "-" : log.call) +
                " " + Number(log.crossPoints) + " points" + " (checked " +
                Number(log.checkedPoints) + ", claimed " +
                (log.claimedPoints < 0 ? std::string("nothing") : Number(log.claimedPoints)) + ") " +
                vistrum::EscapedText(log.file);
          break;
        case Form::kTsv:
          out = "rank\t" + TsvField(table.band) + "\t" + TsvField(table.section) + "\t" + Number(rank) + "\t" +
                TsvField(log.call) + "\t" + TsvField(log.file) + "\t" + Number(log.crossPoints) + "\t" +
                Number(log.checkedPoints) + "\t" + (log.claimedPoints < 0 ? "" : Number(log.claimedPoints));
          break;
        case Form::kJson:
          out = "{\"type\":\"rank\",\"band\":" + JsonString(table.band) + ",\"section\":" + JsonString(table.section) +
                ",\"place\":" + Number(rank) + ",\"call\":" + JsonString(log.call) +
                ",\"file\":" + JsonString(log.file) + ",\"cross_points\":" + Number(log.crossPoints) +
                ",\"checked_points\":" + Number(log.checkedPoints) + ",\"claimed_points\":" +
                (log.claimedPoints < 0 ? std::string("null") : Number(log.claimedPoints)) + "}";
          break;
      }
      Out::Write(out + "\n");
    }
  }
  return lost;
}

}  // namespace

// Returns 0 when nothing was found, 1 for disagreements, for notes under --strict or for points
// lost in the cross-check, and 2 for bad usage or a file that could not be processed. A 2 is not
// lowered to 1 later on.
int ScoreCommand(const Arguments& a) {
  if (a.Has("--tsv") && a.Has("--json")) return UsageError("score: --tsv and --json exclude each other");
  if (a.words.empty()) return UsageError("score: no LOG.edi given");
  const Form form = a.Has("--tsv") ? Form::kTsv : a.Has("--json") ? Form::kJson : Form::kText;
  const bool strict = a.Has("--strict");
  vistrum::ContestRules rules;
  const bool hasRules = a.Has("--rules");
  // The rules are read before any log, and a failure ends the command here, since scores without
  // the rules asked for would mislead.
  if (hasRules) {
    std::unique_ptr<vistrum::FdSource> source;
    if (vistrum::FileResult open = vistrum::OpenRegularFile(a.Value("--rules"), source); !open) {
      return Error(open.reason(), 2);
    }
    if (vistrum::FileResult read = vistrum::ReadContestRules(*source, rules); !read) return Error(read.reason(), 2);
  }
  std::unique_ptr<vistrum::CrossCheck> cross;
  if (a.Has("--cross")) {
    cross = std::make_unique<vistrum::CrossCheck>(hasRules ? rules.timeTolerance : vistrum::kDefaultTimeTolerance);
  }
  int status = 0;
  for (const std::string& file : a.words) {
    std::unique_ptr<vistrum::FdSource> source;
    if (vistrum::FileResult open = vistrum::OpenInput(file, source); !open) {
      // A log that cannot be opened does not stop the others; the command goes on and ends with 2.
      status = Error(open.reason(), 2);
      continue;
    }
    Report report(form, source->Name(), cross.get());
    vistrum::LogScore score;
    try {
      // A null pointer, not an empty ContestRules, tells the scoring that no rules were given.
      if (vistrum::FileResult read = vistrum::ScoreEdiLog(*source, report, score, hasRules ? &rules : nullptr);
          !read) {
        // Report::Qso has already handed over the records read before the failure, and the
        // cross-check must not judge a partial log. The findings held in the report go unwritten.
        if (cross) cross->DropLog();
        status = Error(read.reason(), 2);
        continue;
      }
      report.Finish(score, hasRules ? &rules : nullptr);
    } catch (const std::bad_alloc&) {
      // The distinct calls of the log, or the QSOs of the contest so far,
      // did not fit in memory.
      if (cross) cross->DropLog();
      status = Error("cannot check " + vistrum::EscapedText(source->Name()) + ": out of memory", 2);
      continue;
    }
    // Raises the status only from 0, so an earlier 2 survives a later log with mere disagreements.
    if ((score.disagreements != 0 || (strict && score.notes != 0)) && status == 0) status = 1;
  }
  if (cross) {
    try {
      // Needs all logs in place, since a QSO is judged against the logs of the other stations,
      // whatever their order on the command line.
      cross->Run();
    } catch (const std::bad_alloc&) {
      return Error("cannot cross-check the logs: out of memory", 2);
    }
    // CrossReport has to stand first: it does the printing, and with the status tested before it
    // the report would be missing whenever a log had already set 1 or 2.
    if (CrossReport(*cross, form) && status == 0) status = 1;
  }
  return status;
}

}  // namespace cli

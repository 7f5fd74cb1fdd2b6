// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli score: each log is read once, as a stream; disagreements are
// written as they are found, the log's summary after its last record.

#include "app/cli_score.hpp"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "app/cli_common.hpp"
#include "app/command_table.hpp"
#include "contest/edi_score.hpp"
#include "files/byte_source.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

enum class Form { kText, kTsv, kJson };

// Warnings shown per log; the rest are counted.
constexpr std::uint64_t kWarningsShown = 100;

// A file name for a message, its control characters escaped.
std::string ShownName(const std::string& name) { return vistrum::EscapedText(name); }

std::string Number(std::int64_t n) { return std::to_string(n); }
std::string Number(std::uint64_t n) { return std::to_string(n); }

// Why a QSO that does not count scores 0, as a note.
std::string VerdictNote(const vistrum::QsoScore& q) {
  using vistrum::QsoVerdict;
  switch (q.verdict) {
    case QsoVerdict::kCounts: return {};
    case QsoVerdict::kNoCall: return "no call";
    case QsoVerdict::kErrorCall: return "the call is ERROR";
    case QsoVerdict::kFlaggedDupe: return "flagged D";
    case QsoVerdict::kBadLocator:
      return q.locator.empty() ? "no locator" : vistrum::Quoted(q.locator) + " is not a 6-character locator";
    case QsoVerdict::kBadOwnLocator: return "PWWLo is not a 6-character locator";
    case QsoVerdict::kDuplicate: return "duplicate of line " + Number(q.duplicateOf);
  }
  return {};
}

// The square of a counting QSO: the first four characters of its locator,
// in capitals.
std::string Square(const vistrum::QsoScore& q) { return vistrum::UpperCaseText(q.locator.substr(0, 4)); }

// One log's output in the chosen form.
class Report : public vistrum::ScoreSink {
 public:
  Report(Form form, std::string file) : form_(form), file_(std::move(file)), shown_(ShownName(file_)) {}

  void Qso(const vistrum::QsoScore& q) override {
    if (!q.pointsAgree) {
      Disagreement(q.line, "points", q.call, q.locator, std::string(q.claimedPoints), Number(q.points), VerdictNote(q));
    }
    if (q.newSquare != q.flaggedNew) {
      std::string note;
      if (q.newSquare) {
        note = "first QSO in " + Square(q);
      } else if (q.verdict == vistrum::QsoVerdict::kCounts) {
        note = Square(q) + " first worked on line " + Number(q.squareLine);
      } else {
        note = "does not count: " + VerdictNote(q);
      }
      Disagreement(q.line, "new-square", q.call, q.locator, q.flaggedNew ? "N" : "", q.newSquare ? "N" : "", note);
    }
  }

  void Problem(std::uint64_t line, std::string message) override {
    if (++warnings_ > kWarningsShown) return;
    cli::Error(shown_ + (line == 0 ? "" : ":" + Number(line)) + ": warning: " + message, 0);
  }

  // The header claims that disagree, the summary, and the count of the
  // warnings not shown.
  void Finish(const vistrum::LogScore& s) {
    Claim(s.claimedQsos, "CQSOs", Number(s.valid));
    Claim(s.claimedPoints, "CQSOP", Number(s.points));
    Claim(s.claimedSquares, "CWWLs", Number(s.squares));
    Claim(s.claimedOdx, "CODXC", Odx(s, ";"));
    Summary(s);
    if (warnings_ > kWarningsShown) {
      cli::Error(shown_ + ": " + vistrum::Counted(warnings_ - kWarningsShown, "more warning") + " not shown", 0);
    }
  }

 private:
  // The computed ODX as "CALL;LOCATOR;KM" (or with spaces), empty without one.
  static std::string Odx(const vistrum::LogScore& s, const char* separator) {
    if (!s.hasOdx) return {};
    return s.odxCall + separator + s.odxLocator + separator + Number(s.odxKm);
  }

  void Claim(const vistrum::ClaimCheck& c, const char* key, const std::string& computed) {
    if (!c.present || c.agrees) return;
    Disagreement(c.line, key, {}, {}, c.text, computed, {});
  }

  // One disagreement: `what` is "points", "new-square" or a header key;
  // `claimed` and `computed` as the log and the rule give them.
  void Disagreement(std::uint64_t line, const char* what, std::string_view call, std::string_view locator,
                    const std::string& claimed, const std::string& computed, const std::string& note) {
    std::string out;
    const std::string_view kind(what);
    switch (form_) {
      case Form::kText: {
        out = shown_ + ":" + Number(line) + ": ";
        if (kind == "points") {
          out += cli::ShownText(call) + " " + cli::ShownText(locator) + " claims " +
                 (claimed.empty() ? "nothing" : ClaimShown(claimed)) + ", rule gives " + computed;
          if (!note.empty()) out += " (" + note + ")";
        } else if (kind == "new-square") {
          out += cli::ShownText(call) + " " + cli::ShownText(locator) +
                 (claimed.empty() ? " not flagged N, " : " flagged N, ") + "rule gives " +
                 (computed.empty() ? "no flag" : "N") + " (" + note + ")";
        } else {
          out += std::string(kind) + " claims " + cli::ShownText(claimed) + ", the records give " +
                 (computed.empty() ? "none" : computed);
        }
        break;
      }
      case Form::kTsv:
        out = "disagreement\t" + cli::TsvField(file_) + "\t" + Number(line) + "\t" + std::string(kind) + "\t" +
              cli::TsvField(call) + "\t" + cli::TsvField(locator) + "\t" + cli::TsvField(claimed) + "\t" +
              cli::TsvField(computed) + "\t" + cli::TsvField(note);
        break;
      case Form::kJson:
        out = "{\"type\":\"disagreement\",\"file\":" + cli::JsonString(file_) + ",\"line\":" + Number(line) +
              ",\"what\":\"" + std::string(kind) + "\",\"call\":" + cli::JsonString(call) +
              ",\"locator\":" + cli::JsonString(locator) + ",\"claimed\":" + cli::JsonString(claimed) +
              ",\"rule\":" + cli::JsonString(computed) + ",\"note\":" + cli::JsonString(note) + "}";
        break;
    }
    cli::Out::Write(out + "\n");
  }

  // A claimed number as written: plain when it is digits, else quoted.
  static std::string ClaimShown(const std::string& claimed) {
    for (const char c : claimed) {
      if (c < '0' || c > '9') return vistrum::Quoted(claimed);
    }
    return claimed;
  }

  static std::string Claimed(const vistrum::ClaimCheck& c) { return c.present ? c.text : std::string(); }

  void Summary(const vistrum::LogScore& s) {
    std::string out;
    switch (form_) {
      case Form::kText: {
        const auto claimed = [](const vistrum::ClaimCheck& c) {
          return c.present ? " (claimed " + cli::ShownText(c.text) + ")" : std::string(" (not claimed)");
        };
        out = shown_ + ": " + cli::ShownText(s.call.empty() ? "-" : s.call) + " " + cli::ShownText(s.ownLocator) +
              " " + cli::ShownText(s.band.empty() ? "-" : s.band);
        if (s.multiplier != 1) out += " x" + Number(s.multiplier);
        out += ": " + Number(s.valid) + " of " + Number(s.records) + " QSOs count" + claimed(s.claimedQsos) + ", " +
               Number(s.points) + " points" + claimed(s.claimedPoints) + ", " + vistrum::Counted(s.squares, "square") +
               claimed(s.claimedSquares) + ", ODX " +
               (s.hasOdx ? cli::ShownText(s.odxCall) + " " + cli::ShownText(s.odxLocator) + " " + Number(s.odxKm) + " km"
                         : std::string("none")) +
               claimed(s.claimedOdx);
        if (!s.claimedDxcc.empty()) out += ", countries claimed " + cli::ShownText(s.claimedDxcc) + " (not checked)";
        out += ": " + (s.disagreements == 0 ? std::string("all claims agree")
                                            : vistrum::Counted(s.disagreements, "disagreement"));
        break;
      }
      case Form::kTsv: {
        const std::string fields[] = {
            "log", file_, s.call, s.ownLocator, s.band, Number(s.multiplier), Number(s.records),
            Number(s.valid), Claimed(s.claimedQsos), Number(s.points), Claimed(s.claimedPoints),
            Number(s.squares), Claimed(s.claimedSquares), s.hasOdx ? s.odxCall : "", s.hasOdx ? s.odxLocator : "",
            s.hasOdx ? Number(s.odxKm) : "", Claimed(s.claimedOdx), s.claimedDxcc, Number(s.disagreements)};
        for (const std::string& f : fields) out += (out.empty() ? "" : "\t") + cli::TsvField(f);
        break;
      }
      case Form::kJson: {
        const auto claimed = [](const vistrum::ClaimCheck& c) {
          return c.present ? cli::JsonString(c.text) : std::string("null");
        };
        out = "{\"type\":\"log\",\"file\":" + cli::JsonString(file_) + ",\"call\":" + cli::JsonString(s.call) +
              ",\"locator\":" + cli::JsonString(s.ownLocator) + ",\"band\":" + cli::JsonString(s.band) +
              ",\"multiplier\":" + Number(s.multiplier) + ",\"records\":" + Number(s.records) +
              ",\"qsos\":" + Number(s.valid) + ",\"claimed_qsos\":" + claimed(s.claimedQsos) +
              ",\"points\":" + Number(s.points) + ",\"claimed_points\":" + claimed(s.claimedPoints) +
              ",\"squares\":" + Number(s.squares) + ",\"claimed_squares\":" + claimed(s.claimedSquares) +
              ",\"odx\":" +
              (s.hasOdx ? "{\"call\":" + cli::JsonString(s.odxCall) + ",\"locator\":" + cli::JsonString(s.odxLocator) +
                              ",\"km\":" + Number(s.odxKm) + ",\"line\":" + Number(s.odxLine) + "}"
                        : std::string("null")) +
              ",\"claimed_odx\":" + claimed(s.claimedOdx) + ",\"claimed_dxcc\":" +
              (s.claimedDxcc.empty() ? std::string("null") : cli::JsonString(s.claimedDxcc)) +
              ",\"disagreements\":" + Number(s.disagreements) + "}";
        break;
      }
    }
    cli::Out::Write(out + "\n");
  }

  Form form_;
  std::string file_;   // as given
  std::string shown_;  // as shown in text
  std::uint64_t warnings_ = 0;
};

}  // namespace

int ScoreCommand(const Arguments& a) {
  if (a.Has("--tsv") && a.Has("--json")) return cli::UsageError("score: --tsv and --json exclude each other");
  if (a.words.empty()) return cli::UsageError("score: no LOG.edi given");
  const Form form = a.Has("--tsv") ? Form::kTsv : a.Has("--json") ? Form::kJson : Form::kText;
  int status = 0;
  for (const std::string& file : a.words) {
    std::unique_ptr<vistrum::FdSource> source;
    if (file == "-") {
      source = std::make_unique<vistrum::FdSource>(0, "standard input");
    } else if (vistrum::FileResult open = vistrum::OpenRegularFile(file, source); !open) {
      status = cli::Error(open.reason(), 2);
      continue;
    }
    Report report(form, source->Name());
    vistrum::LogScore score;
    try {
      if (vistrum::FileResult read = vistrum::ScoreEdiLog(*source, report, score); !read) {
        status = cli::Error(read.reason(), 2);
        continue;
      }
    } catch (const std::bad_alloc&) {
      // The distinct calls of the log did not fit in memory.
      status = cli::Error("cannot check " + ShownName(source->Name()) + ": out of memory", 2);
      continue;
    }
    report.Finish(score);
    if (score.disagreements != 0 && status == 0) status = 1;
  }
  return status;
}

}  // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/score_cross.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "app/cli_common.hpp"
#include "edi/edi_log.hpp"
#include "files/byte_source.hpp"
#include "files/file_replace.hpp"
#include "files/line_reader.hpp"
#include "text/cp1252.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

using V = vistrum::CrossVerdict;

using vistrum::GroupedSigned;

// A serial as loggers write it, three digits at least: "002"; "(no serial)".
std::string SerialShown(std::int32_t s) {
  // A negative serial stands for none. The width below is a minimum: 2 gives "002", while 1234
  // stays "1234".
  if (s < 0) return "(no serial)";
  char text[16];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(s));
  return text;
}

// "14:02" of a minute as UtcMinute counts it.
std::string ClockShown(std::int64_t minute) {
  const std::string hhmm = vistrum::UtcClockText(minute);
  return hhmm.substr(0, 2) + ":" + hhmm.substr(2);
}

std::string Place(const vistrum::CrossCheck& cross, std::uint32_t q) {
  // `q` is used as an index without a check, so a caller passing a result's `other` must know that
  // it is not kCrossNone.
  const vistrum::CrossQso& qso = cross.Qsos()[q];
  return vistrum::EscapedText(cross.Logs()[qso.log].file) + ":" + std::to_string(qso.line);
}

// ": 0 points", and the penalty the QSO pays besides.
std::string Cost(const vistrum::CrossResult& r) {
  std::string out = ": " + vistrum::Counted(static_cast<std::uint64_t>(r.points), "point");
  if (r.penalty > 0) out += " and a penalty of " + GroupedSigned(r.penalty);
  return out;
}

// The errors of a copy other than the verdict's own, each as ", locator
// JN18AB (sent JN18AA)" or ", serial 002 (sent 041)".
std::string OtherErrors(const vistrum::CrossCheck& cross, std::uint32_t q, std::uint8_t errors) {
  // Needs a matched partner QSO, since r.other is used unchecked. The caller chooses through
  // `errors` what is repeated; a call error bit is ignored here.
  const vistrum::CrossQso& qso = cross.Qsos()[q];
  const vistrum::CrossResult& r = cross.Results()[q];
  const vistrum::CrossQso& o = cross.Qsos()[r.other];
  std::string out;
  if (errors & vistrum::kLocatorError) {
    out += ", locator " + ShownText(qso.Locator()) + " (sent " +
           ShownText(cross.Logs()[o.log].locator) + ")";
  }
  if (errors & vistrum::kSerialError) {
    out += ", serial " + SerialShown(qso.receivedSerial) + " (sent " + SerialShown(o.sentSerial) + ")";
  }
  return out;
}

}  // namespace

// Fills in as much as is known: file, line and call for a matched QSO, file and call when only the
// partner's log is known, and nothing otherwise. `sent` is left for FindingText.
CrossOther OtherSide(const vistrum::CrossCheck& cross, std::uint32_t q) {
  const vistrum::CrossResult& r = cross.Results()[q];
  CrossOther other;
  if (r.other != vistrum::kCrossNone) {
    const vistrum::CrossQso& o = cross.Qsos()[r.other];
    other.file = cross.Logs()[o.log].file;
    other.line = o.line;
    other.call = cross.Logs()[o.log].call;
  } else if (r.otherLog != vistrum::kCrossNone) {
    other.file = cross.Logs()[r.otherLog].file;
    other.call = cross.Logs()[r.otherLog].call;
  }
  return other;
}

// Decides whether a QSO gets a finding of its own. ReadQuotedLines asks with `text` false and
// ReportText with `text` true, so the lines read cover at least the findings printed.
bool Listed(const vistrum::CrossCheck& cross, std::uint32_t q, bool text) {
  const vistrum::CrossResult& r = cross.Results()[q];
  if (r.verdict == V::kConfirmed || r.verdict == V::kNotChecked) return false;
  // A partner who sent no log is worth a finding only when the rules give such QSOs no credit.
  if (r.verdict == V::kNoLog) return cross.Rules().noLogCounts == false;
  // In text, the QSOs of a clock run are covered by the one ClockRunText line, so they are not
  // listed singly.
  return !(text && r.run != vistrum::kCrossNone);
}

// `other` must come from OtherSide for the same `q`, since its file and call are read here. It is
// also an output: the cases that know what the partner sent store it in other.sent.
std::string FindingText(const vistrum::CrossCheck& cross, std::uint32_t q, CrossOther& other) {
  const vistrum::CrossQso& qso = cross.Qsos()[q];
  const vistrum::CrossResult& r = cross.Results()[q];
  const std::string call = ShownText(cross.Call(qso.call));
  const std::string words = std::string(vistrum::CrossWordsOf(r.verdict).words) + " " + call;
  const std::string locator = ShownText(qso.Locator());
  switch (r.verdict) {
    case V::kNotInLog:
      return words + ": not in " + call + "'s log (" + vistrum::EscapedText(other.file) + ")" + Cost(r);
    case V::kBustedCall:
      other.sent = other.call;
      return words + ": " + ShownText(other.call) + " logged this QSO (" + Place(cross, r.other) + ")" +
             OtherErrors(cross, q, r.errors) + Cost(r);
    case V::kBustedLocator:
      other.sent = cross.Logs()[cross.Qsos()[r.other].log].locator;
      // The mask drops the locator bit, because the locator is this verdict's own error and
      // already stands in the sentence; only a serial error may follow.
      return words + " " + locator + " (sent " + ShownText(other.sent) + ")" +
             OtherErrors(cross, q, r.errors & vistrum::kSerialError) + " (" + Place(cross, r.other) + ")" + Cost(r);
    case V::kBustedSerial: {
      const std::int32_t sent = cross.Qsos()[r.other].sentSerial;
      // other.sent holds the bare number, or nothing when no serial was sent, while the sentence
      // uses the padded form: a sent serial 2 is stored as "2" and shown as "002".
      other.sent = sent < 0 ? std::string() : std::to_string(sent);
      return words + " " + SerialShown(qso.receivedSerial) + " (sent " + SerialShown(sent) + ") (" +
             Place(cross, r.other) + ")" + Cost(r);
    }
    case V::kTime: {
      other.sent = vistrum::UtcClockText(cross.Qsos()[r.other].minute);
      // The difference is signed, so it is made positive before the cast; -12 would otherwise
      // become a huge unsigned count.
      const auto apart = static_cast<std::uint64_t>(r.minutes < 0 ? -r.minutes : r.minutes);
      return words + " " + vistrum::UtcClockText(qso.minute) + ": " + Place(cross, r.other) + " logs it at " +
             other.sent + ", " + vistrum::Counted(apart, "minute") + " apart: 0 points for both";
    }
    case V::kUnique:
      // Whether a unique QSO counts is read from its points, so the wording follows what was
      // scored.
      return words + ": in no other log: " + (r.points == 0 ? std::string("0 points") : std::string("counted"));
    case V::kNoLog: return words + ": sent no log" + Cost(r);
    default: return words;
  }
}

std::string ErrorNames(std::uint8_t errors) {
  std::vector<const char*> names;
  // Only the first pair spells out its type; the list's element type is deduced from it. The order
  // here fixes the order of the names: call and serial errors together give "call,serial".
  for (const auto& [bit, name] : {std::pair<std::uint8_t, const char*>{vistrum::kCallError, "call"},
                                  {vistrum::kLocatorError, "locator"}, {vistrum::kSerialError, "serial"}}) {
    if ((errors & bit) != 0) names.push_back(name);
  }
  return vistrum::Joined(names, ",");
}

std::string ClockRunText(const vistrum::CrossClockRun& run) {
  // The offset is shown without its sign, so the sentence does not tell whether the clock ran fast
  // or slow.
  const auto off = static_cast<std::uint64_t>(run.minutes < 0 ? -run.minutes : run.minutes);
  return "clock off by about " + vistrum::GroupedNumber(off) + " min, " + ClockShown(run.first) + " to " +
         ClockShown(run.last) + " (" + vistrum::Counted(run.qsos, "QSO") + "): 0 points, the partners keep theirs";
}

std::vector<std::string> CrossNoteTexts(const vistrum::CrossLog& log) {
  std::vector<std::string> notes;
  if (!log.heardAs.empty()) {
    notes.push_back("PCall " + ShownText(log.call) + ": " + vistrum::Counted(log.heardBy, "partner log") + " logged " +
                    ShownText(log.heardAs) + "; their QSOs are judged as with this log");
  }
  // The section as written in the log is converted to UTF-8 before quoting. The fallback section
  // may itself be empty, which is then said in words.
  if (!log.sectionDeclared) {
    notes.push_back("PSect " + vistrum::Quoted(vistrum::Cp1252ToUtf8(log.psect)) +
                    " is in no section of the rules: ranked under " +
                    (log.section.empty() ? std::string("no section") : ShownText(log.section)));
  }
  return notes;
}

std::string ClaimedText(const vistrum::CrossLog& log) {
  // A negative value means that no claim was made; a claim of 0 is still shown as a number.
  return log.claimedPoints < 0 ? std::string("nothing") : GroupedSigned(log.claimedPoints);
}

std::string TotalsText(const vistrum::CrossLog& log) {
  const auto n = [&](V v) { return log.verdicts[static_cast<std::size_t>(v)]; };
  std::string out = ShownText(log.call.empty() ? "-" : log.call) + ": claimed " + ClaimedText(log) + ", checked " +
                    GroupedSigned(log.checkedPoints) + ", cross-checked " + GroupedSigned(log.crossPoints) + " points";
  if (log.penalties != 0) out += " (penalties " + GroupedSigned(log.penalties) + ")";
  // A log set aside as a duplicate ends here, after its points, without QSO counts; PlaceText says
  // which log it duplicates.
  if (log.duplicateOf != vistrum::kCrossNone) return out;
  out += "; " + vistrum::GroupedNumber(log.crossQsos) + " of " + vistrum::Counted(log.qsos, "QSO") + " kept: " +
         vistrum::GroupedNumber(n(V::kConfirmed)) + " " + vistrum::CrossWordsOf(V::kConfirmed).words;
  // The remaining verdicts follow in table order, without those that are zero. QSOs not checked
  // are left out, so the numbers listed can add up to less than the log's QSOs.
  for (const vistrum::CrossVerdictWords& row : vistrum::kCrossVerdictTable) {
    if (row.verdict != V::kConfirmed && row.verdict != V::kNotChecked && n(row.verdict) != 0) {
      out += ", " + vistrum::GroupedNumber(n(row.verdict)) + " " + row.words;
    }
  }
  if (log.checkLog) out += "; a check log, not ranked";
  return out;
}

// ---- The entrants' reports

namespace {

// A PCall that names a file: letters, digits and "/" only, a letter and a
// digit among them, 3 to 20 characters.
bool IsCallSign(std::string_view call) {
  // The length is tested first, and a byte outside the allowed set rejects the whole text. "ABC"
  // fails for want of a digit; "N0CALL/P" passes, and its slash is replaced in ReportStem.
  if (call.size() < 3 || call.size() > 20) return false;
  bool letter = false, digit = false;
  for (const char c : call) {
    letter = letter || vistrum::IsAsciiLetter(c);
    digit = digit || vistrum::IsAsciiDigit(c);
    if (!vistrum::IsAsciiLetter(c) && !vistrum::IsAsciiDigit(c) && c != '/') return false;
  }
  return letter && digit;
}

// `text` with each byte a file name had better not hold as "_", and the
// blanks left out.
std::string FileWord(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (vistrum::IsBlank(c)) continue;
    // The comma and point stay so that a band keeps its decimals: "1,3 GHz" becomes "1,3GHz". A
    // slash becomes "_", so the result cannot name a subfolder.
    const bool plain = vistrum::IsAsciiLetter(c) || vistrum::IsAsciiDigit(c) || c == '.' || c == ',' || c == '-';
    out += plain ? c : '_';
  }
  return out;
}

// "CALL-BAND" of a log's report, before a number and ".txt".
std::string ReportStem(const vistrum::CrossLog& log) {
  std::string stem;
  // A usable call gives the stem, with "/" turned into "-" since it would separate folders:
  // "N0CALL/P" becomes "N0CALL-P". Otherwise the log's own file name is used.
  if (IsCallSign(log.call)) {
    stem = log.call;
    for (char& c : stem) c = c == '/' ? '-' : c;
  } else {
    std::string_view name = log.file;
    name = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // A dot at the very start is no extension, so ".edi" keeps its name instead of becoming empty.
    // For "logs/my log.edi" the stem ends up as "mylog".
    if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    stem = FileWord(name);
    if (stem.empty()) stem = "log";
  }
  const std::string band = FileWord(log.band);
  return band.empty() ? stem : stem + "-" + band;
}

// Every report's file name, each once.
std::vector<std::string> ReportNames(const std::vector<vistrum::CrossLog>& logs) {
  std::set<std::string> taken;
  std::vector<std::string> names;
  for (const vistrum::CrossLog& log : logs) {
    const std::string stem = ReportStem(log);
    std::string name = stem + ".txt";
    // insert reports false for a name already taken, and the number rises until one is free. Three
    // logs with the stem "N0CALL-435MHz" get that name, then "-2" and "-3" before ".txt". The
    // result has one name per log, in log order, as WriteCrossReports indexes it.
    for (int k = 2; !taken.insert(name).second; ++k) name = stem + "-" + std::to_string(k) + ".txt";
    names.push_back(name);
  }
  return names;
}

// The lines each report quotes, read again from each log's file: by log,
// line number to text (ShownText). A log read from standard input, or a
// file that cannot be read again, gives none.
using QuotedLines = std::vector<std::map<std::uint64_t, std::string>>;

QuotedLines ReadQuotedLines(const vistrum::CrossCheck& cross, const std::vector<bool>& fromStdin) {
  const auto& logs = cross.Logs();
  const auto& qsos = cross.Qsos();
  // The line numbers are gathered for all logs first, so each file is read at most once however
  // many reports quote it.
  std::vector<std::set<std::uint64_t>> wanted(logs.size());
  for (std::uint32_t i = 0; i < qsos.size(); ++i) {
    // A penalty also counts, because ReportText quotes penalised duplicates that may have no
    // finding. Clock-run QSOs are included, as `text` is false.
    if (!Listed(cross, i, false) && cross.Results()[i].penalty == 0) continue;
    wanted[qsos[i].log].insert(qsos[i].line);
    const std::uint32_t o = cross.Results()[i].other;
    // The partner's line is wanted too, since the report shows both sides.
    if (o != vistrum::kCrossNone) wanted[qsos[o].log].insert(qsos[o].line);
  }
  QuotedLines quoted(logs.size());
  for (std::size_t l = 0; l < logs.size(); ++l) {
    // `fromStdin` may be shorter than the list of logs; logs beyond its end are treated as files.
    if (wanted[l].empty() || (l < fromStdin.size() && fromStdin[l])) continue;
    std::unique_ptr<vistrum::FdSource> source;
    if (!vistrum::OpenInput(logs[l].file, source)) continue;
    // A read that fails keeps the lines read before it: the others are
    // quoted as not read.
    const vistrum::FileResult read =
        vistrum::ForEachLine(*source, vistrum::kEdiMaxLine, [&](std::string_view line, std::uint64_t n, bool) {
          if (wanted[l].count(n) != 0) quoted[l][n] = ShownText(line);
        });
    static_cast<void>(read);
  }
  return quoted;
}

// "  your line 9: 240302;1410;...", the line as the log holds it.
std::string Quote(const QuotedLines& quoted, const char* whose, std::uint32_t log, std::uint64_t line) {
  // find is used rather than indexing, so a line that was not read is told apart from one that is
  // empty and gets its own wording.
  const auto found = quoted[log].find(line);
  return std::string("  ") + whose + " line " + std::to_string(line) + ": " +
         (found == quoted[log].end() ? std::string("(not read again)") : found->second) + "\n";
}

// A log's place in its results table: "Section SINGLE: place 1 of 2".
std::string PlaceText(const vistrum::CrossCheck& cross, std::uint32_t l, const std::vector<vistrum::Standing>& tables) {
  const vistrum::CrossLog& log = cross.Logs()[l];
  // The order of the tests matters: a duplicate log is reported as such even if it is also a check
  // log, and neither reaches the search of the tables. A log found in no table gives an empty
  // text, which leaves a blank line in the report.
  if (log.duplicateOf != vistrum::kCrossNone) {
    return "Not cross-checked: the same band and PCall as " + vistrum::EscapedText(cross.Logs()[log.duplicateOf].file);
  }
  if (log.checkLog) return "A check log: cross-checked, not ranked";
  for (const vistrum::Standing& table : tables) {
    for (const vistrum::Standing::Entry& e : table.entries) {
      if (e.log != l) continue;
      return "Section " + (table.section.empty() ? std::string("(none)") : ShownText(table.section)) + ": place " +
             vistrum::GroupedNumber(e.place) + " of " + vistrum::GroupedNumber(table.entries.size());
    }
  }
  return {};
}

// The whole report of log l.
std::string ReportText(const vistrum::CrossCheck& cross, std::uint32_t l, const std::vector<vistrum::Standing>& tables,
                       const QuotedLines& quoted, const vistrum::ContestRules* rules) {
  // The report runs from the heading, place and totals through the notes to the clock runs, then
  // the penalised duplicates, then the single findings. `rules` may be null; the contest line is
  // then left out.
  const vistrum::CrossLog& log = cross.Logs()[l];
  std::string out = "Cross-check of " + ShownText(log.call.empty() ? "-" : log.call) + " on " +
                    ShownText(log.band.empty() ? "-" : log.band) + " (" + vistrum::EscapedText(log.file) + ")\n";
  if (rules != nullptr && !rules->name.empty()) out += "Contest: " + ShownText(rules->name) + "\n";
  out += PlaceText(cross, l, tables) + "\n" + TotalsText(log) + "\n";
  for (const std::string& note : CrossNoteTexts(log)) out += "Note: " + note + "\n";
  const auto& runs = cross.ClockRuns();
  // `k` counts the runs of all logs, because each result's `run` is an index into that whole list;
  // numbering only this log's runs would match the wrong QSOs.
  for (std::uint32_t k = 0; k < runs.size(); ++k) {
    if (runs[k].log != l) continue;
    out += "\nline " + std::to_string(runs[k].firstLine) + ": " + ClockRunText(runs[k]) + "\n";
    for (std::uint32_t i = log.firstQso; i < log.endQso; ++i) {
      if (cross.Results()[i].run != k) continue;
      // A QSO in a clock run must have a partner QSO, as `other` is used here without a test for
      // kCrossNone.
      const vistrum::CrossQso& o = cross.Qsos()[cross.Results()[i].other];
      out += Quote(quoted, "your", l, cross.Qsos()[i].line) + Quote(quoted, "their", o.log, o.line);
    }
  }
  for (const vistrum::CrossDuplicate& d : cross.Duplicates()) {
    const vistrum::CrossQso& q = cross.Qsos()[d.qso];
    if (q.log != l || cross.Results()[d.qso].penalty == 0) continue;
    // A duplicateOf of 0 means that no earlier line is known, so the text names the D flag
    // instead.
    const std::string of = d.duplicateOf == 0 ? " (flagged D)" : " of line " + std::to_string(d.duplicateOf);
    out += "\nline " + std::to_string(q.line) + ": a duplicate" + of + " claims " +
           vistrum::Counted(static_cast<std::uint64_t>(d.claimed), "point") + ": a penalty of " +
           GroupedSigned(cross.Results()[d.qso].penalty) + "\n" + Quote(quoted, "your", l, q.line);
  }
  for (std::uint32_t i = log.firstQso; i < log.endQso; ++i) {
    // Passing true leaves out the clock-run QSOs, whose lines were already quoted above.
    if (!Listed(cross, i, true)) continue;
    CrossOther other = OtherSide(cross, i);
    out += "\nline " + std::to_string(cross.Qsos()[i].line) + ": " + FindingText(cross, i, other) + "\n" +
           Quote(quoted, "your", l, cross.Qsos()[i].line);
    const std::uint32_t o = cross.Results()[i].other;
    // Some findings have no QSO on the other side, such as a partner who sent no log; these quote
    // only the entrant's line.
    if (o != vistrum::kCrossNone) out += Quote(quoted, "their", cross.Qsos()[o].log, cross.Qsos()[o].line);
  }
  return out;
}

}  // namespace

int WriteCrossReports(const vistrum::CrossCheck& cross, const std::string& folder, const vistrum::ContestRules* rules,
                      const std::vector<bool>& fromStdin) {
  const std::vector<std::string> names = ReportNames(cross.Logs());
  const std::vector<vistrum::Standing> tables = vistrum::Standings(cross);
  // The names, tables and quoted lines are worked out once for all reports. Reading the quotes
  // before the first ReplaceFile also means that they come from the logs as they stood before any
  // report was written.
  const QuotedLines quoted = ReadQuotedLines(cross, fromStdin);
  int status = 0;
  for (std::uint32_t l = 0; l < cross.Logs().size(); ++l) {
    // An empty folder leaves the bare file name, and a folder that already ends in "/" gets no
    // second one: "out" and "out/" give the same path.
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + names[l];
    if (vistrum::FileResult written = vistrum::ReplaceFile(path, ReportText(cross, l, tables, quoted, rules));
        !written) {
      // A failed write does not stop the loop, so the other reports are still attempted. A later
      // success leaves the status alone, so it returns to 0 for no one.
      status = Error(written.reason(), 2);
    }
  }
  return status;
}

}  // namespace cli

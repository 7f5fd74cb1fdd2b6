// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli: distance, bearing and look-ups from a terminal, with the same
// arithmetic and query command as the window.
//
// Exit status: 0 success; 1 some input line or query failed; 2 bad usage.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_common.hpp"
#include "app/cli_query.hpp"
#include "app/cli_score.hpp"
#include "calldb/call_file.hpp"
#include "query/query.hpp"
#include "query/text_form.hpp"
#include "settings/settings.hpp"
#include "radio/radio.hpp"
#include "text/cp1252.hpp"
#include "text/text.hpp"

namespace {

constexpr const char kUsage[] =
    "Usage:\n"
    "  vistrum-cli qrb OWN OTHER...      distance and bearing from OWN to each OTHER\n"
    "  vistrum-cli qrb --batch           lines \"OWN OTHER\" on stdin -> \"DISTANCE BEARING\"\n"
    "  vistrum-cli nearest SQUARE OWN    the border sub-square of SQUARE nearest to OWN\n"
    "  vistrum-cli nearest --batch       lines \"SQUARE OWN\" on stdin -> locator\n"
    "  vistrum-cli query [--own LOCATOR] [--db FILE] [--tsv] [--] ENTRY...\n"
    "                                    look up call signs or locators as the window does;\n"
    "                                    own locator and database default to VISTRUM.INI\n"
    "  vistrum-cli score [--tsv | --json] [--] LOG.edi...\n"
    "                                    check EDI (REG1TEST) contest logs by the IARU Region 1\n"
    "                                    rule: a line per disagreement, a summary per log\n"
    "  vistrum-cli --help | --version\n"
    "\n"
    "OWN is a 6- or 8-character locator (JO65FR, JO65FR22); OTHER a 4-, 6- or\n"
    "8-character one; a 4-character square is first narrowed to a sub-square.\n"
    "Small letters count as capitals. Distances are whole km on the International\n"
    "ellipsoid of 1924, bearings whole degrees (0 to 360).\n"
    "\n"
    "score checks each log by the IARU Region 1 VHF rule: a QSO scores\n"
    "(floor(d) + 1) x the band multiplier (CQSOs's second part, else 1), d the km\n"
    "between the centres of PWWLo and the received locator on a sphere of 111.2 km\n"
    "a degree; 0 for the call ERROR, the dupe flag D, a received locator not of 6\n"
    "characters, or a call already counted in the log (a duplicate, flagged or\n"
    "not). Per log (\"-\" reads standard input):\n"
    "  FILE:LINE: CALL LOC claims P, rule gives Q     a QSO's points field\n"
    "  FILE:LINE: CALL LOC flagged N, rule gives ...  its new-square flag: N on the\n"
    "                    first counting QSO in each 4-character square\n"
    "  FILE:LINE: KEY claims X, the records give Y    a header claim: CQSOs QSOs\n"
    "                    that count, CQSOP points, CWWLs squares, CODXC the best\n"
    "                    DX call;locator;km (km floor(d) or floor(d) + 1)\n"
    "  FILE: CALL PWWLO BAND: V of R QSOs count, P points, S squares, ODX CALL LOC\n"
    "                    KM km (floor(d)), each with the header's claim beside it\n"
    "--tsv writes these as \"disagreement\" and \"log\" rows, --json one object a\n"
    "line (man vistrum-cli). Warnings on the file's form go to standard error.\n"
    "score exits 1 when some claim disagrees, 2 when a file is not an EDI log or\n"
    "cannot be read.\n";

int UsageError(const std::string& message) { return cli::UsageError("vistrum-cli", message); }

// Why `text` is not an own locator, or empty when it is one.
std::string OwnProblem(const std::string& text) {
  if (radio::IsLocator('N', text)) return {};
  return "own locator " + vistrum::Quoted(text) + " is not a 6- or 8-character locator";
}

std::string OtherProblem(const std::string& text) {
  if (radio::IsLocator('S', text)) return {};
  return vistrum::Quoted(text) + " is not a 4-, 6- or 8-character locator";
}

std::string SquareProblem(const std::string& text) {
  if (radio::IsSquare4(text)) return {};
  return "square " + vistrum::Quoted(text) + " is not a 4-character square such as JO65";
}

// Output collected in one buffer and written in large blocks.
struct Output {
  void Add(std::string_view s) { cli::Out::Write(s); }
};

// Splits a batch line into exactly two words separated by spaces or tabs.
bool TwoWords(std::string_view line, std::string& first, std::string& second) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.size() != 2) return false;
  first = vistrum::UpperCaseText(words[0]);
  second = vistrum::UpperCaseText(words[1]);
  return true;
}

// Runs `handle` on each line of standard input (a CR before the LF is
// dropped) and writes its answer, or "error: ..." in its place. The answer
// is one line; 1 when any line failed.
template <typename Handler>
int Batch(Handler handle) {
  Output out;
  int status = 0;
  char* line = nullptr;
  std::size_t capacity = 0;
  ssize_t length;
  while ((length = ::getline(&line, &capacity, stdin)) >= 0) {
    std::string_view text(line, static_cast<std::size_t>(length));
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string answer, problem;
    if (handle(text, answer, problem)) {
      out.Add(answer);
    } else {
      out.Add("error: ");
      out.Add(problem);
      status = 1;
    }
    out.Add("\n");
  }
  std::free(line);
  return status;
}

// One line "OWN OTHER" -> "DISTANCE BEARING", the integers as computed.
bool QrbLine(std::string_view line, std::string& answer, std::string& problem) {
  std::string own, other;
  if (!TwoWords(line, own, other)) {
    problem = "expected two locators \"OWN OTHER\"";
    return false;
  }
  problem = OwnProblem(own);
  if (problem.empty() && !radio::IsLocator('N', other)) {
    problem = vistrum::Quoted(other) + " is not a 6- or 8-character locator";
  }
  if (!problem.empty()) return false;
  const radio::QrbQtfResult r = radio::QrbQtf(own, other);
  answer = std::to_string(r.qrb) + " " + std::to_string(r.qtf);
  return true;
}

// The narrowed locator of `square` (capitals) seen from `own`.
bool Nearest(const std::string& square, const std::string& own, std::string& answer, std::string& problem) {
  problem = SquareProblem(square);
  if (problem.empty()) problem = OwnProblem(own);
  if (!problem.empty()) return false;
  answer = radio::NearestSubsquare(square, radio::LocatorToLatLon(own));
  return true;
}

// One line "SQUARE OWN" -> the narrowed locator.
bool NearestLine(std::string_view line, std::string& answer, std::string& problem) {
  std::string square, own;
  if (!TwoWords(line, square, own)) {
    problem = "expected \"SQUARE OWN\"";
    return false;
  }
  return Nearest(square, own, answer, problem);
}

int QrbCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--batch") return Batch(QrbLine);
  if (args.size() < 2) return UsageError("qrb needs OWN and at least one OTHER locator, or --batch");
  const std::string own = vistrum::UpperCaseText(args[0]);
  if (std::string p = OwnProblem(own); !p.empty()) return UsageError(p);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (std::string p = OtherProblem(vistrum::UpperCaseText(args[i])); !p.empty()) return UsageError(p);
  }
  // The window's locator query, on plain strings: narrowing, display forms.
  vistrum::CallDatabase noDatabase;
  Output out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    vistrum::TextForm form;
    form.own = own;
    form.entry = vistrum::UpperCaseText(args[i]);
    vistrum::RunQuery(form, noDatabase);
    out.Add(vistrum::Cp1252ToUtf8(form.Result(vistrum::ResultLabel::lb_WWL1) + "\t" +
                               form.Result(vistrum::ResultLabel::lb_QRB1) + "\t" +
                               form.Result(vistrum::ResultLabel::lb_QTF1) + "\n"));
  }
  return 0;
}

int NearestCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--batch") return Batch(NearestLine);
  if (args.size() != 2) return UsageError("nearest needs SQUARE and OWN, or --batch");
  std::string answer, problem;
  if (!Nearest(vistrum::UpperCaseText(args[0]), vistrum::UpperCaseText(args[1]), answer, problem)) return UsageError(problem);
  cli::Out::Write(answer + "\n");
  return 0;
}

// The commands, one line each.
int Dispatch(const std::string& command, const std::vector<std::string>& args) {
  if (command == "qrb") return QrbCommand(args);
  if (command == "nearest") return NearestCommand(args);
  if (command == "query") return QueryCommand(args);
  if (command == "score") return ScoreCommand(args);
  return UsageError("unknown command " + vistrum::Quoted(command));
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  std::vector<std::string> args;
  if (const int status = cli::Front("vistrum-cli", kUsage, argc, argv, command, args); status >= 0) return status;
  return cli::FinishStdout(Dispatch(command, args));
}

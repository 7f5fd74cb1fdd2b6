// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli qrb and nearest. The figures are radio's: MeasurePath under
// the model asked for, and NearestSubsquare for a 4-character square, which
// is narrowed as the window narrows it (towards the own locator, whatever
// the model) before it is measured.

#include "app/cli_qrb.hpp"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_common.hpp"
#include "app/cli_notes.hpp"
#include "radio/radio.hpp"
#include "text/cp1252.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

constexpr char kQrbUsage[] =
    "  vistrum-cli qrb OWN OTHER... [--model M] [--long] [--unit U]\n"
    "                        distance and bearing from OWN to each OTHER\n"
    "  vistrum-cli qrb --batch [--model M] [--long] [--unit U]\n"
    "                        lines \"OWN OTHER\" on stdin -> \"DISTANCE BEARING\"\n";

constexpr char kNearestUsage[] =
    "  vistrum-cli nearest [--] SQUARE OWN\n"
    "                        the border sub-square of SQUARE that the window's\n"
    "                        walk towards OWN finds (not always the nearest one)\n"
    "  vistrum-cli nearest --batch\n"
    "                        lines \"SQUARE OWN\" on stdin -> locator\n";

constexpr char kQrbNote[] =
    "qrb options:\n"
    "  --model window    the window's figures (the default): whole km on the\n"
    "                    International ellipsoid of 1924, bearings 0 to 360;\n"
    "                    \"~\" for points closer than about 1.5 km\n"
    "  --model iaru      the IARU Region 1 contest rule: floor(d) + 1 km, d on\n"
    "                    a sphere of 111.2 km a degree; bearings 0 to 359\n"
    "  --model geodesic  the WGS84 geodesic (GeographicLib); bearings 0 to 359\n"
    "  --long            the long path, the other way round the same circle\n"
    "                    or ellipse (not with geodesic)\n"
    "  --unit km|mi      kilometres (default) or statute miles (not with iaru)\n";

struct QrbOptions {
  bool batch = false;
  std::optional<std::string> model, unit;  // window, km when not given
  bool longPath = false;
  std::vector<std::string> words;
};

struct NearestOptions {
  bool batch = false;
  std::vector<std::string> words;
};

// At most `max` words of `line` between spaces and tabs; returns how many
// there are, counting up to max + 1 so that a caller sees a word too many.
std::size_t SplitWords(std::string_view line, std::string_view* words, std::size_t max) {
  std::size_t count = 0, i = 0;
  while (i < line.size() && count <= max) {
    while (i < line.size() && vistrum::IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !vistrum::IsBlank(line[i])) ++i;
    if (i == start) break;
    if (count < max) words[count] = line.substr(start, i - start);
    ++count;
  }
  return count;
}

// Why `written` is no own locator, or empty when it is one.
std::string OwnProblem(std::string_view written) {
  std::string p = LocatorProblem(written, {6, 8});
  return p.empty() ? p : "own locator " + p;
}

std::string SquareProblem(std::string_view written) {
  std::string p = LocatorProblem(written, {4});
  return p.empty() ? p : "square " + p;
}

// `other` (capitals) as measured: a 4-character square narrowed towards
// `own` as the window's locator query does; anything else as it is.
std::string Narrowed(const std::string& other, const std::string& own) {
  if (other.size() != 4) return other;
  return radio::NearestSubsquare(other, radio::LocatorToLatLon(own));
}

// The path query the options ask for, or the problem ("" when none).
std::string PathQueryOf(const QrbOptions& a, radio::PathQuery& query) {
  const std::string model = a.model.value_or("window");
  if (model == "window") {
    query.model = radio::Model::kWindow;
  } else if (model == "iaru") {
    query.model = radio::Model::kIaru;
  } else if (model == "geodesic") {
    query.model = radio::Model::kGeodesic;
  } else {
    return "unknown model " + vistrum::Quoted(model) + " (window, iaru or geodesic)";
  }
  const std::string unit = a.unit.value_or("km");
  if (unit == "km") {
    query.unit = radio::Unit::kKm;
  } else if (unit == "mi") {
    query.unit = radio::Unit::kMi;
  } else {
    return "unknown unit " + vistrum::Quoted(unit) + " (km or mi)";
  }
  query.longPath = a.longPath;
  if (const char* refusal = radio::PathQueryRefusal(query)) return refusal;
  return {};
}

// The display forms of a result: the window's ("846 km", "184°", or "~"
// twice for a distance of 0) for its own model, in either unit; the plain
// whole numbers with their unit for the other models, where 0 is a figure
// like any other.
void AddShown(std::string& row, const radio::PathResult& r, const radio::PathQuery& q) {
  if (q.model == radio::Model::kWindow && r.distance == 0) {
    row += "\t~\t~";
    return;
  }
  row += "\t" + std::to_string(r.distance) + (q.unit == radio::Unit::kMi ? " mi" : " km");
  row += "\t" + std::to_string(r.bearing) + vistrum::Cp1252ToUtf8("\xB0");
}

// The narrowed locator of a square seen from an own locator, each as
// written; false with the problem in `answer`.
bool Nearest(std::string_view squareWritten, std::string_view ownWritten, std::string& answer) {
  const std::string square = vistrum::UpperCaseText(squareWritten);
  const std::string own = vistrum::UpperCaseText(ownWritten);
  if (!radio::IsSquare4(square)) {
    answer = SquareProblem(squareWritten);
    return false;
  }
  if (!radio::IsLocator('N', own)) {
    answer = OwnProblem(ownWritten);
    return false;
  }
  answer = Narrowed(square, own);
  return true;
}

int RunStdinBatch(const std::function<bool(std::string_view, std::string&)>& answer) {
  const auto input = StdinSource();
  const BatchOutcome outcome = RunBatch(*input, answer, [](std::string_view s) { Out::Write(s); });
  if (!outcome.read) {
    Out::Flush();
    return Error(outcome.read.reason(), 2);
  }
  return outcome.status;
}

}  // namespace

bool QrbLine(std::string_view line, const radio::PathQuery& query, std::string& answer) {
  std::string_view words[2];
  if (SplitWords(line, words, 2) != 2) {
    answer = "expected two locators \"OWN OTHER\"";
    return false;
  }
  const std::string own = vistrum::UpperCaseText(words[0]);
  const std::string other = vistrum::UpperCaseText(words[1]);
  if (!radio::IsLocator('N', own)) {
    answer = OwnProblem(words[0]);
    return false;
  }
  if (!radio::IsLocator('S', other)) {
    answer = LocatorProblem(words[1], {4, 6, 8});
    return false;
  }
  const radio::PathResult r = radio::MeasurePath(own, other.size() == 4 ? Narrowed(other, own) : other, query);
  // "DISTANCE BEARING" written in place: a batch answers a line each, and
  // temporaries per line are most of its time beside the arithmetic.
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, r.distance).ptr;
  *end++ = ' ';
  end = std::to_chars(end, digits + sizeof digits, r.bearing).ptr;
  answer.assign(digits, end);
  return true;
}

bool NearestLine(std::string_view line, std::string& answer) {
  std::string_view words[2];
  if (SplitWords(line, words, 2) != 2) {
    answer = "expected \"SQUARE OWN\"";
    return false;
  }
  return Nearest(words[0], words[1], answer);
}

BatchOutcome RunBatch(vistrum::ByteSource& source, const std::function<bool(std::string_view, std::string&)>& answer,
                      const std::function<void(std::string_view)>& emit) {
  BatchOutcome outcome;
  std::string text;
  outcome.read = vistrum::ForEachLine(source, kMaxLine, [&](std::string_view line, std::uint64_t number, bool tooLong) {
    if (number == 1) line = vistrum::DropByteOrderMark(line);
    bool ok = false;
    if (tooLong) {
      text = "line too long";
    } else {
      ok = answer(line, text);
    }
    if (!ok) {
      text = "error: line " + std::to_string(number) + ": " + text;
      outcome.status = 1;
    }
    text += '\n';
    emit(text);
  });
  return outcome;
}

namespace {

int RunQrb(const QrbOptions& a) {
  radio::PathQuery query;
  if (std::string p = PathQueryOf(a, query); !p.empty()) return UsageError(p);
  if (a.batch) {
    if (!a.words.empty()) {
      return UsageError("qrb --batch reads its locators from standard input: unexpected " +
                                    vistrum::Quoted(a.words.front()));
    }
    return RunStdinBatch([&query](std::string_view line, std::string& out) { return QrbLine(line, query, out); });
  }
  if (a.words.size() < 2) return UsageError("qrb needs OWN and at least one OTHER locator, or --batch");
  const std::string own = vistrum::UpperCaseText(a.words[0]);
  if (!radio::IsLocator('N', own)) return Error(OwnProblem(a.words[0]), 2);
  // Every good locator gets its row; each bad one an error line, and the
  // status 1 at the end.
  int status = 0;
  for (std::size_t i = 1; i < a.words.size(); ++i) {
    const std::string other = vistrum::UpperCaseText(a.words[i]);
    if (!radio::IsLocator('S', other)) {
      status = Error(LocatorProblem(a.words[i], {4, 6, 8}), 1);
      continue;
    }
    const std::string measured = Narrowed(other, own);
    std::string row = measured;  // a valid locator: nothing to escape
    AddShown(row, radio::MeasurePath(own, measured, query), query);
    Out::Write(row + "\n");
  }
  return status;
}

int RunNearest(const NearestOptions& a) {
  if (a.batch) {
    if (!a.words.empty()) {
      return UsageError("nearest --batch reads its squares from standard input: unexpected " +
                                    vistrum::Quoted(a.words.front()));
    }
    return RunStdinBatch(NearestLine);
  }
  if (a.words.size() != 2) return UsageError("nearest needs SQUARE and OWN, or --batch");
  std::string answer;
  if (!Nearest(a.words[0], a.words[1], answer)) return Error(answer, 2);
  Out::Write(answer + "\n");
  return 0;
}

}  // namespace

Command QrbCommand() {
  return MakeCommand<QrbOptions>(
      {"qrb", "distance and bearing between locators", kQrbUsage, {kLocatorNote, kQrbNote, kBatchNote, kCliExitNote},
       false},
      {Flag("batch", &QrbOptions::batch), Value("model", &QrbOptions::model), Flag("long", &QrbOptions::longPath),
       Value("unit", &QrbOptions::unit)},
      RunQrb);
}

Command NearestCommand() {
  return MakeCommand<NearestOptions>({"nearest", "the border sub-square the window narrows a square to",
                                      kNearestUsage, {kLocatorNote, kBatchNote, kCliExitNote}, false},
                                     {Flag("batch", &NearestOptions::batch)}, RunNearest);
}

}  // namespace cli

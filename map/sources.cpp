// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/sources.hpp"

#include <sys/stat.h>

#include <memory>
#include <string_view>
#include <unordered_map>

#include "calldb/call_file.hpp"
#include "contest/edi_score.hpp"
#include "edi/edi_log.hpp"
#include "files/byte_source.hpp"
#include "query/query.hpp"
#include "query/text_form.hpp"
#include "radio/radio.hpp"
#include "stations/station_format.hpp"
#include "stations/station_source.hpp"
#include "text/cp1252.hpp"
#include "text/text.hpp"

namespace vistrum::map {
namespace {

// The locator a map places a station at, from its locators in order of
// preference (capitals, checked): the first of 6 or 8 characters, else the
// first square narrowed towards `own`; empty when there is none (or only a
// square and no own locator).
std::string PlaceOf(std::string_view loc1, std::string_view loc2, const std::string& own) {
  // Both locators are tried for a full one before either square is considered, so a full loc2 wins
  // over a loc1 that is only a square.
  for (const std::string_view loc : {loc1, loc2}) {
    if (radio::IsLocator('N', loc)) return std::string(loc);
  }
  // Narrowing a square needs a point to narrow towards; returning here also keeps an empty `own`
  // from LocatorToLatLon.
  if (own.empty()) return {};
  for (const std::string_view loc : {loc1, loc2}) {
    if (radio::IsSquare4(loc)) return radio::NearestSubsquare(loc, radio::LocatorToLatLon(own));
  }
  return {};
}

// The stations of a station reader, each call once. A database holds each
// call once already (its records are sorted by call, and the builder
// merged them), so its stations are taken as they come.
class MapSink : public StationSink {
 public:
  // Keeps references to `own` and `input`, so both must outlive the sink. `unique` skips the
  // lookup by call and appends every placed station.
  MapSink(const std::string& own, MapInput& input, bool unique) : own_(own), input_(input), unique_(unique) {}

  void Sighting(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) override {
    const std::string place = PlaceOf(loc1, loc2, own_);
    if (place.empty()) {
      // Counts sightings, not distinct calls: a call read twice without a place adds 2. Such a
      // sighting never reaches seen_, so it cannot displace a locator found earlier, even when it
      // is newer.
      ++input_.withoutLocator;
      return;
    }
    if (unique_) {
      input_.stations.push_back(MapStation{std::string(call), place, false});
      ++stations_;
      return;
    }
    // The index is the position the station gets from the push_back below, so it must be taken
    // before that. It stays right because stations are only appended while reading. seen_ belongs
    // to this sink, so calls are merged within one source, not across several.
    const auto [it, added] = seen_.try_emplace(std::string(call), Seen{input_.stations.size(), when});
    if (added) {
      input_.stations.push_back(MapStation{std::string(call), place, false});
      ++stations_;
    } else if (when > it->second.when) {
      // Only a strictly newer sighting moves the station: times 100, 300, 200 leave it at the
      // locator of 300. The station keeps its place in the list.
      it->second.when = when;
      input_.stations[it->second.index].locator = place;
    }
  }

  // Only the number is kept; AddFileSource turns the errors into a single warning.
  void Problem(const InputPlace&, bool error, std::string) override { ++(error ? errors_ : warnings_); }

  std::uint64_t stations_ = 0, errors_ = 0, warnings_ = 0;

 private:
  struct Seen {
    std::size_t index;
    std::uint64_t when;
  };
  const std::string& own_;
  MapInput& input_;
  bool unique_;
  std::unordered_map<std::string, Seen> seen_;
};

// The counting QSOs of an EDI log, by line for the ODX.
class QsoSink : public ScoreSink {
 public:
  explicit QsoSink(MapInput& input) : input_(input) {}

  void Qso(const QsoScore& qso) override {
    if (qso.verdict != QsoVerdict::kCounts) return;
    // Must come before the push_back, while size() is still the index of the station about to be
    // added.
    lines_.emplace(qso.line, input_.stations.size());
    input_.stations.push_back(MapStation{UpperCaseText(qso.call), UpperCaseText(qso.locator), false});
  }
  void Problem(std::uint64_t, std::string) override { ++warnings_; }

  // Call it after the whole log is scored, when lines_ is filled. A line that holds no counting
  // QSO marks nothing.
  void MarkOdx(std::uint64_t line) {
    if (const auto it = lines_.find(line); it != lines_.end()) input_.stations[it->second].odx = true;
  }

  std::uint64_t warnings_ = 0;

 private:
  MapInput& input_;
  std::unordered_map<std::uint64_t, std::size_t> lines_;
};

// "20240302" as "2024-03-02"; anything else as written.
std::string ShownDate(std::string_view date) {
  date = TrimBlanks(date);
  // Only the form is checked, eight digits, not whether month and day exist.
  if (date.size() != 8 || date.find_first_not_of("0123456789") != std::string_view::npos) return std::string(date);
  return std::string(date.substr(0, 4)) + "-" + std::string(date.substr(4, 2)) + "-" + std::string(date.substr(6, 2));
}

// Scores the log straight into `input`, then marks the ODX, whose line is known only once scoring
// has ended. When scoring fails, no part is added and the EDI call and locator stay as they were,
// but stations added up to then remain.
FileResult AddEdiLog(ByteSource& source, MapInput& input, const MapWarn& warn) {
  QsoSink sink(input);
  LogScore score;
  if (FileResult r = ScoreEdiLog(source, sink, score); !r) return r;
  if (score.hasOdx) sink.MarkOdx(score.odxLine);
  input.ediCall = UpperCaseText(TrimBlanks(score.call));
  input.ediLocator = UpperCaseText(TrimBlanks(score.ownLocator));

  std::string part = Cp1252ToUtf8(score.contestName.empty() ? source.Name() : score.contestName);
  const std::string first = ShownDate(EdiSubfield(score.tdate, 0));
  const std::string last = ShownDate(EdiSubfield(score.tdate, 1));
  // A second date is shown only when it differs from the first: 20240302 and 20240303 give ",
  // 2024-03-02 to 2024-03-03", a one-day contest a single date. Without a first date the second is
  // not shown either.
  if (!first.empty()) part += ", " + Cp1252ToUtf8(first) + (last.empty() || last == first ? "" : " to " + Cp1252ToUtf8(last));
  if (!score.band.empty()) part += ", " + Cp1252ToUtf8(score.band);
  input.parts.push_back(part + ": " + Counted(score.valid, "counting QSO"));
  if (sink.warnings_ != 0) {
    warn(source.Name() + ": " + Counted(sink.warnings_, "warning") +
         " on the log (vistrum-cli score shows them)");
  }
  return {};
}

}  // namespace

// The order decides: an existing name is a file even if it also reads as a call or locator. A
// missing name with a dot still counts as a file, so that "missing.adi" fails on opening rather
// than being looked up as a call.
bool IsFileSource(const std::string& word) {
  if (word == "-") return true;
  struct stat st {};
  if (::stat(word.c_str(), &st) == 0) return true;
  return !radio::IsLocator('S', UpperCaseText(word)) && word.find('.') != std::string::npos;
}

FileResult AddFileSource(const std::string& path, const std::string& own, MapInput& input, const MapWarn& warn) {
  std::unique_ptr<FdSource> file;
  if (FileResult r = OpenInput(path, file); !r) return r;
  StationInput in(*file);
  if (FileResult r = in.Peek(); !r) return r;
  // Reading goes on through `in`, not `file`, since Peek has already looked at the start to tell
  // the format. `file` must outlive both.
  ByteSource& source = in.Source();
  const StationFormat format = DetectStationFormat(in.Head());
  if (format == StationFormat::kEdi) return AddEdiLog(source, input, warn);

  // withoutLocator runs on over all sources, so the warning below needs the difference: 5 before
  // and 8 after means 3 from this file.
  const std::uint64_t before = input.withoutLocator;
  MapSink sink(own, input, format == StationFormat::kDatabase);
  const ReaderSummary summary = ReadStations(format, source, sink);
  if (!summary.read) return summary.read;
  input.parts.push_back(Cp1252ToUtf8(source.Name()) + ": " + Counted(sink.stations_, "station"));
  if (sink.errors_ != 0) {
    warn(source.Name() + ": " + StationFormatName(format) + ", " + Counted(sink.errors_, "item") +
         " skipped (vistrum-calldb build shows why)");
  }
  if (input.withoutLocator != before) {
    warn(source.Name() + ": " + Counted(input.withoutLocator - before, "call") + " without a locator to draw");
  }
  return {};
}

// Runs the query on the entry in capitals and reads the answer back from the form's result fields.
// A locator yields a station with an empty call, a call sign one with the call as the query gives
// it.
ResolvedEntry ResolveEntry(const std::string& entry, const std::string& own, CallDatabase& calls) {
  TextForm form;
  form.own = own;
  form.entry = UpperCaseText(entry);
  const std::string typed = form.entry;
  const bool ok = RunQuery(form, calls);
  const std::string& call = form.Result(ResultLabel::lb_Call);
  const std::string& wwl1 = form.Result(ResultLabel::lb_WWL1);
  if (radio::IsLocator('S', typed)) {
    // The query's own success matters only for a locator; for a call the result texts decide
    // below.
    if (!ok) return {{}, FileResult::Failure("cannot place " + Quoted(typed) + " without an own locator")};
    return {MapStation{{}, wwl1, false}, {}};
  }
  if (call == kCallNotFound || call.empty()) return {{}, FileResult::Failure("unknown call " + Quoted(typed))};
  // The query's two locators go through the same choice as those of a file, so a full second one
  // is preferred to a square in the first.
  const std::string place = PlaceOf(wwl1, form.Result(ResultLabel::lb_WWL2), own);
  if (place.empty()) return {{}, FileResult::Failure(Quoted(typed) + " has no locator in the database")};
  return {MapStation{call, place, false}, {}};
}

std::string SourceLine(const MapInput& input) {
  std::string line;
  for (const std::string& part : input.parts) line += (line.empty() ? "" : "; ") + part;
  // Entries come last, as one count for all of them: a part "log.adi: 12 stations" and 2 entries
  // give "log.adi: 12 stations; 2 stations given". With neither parts nor entries the line is
  // empty.
  if (input.entries != 0) {
    line += (line.empty() ? "" : "; ") + Counted(input.entries, "station", "stations") + " given";
  }
  return line;
}

}  // namespace vistrum::map

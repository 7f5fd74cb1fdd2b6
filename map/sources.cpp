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
#include "stations/adif_reader.hpp"
#include "stations/adx_reader.hpp"
#include "radio/radio.hpp"
#include "stations/station_format.hpp"
#include "stations/station_source.hpp"
#include "text/cp1252.hpp"
#include "text/text.hpp"

namespace vistrum::map {
namespace {

// The stations a map draws for one record's locators in order of
// preference (capitals, checked): each 6- or 8-character one as it is, each
// square narrowed towards `own` (none without an own locator), a locator
// that repeats the first drawn once; the second drawn marked.
std::vector<MapStation> PlacesOf(std::string_view call, std::string_view loc1, std::string_view loc2,
                                 const std::string& own) {
  std::vector<MapStation> places;
  for (const std::string_view loc : {loc1, loc2}) {
    MapStation s{std::string(call), std::string(loc)};
    if (radio::IsSquare4(loc)) {
      if (own.empty()) continue;
      s.locator = radio::NearestSubsquare(loc, radio::LocatorToLatLon(own));
      s.square = std::string(loc);
    } else if (!radio::IsLocator('N', loc)) {
      continue;
    }
    if (!places.empty() && places[0].locator == s.locator) continue;
    s.second = !places.empty();
    places.push_back(std::move(s));
  }
  return places;
}

// The square of a checked locator (4, 6 or 8 characters), for counting.
std::string SquareOf(std::string_view locator) { return UpperCaseText(locator.substr(0, 4)); }

// The stations of a station reader, each call once on each band. A
// database holds each call once already (its records are sorted by call,
// and the builder merged them), so its stations are taken as they come.
// A log's sightings count their squares.
class MapSink : public StationSink {
 public:
  MapSink(const std::string& own, MapInput& input, bool unique, bool log)
      : own_(own), input_(input), unique_(unique), log_(log) {}

  // The band of the sighting given next (of a log's QSO), or empty.
  std::string band;

  void Sighting(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) override {
    std::vector<MapStation> places = PlacesOf(call, loc1, loc2, own_);
    if (places.empty()) {
      ++input_.withoutLocator;
      return;
    }
    if (log_) {
      const std::string_view first = radio::IsSquare4(loc1) || radio::IsLocator('N', loc1) ? loc1 : loc2;
      ++input_.worked[SquareOf(first)];
    }
    for (MapStation& s : places) s.band = band;
    if (unique_) {
      Append(std::move(places));
      return;
    }
    const auto [it, added] = seen_.try_emplace(std::string(call) + '\0' + band, Seen{input_.stations.size(), 0, when});
    if (added) {
      it->second.count = places.size();
      Append(std::move(places));
    } else if (when > it->second.when) {
      // The newest sighting's locators, where its earlier one stood.
      it->second.when = when;
      for (std::size_t k = 0; k < it->second.count && k < places.size(); ++k) {
        input_.stations[it->second.index + k] = places[k];
      }
    }
  }

  // Only the number is kept; AddFileSource turns the errors into a single warning.
  void Problem(const InputPlace&, bool error, std::string) override { ++(error ? errors_ : warnings_); }

  std::uint64_t stations_ = 0, errors_ = 0, warnings_ = 0;

 private:
  void Append(std::vector<MapStation> places) {
    ++stations_;
    for (MapStation& s : places) input_.stations.push_back(std::move(s));
  }

  struct Seen {
    std::size_t index, count;
    std::uint64_t when;
  };
  const std::string& own_;
  MapInput& input_;
  bool unique_, log_;
  std::unordered_map<std::string, Seen> seen_;
};

// The ADIF station reader asks its record reader for the fields it reads;
// the map wants each QSO's BAND as well. This reader asks for BAND after
// them and notes each record's band in the sink before the record goes on
// to the station reader (which reads only its own fields, by their place),
// so that the sighting it gives knows its band.
class BandTap final : public AdifRecordSink {
 public:
  BandTap(AdifRecordSink& inner, std::size_t at, MapSink& bands) : inner_(inner), at_(at), bands_(bands) {}
  void Record(const AdifRecord& record) override {
    bands_.band = record.given[at_] ? EdiBandName(TrimBlanks(record.values[at_], " ")) : "";
    inner_.Record(record);
  }
  void Problem(const InputPlace& where, bool error, std::string message) override {
    inner_.Problem(where, error, std::move(message));
  }

 private:
  AdifRecordSink& inner_;
  std::size_t at_;
  MapSink& bands_;
};

// The stations of `format` read from `source` into `sink`, a log's with
// their bands.
ReaderSummary ReadMapStations(StationFormat format, ByteSource& source, MapSink& sink) {
  if (format != StationFormat::kAdif && format != StationFormat::kAdx) return ReadStations(format, source, sink);
  const auto records = format == StationFormat::kAdif ? ReadAdifRecords : ReadAdxRecords;
  return ReadAdifStations(
      source,
      [&](ByteSource& in, const AdifFieldSet& fields, AdifRecordSink& stations) {
        AdifFieldSet more = fields;
        more.push_back("BAND");
        BandTap tap(stations, fields.size(), sink);
        return records(in, more, tap);
      },
      sink);
}

// The counting QSOs of an EDI log, by line for the ODX.
class QsoSink : public ScoreSink {
 public:
  explicit QsoSink(MapInput& input) : input_(input) {}

  void Qso(const QsoScore& qso) override {
    if (qso.verdict != QsoVerdict::kCounts) return;
    lines_.emplace(qso.line, input_.stations.size());
    input_.stations.emplace_back(UpperCaseText(qso.call), UpperCaseText(qso.locator));
    ++input_.worked[SquareOf(qso.locator)];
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

FileResult AddEdiLog(ByteSource& source, MapInput& input, const MapWarn& warn) {
  QsoSink sink(input);
  LogScore score;
  const std::size_t firstStation = input.stations.size();
  if (FileResult r = ScoreEdiLog(source, sink, score); !r) return r;
  if (score.hasOdx) sink.MarkOdx(score.odxLine);
  for (std::size_t i = firstStation; i < input.stations.size(); ++i) input.stations[i].band = score.band;
  input.ediCall = UpperCaseText(TrimBlanks(score.call));
  input.ediLocator = UpperCaseText(TrimBlanks(score.ownLocator));

  std::string part = Cp1252ToUtf8(score.contestName.empty() ? source.Name() : score.contestName);
  const std::string first = ShownDate(EdiSubfield(score.tdate, 0));
  const std::string last = ShownDate(EdiSubfield(score.tdate, 1));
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
  ByteSource& source = in.Source();
  const StationFormat format = DetectStationFormat(in.Head());
  if (format == StationFormat::kEdi) return AddEdiLog(source, input, warn);
  // A 0 byte is in no text of a station format (UTF-16 decoded), as build
  // tells a binary file: one line, rather than a map of nothing.
  if (format != StationFormat::kDatabase && LooksBinary(in.Head())) {
    return FileResult::Failure(source.Name() + " is a binary file, not station data (no EDI, ADIF or ADX log, call "
                               "list or history, nor a call database)");
  }

  const std::uint64_t before = input.withoutLocator;
  MapSink sink(own, input, format == StationFormat::kDatabase, IsLogFormat(format));
  const ReaderSummary summary = ReadMapStations(format, source, sink);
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

ResolvedEntry ResolveEntry(const std::string& entry, const std::string& own, CallDatabase& calls) {
  TextForm form;
  form.own = own;
  form.entry = UpperCaseText(entry);
  const std::string typed = form.entry;
  const bool ok = RunQuery(form, calls);
  const std::string& call = form.Result(ResultLabel::lb_Call);
  const std::string& wwl1 = form.Result(ResultLabel::lb_WWL1);
  if (radio::IsLocator('S', typed)) {
    if (!ok) return {{}, FileResult::Failure("cannot place " + Quoted(typed) + " without an own locator")};
    MapStation s({}, wwl1);
    if (radio::IsSquare4(typed)) s.square = typed;
    return {{std::move(s)}, {}};
  }
  if (call == kCallNotFound || call.empty()) return {{}, FileResult::Failure("unknown call " + Quoted(typed))};
  std::vector<MapStation> places = PlacesOf(call, wwl1, form.Result(ResultLabel::lb_WWL2), own);
  if (places.empty()) return {{}, FileResult::Failure(Quoted(typed) + " has no locator in the database")};
  return {std::move(places), {}};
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

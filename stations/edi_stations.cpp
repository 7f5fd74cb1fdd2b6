// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/edi_stations.hpp"

#include <string>

#include "edi/edi_log.hpp"
#include "stations/station_rules.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Turns an EDI log into station evidence while ReadEdiLog drives it through callbacks. Header
// lines are only stored until the records begin; then the log's own station is offered once as
// asserted, and each QSO after that as a seen sighting. TDate serves both: its first date dates
// the own station, and its period helps to date the QSOs. Offers and warnings go through out_, and
// Run returns the summary built up on the way, so an object serves one log.
class EdiStations : public EdiVisitor {
 public:
  explicit EdiStations(StationSink& sink) : out_(sink, summary_, "QSO") {}

  ReaderSummary Run(ByteSource& source) {
    summary_.read = ReadEdiLog(source, *this);
    return summary_;
  }

  void Header(std::uint64_t line, std::string_view key, std::string_view value) override {
    Keep(line, key, value, "PCall", pcall_);
    Keep(line, key, value, "PWWLo", pwwlo_);
    Keep(line, key, value, "TDate", tdate_);
  }

  void RecordsBegin(std::uint64_t line, std::string_view) override {
    // Worked out even when PCall is missing, since the QSO dates need it too.
    hasPeriod_ = tdate_.given && EdiTDatePeriod(tdate_.value, period_);
    if (!pcall_.given) {
      InputPlace where;
      where.line = line;
      out_.Warning(where, "no PCall line: the log's own station is not read");
      return;
    }
    InputPlace where;
    where.line = pcall_.line;
    // Without a PWWLo line its value is empty and the call is offered without a locator.
    out_.Offer(where, {"PCall", pcall_.value}, {"PWWLo", pwwlo_.value}, {}, OwnWhen(), Evidence::kAsserted);
  }

  void Qso(const EdiQso& qso) override {
    ++summary_.items;
    const std::string_view call = qso[kEdiCall];
    // Such an entry still counts in `items`, but gives no sighting and no date warning.
    if (EdiKeyIs(call, "ERROR")) return;
    InputPlace where;
    where.line = qso.line;
    const std::string_view date = qso[kEdiDate], time = qso[kEdiTime];
    const std::uint64_t when = EdiQsoWhen(date, time, hasPeriod_ ? &period_ : nullptr);
    // 0 stands for undated: the QSO is still offered, so its call and locator count.
    if (when == 0) {
      out_.Warning(where, "date " + Quoted(date) + " and time " + Quoted(time) +
                              " are not YYMMDD (or YYYYMMDD) and HHMM; the QSO is undated");
    }
    out_.Offer(where, {"call sign", call}, {"received WWL", qso[kEdiReceivedWwl]}, {}, when, Evidence::kSeen);
  }

  void Problem(std::uint64_t line, std::string message) override {
    InputPlace where;
    where.line = line;
    out_.Warning(where, std::move(message));
  }

 private:
  struct Kept {
    bool given = false;
    std::uint64_t line = 0;
    std::string value;
  };

  // The first value of `name` (a header line given again is ignored, with a
  // warning).
  void Keep(std::uint64_t line, std::string_view key, std::string_view value, std::string_view name, Kept& kept) {
    if (!EdiKeyIs(key, name)) return;
    if (kept.given) {
      InputPlace where;
      where.line = line;
      out_.Warning(where, std::string(name) + " given again, first on line " + std::to_string(kept.line) +
                              "; the first kept");
      return;
    }
    kept = {true, line, std::string(value)};
  }

  std::uint64_t OwnWhen() {
    // A missing TDate gives 0 without a warning; only one that doesn't begin with a date is
    // reported.
    if (!tdate_.given) return 0;
    const std::uint64_t when = DayWhen(EdiSubfield(tdate_.value, 0));
    if (when == 0) {
      InputPlace where;
      where.line = tdate_.line;
      out_.Warning(where, "TDate " + Quoted(tdate_.value) + " does not begin with a date YYYYMMDD; the own station is undated");
    }
    return when;
  }

  // Declared before out_, which is constructed from it: members are initialised in order of
  // declaration.
  ReaderSummary summary_;
  StationOutput out_;
  Kept pcall_, pwwlo_, tdate_;
  // TDate's days, which choose the century of a YYMMDD date.
  bool hasPeriod_ = false;
  // Meaningful only while hasPeriod_ is true; Qso passes null otherwise.
  EdiPeriod period_;
};

}  // namespace

ReaderSummary ReadEdiStations(ByteSource& source, StationSink& sink) { return EdiStations(sink).Run(source); }

}  // namespace vistrum

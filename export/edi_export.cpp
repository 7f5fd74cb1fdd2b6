// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/edi_export.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

#include "calldb/problem_list.hpp"
#include "edi/edi_log.hpp"
#include "radio/radio.hpp"
#include "stations/adx_reader.hpp"
#include "stations/station_rules.hpp"
#include "contest/contest_rules.hpp"
#include "contest/edi_score.hpp"
#include "text/cp1252.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// The ADIF fields read, in the order of the values of a record.
enum Field : std::size_t {
  kCall, kDate, kTime, kBand, kFreq, kMode, kSubmode, kRstSent, kRstRcvd, kStx, kSrx, kStxString, kSrxString,
  kGrid, kMyGrid, kStation, kOperator, kDxcc, kFieldCount
};
// Must keep the order of Field, since values[f] and given[f] are read by its numbers; a name added
// here needs its enumerator at the same place.
const AdifFieldSet kFields = {"CALL", "QSO_DATE", "TIME_ON", "BAND", "FREQ", "MODE", "SUBMODE", "RST_SENT",
                              "RST_RCVD", "STX", "SRX", "STX_STRING", "SRX_STRING", "GRIDSQUARE",
                              "MY_GRIDSQUARE", "STATION_CALLSIGN", "OPERATOR", "DXCC"};

// The header keys of the format in the order loggers write them; true for
// those the export computes.
struct HeaderKey {
  const char* name;
  bool computed;
};
// Build writes the header in this order and EdiHeaderKey looks names up here, so one entry serves
// both. A new computed key without its own case in Build's write comes out as 0.
constexpr HeaderKey kHeaderKeys[] = {
    {"TName", false}, {"TDate", true},  {"PCall", false}, {"PWWLo", false}, {"PExch", false}, {"PAdr1", false},
    {"PAdr2", false}, {"PSect", false}, {"PBand", true},  {"PClub", false}, {"RName", false}, {"RCall", false},
    {"RAdr1", false}, {"RAdr2", false}, {"RPoCo", false}, {"RCity", false}, {"RCoun", false}, {"RPhon", false},
    {"RHBBS", false}, {"MOpe1", false}, {"MOpe2", false}, {"STXEq", false}, {"SPowe", false}, {"SRXEq", false},
    {"SAnte", false}, {"SAntH", false}, {"CQSOs", true},  {"CQSOP", true},  {"CWWLs", true},  {"CWWLB", true},
    {"CExcs", true},  {"CExcB", true},  {"CDXCs", true},  {"CDXCB", true},  {"CToSc", true},  {"CODXC", true},
};

// A field not given and one of blanks both come out empty, so callers test only for empty.
// Capitals let later comparisons ignore case.
std::string Trimmed(const AdifRecord& r, Field f) {
  return r.given[f] ? UpperCaseText(TrimBlanks(r.values[f], " ")) : std::string();
}

// A serial number as loggers write it in EDI: at least three digits.
std::string Serial(std::string_view digits) {
  // Leading zeros go first, though not the last digit, then zeros fill up to three: 0012 gives
  // 012, 000 stays 000 and 1234 is unchanged.
  std::size_t zeros = 0;
  while (zeros + 1 < digits.size() && digits[zeros] == '0') ++zeros;
  std::string s(digits.substr(zeros));
  while (s.size() < 3) s.insert(s.begin(), '0');
  return s;
}

// The value met most often, the first of those met equally often; empty
// values do not count.
std::string MostFrequent(const std::vector<std::string>& values) {
  std::unordered_map<std::string, std::size_t> count;
  std::string best;
  std::size_t bestCount = 0;
  for (const std::string& v : values) {
    if (v.empty()) continue;
    const std::size_t n = ++count[v];
    // Strictly greater, so the value that first reaches the highest count stays: A, B, B, A gives
    // B.
    if (n > bestCount) {
      bestCount = n;
      best = v;
    }
  }
  return best;
}

// An EDI field may hold no ";" and no control byte.
std::string FieldText(std::string_view text, bool& replaced) {
  // Works byte for byte, so the length stays. The flag is set but not cleared, which lets one flag
  // gather the result of many fields.
  std::string out(text);
  for (char& c : out) {
    if (c == ';' || IsControlByte(static_cast<unsigned char>(c))) {
      c = '?';
      replaced = true;
    }
  }
  return out;
}

}  // namespace

class EdiExport::Reader final : public AdifRecordSink {
 public:
  Reader(std::vector<Qso>& qsos, ExportSink& sink, std::string input)
      : qsos_(qsos), sink_(sink), input_(std::move(input)) {}

  void Problem(const InputPlace& where, bool error, std::string message) override {
    sink_.Format(input_, where, error, std::move(message));
  }

  void Record(const AdifRecord& r) override {
    Qso q;
    q.input = input_;
    q.where = r.where;
    q.call = Trimmed(r, kCall);
    const std::string date = Trimmed(r, kDate), time = Trimmed(r, kTime);
    const std::uint64_t when = AdifWhen(date, time);
    if (when != 0 && AdifTimeIsSound(time)) {
      q.minute = UtcMinute(static_cast<int>(when / 100000000), static_cast<int>(when / 1000000 % 100),
                           static_cast<int>(when / 10000 % 100), static_cast<int>(when / 100 % 100),
                           static_cast<int>(when % 100));
    }
    const std::string band = Trimmed(r, kBand);
    const std::string freq = Trimmed(r, kFreq);
    q.band = EdiBandName(!band.empty() ? band : freq);
    if (!EdiIsRegion1Band(q.band) && !freq.empty()) q.band = EdiBandName(freq);
    q.mode = Trimmed(r, kMode);
    q.submode = Trimmed(r, kSubmode);
    q.rstSent = Trimmed(r, kRstSent);
    q.rstReceived = Trimmed(r, kRstRcvd);
    q.serialSent = Trimmed(r, kStx);
    q.serialReceived = Trimmed(r, kSrx);
    q.stxString = Trimmed(r, kStxString);
    q.srxString = Trimmed(r, kSrxString);
    q.locator = Trimmed(r, kGrid);
    // The own locator as --wwl takes it, 8 characters cut to 6; any other
    // leaves the QSO out.
    q.ownLocatorGiven = r.given[kMyGrid] ? std::string(TrimBlanks(r.values[kMyGrid], " ")) : std::string();
    const std::string own = UpperCaseText(q.ownLocatorGiven);
    q.ownLocatorSound = own.empty() || radio::IsLocator6(own) || radio::IsLocator8(own);
    if (q.ownLocatorSound) q.ownLocator = own.substr(0, 6);
    q.stationCall = Trimmed(r, kStation);
    q.operatorCall = Trimmed(r, kOperator);
    const std::string dxcc = Trimmed(r, kDxcc);
    if (IsDigits(dxcc) && dxcc.size() <= 3) q.dxcc = std::stoi(dxcc);
    qsos_.push_back(std::move(q));
  }

 private:
  std::vector<Qso>& qsos_;
  ExportSink& sink_;
  std::string input_;
};

EdiExport::EdiExport(const EdiExportRequest& request) : request_(request) {}

// May be called for several inputs before Build: the QSOs add up in qsos_, each marked with the
// name of its source.
FileResult EdiExport::AddLog(ByteSource& source, bool adx, ExportSink& sink) {
  Reader reader(qsos_, sink, source.Name());
  return (adx ? ReadAdxRecords(source, kFields, reader) : ReadAdifRecords(source, kFields, reader)).read;
}

namespace {

// One QSO as its record is written, before and after the check.
struct Record {
  const void* qso = nullptr;
  std::string fields[kEdiFieldCount];
};

std::string RecordLine(const Record& r) {
  std::string line;
  // An empty field still gets its separator, so the fields behind it keep their places in the
  // line.
  for (std::size_t f = 0; f < kEdiFieldCount; ++f) {
    if (f != 0) line += ';';
    line += r.fields[f];
  }
  return line;
}

// What the check makes of each QSO, in record order.
struct Verdict {
  std::uint64_t line = 0;
  QsoVerdict verdict = QsoVerdict::kCounts;
  std::int64_t points = 0;
  bool newSquare = false;
};
// Collects what ScoreEdiLog reports for each QSO, which Build then matches with its own records by
// index. Problems are dropped here; Build itself names unusable calls and locators and missing
// serials.
class Verdicts final : public ScoreSink {
 public:
  std::vector<Verdict> qsos;
  void Qso(const QsoScore& q) override { qsos.push_back({q.line, q.verdict, q.points, q.newSquare}); }
  void Problem(std::uint64_t, std::string) override {}
};

// What the check gives a band's log, for its claims.
struct Claims {
  const LogScore* score = nullptr;  // null: the draft, claims left empty
  std::set<std::string> exchanges;
  std::set<int> countries;
  bool anyCountry = false;
};

// A header value and where it comes from, for the one line that refuses it.
struct HeaderValue {
  std::string value;
  std::string where;  // "log.adi: record 3 (byte 120): ", or empty for the command line
  std::string name;   // "STATION_CALLSIGN", "--call", "--set PClub", "name"
};

// Why `value` may not stand as the header line `key`, or empty: a control
// byte, more bytes (in Windows-1252) than the EDI reader reads in a line,
// and for PCall anything that is no call sign by the station rules.
std::string HeaderValueProblem(const std::string& key, const HeaderValue& v) {
  for (const char c : v.value) {
    if (IsControlByte(static_cast<unsigned char>(c))) return "holds " + ControlByteName(static_cast<unsigned char>(c));
  }
  bool lossy = false;
  const std::size_t room = kEdiMaxLine - key.size() - 1;  // "Key=" before it
  if (const std::size_t bytes = Utf8ToCp1252(v.value, lossy).size(); bytes > room) {
    return "is " + GroupedNumber(bytes) + " bytes long, longer than the " + GroupedNumber(room) +
           " an EDI reader reads";
  }
  CheckedCall checked;
  if (key == "PCall") {
    if (const FieldCheck check = CheckCallSign(v.value, checked); !check) {
      return check.reason != nullptr ? check.reason : "is no call sign";
    }
  }
  return {};
}

}  // namespace

// The phases of one Build, in order: the QSOs taken, the own station, the
// header, then per band the first pass, the draft check and the log.
class EdiExport::Building {
 public:
  Building(const EdiExport& exporter, ExportSink& sink)
      : request_(exporter.request_), qsos_(exporter.qsos_), sink_(sink) {}

  FileResult Run(std::vector<EdiBandLog>& logs);

 private:
  void Period();
  void Taken();
  FileResult OwnStation();
  FileResult Header();
  void FirstPass(const std::vector<const Qso*>& qsos, std::vector<Record>& records);
  void Received(const Qso& q, Record& r);
  FileResult DraftCheck(const std::string& band, std::vector<Record>& records, Verdicts& verdicts, LogScore& score);
  void Flags(const std::vector<const Qso*>& qsos, const Verdicts& verdicts, std::vector<Record>& records,
             Claims& claims);
  std::string Write(const std::string& band, const std::vector<Record>& records, const Claims& claims);
  FileResult BandLog(const std::string& band, const std::vector<const Qso*>& qsos, EdiBandLog& log);
  void Notes();

  const EdiExportRequest& request_;
  const std::vector<Qso>& qsos_;
  ExportSink& sink_;
  bool hasPeriod_ = false;
  std::int64_t from_ = 0, to_ = 0;
  bool rulesBands_ = false;
  std::vector<const Qso*> taken_;
  std::string call_, wwl_;
  HeaderValue callValue_;
  std::map<std::string, HeaderValue> given_;  // the header lines not computed, by key
  std::int64_t multiplier_ = 1;               // of the band being written
  std::string firstDay_, lastDay_;            // of TDate, of the band being written
  bool lossy_ = false, replaced_ = false, countriesUnknown_ = false;
  std::uint64_t modeless_ = 0;
  std::set<std::string> modelessModes_;
};

void EdiExport::Building::Period() {
  hasPeriod_ = request_.hasPeriod;
  from_ = request_.from;
  to_ = request_.to;
  if (!hasPeriod_ && request_.rules != nullptr && request_.rules->hasPeriod) {
    hasPeriod_ = true;
    from_ = request_.rules->start;
    to_ = request_.rules->end;
  }
  rulesBands_ = request_.rules != nullptr && !request_.rules->bands.empty();
}

// The QSOs of the period and the bands, each left out named or counted;
// a QSO whose own locator (MY_GRIDSQUARE) is no locator is named.
void EdiExport::Building::Taken() {
  std::uint64_t outside = 0, notVhf = 0, unlisted = 0;
  std::set<std::string> notVhfBands, unlistedBands;
  for (const Qso& q : qsos_) {
    if (q.minute < 0) {
      sink_.Qso(q.input, q.where, "no valid QSO_DATE and TIME_ON: left out");
      continue;
    }
    if (hasPeriod_ && (q.minute < from_ || q.minute >= to_)) {
      ++outside;
      continue;
    }
    if (!EdiIsRegion1Band(q.band)) {
      ++notVhf;
      notVhfBands.insert(q.band.empty() ? "no BAND or FREQ" : q.band);
      continue;
    }
    if (!request_.band.empty() && q.band != request_.band) continue;
    if (rulesBands_ && request_.rules->Band(q.band) == nullptr) {
      ++unlisted;
      unlistedBands.insert(q.band);
      continue;
    }
    if (!q.ownLocatorSound) {
      sink_.Qso(q.input, q.where, "MY_GRIDSQUARE " + Quoted(q.ownLocatorGiven) +
                                      " is not a 6- or 8-character locator: left out");
      continue;
    }
    taken_.push_back(&q);
  }
  if (outside != 0) sink_.Note(Counted(outside, "QSO") + " outside the contest period left out");
  if (notVhf != 0) {
    sink_.Note(Counted(notVhf, "QSO") + " on bands EDI logs do not take left out (" + Joined(notVhfBands) + ")");
  }
  if (!unlistedBands.empty()) {
    sink_.Note(Counted(unlisted, "QSO") + " on bands the rules do not list left out (" + Joined(unlistedBands) + ")");
  }
}

// PCall and PWWLo: given, or the most frequent of the QSOs taken; then the
// QSOs made from elsewhere are left out.
FileResult EdiExport::Building::OwnStation() {
  call_ = request_.call;
  wwl_ = request_.wwl;
  callValue_ = {call_, "", request_.callSource};
  if (call_.empty()) {
    std::vector<std::string> calls;
    for (const Qso* q : taken_) calls.push_back(!q->stationCall.empty() ? q->stationCall : q->operatorCall);
    call_ = MostFrequent(calls);
    for (std::size_t i = 0; i < calls.size() && !call_.empty(); ++i) {
      if (calls[i] != call_) continue;
      const Qso& q = *taken_[i];
      callValue_ = {call_, PlaceText(q.input, q.where) + ": ", !q.stationCall.empty() ? "STATION_CALLSIGN" : "OPERATOR"};
      break;
    }
  }
  if (wwl_.empty()) {
    std::vector<std::string> own;
    for (const Qso* q : taken_) own.push_back(q->ownLocator);
    wwl_ = MostFrequent(own);
  }
  if (taken_.empty()) return FileResult::Failure("no QSO to write");
  if (call_.empty()) return FileResult::Failure("no own call in the logs (STATION_CALLSIGN, OPERATOR): give --call");
  if (wwl_.empty()) return FileResult::Failure("no own locator in the logs (MY_GRIDSQUARE): give --wwl");
  std::map<std::string, std::uint64_t> elsewhere;
  std::vector<const Qso*> kept;
  for (const Qso* q : taken_) {
    if (!q->ownLocator.empty() && q->ownLocator != wwl_) {
      ++elsewhere[q->ownLocator];
      continue;
    }
    kept.push_back(q);
  }
  for (const auto& [loc, n] : elsewhere) {
    sink_.Note(Counted(n, "QSO") + " made from " + loc + " (MY_GRIDSQUARE), not " + wwl_ + ", left out; --wwl " +
               loc + " writes them");
  }
  taken_.swap(kept);
  if (taken_.empty()) return FileResult::Failure("no QSO to write from " + wwl_);
  std::stable_sort(taken_.begin(), taken_.end(), [](const Qso* a, const Qso* b) { return a->minute < b->minute; });
  return {};
}

// The header lines given, by key, each checked before anything is written:
// the first that may not stand is the failure, naming where it comes from.
FileResult EdiExport::Building::Header() {
  for (const auto& [key, value] : request_.header) given_[key] = {value, "", "--set " + key};
  if (request_.rules != nullptr && !request_.rules->name.empty() && given_.count("TName") == 0) {
    given_["TName"] = {request_.rules->name, request_.rulesSource.empty() ? "" : request_.rulesSource + ": ", "name"};
  }
  given_["PCall"] = callValue_;
  given_["PWWLo"] = {wwl_, "", "--wwl"};
  for (const HeaderKey& key : kHeaderKeys) {
    const auto it = given_.find(key.name);
    if (it == given_.end()) continue;
    const HeaderValue& v = it->second;
    if (const std::string problem = HeaderValueProblem(key.name, v); !problem.empty()) {
      const bool named = v.name.size() >= std::strlen(key.name) &&
                         v.name.compare(v.name.size() - std::strlen(key.name), std::string::npos, key.name) == 0;
      return FileResult::Failure(v.where + v.name + " " + Quoted(v.value) + " " + problem +
                                 (named ? "" : " (for " + std::string(key.name) + ")") + "; no log written");
    }
  }
  return {};
}

// The received serial, exchange and locator of a record.
void EdiExport::Building::Received(const Qso& q, Record& r) {
  // Serials: the number fields, else the string fields holding digits.
  const bool stx = IsDigits(q.serialSent);
  const std::string sent = stx ? q.serialSent : IsDigits(q.stxString) ? q.stxString : "";
  const bool srx = IsDigits(q.serialReceived);
  std::string received = srx ? q.serialReceived : "";
  std::string exchange;
  if (!q.srxString.empty()) {
    if (received.empty() && IsDigits(q.srxString)) {
      received = q.srxString;
    } else if (!IsDigits(q.srxString) || q.srxString != received) {
      exchange = FieldText(q.srxString, replaced_);
    }
  }
  r.fields[kEdiSentNumber] = sent.empty() ? "" : Serial(sent);
  r.fields[kEdiReceivedNumber] = received.empty() ? "" : Serial(received);
  r.fields[kEdiReceivedExchange] = exchange;
  if (received.empty()) sink_.Qso(q.input, q.where, "no received serial (SRX): the field left empty");
  std::string locator = q.locator.size() >= 8 ? q.locator.substr(0, 6) : q.locator;
  CheckedLocator checkedLocator;
  if (locator.size() != 6 || !CheckLocator(locator, checkedLocator) || checkedLocator.size != 6) {
    sink_.Qso(q.input, q.where,
              (q.locator.empty() ? std::string("no GRIDSQUARE")
                                 : "GRIDSQUARE " + Quoted(q.locator) + " is not a 6-character locator") +
                  ": 0 points");
    locator = FieldText(locator, replaced_);
  }
  r.fields[kEdiReceivedWwl] = locator;
}

// The records as the check will read them, without points and flags; the
// calls worked before give the D flags. (A record is never longer than the
// EDI reader reads: the log readers keep kAdifMaxValue bytes of a field.)
void EdiExport::Building::FirstPass(const std::vector<const Qso*>& qsos, std::vector<Record>& records) {
  records.assign(qsos.size(), Record());
  for (std::size_t i = 0; i < qsos.size(); ++i) {
    const Qso& q = *qsos[i];
    Record& r = records[i];
    r.qso = &q;
    r.fields[kEdiDate] = UtcDayText(q.minute).substr(2);
    r.fields[kEdiTime] = UtcClockText(q.minute);
    CheckedCall checked;
    if (CheckCallSign(q.call, checked) && q.call.find(';') == std::string::npos) {
      r.fields[kEdiCall] = std::string(checked.view());
    } else {
      r.fields[kEdiCall] = "ERROR";
      sink_.Qso(q.input, q.where, "CALL " + Quoted(q.call) + " is no call sign: written as ERROR, 0 points");
    }
    const int mode = ModeCode(q.mode, q.submode);
    if (mode == 0) {
      ++modeless_;
      modelessModes_.insert(q.mode.empty() ? "none" : q.mode);
    }
    r.fields[kEdiMode] = std::to_string(mode);
    r.fields[kEdiSentRst] = FieldText(q.rstSent, replaced_);
    r.fields[kEdiReceivedRst] = FieldText(q.rstReceived, replaced_);
    Received(q, r);
  }
}

// The check of the records, without points and flags, gives the points,
// squares, duplicates and ODX.
FileResult EdiExport::Building::DraftCheck(const std::string& band, std::vector<Record>& records, Verdicts& verdicts,
                                            LogScore& score) {
  const std::string draft = Write(band, records, Claims());
  MemorySource source(draft, 0, "draft");
  if (FileResult checked = ScoreEdiLog(source, verdicts, score); !checked) {
    return FileResult::Failure("the contest check refused the log written: " + checked.reason());
  }
  if (verdicts.qsos.size() != records.size()) {
    // Every header value was checked against what the check reads: name
    // the QSO of the first record it did not read where it was written.
    constexpr std::uint64_t kFirstRecordLine = std::size(kHeaderKeys) + 4;  // after [REG1TEST, [Remarks, [QSORecords
    std::size_t at = 0;
    while (at < verdicts.qsos.size() && verdicts.qsos[at].line == kFirstRecordLine + at) ++at;
    const Qso& q = *static_cast<const Qso*>(records[std::min(at, records.size() - 1)].qso);
    return FileResult::Failure(PlaceText(q.input, q.where) + ": the contest check did not read the EDI record written "
                               "from this QSO (CALL " + Quoted(q.call) + "; it read " +
                               GroupedNumber(verdicts.qsos.size()) + " of " + GroupedNumber(records.size()) +
                               " records); no log written");
  }
  return {};
}

// The points and flags the check gives, and the claims of exchanges and
// countries that only the written records give.
void EdiExport::Building::Flags(const std::vector<const Qso*>& qsos, const Verdicts& verdicts,
                                std::vector<Record>& records, Claims& claims) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    Record& r = records[i];
    const Qso& q = *qsos[i];
    const Verdict& v = verdicts.qsos[i];
    r.fields[kEdiPoints] = std::to_string(v.points);
    if (v.newSquare) r.fields[kEdiNewWwl] = "N";
    if (v.verdict == QsoVerdict::kDuplicate) r.fields[kEdiDupe] = "D";
    if (v.verdict != QsoVerdict::kCounts) continue;
    if (!r.fields[kEdiReceivedExchange].empty() &&
        claims.exchanges.insert(UpperCaseText(r.fields[kEdiReceivedExchange])).second) {
      r.fields[kEdiNewExchange] = "N";
    }
    int dxcc = q.dxcc;
    if (dxcc == 0 && request_.countries != nullptr) dxcc = request_.countries->Dxcc(r.fields[kEdiCall]);
    if (dxcc != 0) {
      claims.anyCountry = true;
      if (claims.countries.insert(dxcc).second) r.fields[kEdiNewDxcc] = "N";
    }
  }
}

// The whole log of a band; without a score (the draft) the claims are
// left empty.
std::string EdiExport::Building::Write(const std::string& band, const std::vector<Record>& records,
                                       const Claims& claims) {
  const LogScore* score = claims.score;
  std::string out = "[REG1TEST;1]\r\n";
  for (const HeaderKey& key : kHeaderKeys) {
    const std::string name = key.name;
    std::string v;
    if (name == "TDate") {
      v = firstDay_ + ";" + lastDay_;
    } else if (name == "PBand") {
      v = band;
    } else if (name == "CQSOs") {
      v = (score ? std::to_string(score->valid) : "") + ";" + std::to_string(multiplier_);
    } else if (!key.computed) {
      const auto it = given_.find(key.name);
      if (it != given_.end()) v = it->second.value;
    } else if (score == nullptr) {
    } else if (name == "CQSOP" || name == "CToSc") {
      v = std::to_string(score->points);
    } else if (name == "CWWLs") {
      v = std::to_string(score->squares) + ";0;1";
    } else if (name == "CExcs") {
      v = std::to_string(claims.exchanges.size()) + ";0;1";
    } else if (name == "CDXCs") {
      if (claims.anyCountry) v = std::to_string(claims.countries.size()) + ";0;1";
    } else if (name == "CODXC") {
      if (score->hasOdx) v = score->odxCall + ";" + UpperCaseText(score->odxLocator) + ";" + std::to_string(score->odxKm);
    } else {
      v = "0";  // the bonus claims: the rule gives none
    }
    out += name + "=" + Utf8ToCp1252(v, lossy_) + "\r\n";
  }
  out += "[Remarks]\r\n[QSORecords;" + std::to_string(records.size()) + "]\r\n";
  for (const Record& r : records) out += Utf8ToCp1252(RecordLine(r), lossy_) + "\r\n";
  return out;
}

void EdiExport::Building::Notes() {
  if (modeless_ != 0) {
    sink_.Note(Counted(modeless_, "QSO") + " in modes EDI has no code for (" + Joined(modelessModes_) + "): mode 0");
  }
  if (countriesUnknown_) {
    sink_.Note("no DXCC field in the logs and no country table (" + std::string(kCountryTablePath) +
               ", package hamradio-files): CDXCs and the new-country flags left empty");
  }
  if (lossy_) sink_.Note("characters Windows-1252 lacks written as \"?\"");
  if (replaced_) sink_.Note("\";\" and control bytes in fields written as \"?\"");
}

// The log of `band`, whose QSOs taken are `qsos`: the first pass, the
// draft check, the flags and claims, and the writer.
FileResult EdiExport::Building::BandLog(const std::string& band, const std::vector<const Qso*>& qsos,
                                        EdiBandLog& log) {
  multiplier_ = rulesBands_ ? request_.rules->Band(band)->multiplier : 1;
  firstDay_ = hasPeriod_ ? UtcDayText(from_) : UtcDayText(qsos.front()->minute);
  lastDay_ = hasPeriod_ ? UtcDayText(to_ - 1) : UtcDayText(qsos.back()->minute);
  std::vector<Record> records;
  FirstPass(qsos, records);
  Verdicts verdicts;
  LogScore score;
  if (FileResult draft = DraftCheck(band, records, verdicts, score); !draft) return draft;
  Claims claims;
  claims.score = &score;
  Flags(qsos, verdicts, records, claims);

  log.band = band;
  log.fileWord = BandFileWord(band);
  log.bytes = Write(band, records, claims);
  log.qsos = records.size();
  log.counting = score.valid;
  log.points = score.points;
  log.squares = score.squares;
  if (score.hasOdx) {
    log.odx = score.odxCall + " " + UpperCaseText(score.odxLocator) + " " + std::to_string(score.odxKm) + " km";
  }
  if (!claims.anyCountry && request_.countries == nullptr) countriesUnknown_ = true;
  return {};
}

FileResult EdiExport::Building::Run(std::vector<EdiBandLog>& logs) {
  Period();
  Taken();
  if (FileResult own = OwnStation(); !own) return own;
  if (FileResult header = Header(); !header) return header;

  // A log per band, in the order of the band table.
  std::map<std::string, std::vector<const Qso*>> byBand;
  for (const Qso* q : taken_) byBand[q->band].push_back(q);
  std::vector<std::string> bands;
  for (const auto& entry : byBand) bands.push_back(entry.first);
  std::sort(bands.begin(), bands.end(),
            [](const std::string& a, const std::string& b) { return EdiBandRank(a) < EdiBandRank(b); });
  for (const std::string& band : bands) {
    EdiBandLog log;
    if (FileResult written = BandLog(band, byBand[band], log); !written) return written;
    logs.push_back(std::move(log));
  }
  Notes();
  return {};
}

FileResult EdiExport::Build(std::vector<EdiBandLog>& logs, ExportSink& sink) {
  logs.clear();
  return Building(*this, sink).Run(logs);
}

// computed is false both for a key the caller may set and for an unknown one; only the returned
// name, empty or not, tells the two apart.
std::string EdiHeaderKey(std::string_view key, bool& computed) {
  for (const HeaderKey& k : kHeaderKeys) {
    if (EdiKeyIs(key, k.name)) {
      computed = k.computed;
      return k.name;
    }
  }
  computed = false;
  return {};
}

int ModeCode(std::string_view mode, std::string_view submode) {
  const std::string m = UpperCaseText(TrimBlanks(mode, " "));
  const std::string s = UpperCaseText(TrimBlanks(submode, " "));
  // The submode is looked at for sideband only, and before the other modes, so a SUBMODE of USB
  // gives 1 whatever MODE says.
  if (m == "SSB" || m == "USB" || m == "LSB" || s == "USB" || s == "LSB") return 1;
  if (m == "CW") return 2;
  if (m == "AM") return 5;
  if (m == "FM") return 6;
  if (m == "RTTY") return 7;
  if (m == "SSTV") return 8;
  if (m == "ATV") return 9;
  return 0;
}

std::string BandFileWord(std::string_view band) {
  std::string word;
  for (const char c : band) {
    if (c == ' ') continue;
    const bool plain = IsAsciiDigit(c) || IsAsciiLetter(c) || c == '.';
    // Works on bytes, so a two-byte UTF-8 letter becomes two underscores.
    word += c == ',' ? '.' : plain ? c : '_';
  }
  return word;
}

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/edi_export.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "edi/edi_log.hpp"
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
const AdifFieldSet kFields = {"CALL", "QSO_DATE", "TIME_ON", "BAND", "FREQ", "MODE", "SUBMODE", "RST_SENT",
                              "RST_RCVD", "STX", "SRX", "STX_STRING", "SRX_STRING", "GRIDSQUARE",
                              "MY_GRIDSQUARE", "STATION_CALLSIGN", "OPERATOR", "DXCC"};

// The header keys of the format in the order loggers write them; true for
// those the export computes.
struct HeaderKey {
  const char* name;
  bool computed;
};
constexpr HeaderKey kHeaderKeys[] = {
    {"TName", false}, {"TDate", true},  {"PCall", false}, {"PWWLo", false}, {"PExch", false}, {"PAdr1", false},
    {"PAdr2", false}, {"PSect", false}, {"PBand", true},  {"PClub", false}, {"RName", false}, {"RCall", false},
    {"RAdr1", false}, {"RAdr2", false}, {"RPoCo", false}, {"RCity", false}, {"RCoun", false}, {"RPhon", false},
    {"RHBBS", false}, {"MOpe1", false}, {"MOpe2", false}, {"STXEq", false}, {"SPowe", false}, {"SRXEq", false},
    {"SAnte", false}, {"SAntH", false}, {"CQSOs", true},  {"CQSOP", true},  {"CWWLs", true},  {"CWWLB", true},
    {"CExcs", true},  {"CExcB", true},  {"CDXCs", true},  {"CDXCB", true},  {"CToSc", true},  {"CODXC", true},
};

std::string Trimmed(const AdifRecord& r, Field f) {
  return r.given[f] ? UpperCaseText(TrimBlanks(r.values[f], " ")) : std::string();
}

// A serial number as loggers write it in EDI: at least three digits.
std::string Serial(std::string_view digits) {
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
    if (n > bestCount) {
      bestCount = n;
      best = v;
    }
  }
  return best;
}

// An EDI field may hold no ";" and no control byte.
std::string FieldText(std::string_view text, bool& replaced) {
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
    q.ownLocator = Trimmed(r, kMyGrid).substr(0, 6);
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
class Verdicts final : public ScoreSink {
 public:
  std::vector<Verdict> qsos;
  void Qso(const QsoScore& q) override { qsos.push_back({q.line, q.verdict, q.points, q.newSquare}); }
  void Problem(std::uint64_t, std::string) override {}
};

}  // namespace

FileResult EdiExport::Build(std::vector<EdiBandLog>& logs, ExportSink& sink) {
  logs.clear();
  // The period and the bands.
  bool hasPeriod = request_.hasPeriod;
  std::int64_t from = request_.from, to = request_.to;
  if (!hasPeriod && request_.rules != nullptr && request_.rules->hasPeriod) {
    hasPeriod = true;
    from = request_.rules->start;
    to = request_.rules->end;
  }
  const bool rulesBands = request_.rules != nullptr && !request_.rules->bands.empty();

  std::uint64_t outside = 0, notVhf = 0, unlisted = 0;
  std::set<std::string> notVhfBands, unlistedBands;
  std::vector<const Qso*> taken;
  for (const Qso& q : qsos_) {
    if (q.minute < 0) {
      sink.Qso(q.input, q.where, "no valid QSO_DATE and TIME_ON: left out");
      continue;
    }
    if (hasPeriod && (q.minute < from || q.minute >= to)) {
      ++outside;
      continue;
    }
    if (!EdiIsRegion1Band(q.band)) {
      ++notVhf;
      notVhfBands.insert(q.band.empty() ? "no BAND or FREQ" : q.band);
      continue;
    }
    if (!request_.band.empty() && q.band != request_.band) {
      continue;
    }
    if (rulesBands && request_.rules->Band(q.band) == nullptr) {
      ++unlisted;
      unlistedBands.insert(q.band);
      continue;
    }
    taken.push_back(&q);
  }
  if (outside != 0) sink.Note(Counted(outside, "QSO") + " outside the contest period left out");
  if (notVhf != 0) {
    std::string bands;
    for (const std::string& b : notVhfBands) bands += (bands.empty() ? "" : ", ") + b;
    sink.Note(Counted(notVhf, "QSO") + " on bands EDI logs do not take left out (" + bands + ")");
  }
  if (!unlistedBands.empty()) {
    std::string bands;
    for (const std::string& b : unlistedBands) bands += (bands.empty() ? "" : ", ") + b;
    sink.Note(Counted(unlisted, "QSO") + " on bands the rules do not list left out (" + bands + ")");
  }

  // The own station.
  std::string call = request_.call, wwl = request_.wwl;
  if (call.empty()) {
    std::vector<std::string> calls;
    for (const Qso* q : taken) calls.push_back(!q->stationCall.empty() ? q->stationCall : q->operatorCall);
    call = MostFrequent(calls);
  }
  if (wwl.empty()) {
    std::vector<std::string> own;
    for (const Qso* q : taken) own.push_back(q->ownLocator);
    wwl = MostFrequent(own);
  }
  if (taken.empty()) return FileResult::Failure("no QSO to write");
  if (call.empty()) return FileResult::Failure("no own call in the logs (STATION_CALLSIGN, OPERATOR): give --call");
  if (wwl.empty()) return FileResult::Failure("no own locator in the logs (MY_GRIDSQUARE): give --wwl");
  {
    std::map<std::string, std::uint64_t> elsewhere;
    std::vector<const Qso*> kept;
    for (const Qso* q : taken) {
      if (!q->ownLocator.empty() && q->ownLocator != wwl) {
        ++elsewhere[q->ownLocator];
        continue;
      }
      kept.push_back(q);
    }
    for (const auto& [loc, n] : elsewhere) {
      sink.Note(Counted(n, "QSO") + " made from " + loc + " (MY_GRIDSQUARE), not " + wwl +
                ", left out; --wwl " + loc + " writes them");
    }
    taken.swap(kept);
  }
  if (taken.empty()) return FileResult::Failure("no QSO to write from " + wwl);
  std::stable_sort(taken.begin(), taken.end(), [](const Qso* a, const Qso* b) { return a->minute < b->minute; });

  // Header lines given, by key.
  std::map<std::string, std::string> given;
  for (const auto& [key, value] : request_.header) given[key] = value;
  if (request_.rules != nullptr && !request_.rules->name.empty() && given.count("TName") == 0) {
    given["TName"] = request_.rules->name;
  }
  given["PCall"] = call;
  given["PWWLo"] = wwl;

  // Per band, in the order of the band table.
  std::map<std::string, std::vector<const Qso*>> byBand;
  for (const Qso* q : taken) byBand[q->band].push_back(q);
  std::vector<std::string> bands;
  for (const auto& entry : byBand) bands.push_back(entry.first);
  std::sort(bands.begin(), bands.end(), [](const std::string& a, const std::string& b) {
    return EdiBandRank(a) < EdiBandRank(b);
  });

  bool lossy = false, replaced = false, countriesUnknown = false;
  std::uint64_t modeless = 0;
  std::set<std::string> modelessModes;
  for (const std::string& band : bands) {
    const std::vector<const Qso*>& qsos = byBand[band];
    std::int64_t multiplier = 1;
    if (rulesBands) multiplier = request_.rules->Band(band)->multiplier;

    // First pass: the records as the check will read them, without points
    // and flags; the calls worked before give the D flags.
    std::vector<Record> records(qsos.size());
    for (std::size_t i = 0; i < qsos.size(); ++i) {
      const Qso& q = *qsos[i];
      Record& r = records[i];
      r.qso = &q;
      const std::string day = UtcDayText(q.minute);
      r.fields[kEdiDate] = day.substr(2);
      r.fields[kEdiTime] = UtcClockText(q.minute);
      CheckedCall checked;
      if (CheckCallSign(q.call, checked) && q.call.find(';') == std::string::npos) {
        r.fields[kEdiCall] = std::string(checked.view());
      } else {
        r.fields[kEdiCall] = "ERROR";
        sink.Qso(q.input, q.where, "CALL " + Quoted(q.call) + " is no call sign: written as ERROR, 0 points");
      }
      const int mode = ModeCode(q.mode, q.submode);
      if (mode == 0) {
        ++modeless;
        modelessModes.insert(q.mode.empty() ? "none" : q.mode);
      }
      r.fields[kEdiMode] = std::to_string(mode);
      r.fields[kEdiSentRst] = FieldText(q.rstSent, replaced);
      r.fields[kEdiReceivedRst] = FieldText(q.rstReceived, replaced);
      // Serials: the number fields, else the string fields holding digits.
      const std::string sent = IsDigits(q.serialSent) ? q.serialSent : IsDigits(q.stxString) ? q.stxString : "";
      std::string received = IsDigits(q.serialReceived) ? q.serialReceived : "";
      std::string exchange;
      if (!q.srxString.empty()) {
        if (received.empty() && IsDigits(q.srxString)) {
          received = q.srxString;
        } else if (!IsDigits(q.srxString) || q.srxString != received) {
          exchange = FieldText(q.srxString, replaced);
        }
      }
      r.fields[kEdiSentNumber] = sent.empty() ? "" : Serial(sent);
      r.fields[kEdiReceivedNumber] = received.empty() ? "" : Serial(received);
      r.fields[kEdiReceivedExchange] = exchange;
      if (received.empty()) sink.Qso(q.input, q.where, "no received serial (SRX): the field left empty");
      std::string locator = q.locator.size() >= 8 ? q.locator.substr(0, 6) : q.locator;
      CheckedLocator checkedLocator;
      if (locator.size() != 6 || !CheckLocator(locator, checkedLocator) || checkedLocator.size != 6) {
        sink.Qso(q.input, q.where,
                 (q.locator.empty() ? std::string("no GRIDSQUARE")
                                    : "GRIDSQUARE " + Quoted(q.locator) + " is not a 6-character locator") +
                     ": 0 points");
        locator = FieldText(locator, replaced);
      }
      r.fields[kEdiReceivedWwl] = locator;
    }

    const std::string firstDay = hasPeriod ? UtcDayText(from) : UtcDayText(qsos.front()->minute);
    const std::string lastDay = hasPeriod ? UtcDayText(to - 1) : UtcDayText(qsos.back()->minute);
    // The whole log; without a score, the claims are left empty.
    auto write = [&](const LogScore* score, const std::set<std::string>& exchanges, const std::set<int>& countries,
                     bool anyCountry) {
      std::string out = "[REG1TEST;1]\r\n";
      for (const HeaderKey& key : kHeaderKeys) {
        const std::string name = key.name;
        std::string v;
        if (name == "TDate") {
          v = firstDay + ";" + lastDay;
        } else if (name == "PBand") {
          v = band;
        } else if (name == "CQSOs") {
          v = (score ? std::to_string(score->valid) : "") + ";" + std::to_string(multiplier);
        } else if (!key.computed) {
          const auto it = given.find(key.name);
          if (it != given.end()) v = it->second;
        } else if (score == nullptr) {
        } else if (name == "CQSOP" || name == "CToSc") {
          v = std::to_string(score->points);
        } else if (name == "CWWLs") {
          v = std::to_string(score->squares) + ";0;1";
        } else if (name == "CExcs") {
          v = std::to_string(exchanges.size()) + ";0;1";
        } else if (name == "CDXCs") {
          if (anyCountry) v = std::to_string(countries.size()) + ";0;1";
        } else if (name == "CODXC") {
          if (score->hasOdx) v = score->odxCall + ";" + UpperCaseText(score->odxLocator) + ";" + std::to_string(score->odxKm);
        } else {
          v = "0";  // the bonus claims: the rule gives none
        }
        out += name + "=" + Utf8ToCp1252(v, lossy) + "\r\n";
      }
      out += "[Remarks]\r\n[QSORecords;" + std::to_string(records.size()) + "]\r\n";
      for (const Record& r : records) out += Utf8ToCp1252(RecordLine(r), lossy) + "\r\n";
      return out;
    };

    // The check of the records, without points and flags, gives the
    // points, squares, duplicates and ODX.
    const std::set<std::string> noExchanges;
    const std::set<int> noCountries;
    const std::string draft = write(nullptr, noExchanges, noCountries, false);
    Verdicts verdicts;
    LogScore score;
    MemorySource source(draft, 0, "draft");
    if (FileResult checked = ScoreEdiLog(source, verdicts, score); !checked) return checked;
    if (verdicts.qsos.size() != records.size()) {
      return FileResult::Failure("the contest check read " + std::to_string(verdicts.qsos.size()) + " of " +
                                 std::to_string(records.size()) + " records written");
    }

    std::set<std::string> exchanges;
    std::set<int> countries;
    bool anyCountry = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
      Record& r = records[i];
      const Qso& q = *qsos[i];
      const Verdict& v = verdicts.qsos[i];
      r.fields[kEdiPoints] = std::to_string(v.points);
      if (v.newSquare) r.fields[kEdiNewWwl] = "N";
      if (v.verdict == QsoVerdict::kDuplicate) r.fields[kEdiDupe] = "D";
      if (v.verdict != QsoVerdict::kCounts) continue;
      if (!r.fields[kEdiReceivedExchange].empty() &&
          exchanges.insert(UpperCaseText(r.fields[kEdiReceivedExchange])).second) {
        r.fields[kEdiNewExchange] = "N";
      }
      int dxcc = q.dxcc;
      if (dxcc == 0 && request_.countries != nullptr) dxcc = request_.countries->Dxcc(r.fields[kEdiCall]);
      if (dxcc != 0) {
        anyCountry = true;
        if (countries.insert(dxcc).second) r.fields[kEdiNewDxcc] = "N";
      }
    }

    std::string out = write(&score, exchanges, countries, anyCountry);

    EdiBandLog log;
    log.band = band;
    log.fileWord = BandFileWord(band);
    log.bytes = std::move(out);
    log.qsos = records.size();
    log.counting = score.valid;
    log.points = score.points;
    log.squares = score.squares;
    if (score.hasOdx) {
      log.odx = score.odxCall + " " + UpperCaseText(score.odxLocator) + " " + std::to_string(score.odxKm) + " km";
    }
    if (!anyCountry && request_.countries == nullptr) countriesUnknown = true;
    logs.push_back(std::move(log));
  }
  if (modeless != 0) {
    std::string modes;
    for (const std::string& m : modelessModes) modes += (modes.empty() ? "" : ", ") + m;
    sink.Note(Counted(modeless, "QSO") + " in modes EDI has no code for (" + modes + "): mode 0");
  }
  if (countriesUnknown) {
    sink.Note("no DXCC field in the logs and no country table (" + std::string(kCountryTablePath) +
              ", package hamradio-files): CDXCs and the new-country flags left empty");
  }
  if (lossy) sink.Note("characters Windows-1252 lacks written as \"?\"");
  if (replaced) sink.Note("\";\" and control bytes in fields written as \"?\"");
  return {};
}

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
    word += c == ',' ? '.' : plain ? c : '_';
  }
  return word;
}

}  // namespace vistrum

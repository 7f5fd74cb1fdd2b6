// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/edi_score.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "edi/edi_log.hpp"
#include "radio/iaru.hpp"
#include "radio/radio.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Memory for the tables below: `bytes` bytes, zeroed when asked. A block
// of 2 MiB or more is aligned to 2 MiB and offered to the kernel for huge
// pages: the call table is probed at random places, and with 4 KiB pages
// most probes would also miss the address translation cache.
class Block {
 public:
  Block() = default;
  Block(std::size_t bytes, bool zeroed) {
    if (bytes >= kHugePage) {
      data_ = static_cast<char*>(std::aligned_alloc(kHugePage, bytes));
      if (data_ != nullptr) ::madvise(data_, bytes, MADV_HUGEPAGE);
    } else {
      data_ = static_cast<char*>(std::malloc(bytes));
    }
    if (data_ == nullptr) throw std::bad_alloc();
    if (zeroed) std::memset(data_, 0, bytes);
  }
  ~Block() { std::free(data_); }
  Block(Block&& o) noexcept : data_(o.data_) { o.data_ = nullptr; }
  Block& operator=(Block&& o) noexcept {
    std::swap(data_, o.data_);
    return *this;
  }
  char* data() const { return data_; }

  static constexpr std::size_t kHugePage = std::size_t{1} << 21;

 private:
  char* data_ = nullptr;
};

// The calls of a log's counting QSOs with the line of each one's first QSO,
// kept for the duplicate check. One open-addressing table of 8-byte slots
// over an arena of chunks: a slot holds the entry's chunk (16 bits), its
// place in the chunk (24 bits) and the low 24 bits of its hash, so that a
// probe reads the arena only on a likely match and growing reads no arena
// at all up to 2^24 slots; a million distinct calls cost about 30 bytes
// each, not a node and a string apiece, and nothing is copied to grow the
// arena. Chunks double from 4 KiB to 2 MiB, so that a small log costs
// little. An arena entry is the line (8 bytes), the length (2 bytes: a call
// is part of a line, at most kEdiMaxLine bytes) and the call's bytes.
class CallIndex {
 public:
  // The hash of `call`, after making room for one more call and asking the
  // processor to fetch the slot where its search begins: the table is far
  // larger than the caches, so the caller does other work before FindOrAdd.
  std::uint64_t Prepare(std::string_view call) {
    if ((used_ + 1) * 4 > size_ * 3) Grow();
    const std::uint64_t h = Hash(call);
    __builtin_prefetch(&Slot(static_cast<std::size_t>(h) & (size_ - 1)));
    return h;
  }

  // The line stored for `call` (with `h` from Prepare), 0 when none is.
  std::uint64_t Find(std::string_view call, std::uint64_t h) const {
    const std::uint64_t low = h & kLowMask;
    const std::size_t mask = size_ - 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = Slot(i);
      if (slot == 0) return 0;
      if ((slot & kLowMask) == low && Call(slot) == call) return Line(slot);
    }
  }

  // The line stored for `call` (with `h` from Prepare, no call added since)
  // when there is one; otherwise stores `line` (not 0) for it and returns 0.
  std::uint64_t FindOrAdd(std::string_view call, std::uint64_t h, std::uint64_t line) {
    const std::uint64_t low = h & kLowMask;
    const std::size_t mask = size_ - 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = Slot(i);
      if (slot == 0) {
        Slot(i) = Append(call, line) | low;
        ++used_;
        return 0;
      }
      if ((slot & kLowMask) == low && Call(slot) == call) return Line(slot);
    }
  }

 private:
  static constexpr int kLowBits = 24;
  static constexpr std::uint64_t kLowMask = (std::uint64_t{1} << kLowBits) - 1;
  static constexpr std::size_t kHead = sizeof(std::uint64_t) + sizeof(std::uint16_t);
  static constexpr std::size_t kFirstChunk = std::size_t{1} << 12, kLastChunk = Block::kHugePage;
  static constexpr int kPlaceBits = 24;
  static_assert(kLastChunk <= (std::size_t{1} << kPlaceBits), "a place in a chunk fits its bits");

  static std::uint64_t Hash(std::string_view s) {
    std::uint64_t h = 14695981039346656037u;  // FNV-1a, then a multiplicative mix
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    h *= 0x9E3779B97F4A7C15u;
    return h ^ (h >> 32);
  }

  std::uint64_t& Slot(std::size_t i) const { return reinterpret_cast<std::uint64_t*>(slots_.data())[i]; }
  const char* Entry(std::uint64_t slot) const {
    const std::uint64_t place = slot >> kLowBits;  // chunk + 1, place in it
    return chunks_[static_cast<std::size_t>((place >> kPlaceBits) - 1)].data() +
           static_cast<std::size_t>(place & ((std::uint64_t{1} << kPlaceBits) - 1));
  }
  std::uint64_t Line(std::uint64_t slot) const {
    std::uint64_t line;
    std::memcpy(&line, Entry(slot), sizeof line);
    return line;
  }
  std::string_view Call(std::uint64_t slot) const {
    std::uint16_t length;
    std::memcpy(&length, Entry(slot) + sizeof(std::uint64_t), sizeof length);
    return std::string_view(Entry(slot) + kHead, length);
  }
  // Stores an entry; returns its slot without the hash bits.
  std::uint64_t Append(std::string_view call, std::uint64_t line) {
    const std::size_t bytes = kHead + call.size();
    if (chunks_.empty() || chunkUsed_ + bytes > chunkSize_) {
      if (chunks_.size() + 1 == (std::size_t{1} << 16)) throw std::bad_alloc();  // past 128 GiB
      chunkSize_ = chunks_.empty() ? kFirstChunk : std::min(2 * chunkSize_, kLastChunk);
      chunkSize_ = std::max(chunkSize_, bytes);
      chunks_.emplace_back(chunkSize_, false);
      chunkUsed_ = 0;
    }
    char* entry = chunks_.back().data() + chunkUsed_;
    const auto length = static_cast<std::uint16_t>(call.size());
    std::memcpy(entry, &line, sizeof line);
    std::memcpy(entry + sizeof line, &length, sizeof length);
    std::memcpy(entry + kHead, call.data(), call.size());
    const std::uint64_t place = (static_cast<std::uint64_t>(chunks_.size()) << kPlaceBits) | chunkUsed_;
    chunkUsed_ += bytes;
    return place << kLowBits;
  }

  void Grow() {
    const std::size_t oldSize = size_;
    Block old(size_ == 0 ? 64 * sizeof(std::uint64_t) : 2 * size_ * sizeof(std::uint64_t), true);
    std::swap(old, slots_);
    size_ = oldSize == 0 ? 64 : 2 * oldSize;
    const std::size_t mask = size_ - 1;
    const bool lowIsEnough = mask <= kLowMask;
    const auto* oldSlots = reinterpret_cast<const std::uint64_t*>(old.data());
    for (std::size_t k = 0; k < oldSize; ++k) {
      const std::uint64_t slot = oldSlots[k];
      if (slot == 0) continue;
      const std::uint64_t h = lowIsEnough ? slot : Hash(Call(slot));
      std::size_t i = static_cast<std::size_t>(h) & mask;
      while (Slot(i) != 0) i = (i + 1) & mask;
      Slot(i) = slot;
    }
  }

  Block slots_;             // size_ slots, 0: empty
  std::size_t size_ = 0;    // a power of 2
  std::size_t used_ = 0;
  std::vector<Block> chunks_;
  std::size_t chunkSize_ = 0;  // bytes of the last chunk
  std::size_t chunkUsed_ = 0;  // bytes used of it
};

// A whole number of at most 18 digits; false for anything else (a sign,
// spaces inside, an empty text).
bool WholeNumber(std::string_view text, std::int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = ReadDigits(text, text.size());
  return value >= 0;
}


void UpperInto(std::string_view text, std::string& out) {
  // Sized, then written in one pass: a call and a locator per QSO.
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = UpperCaseChar(text[i]);
}

constexpr std::size_t kSquares = 18 * 18 * 10 * 10;

// The index 0 ... kSquares - 1 of a 4-character square (capitals, checked).
std::uint32_t SquareIndex(std::string_view loc) {
  return ((static_cast<std::uint32_t>(loc[0] - 'A') * 18 + static_cast<std::uint32_t>(loc[1] - 'A')) * 10 +
          static_cast<std::uint32_t>(loc[2] - '0')) * 10 + static_cast<std::uint32_t>(loc[3] - '0');
}

// The digits of a report (RS or RST) in a mode, by EDI mode code, for the
// side that received it (`received`) or sent it; 0 when the mode does not
// say. Modes 3 and 4 send one way and receive the other.
std::size_t ReportDigits(std::string_view mode, bool received) {
  if (mode.size() != 1) return 0;
  switch (mode[0]) {
    case '1': case '5': case '6': return 2;
    case '2': case '7': return 3;
    case '3': return received ? 3 : 2;
    case '4': return received ? 2 : 3;
    default: return 0;
  }
}

// A report of `n` digits at the start of `text`: R 1-5, S 1-9, T 1-9.
bool IsReport(std::string_view text, std::size_t n) {
  if (text.size() < n || text[0] < '1' || text[0] > '5') return false;
  for (std::size_t i = 1; i < n; ++i) {
    if (text[i] < '1' || text[i] > '9') return false;
  }
  return true;
}

// The serial number of a QSO side: `serial` as a number, else (the reading
// noted in `kind`) digits followed by marks only ("011/"), or, with
// `serial` empty, the digits after the report in `report` ("59011", the
// report's length from the mode). -1 when none can be read for certain.
std::int64_t ReadSerial(std::string_view serial, std::string_view report, std::size_t reportDigits,
                        Leniency& kind) {
  std::int64_t value = 0;
  kind = kLeniencies;
  if (serial.empty()) {
    if (reportDigits == 0 || report.size() <= reportDigits || report.size() > reportDigits + 4 ||
        !IsReport(report, reportDigits) || !WholeNumber(report.substr(reportDigits), value)) {
      return -1;
    }
    kind = kReportAndSerial;
    return value;
  }
  if (WholeNumber(serial, value)) return value;
  std::size_t digits = 0;
  while (digits < serial.size() && IsAsciiDigit(serial[digits])) ++digits;
  if (digits == 0 || digits > 9) return -1;
  for (std::size_t i = digits; i < serial.size(); ++i) {
    if (IsAsciiDigit(serial[i]) || IsAsciiLetter(serial[i]) || IsBlank(serial[i])) return -1;
  }
  kind = kSerialWithMark;
  WholeNumber(serial.substr(0, digits), value);
  return value;
}

// The fields searched for a locator written in the wrong place.
constexpr EdiField kLocatorElsewhere[] = {kEdiReceivedNumber, kEdiReceivedExchange, kEdiReceivedRst, kEdiSentNumber,
                                          kEdiSentRst, kEdiMode, kEdiPoints, kEdiNewExchange, kEdiNewWwl,
                                          kEdiNewDxcc, kEdiDupe};

// True when a word of `text` (words between blanks) is a 6-character locator.
bool HoldsLocator(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !IsBlank(text[j])) ++j;
    if (j - i == 6 && radio::IsLocator6(UpperCaseText(text.substr(i, 6)))) return true;
    i = j;
  }
  return false;
}

// The header keys the check reads, each taken from its first line.
struct HeaderValue {
  const char* key;
  std::uint64_t line = 0;  // 0: not given
  std::string value;
};

class Scorer : public EdiVisitor {
 public:
  Scorer(ScoreSink& sink, LogScore& score, const ContestRules* rules) : sink_(sink), score_(score), rules_(rules) {}

  void Header(std::uint64_t line, std::string_view key, std::string_view value) override {
    for (HeaderValue& h : header_) {
      if (!EdiKeyIs(key, h.key)) continue;
      if (h.line != 0) {
        sink_.Problem(line, std::string(h.key) + " given again: the first, on line " + std::to_string(h.line) +
                                ", counts");
      } else {
        h.line = line;
        h.value.assign(value);
      }
      return;
    }
  }

  void RecordsBegin(std::uint64_t line, std::string_view count) override {
    recordsLine_ = line;
    recordsCount_.assign(count);
    score_.call = header_[kPCall].value;
    score_.ownLocator = header_[kPWWLo].value;
    score_.band = EdiBandName(header_[kPBand].value);
    score_.section = header_[kPSect].value;
    score_.claimedDxcc = header_[kCDXCs].value;
    score_.contestName = header_[kTName].value;
    UpperInto(score_.ownLocator, own_);
    ownValid_ = radio::IsLocator6(own_);
    if (!ownValid_) {
      sink_.Problem(header_[kPWWLo].line,
                    "PWWLo " + Quoted(score_.ownLocator) + " is not a 6-character locator: no QSO can count");
    }
    Multiplier();
    Period();
    Claim(kCQSOs, score_.claimedQsos);
    Claim(kCQSOP, score_.claimedPoints);
    Claim(kCWWLs, score_.claimedSquares);
    Claim(kCExcs, score_.claimedExchanges);
    const std::string& odx = header_[kCODXC].value;
    score_.claimedOdx.line = header_[kCODXC].line;
    score_.claimedOdx.text = odx;
    score_.claimedOdx.present = !EdiSubfield(odx, 0).empty() || !EdiSubfield(odx, 1).empty() ||
                                !EdiSubfield(odx, 2).empty();
    UpperInto(EdiSubfield(odx, 0), odxClaimCall_);
    UpperInto(EdiSubfield(odx, 1), odxClaimLocator_);
  }

  void Qso(const EdiQso& qso) override {
    ++score_.records;
    QsoScore s;
    bool badDate = false, badTime = false;
    Fields(qso, s, badDate, badTime);
    Verdict(qso, s, badDate, badTime);
    if (s.verdict == QsoVerdict::kCounts) Count(qso, s);
    if (score_.bandListed) ClaimedPoints(s);
    sink_.Qso(s);
  }

  void Problem(std::uint64_t line, std::string message) override { sink_.Problem(line, std::move(message)); }

  // The checks of the whole log, once every record is read.
  void Finish() {
    std::int64_t n = 0;
    if (!recordsCount_.empty() && WholeNumber(recordsCount_, n) && static_cast<std::uint64_t>(n) != score_.records) {
      sink_.Problem(recordsLine_, "[QSORecords;" + recordsCount_ + "] announces " + recordsCount_ +
                                      " records, the log holds " + std::to_string(score_.records));
    }
    if (!score_.bandListed) {
      // Nothing of the log is judged but its band.
      score_.disagreements = 1;
      score_.pointsDisagreements = score_.withoutPlusOne = score_.flagDisagreements = 0;
      score_.dupeFlagOnFirst = {};
      for (LeniencyCount& l : score_.leniency) l = {};
      return;
    }
    score_.disagreements += score_.pointsDisagreements;
    Judge(score_.claimedQsos, static_cast<std::int64_t>(score_.valid));
    if (score_.claimedPoints.present) {
      // Each tie may have been claimed either way.
      std::int64_t claimed = 0;
      score_.claimedPoints.agrees = WholeNumber(score_.claimedPoints.text, claimed) && claimed <= score_.points &&
                                    (score_.points - claimed) % score_.multiplier == 0 &&
                                    static_cast<std::uint64_t>((score_.points - claimed) / score_.multiplier) <=
                                        score_.ties;
      score_.disagreements += !score_.claimedPoints.agrees;
    }
    Judge(score_.claimedSquares, static_cast<std::int64_t>(score_.squares));
    Judge(score_.claimedExchanges, static_cast<std::int64_t>(score_.exchanges));
    Judge(score_.claimedMultiplier, score_.multiplier);
    if (score_.claimedOdx.present) {
      std::int64_t km = 0;
      const std::int64_t k = score_.odxKm, f = score_.odxFloorKm;
      score_.claimedOdx.agrees = score_.hasOdx && odxClaimKm_ == k &&
                                 WholeNumber(EdiSubfield(score_.claimedOdx.text, 2), km) &&
                                 (km == k || km == k + 1 || km == f || km == f + 1);
      score_.disagreements += !score_.claimedOdx.agrees;
    }
    score_.newSquareFlagsChecked = score_.flaggedNew != 0 || score_.valid == 0;
    score_.notes += score_.newSquareFlagsChecked ? score_.flagDisagreements : 1;
    score_.notes += score_.dupeFlagOnFirst.count != 0;
    for (const LeniencyCount& l : score_.leniency) score_.notes += l.count != 0;
  }

 private:
  enum Key { kPCall, kPWWLo, kPBand, kPSect, kTDate, kCQSOs, kCQSOP, kCWWLs, kCExcs, kCODXC, kCDXCs, kTName, kKeys };

  static void Note(LeniencyCount& c, std::uint64_t line) {
    if (c.count++ == 0) c.firstLine = line;
  }

  // The band multiplier: the rules' band's when the rules list bands, else
  // the log's own.
  void Multiplier() {
    const std::string_view claimed = EdiSubfield(header_[kCQSOs].value, 1);
    if (rules_ != nullptr && !rules_->bands.empty()) {
      const ContestBand* band = rules_->Band(score_.band);
      if (band == nullptr) {
        score_.bandListed = false;
        return;
      }
      score_.multiplier = band->multiplier;
      score_.multiplierFromRules = true;
      score_.claimedMultiplier.line = header_[kCQSOs].line;
      score_.claimedMultiplier.text.assign(claimed);
      score_.claimedMultiplier.present = !claimed.empty();
      return;
    }
    std::int64_t m = 0;
    if (claimed.empty()) return;
    if (WholeNumber(claimed, m) && m >= 1 && m <= kMaxBandMultiplier) {
      score_.multiplier = m;
    } else {
      sink_.Problem(header_[kCQSOs].line, "band multiplier " + Quoted(claimed) + " is not a whole number 1 to " +
                                              std::to_string(kMaxBandMultiplier) + ": 1 is used");
    }
  }

  // The period: the rules', else the days of TDate.
  void Period() {
    score_.tdateLine = header_[kTDate].line;
    score_.tdate = header_[kTDate].value;
    if (rules_ != nullptr && rules_->hasPeriod) {
      score_.hasPeriod = score_.periodFromRules = true;
      score_.periodStart = rules_->start;
      score_.periodEnd = rules_->end;
      return;
    }
    EdiPeriod days;
    if (!EdiTDatePeriod(score_.tdate, days)) return;
    score_.hasPeriod = true;
    score_.periodStart = days.start;
    score_.periodEnd = days.end;
  }

  // The QSO's minute (UtcMinute), or -1 with `badDate` or `badTime` set.
  std::int64_t Minute(const EdiQso& qso, bool& badDate, bool& badTime) {
    const std::string_view date = qso[kEdiDate], time = qso[kEdiTime];
    const int hour = time.size() == 4 ? ReadDigits(time, 2) : -1;
    const int minute = time.size() == 4 ? ReadDigits(time.substr(2), 2) : -1;
    badTime = hour < 0 || minute < 0 || hour > 23 || minute > 59;
    // A log holds a few dates, each on many QSOs in a row: the day of the
    // last one is kept, its leniency noted again as each QSO counts.
    if (date.size() == 6 && date == lastDate_) {
      badDate = lastDay_ < 0;
      if (badDate || badTime) return -1;
      return lastDay_ + hour * 60 + minute;
    }
    EdiPeriod period{score_.periodStart, score_.periodEnd};
    const std::int64_t dayMinute = EdiQsoDay(date, score_.hasPeriod ? &period : nullptr);
    if (date.size() == 8 && IsDigits(date)) Note(score_.leniency[kEightDigitDate], qso.line);
    badDate = dayMinute < 0;
    if (date.size() == 6) {
      lastDate_.assign(date);
      lastDay_ = dayMinute;
    }
    if (badDate || badTime) return -1;
    return dayMinute + hour * 60 + minute;
  }

  void Serials(const EdiQso& qso, QsoScore& s) {
    const std::string_view mode = qso[kEdiMode];
    Leniency kind = kLeniencies;
    s.sentSerial = ReadSerial(qso[kEdiSentNumber], qso[kEdiSentRst], ReportDigits(mode, false), kind);
    if (kind != kLeniencies) Note(score_.leniency[kind], qso.line);
    s.receivedSerial = ReadSerial(qso[kEdiReceivedNumber], qso[kEdiReceivedRst], ReportDigits(mode, true), kind);
    if (kind != kLeniencies) Note(score_.leniency[kind], qso.line);
  }

  static void LocatorElsewhere(const EdiQso& qso, QsoScore& s) {
    for (const EdiField f : kLocatorElsewhere) {
      if (HoldsLocator(qso[f])) {
        s.locatorField = f;
        s.locatorFieldText = qso[f];
        return;
      }
    }
  }

  void Claim(Key key, ClaimCheck& claim) {
    claim.line = header_[key].line;
    claim.text = key == kCQSOP ? header_[key].value : std::string(EdiSubfield(header_[key].value, 0));
    claim.present = !claim.text.empty();
  }

  void Judge(ClaimCheck& claim, std::int64_t computed) {
    if (!claim.present) return;
    std::int64_t claimed = 0;
    claim.agrees = WholeNumber(claim.text, claimed) && claimed == computed;
    score_.disagreements += !claim.agrees;
  }

  // The record's fields as the score needs them: texts, capitals, serials,
  // the minute (with badDate or badTime when it does not exist).
  void Fields(const EdiQso& qso, QsoScore& s, bool& badDate, bool& badTime) {
    s.line = qso.line;
    s.call = qso[kEdiCall];
    s.locator = qso[kEdiReceivedWwl];
    s.claimedPoints = qso[kEdiPoints];
    s.date = qso[kEdiDate];
    s.time = qso[kEdiTime];
    s.flaggedNew = EdiKeyIs(qso[kEdiNewWwl], "N");
    score_.flaggedNew += s.flaggedNew;
    UpperInto(s.call, call_);
    UpperInto(s.locator, locator_);
    Serials(qso, s);
    if (qso.Padded(kEdiDate) || qso.Padded(kEdiTime) || qso.Padded(kEdiSentNumber) ||
        qso.Padded(kEdiReceivedNumber)) {
      Note(score_.leniency[kPaddedField], qso.line);
    }
    s.minute = Minute(qso, badDate, badTime);
  }

  // Why the QSO counts or not, the first reason in the rule's order; the
  // km of one that counts; a D flag on a first contact noted.
  void Verdict(const EdiQso& qso, QsoScore& s, bool badDate, bool badTime) {
    const bool flaggedD = EdiKeyIs(qso[kEdiDupe], "D");
    std::uint64_t h = 0;
    const bool errorCall = std::string_view(call_) == "ERROR";
    const bool hasCall = !call_.empty() && !errorCall;
    if (hasCall) h = calls_.Prepare(call_);
    if (!score_.bandListed) {
      s.verdict = QsoVerdict::kBandNotListed;
    } else if (call_.empty()) {
      s.verdict = QsoVerdict::kNoCall;
    } else if (errorCall) {
      s.verdict = QsoVerdict::kErrorCall;
    } else if (flaggedD && calls_.Find(call_, h) != 0) {
      s.verdict = QsoVerdict::kFlaggedDupe;
    } else if (badDate) {
      s.verdict = QsoVerdict::kBadDate;
    } else if (badTime) {
      s.verdict = QsoVerdict::kBadTime;
    } else if (score_.hasPeriod && (s.minute < score_.periodStart || s.minute >= score_.periodEnd)) {
      s.verdict = QsoVerdict::kOutsidePeriod;
    } else if (!ownValid_) {
      s.verdict = QsoVerdict::kBadOwnLocator;
    } else if (!radio::IsLocator6(locator_)) {
      s.verdict = QsoVerdict::kBadLocator;
      if (locator_.empty()) LocatorElsewhere(qso, s);
    } else {
      // The distance first, while the call's slot is on its way.
      const double d = radio::IaruDistanceKm(own_, locator_);
      s.floorKm = static_cast<std::int64_t>(std::floor(d));
      const double n = std::rint(d);
      s.km = std::fabs(d - n) <= kTieKm ? static_cast<std::int64_t>(n) : s.floorKm;
      if ((s.duplicateOf = calls_.FindOrAdd(call_, h, qso.line)) != 0) {
        s.verdict = QsoVerdict::kDuplicate;
        s.km = s.floorKm = -1;
      }
    }
    if (flaggedD && s.verdict != QsoVerdict::kFlaggedDupe && hasCall && score_.bandListed) {
      s.dupeFlagOnFirst = true;
      Note(score_.dupeFlagOnFirst, s.line);
    }
  }

  // A QSO that counts: its points, exchange, square and the ODX.
  void Count(const EdiQso& qso, QsoScore& s) {
    if (!qso[kEdiReceivedExchange].empty()) {
      UpperInto(qso[kEdiReceivedExchange], exchange_);
      if (exchanges_.insert(exchange_).second) ++score_.exchanges;
    }
    s.points = (s.km + 1) * score_.multiplier;
    score_.ties += s.km != s.floorKm;
    ++score_.valid;
    score_.points += s.points;
    const std::uint32_t square = SquareIndex(locator_);
    s.newSquare = !squares_[square];
    if (s.newSquare) {
      squares_.set(square);
      squareLines_.emplace(square, s.line);
      ++score_.squares;
      s.squareLine = s.line;
    } else if (s.flaggedNew) {
      // Only a wrong flag needs to say where the square was first worked.
      s.squareLine = squareLines_.find(square)->second;
    }
    if (!score_.hasOdx || s.km > score_.odxKm) {
      score_.hasOdx = true;
      score_.odxLine = s.line;
      score_.odxCall.assign(s.call);
      score_.odxLocator.assign(s.locator);
      score_.odxKm = s.km;
      score_.odxFloorKm = s.floorKm;
    }
    if (call_ == odxClaimCall_ && locator_ == odxClaimLocator_ && s.km > odxClaimKm_) odxClaimKm_ = s.km;
  }

  // The QSO's claimed points against what it scores, and its new-square flag.
  void ClaimedPoints(QsoScore& s) {
    std::int64_t claimed = 0;
    const bool readable = s.claimedPoints.empty() || WholeNumber(s.claimedPoints, claimed);
    s.pointsAgree = readable && (claimed == s.points ||
                                 (s.verdict == QsoVerdict::kCounts && claimed == (s.floorKm + 1) * score_.multiplier));
    s.claimsWithoutPlusOne = !s.pointsAgree && readable && !s.claimedPoints.empty() &&
                             s.verdict == QsoVerdict::kCounts && claimed == s.km * score_.multiplier;
    score_.pointsDisagreements += !s.pointsAgree;
    score_.withoutPlusOne += s.claimsWithoutPlusOne;
    score_.flagDisagreements += s.newSquare != s.flaggedNew;
  }

  ScoreSink& sink_;
  LogScore& score_;
  const ContestRules* rules_;
  HeaderValue header_[kKeys] = {{"PCall", 0, {}}, {"PWWLo", 0, {}}, {"PBand", 0, {}}, {"PSect", 0, {}},
                                {"TDate", 0, {}}, {"CQSOs", 0, {}}, {"CQSOP", 0, {}}, {"CWWLs", 0, {}},
                                {"CExcs", 0, {}}, {"CODXC", 0, {}}, {"CDXCs", 0, {}}, {"TName", 0, {}}};
  std::uint64_t recordsLine_ = 0;
  std::string recordsCount_;
  std::string own_;  // PWWLo in capitals
  bool ownValid_ = false;
  std::string lastDate_;            // the YYMMDD of the QSO read last, as written
  std::int64_t lastDay_ = -1;       // its UtcMinute at 0000, -1 when it names no day
  std::string odxClaimCall_, odxClaimLocator_;  // CODXC's call and locator in capitals
  std::int64_t odxClaimKm_ = -1;                // the greatest km of a counting QSO matching them
  CallIndex calls_;
  // The squares worked, and the line of the first counting QSO in each. A
  // log works a few hundred of the 32400: the bits (4 KiB) answer "new?"
  // for every QSO, the map holds the few lines, where a table of all
  // 32400 lines (259 KB) would be cleared for every log checked.
  std::bitset<kSquares> squares_;
  std::unordered_map<std::uint32_t, std::uint64_t> squareLines_;
  std::string call_, locator_;  // the current QSO's, in capitals
  // The received exchanges of counting QSOs, in capitals: few in a log
  // (one per district or none), so a set of texts.
  std::unordered_set<std::string> exchanges_;
  std::string exchange_;
};

}  // namespace

FileResult ScoreEdiLog(ByteSource& source, ScoreSink& sink, LogScore& score, const ContestRules* rules) {
  score = LogScore{};
  Scorer scorer(sink, score, rules);
  FileResult read = ReadEdiLog(source, scorer);
  if (read) scorer.Finish();
  return read;
}

}  // namespace vistrum

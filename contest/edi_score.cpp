// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/edi_score.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "edi/edi_log.hpp"
#include "radio/iaru.hpp"
#include "radio/radio.hpp"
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
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

void UpperInto(std::string_view text, std::string& out) {
  out.assign(text);
  UpperCaseInPlace(out);
}

constexpr std::size_t kSquares = 18 * 18 * 10 * 10;

// The index 0 ... kSquares - 1 of a 4-character square (capitals, checked).
std::uint32_t SquareIndex(std::string_view loc) {
  return ((static_cast<std::uint32_t>(loc[0] - 'A') * 18 + static_cast<std::uint32_t>(loc[1] - 'A')) * 10 +
          static_cast<std::uint32_t>(loc[2] - '0')) * 10 + static_cast<std::uint32_t>(loc[3] - '0');
}

// The header keys the check reads, each taken from its first line.
struct HeaderValue {
  const char* key;
  std::uint64_t line = 0;  // 0: not given
  std::string value;
};

class Scorer : public EdiVisitor {
 public:
  Scorer(ScoreSink& sink, LogScore& score) : sink_(sink), score_(score) {}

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
    score_.claimedDxcc = header_[kCDXCs].value;
    UpperInto(score_.ownLocator, own_);
    ownValid_ = radio::IsLocator6(own_);
    if (!ownValid_) {
      sink_.Problem(header_[kPWWLo].line,
                    "PWWLo " + Quoted(score_.ownLocator) + " is not a 6-character locator: no QSO can count");
    }
    const std::string_view multiplier = EdiSubfield(header_[kCQSOs].value, 1);
    std::int64_t m = 0;
    if (!multiplier.empty()) {
      if (WholeNumber(multiplier, m) && m >= 1 && m <= kMaxBandMultiplier) {
        score_.multiplier = m;
      } else {
        sink_.Problem(header_[kCQSOs].line, "band multiplier " + Quoted(multiplier) +
                                                " is not a whole number 1 to " + std::to_string(kMaxBandMultiplier) +
                                                ": 1 is used");
      }
    }
    Claim(kCQSOs, score_.claimedQsos);
    Claim(kCQSOP, score_.claimedPoints);
    Claim(kCWWLs, score_.claimedSquares);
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
    s.line = qso.line;
    s.call = qso[kEdiCall];
    s.locator = qso[kEdiReceivedWwl];
    s.claimedPoints = qso[kEdiPoints];
    s.flaggedNew = EdiKeyIs(qso[kEdiNewWwl], "N");
    UpperInto(s.call, call_);
    UpperInto(s.locator, locator_);
    if (call_.empty()) {
      s.verdict = QsoVerdict::kNoCall;
    } else if (call_ == "ERROR") {
      s.verdict = QsoVerdict::kErrorCall;
    } else if (EdiKeyIs(qso[kEdiDupe], "D")) {
      s.verdict = QsoVerdict::kFlaggedDupe;
    } else if (!ownValid_) {
      s.verdict = QsoVerdict::kBadOwnLocator;
    } else if (!radio::IsLocator6(locator_)) {
      s.verdict = QsoVerdict::kBadLocator;
    } else {
      // The distance first, while the call's slot is on its way.
      const std::uint64_t h = calls_.Prepare(call_);
      s.km = radio::IaruPoints(own_, locator_) - 1;
      if ((s.duplicateOf = calls_.FindOrAdd(call_, h, qso.line)) != 0) {
        s.verdict = QsoVerdict::kDuplicate;
        s.km = -1;
      }
    }
    if (s.verdict == QsoVerdict::kCounts) {
      s.points = (s.km + 1) * score_.multiplier;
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
      }
      if (call_ == odxClaimCall_ && locator_ == odxClaimLocator_ && s.km > odxClaimKm_) odxClaimKm_ = s.km;
    }
    std::int64_t claimed = 0;
    s.pointsAgree = (s.claimedPoints.empty() || WholeNumber(s.claimedPoints, claimed)) && claimed == s.points;
    score_.disagreements += !s.pointsAgree;
    score_.disagreements += s.newSquare != s.flaggedNew;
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
    Judge(score_.claimedQsos, static_cast<std::int64_t>(score_.valid));
    Judge(score_.claimedPoints, score_.points);
    Judge(score_.claimedSquares, static_cast<std::int64_t>(score_.squares));
    if (score_.claimedOdx.present) {
      std::int64_t km = 0;
      score_.claimedOdx.agrees = score_.hasOdx && odxClaimKm_ == score_.odxKm &&
                                 WholeNumber(EdiSubfield(score_.claimedOdx.text, 2), km) &&
                                 (km == score_.odxKm || km == score_.odxKm + 1);
      score_.disagreements += !score_.claimedOdx.agrees;
    }
  }

 private:
  enum Key { kPCall, kPWWLo, kPBand, kCQSOs, kCQSOP, kCWWLs, kCODXC, kCDXCs, kKeys };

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

  ScoreSink& sink_;
  LogScore& score_;
  HeaderValue header_[kKeys] = {{"PCall", 0, {}}, {"PWWLo", 0, {}}, {"PBand", 0, {}}, {"CQSOs", 0, {}},
                                {"CQSOP", 0, {}}, {"CWWLs", 0, {}}, {"CODXC", 0, {}}, {"CDXCs", 0, {}}};
  std::uint64_t recordsLine_ = 0;
  std::string recordsCount_;
  std::string own_;  // PWWLo in capitals
  bool ownValid_ = false;
  std::string odxClaimCall_, odxClaimLocator_;  // CODXC's call and locator in capitals
  std::int64_t odxClaimKm_ = -1;                // the greatest floor(d) of a counting QSO matching them
  CallIndex calls_;
  // The squares worked, and the line of the first counting QSO in each. A
  // log works a few hundred of the 32400: the bits (4 KiB) answer "new?"
  // for every QSO, the map holds the few lines, where a table of all
  // 32400 lines (259 KB) would be cleared for every log checked.
  std::bitset<kSquares> squares_;
  std::unordered_map<std::uint32_t, std::uint64_t> squareLines_;
  std::string call_, locator_;  // the current QSO's, in capitals
};

}  // namespace

FileResult ScoreEdiLog(ByteSource& source, ScoreSink& sink, LogScore& score) {
  score = LogScore{};
  Scorer scorer(sink, score);
  FileResult read = ReadEdiLog(source, scorer);
  if (read) scorer.Finish();
  return read;
}

}  // namespace vistrum

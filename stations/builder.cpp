// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/builder.hpp"

#include <algorithm>
#include <cstring>

#include "text/text.hpp"

namespace vistrum {
namespace {

constexpr std::size_t kSlots = 4;       // candidates kept per call
constexpr std::size_t kLocMax = 6;      // characters of a stored candidate
constexpr std::size_t kBlockShift = 12;  // entries per block: 4,096
constexpr std::uint32_t kBlockEntries = std::uint32_t{1} << kBlockShift;
constexpr std::uint64_t kWhenMax = (std::uint64_t{1} << 40) - 1;
constexpr std::uint8_t kFreshMask = 0x07;  // Entry::state: candidates from the current input
constexpr std::uint8_t kBare = 0x20;       // Entry::state: counted so, without a locator of the current input
constexpr std::uint8_t kCounted = 0x40;    // Entry::state: counted as a station of the current input
constexpr std::uint8_t kListed = 0x80;     // Entry::state: a station list gave the call

void Put40(std::uint8_t* at, std::uint64_t value) {
  value = std::min(value, kWhenMax);
  for (int i = 4; i >= 0; --i, value >>= 8) at[i] = static_cast<std::uint8_t>(value);
}

std::uint64_t Get40(const std::uint8_t* at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 5; ++i) value = value << 8 | at[i];
  return value;
}

std::string_view Padded(const char* text, std::size_t max) {
  return std::string_view(text, static_cast<std::size_t>(std::find(text, text + max, '\0') - text));
}

bool IsSquare(std::string_view loc) { return loc.size() == 4; }

}  // namespace

// One distinct call: 68 bytes. Texts are padded with 0 bytes, which no call
// sign or locator holds, so that comparing the padded call fields with
// memcmp is call-sign order.
struct DatabaseBuilder::Entry {
  char call[kCallMax];
  char loc[kSlots][kLocMax];  // candidates in order; an empty slot begins with 0, all after it are empty
  std::uint8_t when[kSlots][5];  // the `when` of a candidate from the current input, 40 bits big-endian
  std::uint8_t state;            // kFreshMask: the first that many slots are the current input's; kCounted, kListed
  std::uint8_t firstLine[5];     // the line of the call's first sighting in the current input
  std::uint32_t input;           // the input that gave the call last, from 1
};

void ChooseLocators(const std::string_view* candidates, std::size_t count, std::string& wwl1, std::string& wwl2) {
  wwl1.clear();
  wwl2.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view c = candidates[i];
    if (c.empty()) continue;
    bool covered = false;
    if (IsSquare(c)) {
      for (std::size_t j = 0; j < count; ++j) {
        if (candidates[j].size() == 6 && candidates[j].substr(0, 4) == c) covered = true;
      }
    }
    if (covered) continue;
    if (wwl1.empty()) {
      wwl1 = c;
    } else if (wwl2.empty()) {
      wwl2 = c;
      return;
    }
  }
}

DatabaseBuilder::DatabaseBuilder() { static_assert(sizeof(Entry) == 68, "an entry is 68 bytes"); }
DatabaseBuilder::~DatabaseBuilder() = default;

DatabaseBuilder::Entry& DatabaseBuilder::At(std::uint32_t index) const {
  return blocks_[index >> kBlockShift][index & (kBlockEntries - 1)];
}

DatabaseBuilder::Entry* DatabaseBuilder::Find(std::string_view call) {
  if (const auto found = index_.find(call); found != index_.end()) return &At(found->second);
  if (count_ >= kMaxStations) return nullptr;
  if ((count_ & (kBlockEntries - 1)) == 0) {
    // Left uninitialised: only the entries used are ever touched.
    blocks_.emplace_back(new Entry[kBlockEntries]);
  }
  Entry& e = At(count_);
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.call, call.data(), call.size());
  // The key views the entry's own call field: blocks never move.
  index_.emplace(std::string_view(e.call, call.size()), count_++);
  return &e;
}

void DatabaseBuilder::BeginInput(const InputKind& kind, ProblemList& problems) {
  ++input_;
  kind_ = kind;
  problems_ = &problems;
  place_ = InputPlace{};
  counts_ = InputCounts{};
}

DatabaseBuilder::InputCounts DatabaseBuilder::EndInput() {
  problems_ = nullptr;
  return counts_;
}

void DatabaseBuilder::Problem(const InputPlace& where, bool error, std::string message) {
  if (problems_ != nullptr) problems_->Add(where, error, std::move(message));
}

void DatabaseBuilder::Sighting(std::string_view call, std::string_view loc1, std::string_view loc2,
                               std::uint64_t when) {
  // The contract's call signs hold no 0 byte; one that does would break
  // the padded order, so it is no call sign.
  if (call.empty() || call.size() > kCallMax || std::memchr(call.data(), 0, call.size()) != nullptr) return;
  if (ended_) return;
  Entry* found = Find(call);
  if (found == nullptr) {
    Problem(place_, true, "more than " + GroupedNumber(kMaxStations) + " stations; " + Quoted(call) + " left out");
    return;
  }
  Entry& e = *found;
  if (e.input != input_) {
    e.input = input_;
    e.state &= static_cast<std::uint8_t>(~(kFreshMask | kCounted | kBare));
    Put40(e.firstLine, place_.line);
  } else if (kind_.firstSightingOnly) {
    const std::uint64_t first = Get40(e.firstLine);
    Problem(place_, false,
            "duplicate call sign " + Quoted(call) +
                (first != 0 ? ", first on line " + std::to_string(first) : std::string()) + "; kept the first");
    return;
  }
  if (kind_.listsStations) e.state |= kListed;
  Offer(e, loc1, when);
  Offer(e, loc2, when);
  if ((e.state & kCounted) == 0 && (kind_.listsStations || (e.state & kFreshMask) != 0)) {
    e.state |= kCounted;
    ++counts_.stations;
    if ((e.state & kFreshMask) == 0) {
      e.state |= kBare;
      ++counts_.withoutLocator;
    }
  } else if ((e.state & kBare) != 0 && (e.state & kFreshMask) != 0) {
    e.state &= static_cast<std::uint8_t>(~kBare);
    --counts_.withoutLocator;
  }
}

// Puts `loc` among the entry's candidates at its place by (when, order);
// the candidates of earlier inputs follow those of the current one.
void DatabaseBuilder::Offer(Entry& e, std::string_view loc, std::uint64_t when) {
  if (loc.size() != 4 && loc.size() != 6) return;
  when = std::min(when, kWhenMax);
  std::size_t used = 0;
  while (used < kSlots && e.loc[used][0] != 0) ++used;
  std::size_t fresh = e.state & kFreshMask;
  const auto remove = [&](std::size_t i) {
    for (std::size_t j = i; j + 1 < used; ++j) {
      std::memcpy(e.loc[j], e.loc[j + 1], kLocMax);
      std::memcpy(e.when[j], e.when[j + 1], 5);
    }
    --used;
    std::memset(e.loc[used], 0, kLocMax);
    std::memset(e.when[used], 0, 5);
  };
  for (std::size_t i = 0; i < used; ++i) {
    if (Padded(e.loc[i], kLocMax) != loc) continue;
    if (i < fresh) {
      if (when <= Get40(e.when[i])) return;  // already there, as new or newer, or earlier in the input
      --fresh;
    }
    remove(i);
    break;
  }
  std::size_t at = 0;
  while (at < fresh && Get40(e.when[at]) >= when) ++at;
  if (at >= kSlots) return;
  for (std::size_t j = std::min(used, kSlots - 1); j > at; --j) {
    std::memcpy(e.loc[j], e.loc[j - 1], kLocMax);
    std::memcpy(e.when[j], e.when[j - 1], 5);
  }
  std::memset(e.loc[at], 0, kLocMax);
  std::memcpy(e.loc[at], loc.data(), loc.size());
  Put40(e.when[at], when);
  fresh = std::min(fresh + 1, kSlots);
  e.state = static_cast<std::uint8_t>((e.state & ~kFreshMask) | fresh);
}

std::vector<CallRecord> DatabaseBuilder::Records() {
  // Sightings end here: the index goes before the records take its room.
  ended_ = true;
  decltype(index_)().swap(index_);
  // The padded call as two big-endian numbers: sorting them is call-sign
  // order, without a look at the entries, spread over memory, per
  // comparison.
  struct Key {
    std::uint64_t high, low;
    std::uint32_t entry;
  };
  std::vector<Key> order;
  order.reserve(count_);
  for (std::uint32_t i = 0; i < count_; ++i) {
    const Entry& e = At(i);
    if (e.loc[0][0] == 0 && (e.state & kListed) == 0) continue;
    Key key{0, 0, i};
    for (std::size_t c = 0; c < 8; ++c) key.high = key.high << 8 | static_cast<unsigned char>(e.call[c]);
    for (std::size_t c = 8; c < 16; ++c) key.low = key.low << 8 | (c < kCallMax ? static_cast<unsigned char>(e.call[c]) : 0);
    order.push_back(key);
  }
  std::sort(order.begin(), order.end(),
            [](const Key& a, const Key& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; });
  std::vector<CallRecord> records;
  records.reserve(order.size() + 1);
  records.push_back(MakeCallDbHeader(order.size()));
  std::string wwl1, wwl2;
  constexpr std::size_t kAhead = 8;  // entries asked for before they are read: the order jumps over memory
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + kAhead < order.size()) __builtin_prefetch(&At(order[i + kAhead].entry));
    const Entry& e = At(order[i].entry);
    std::string_view candidates[kSlots];
    for (std::size_t s = 0; s < kSlots; ++s) candidates[s] = Padded(e.loc[s], kLocMax);
    ChooseLocators(candidates, kSlots, wwl1, wwl2);
    records.push_back(MakeCallRecord(Padded(e.call, kCallMax), wwl1, wwl2));
  }
  return records;
}

}  // namespace vistrum

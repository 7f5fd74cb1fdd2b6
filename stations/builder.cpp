// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/builder.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "text/text.hpp"

namespace vistrum {
namespace {

constexpr std::size_t kLocMax = 6;       // characters of a stored locator
constexpr std::size_t kBlockShift = 12;  // entries per block: 4,096
constexpr std::uint32_t kBlockEntries = std::uint32_t{1} << kBlockShift;
constexpr std::uint64_t kWhenMax = (std::uint64_t{1} << 40) - 1;
constexpr std::uint32_t kMaxPairs = std::numeric_limits<std::uint32_t>::max() - 1;
constexpr std::uint8_t kCounted = 0x01;  // Entry::state: counted as a station of the current input
constexpr std::uint8_t kLocated = 0x02;  // Entry::state: the current input gave it a locator
constexpr std::uint8_t kListed = 0x04;   // Entry::state: an input that lists stations gave the call
constexpr std::uint8_t kWatched = 0x08;  // Entry::state: its places are kept
constexpr std::uint8_t kAsserted = 0x01;  // Pair::flags

std::string_view Padded(const char* text, std::size_t max) {
  return std::string_view(text, static_cast<std::size_t>(std::find(text, text + max, '\0') - text));
}

}  // namespace

// One distinct call: 32 bytes. Texts are padded with 0 bytes, which no call
// sign or locator holds, so that comparing the padded call fields with
// memcmp is call-sign order.
struct DatabaseBuilder::Entry {
  char call[kCallMax];
  std::uint8_t state;   // kCounted, kLocated, kListed, kWatched
  std::uint8_t unused;
  std::uint32_t input;  // the input that gave the call last, from 1
  std::uint32_t pairs;  // the first of its pairs + 1, 0 for none
  std::uint64_t firstLine;  // the line of the call's first sighting in that input
};

// One distinct (call, locator): 40 bytes.
struct DatabaseBuilder::Pair {
  char loc[kLocMax];  // padded with 0 bytes
  std::uint8_t flags;  // kAsserted
  std::uint8_t unused;
  std::uint32_t next;   // the call's next pair + 1, 0 for the last
  std::uint32_t qsos;   // sightings, saturated
  std::uint32_t input;  // the last input that gave it
  std::uint64_t when;   // its newest sighting in that input
  std::uint64_t sequence;  // the first locator given with that `when` there
};

void ChooseLocators(const LocatorCandidate* candidates, std::size_t count, LocatorFate* fates) {
  bool haveFirst = false, haveSecond = false;
  for (std::size_t i = 0; i < count; ++i) {
    const LocatorCandidate& c = candidates[i];
    bool covered = false;
    if (c.loc.size() == 4) {
      for (std::size_t j = 0; j < count && !covered; ++j) {
        const LocatorCandidate& o = candidates[j];
        covered = o.confirmed && o.loc.size() == 6 && o.loc.substr(0, 4) == c.loc;
      }
    }
    if (covered) {
      fates[i] = LocatorFate::kUnderSquare;
    } else if (!c.confirmed) {
      fates[i] = LocatorFate::kUnconfirmed;
    } else if (!haveFirst) {
      fates[i] = LocatorFate::kFirst;
      haveFirst = true;
    } else if (!haveSecond) {
      fates[i] = LocatorFate::kSecond;
      haveSecond = true;
    } else {
      fates[i] = LocatorFate::kSpare;
    }
  }
  // None confirmed (so no square dropped either): the first one.
  if (!haveFirst && count != 0) fates[0] = LocatorFate::kFirst;
}

void ChooseLocators(const std::string_view* candidates, std::size_t count, std::string& wwl1, std::string& wwl2) {
  wwl1.clear();
  wwl2.clear();
  std::vector<LocatorCandidate> weighed;
  for (std::size_t i = 0; i < count; ++i) {
    if (!candidates[i].empty()) weighed.push_back({candidates[i], true});
  }
  std::vector<LocatorFate> fates(weighed.size());
  ChooseLocators(weighed.data(), weighed.size(), fates.data());
  for (std::size_t i = 0; i < weighed.size(); ++i) {
    if (fates[i] == LocatorFate::kFirst) wwl1 = weighed[i].loc;
    if (fates[i] == LocatorFate::kSecond) wwl2 = weighed[i].loc;
  }
}

DatabaseBuilder::DatabaseBuilder() {
  static_assert(sizeof(Entry) == 32, "an entry is 32 bytes");
  static_assert(sizeof(Pair) == 40, "a pair is 40 bytes");
}
DatabaseBuilder::~DatabaseBuilder() = default;

DatabaseBuilder::Entry& DatabaseBuilder::At(std::uint32_t index) const {
  return blocks_[index >> kBlockShift][index & (kBlockEntries - 1)];
}

DatabaseBuilder::Pair& DatabaseBuilder::PairAt(std::uint32_t index) const {
  return pairBlocks_[index >> kBlockShift][index & (kBlockEntries - 1)];
}

const DatabaseBuilder::Entry* DatabaseBuilder::Lookup(std::string_view call) const {
  const auto found = index_.find(call);
  return found == index_.end() ? nullptr : &At(found->second);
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
  if (std::find(watched_.begin(), watched_.end(), call) != watched_.end()) e.state |= kWatched;
  // The key views the entry's own call field: blocks never move.
  index_.emplace(std::string_view(e.call, call.size()), count_++);
  return &e;
}

void DatabaseBuilder::Watch(std::string_view call) { watched_.emplace_back(call); }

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
  Give(call, loc1, loc2, when, false);
}

void DatabaseBuilder::Asserted(std::string_view call, std::string_view loc1, std::string_view loc2,
                               std::uint64_t when) {
  Give(call, loc1, loc2, when, true);
}

void DatabaseBuilder::Give(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when,
                           bool asserted) {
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
    e.state &= static_cast<std::uint8_t>(~(kCounted | kLocated));
    e.firstLine = place_.line;
  } else if (kind_.firstSightingOnly) {
    Problem(place_, false,
            "duplicate call sign " + Quoted(call) +
                (e.firstLine != 0 ? ", first on line " + std::to_string(e.firstLine) : std::string()) + "; kept the first");
    return;
  }
  if (kind_.listsStations) e.state |= kListed;
  for (const std::string_view loc : {loc1, loc2}) {
    if (loc.size() != 4 && loc.size() != 6) continue;
    if (!Offer(e, loc, when, asserted)) {
      Problem(place_, true, "more than " + GroupedNumber(kMaxPairs) + " locators; " + Quoted(loc) + " of " +
                                Quoted(call) + " left out");
      continue;
    }
    if ((e.state & kLocated) == 0) {
      e.state |= kLocated;
      if ((e.state & kCounted) != 0) --counts_.withoutLocator;
    }
  }
  if ((e.state & kCounted) == 0 && (kind_.listsStations || (e.state & kLocated) != 0)) {
    e.state |= kCounted;
    ++counts_.stations;
    if ((e.state & kLocated) == 0) ++counts_.withoutLocator;
  }
}

bool DatabaseBuilder::Offer(Entry& e, std::string_view loc, std::uint64_t when, bool asserted) {
  when = std::min(when, kWhenMax);
  std::uint32_t index = e.pairs;
  while (index != 0 && Padded(PairAt(index - 1).loc, kLocMax) != loc) index = PairAt(index - 1).next;
  if (index == 0) {
    if (pairs_ >= kMaxPairs) return false;
    if ((pairs_ & (kBlockEntries - 1)) == 0) pairBlocks_.emplace_back(new Pair[kBlockEntries]);
    Pair& fresh = PairAt(pairs_);
    std::memset(&fresh, 0, sizeof fresh);
    std::memcpy(fresh.loc, loc.data(), loc.size());
    fresh.next = e.pairs;
    e.pairs = index = ++pairs_;
  }
  Pair& p = PairAt(index - 1);
  const std::uint64_t sequence = sequence_++;
  if (asserted) {
    p.flags |= kAsserted;
  } else if (p.qsos != std::numeric_limits<std::uint32_t>::max()) {
    ++p.qsos;
  }
  if (p.input != input_) {
    p.input = input_;
    p.when = when;
    p.sequence = sequence;
  } else if (when > p.when) {
    p.when = when;
    p.sequence = sequence;
  }
  if ((e.state & kWatched) != 0) {
    Details& d = details_[index - 1];
    if (asserted) {
      d.assertedInput = input_;
      d.assertedPlace = place_;
    } else if (d.newestInput == 0 || when > d.newestWhen || (when == d.newestWhen && input_ > d.newestInput)) {
      d.newestWhen = when;
      d.newestInput = input_;
      d.newestPlace = place_;
    }
  }
  return true;
}

void DatabaseBuilder::Choose(const Entry& e, std::vector<std::uint32_t>& pairs, std::vector<LocatorFate>& fates) const {
  pairs.clear();
  std::uint32_t most = 0;
  for (std::uint32_t index = e.pairs; index != 0; index = PairAt(index - 1).next) {
    pairs.push_back(index - 1);
    most = std::max(most, PairAt(index - 1).qsos);
  }
  std::sort(pairs.begin(), pairs.end(), [this](std::uint32_t a, std::uint32_t b) {
    const Pair& x = PairAt(a);
    const Pair& y = PairAt(b);
    if (x.input != y.input) return x.input > y.input;
    if (x.when != y.when) return x.when > y.when;
    return x.sequence < y.sequence;
  });
  LocatorCandidate candidates[64];
  std::vector<LocatorCandidate> many;
  LocatorCandidate* weighed = candidates;
  if (pairs.size() > 64) {
    many.resize(pairs.size());
    weighed = many.data();
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = PairAt(pairs[i]);
    const bool confirmed = (p.flags & kAsserted) != 0 || (p.qsos >= 2 && std::uint64_t{p.qsos} * 10 >= most);
    weighed[i] = {Padded(p.loc, kLocMax), confirmed};
  }
  fates.resize(pairs.size());
  ChooseLocators(weighed, pairs.size(), fates.data());
}

bool DatabaseBuilder::Explain(std::string_view call, CallEvidence& evidence) const {
  evidence = CallEvidence{};
  const Entry* e = Lookup(call);
  if (e == nullptr) return false;
  evidence.listed = (e->state & kListed) != 0;
  std::vector<std::uint32_t> pairs;
  std::vector<LocatorFate> fates;
  Choose(*e, pairs, fates);
  std::uint32_t most = 0;
  for (const std::uint32_t index : pairs) most = std::max(most, PairAt(index).qsos);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = PairAt(pairs[i]);
    LocatorEvidence shown;
    shown.loc = std::string(Padded(p.loc, kLocMax));
    shown.qsos = p.qsos;
    shown.confirmed = (p.flags & kAsserted) != 0 || (p.qsos >= 2 && std::uint64_t{p.qsos} * 10 >= most);
    shown.fate = fates[i];
    if (const auto d = details_.find(pairs[i]); d != details_.end()) {
      shown.newestWhen = d->second.newestWhen;
      shown.newestInput = d->second.newestInput;
      shown.newestPlace = d->second.newestPlace;
      shown.assertedInput = d->second.assertedInput;
      shown.assertedPlace = d->second.assertedPlace;
    }
    evidence.locators.push_back(std::move(shown));
  }
  return true;
}

std::vector<CallRecord> DatabaseBuilder::Records() {
  // Sightings end here: the index goes before the records take its room.
  ended_ = true;
  std::unordered_map<std::string_view, std::uint32_t>().swap(index_);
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
    if (e.pairs == 0 && (e.state & kListed) == 0) continue;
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
  std::vector<std::uint32_t> pairs;
  std::vector<LocatorFate> fates;
  unconfirmedLeftOut_ = 0;
  constexpr std::size_t kAhead = 8;  // entries asked for before they are read: the order jumps over memory
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + kAhead < order.size()) __builtin_prefetch(&At(order[i + kAhead].entry));
    const Entry& e = At(order[i].entry);
    Choose(e, pairs, fates);
    std::string_view wwl[2] = {"", ""};  // never a null view: MakeCallRecord copies from it
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      if (fates[k] == LocatorFate::kFirst) wwl[0] = Padded(PairAt(pairs[k]).loc, kLocMax);
      if (fates[k] == LocatorFate::kSecond) wwl[1] = Padded(PairAt(pairs[k]).loc, kLocMax);
      if (fates[k] == LocatorFate::kUnconfirmed) ++unconfirmedLeftOut_;
    }
    records.push_back(MakeCallRecord(Padded(e.call, kCallMax), wwl[0], wwl[1]));
  }
  return records;
}

}  // namespace vistrum

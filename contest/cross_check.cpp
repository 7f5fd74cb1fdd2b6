// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/cross_check.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "radio/radio.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Ids are packed into 64-bit keys: 16 bits of band, 24 of logger and 24 of call worked fill the
// word exactly. Widening one field means narrowing another, and the interner limits must follow.
constexpr std::uint32_t kIdBits = 24;
constexpr std::uint32_t kMaxIds = std::uint32_t{1} << kIdBits;
constexpr std::uint32_t kMaxBands = std::uint32_t{1} << 16;

// The tables below take their slot from the low bits, so the high bits of the product are folded
// back down. The multiplier is odd, so different inputs stay different until the mask is applied.
std::uint64_t Mix(std::uint64_t h) {
  h *= 0x9E3779B97F4A7C15u;
  return h ^ (h >> 29);
}

// FNV-1a over `s` without its byte at `skip` (npos: every byte), mixed, then
// the band folded in.
std::uint64_t Hash(std::string_view s, std::size_t skip, std::uint32_t band) {
  std::uint64_t h = 14695981039346656037u;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Leaving a byte out gives the hash of the shortened text: "ABC" without place 1 hashes as
    // "AC" does in full. The busted-call search rests on this equality.
    if (i != skip) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211u;
  }
  return Mix(h ^ (static_cast<std::uint64_t>(band) << 40));
}

// Open addressing from 64-bit keys (never kEmpty) to 32-bit values; grows
// at three quarters full.
class KeyMap {
 public:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  // The value for `key`, or nullptr.
  std::uint32_t* Find(std::uint64_t key) {
    // With no slots the mask would wrap to all ones and the probe would read outside the vector.
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    // Linear probing ends because Insert keeps at least a quarter of the slots empty.
    for (std::size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (slots_[i].key == kEmpty) return nullptr;
    }
  }
  // The value for `key`, inserted as `value` when the key is new.
  std::uint32_t& Insert(std::uint64_t key, std::uint32_t value) {
    // Of 64 slots 48 are filled; the next call gives 49 * 4 = 196 > 192 and doubles the table
    // first, even if its key turns out to be known. The reference returned therefore holds only
    // until the next Insert or Reserve on the same map.
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i].key == key) return slots_[i].value;
      if (slots_[i].key == kEmpty) {
        slots_[i] = {key, value};
        ++used_;
        return slots_[i].value;
      }
    }
  }
  // Grows until `n` keys fit without another rehash: for 100 keys, 404 is more than 128 * 3 = 384,
  // so the table gets 256 slots.
  void Reserve(std::size_t n) {
    while (slots_.size() * 3 < n * 4 + 4) Grow();
  }

 private:
  struct Slot {
    std::uint64_t key;
    std::uint32_t value;
  };
  void Grow() {
    // The larger table is built under the name `old` and then swapped in, so a failed allocation
    // leaves the map as it was. Sizes start at 64 and double, since the masks need a power of two.
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size(), Slot{kEmpty, 0});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.key == kEmpty) continue;
      // Each key's place depends on the mask, so it is probed afresh; the keys are known to
      // differ, so the first empty slot will do.
      std::size_t i = Mix(s.key) & mask;
      while (slots_[i].key != kEmpty) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Texts given ids 0, 1, ... in order of first sight, kept in one arena.
class Interner {
 public:
  std::uint32_t Id(std::string_view s) {
    if ((ids_.size() + 1) * 4 > slots_.size() * 3) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(s, std::string_view::npos, 0) & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) {
        // Checked only for a text not seen before, so known texts still resolve once the limit is
        // reached.
        if (ids_.size() == limit_) throw std::bad_alloc();
        const auto id = static_cast<std::uint32_t>(ids_.size());
        ids_.push_back({arena_.size(), s.size()});
        arena_.append(s);
        slots_[i] = id + 1;
        return id;
      }
      // Different texts can share a hash or a probe run, so only the comparison of the text itself
      // decides.
      if (Text(slot - 1) == s) return slot - 1;
    }
  }
  // The view points into the arena and may dangle once a new text is interned. Run interns
  // nothing, so it can hold such views throughout.
  std::string_view Text(std::uint32_t id) const {
    return std::string_view(arena_).substr(ids_[id].first, ids_[id].second);
  }
  std::size_t Size() const { return ids_.size(); }
  void Limit(std::size_t n) { limit_ = n; }

 private:
  void Grow() {
    std::vector<std::uint32_t> old(slots_.empty() ? 64 : 2 * slots_.size(), 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint32_t slot : old) {
      if (slot == 0) continue;
      // Must hash exactly as Id does, whole text and band 0, or known texts would no longer be
      // found and would get second ids.
      std::size_t i = Hash(Text(slot - 1), std::string_view::npos, 0) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }
  std::vector<std::uint32_t> slots_;  // id + 1, 0: empty
  // Offsets rather than pointers, because the arena moves as it grows.
  std::vector<std::pair<std::size_t, std::size_t>> ids_;  // place and length in the arena
  std::string arena_;
  std::size_t limit_ = kMaxIds;
};

std::uint64_t LogKey(std::uint32_t band, std::uint32_t call) { return (std::uint64_t{band} << kIdBits) | call; }
// The order of the two calls matters: A's QSOs with C and C's QSOs with A lie under different
// keys, and Run looks up one from the other.
std::uint64_t PairKey(std::uint32_t band, std::uint32_t logger, std::uint32_t worked) {
  return (std::uint64_t{band} << (2 * kIdBits)) | (std::uint64_t{logger} << kIdBits) | worked;
}

}  // namespace

struct CrossCheck::Tables {
  Interner calls;
  Interner bands;
  // These vectors run parallel to logs_, and FinishLog appends to all of them together. Run also
  // clears logUsable for a log that repeats an earlier one.
  std::vector<std::uint32_t> logCall, logBand;  // per log: interned PCall and band
  std::vector<bool> logUsable;                 // a primary log with a PCall and a listed band
};

CrossCheck::CrossCheck(std::int64_t tolerance) : tolerance_(tolerance), tables_(std::make_unique<Tables>()) {
  tables_->bands.Limit(kMaxBands);
}

CrossCheck::~CrossCheck() = default;

// `id` must come from a QSO that has a call; one without holds kCrossNone, which is no index here.
// The view may not outlast the next AddQso or FinishLog.
std::string_view CrossCheck::Call(std::uint32_t id) const { return tables_->calls.Text(id); }

void CrossCheck::FinishLog(const LogScore& score, std::string file) {
  if (logs_.size() + 1 >= kCrossNone) throw std::bad_alloc();
  CrossLog log;
  log.file = std::move(file);
  log.call = UpperCaseText(score.call);
  log.locator = UpperCaseText(score.ownLocator);
  log.band = score.band;
  log.section = score.section;
  const std::string_view claimed = score.claimedPoints.text;
  // Eighteen digits always fit a std::int64_t; an empty or longer claim is held as -1.
  log.claimedPoints = !claimed.empty() && claimed.size() <= 18 ? ReadDigits(claimed, claimed.size()) : -1;
  log.checkedPoints = score.points;
  log.qsos = score.valid;
  // The logs' ranges adjoin in the order added: logs of 3 and 2 QSOs get [0, 3) and [3, 5). What
  // AddQso appended since the last log thus belongs to this one.
  log.firstQso = logs_.empty() ? 0 : logs_.back().endQso;
  log.endQso = static_cast<std::uint32_t>(qsos_.size());
  tables_->logCall.push_back(tables_->calls.Id(log.call));
  tables_->logBand.push_back(tables_->bands.Id(log.band));
  tables_->logUsable.push_back(!log.call.empty() && score.bandListed);
  logs_.push_back(std::move(log));
}

void CrossCheck::AddQso(const QsoScore& q) {
  if (qsos_.size() >= kCrossNone - 1) throw std::bad_alloc();
  CrossQso c;
  // The log is not in logs_ yet; this is the index FinishLog will give it, so QSOs must be added
  // before their own log is finished and before the next log begins.
  c.log = static_cast<std::uint32_t>(logs_.size());
  c.line = q.line;
  c.minute = q.minute;
  c.points = q.points;
  // A serial that is negative or too large for 32 bits becomes -1, which Run takes as unreadable.
  const auto serial = [](std::int64_t s) { return s >= 0 && s <= 0x7FFFFFFF ? static_cast<std::int32_t>(s) : -1; };
  c.sentSerial = serial(q.sentSerial);
  c.receivedSerial = serial(q.receivedSerial);
  c.counts = q.verdict == QsoVerdict::kCounts;
  const std::string call = UpperCaseText(q.call);
  const bool hasCall = !call.empty() && call != "ERROR";
  // Wider than `counts`: a QSO that scores nothing in its own log for some other reason can still
  // confirm the other station's QSO.
  c.matchable = hasCall && q.minute >= 0 && q.verdict != QsoVerdict::kDuplicate &&
                q.verdict != QsoVerdict::kFlaggedDupe && q.verdict != QsoVerdict::kBandNotListed &&
                q.verdict != QsoVerdict::kNoCall && q.verdict != QsoVerdict::kErrorCall;
  c.call = hasCall ? tables_->calls.Id(call) : kCrossNone;
  // Run compares the received locator only for counting QSOs, so the others keep their zero bytes.
  if (c.counts) {
    const std::string locator = UpperCaseText(q.locator);
    std::memcpy(c.locator, locator.data(), sizeof c.locator);
  }
  qsos_.push_back(c);
}

// Cuts back to the end of the last finished log; calls already interned stay, which costs only
// memory.
void CrossCheck::DropLog() { qsos_.resize(logs_.empty() ? 0 : logs_.back().endQso); }

// The steps build on each other: repeated logs go first, then QSOs are indexed, exact calls
// paired, leftovers tried as busted calls, and verdicts given last. A second call would add to the
// logs' tallies again.
void CrossCheck::Run() {
  DropLog();
  Tables& t = *tables_;
  const std::size_t n = qsos_.size();
  results_.assign(n, CrossResult{});

  // The station's log of each band and PCall: the first one added.
  KeyMap logOf;
  logOf.Reserve(logs_.size());
  for (std::uint32_t l = 0; l < logs_.size(); ++l) {
    if (!t.logUsable[l]) continue;
    // Insert hands back the value already there, so if logs 0 and 3 share band and call, log 3
    // gets 0 and is marked a duplicate of it. This must precede the QSO loop, which drops the QSOs
    // of unusable logs.
    std::uint32_t& first = logOf.Insert(LogKey(t.logBand[l], t.logCall[l]), l);
    if (first != l) {
      logs_[l].duplicateOf = first;
      t.logUsable[l] = false;
    }
  }
  const auto findLog = [&](std::uint32_t band, std::uint32_t call) -> std::uint32_t {
    const std::uint32_t* l = logOf.Find(LogKey(band, call));
    return l == nullptr ? kCrossNone : *l;
  };

  // The matchable QSOs by band, logger and call worked, chained; and who
  // logged each call on each band: the logger + 1, or kSeveral.
  constexpr std::uint32_t kSeveral = kCrossNone;
  std::vector<std::uint32_t> next(n, kCrossNone);
  KeyMap heads, loggedBy;
  heads.Reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    CrossQso& q = qsos_[i];
    if (!t.logUsable[q.log]) q.matchable = false;
    if (!q.matchable) continue;
    const std::uint32_t band = t.logBand[q.log], logger = t.logCall[q.log];
    std::uint32_t& head = heads.Insert(PairKey(band, logger, q.call), kCrossNone);
    // New QSOs go in at the head, so a chain runs from the last added to the first: after QSOs 4
    // and 9 under one key, the head is 9, next[9] is 4 and next[4] is kCrossNone.
    next[i] = head;
    head = i;
    std::uint32_t& by = loggedBy.Insert(LogKey(band, q.call), logger + 1);
    // Once kSeveral, the entry stays so, since no logger + 1 can reach that value with 24-bit ids.
    if (by != logger + 1) by = kSeveral;
  }
  const auto chain = [&](std::uint32_t band, std::uint32_t logger, std::uint32_t worked) {
    const std::uint32_t* h = heads.Find(PairKey(band, logger, worked));
    return h == nullptr ? kCrossNone : *h;
  };

  // Kept symmetric: whenever match[a] is b, match[b] is a.
  std::vector<std::uint32_t> match(n, kCrossNone);
  std::vector<bool> done(n, false), busted(n, false);
  const auto distance = [&](std::uint32_t a, std::uint32_t b) {
    const std::int64_t d = qsos_[a].minute - qsos_[b].minute;
    return d < 0 ? -d : d;
  };

  // One to one, nearest in time first: the QSOs of A with C against those
  // of C with A. Nearly always one each; the pairs tried stay linear in the
  // QSOs when a log repeats a call many times.
  std::vector<std::uint32_t> g1, g2;
  struct Pair {
    std::int64_t d;
    std::uint32_t a, b;
  };
  std::vector<Pair> pairs;
  const auto byMinute = [&](std::uint32_t a, std::uint32_t b) {
    return qsos_[a].minute != qsos_[b].minute ? qsos_[a].minute < qsos_[b].minute : a < b;
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    const CrossQso& q = qsos_[i];
    if (!q.matchable || done[i]) continue;
    const std::uint32_t band = t.logBand[q.log], logger = t.logCall[q.log];
    g1.clear();
    g2.clear();
    for (std::uint32_t k = chain(band, logger, q.call); k != kCrossNone; k = next[k]) g1.push_back(k);
    // For a station that logged its own call both keys are the same, and a QSO could be paired
    // with itself; leaving g2 empty prevents that.
    if (q.call != logger) {
      for (std::uint32_t k = chain(band, q.call, logger); k != kCrossNone; k = next[k]) g2.push_back(k);
    }
    // The whole group is settled in one go, so it is not taken up again from another of its QSOs
    // or from the other side.
    for (const std::uint32_t k : g1) done[k] = true;
    for (const std::uint32_t k : g2) done[k] = true;
    if (g2.empty()) continue;
    if (g1.size() == 1 && g2.size() == 1) {
      // Paired however far apart in time; the tolerance is applied only when the verdict is given.
      match[g1[0]] = g2[0];
      match[g2[0]] = g1[0];
      continue;
    }
    pairs.clear();
    if (g1.size() * g2.size() <= 1024) {
      for (const std::uint32_t a : g1) {
        for (const std::uint32_t b : g2) pairs.push_back({distance(a, b), std::min(a, b), std::max(a, b)});
      }
    } else {
      // Each QSO with the two nearest in time on the other side.
      std::sort(g1.begin(), g1.end(), byMinute);
      std::sort(g2.begin(), g2.end(), byMinute);
      const auto nearest = [&](const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& to) {
        for (const std::uint32_t a : from) {
          const auto at = std::lower_bound(to.begin(), to.end(), a, byMinute);
          const std::ptrdiff_t k = at - to.begin();
          // The window holds up to four QSOs, two before the insertion point and two from it on,
          // so the nearest on either side are included.
          for (std::ptrdiff_t j = k - 2; j < k + 2; ++j) {
            if (j < 0 || j >= static_cast<std::ptrdiff_t>(to.size())) continue;
            const std::uint32_t b = to[static_cast<std::size_t>(j)];
            // The smaller index goes first, so both passes describe a pair alike and ties sort by
            // the earlier QSO. A pair listed twice does no harm, as the second finds its QSOs
            // taken.
            pairs.push_back({distance(a, b), std::min(a, b), std::max(a, b)});
          }
        }
      };
      nearest(g1, g2);
      nearest(g2, g1);
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) {
      return x.d != y.d ? x.d < y.d : x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    // Greedy, closest first: if A has C at minutes 100 and 110 and C has A at 108, the pair 2
    // minutes apart is made and the QSO at 100 is left over.
    for (const Pair& p : pairs) {
      if (match[p.a] != kCrossNone || match[p.b] != kCrossNone) continue;
      match[p.a] = p.b;
      match[p.b] = p.a;
    }
  }

  // Busted calls: the logs of each band by their PCall and by each PCall
  // with one character left out, so that a call one edit away is found by
  // its own deletions (a change: both lose the same place; an addition or
  // omission: one loses a character).
  struct Entry {
    std::uint32_t log, next;
  };
  std::vector<Entry> entries;
  KeyMap nearLogs;
  for (std::uint32_t l = 0; l < logs_.size(); ++l) {
    if (!t.logUsable[l]) continue;
    const std::string_view call = t.calls.Text(t.logCall[l]);
    // The last round, skip == size, enters the whole call. "OK1ABC" and "OK1ABD" meet at "OK1AB"
    // when each loses place 5; "OK1AB" in full meets "OK1ABC" at the same key.
    for (std::size_t skip = 0; skip <= call.size(); ++skip) {
      const std::size_t at = skip == call.size() ? std::string_view::npos : skip;
      std::uint64_t key = Hash(call, at, t.logBand[l]);
      // The all-ones value marks a free slot in KeyMap, so it is moved to 0. The lookup below must
      // do the same; a clash is harmless because candidates are compared as texts.
      if (key == KeyMap::kEmpty) key = 0;
      std::uint32_t& head = nearLogs.Insert(key, kCrossNone);
      // A call with a repeated letter gives the same deletion twice.
      if (head != kCrossNone && entries[head].log == l) continue;
      entries.push_back({l, head});
      head = static_cast<std::uint32_t>(entries.size() - 1);
    }
  }
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < n; ++i) {
    const CrossQso& q = qsos_[i];
    if (!q.matchable || match[i] != kCrossNone) continue;
    const std::uint32_t band = t.logBand[q.log], logger = t.logCall[q.log];
    // A call with a log of its own on the band is taken as meant; without a match it becomes
    // kNotInLog, not a busted call.
    if (findLog(band, q.call) != kCrossNone) continue;
    const std::string_view call = t.calls.Text(q.call);
    candidates.clear();
    for (std::size_t skip = 0; skip <= call.size(); ++skip) {
      const std::size_t at = skip == call.size() ? std::string_view::npos : skip;
      std::uint64_t key = Hash(call, at, band);
      if (key == KeyMap::kEmpty) key = 0;
      const std::uint32_t* head = nearLogs.Find(key);
      for (std::uint32_t e = head == nullptr ? kCrossNone : *head; e != kCrossNone; e = entries[e].next) {
        const std::uint32_t l = entries[e].log;
        // The shared key is only a hint, as hashes collide and two deletions can agree without the
        // calls being one edit apart. The logger's own log is excluded.
        if (t.logBand[l] == band && t.logCall[l] != logger && OneEditApart(call, t.calls.Text(t.logCall[l]))) {
          candidates.push_back(l);
        }
      }
    }
    std::uint32_t best = kCrossNone, bestLog = kCrossNone;
    // A log may be listed several times, through different shared keys; the strict comparisons
    // below make the repeats harmless.
    for (const std::uint32_t l : candidates) {
      for (std::uint32_t k = chain(band, t.logCall[l], logger); k != kCrossNone; k = next[k]) {
        if (match[k] != kCrossNone || distance(i, k) > tolerance_) continue;
        if (best == kCrossNone || distance(i, k) < distance(i, best) ||
            (distance(i, k) == distance(i, best) && k < best)) {
          best = k;
          bestLog = l;
        }
      }
    }
    if (best == kCrossNone) continue;
    match[i] = best;
    match[best] = i;
    // Only the side that copied the call wrongly is marked; its partner goes through the ordinary
    // checks.
    busted[i] = true;
    results_[i].otherLog = bestLog;
  }

  // The verdicts and the points.
  for (std::uint32_t i = 0; i < n; ++i) {
    const CrossQso& q = qsos_[i];
    CrossResult& r = results_[i];
    r.other = match[i];
    // Negative when the other station logged the earlier time: 14:05 here against 14:02 there
    // gives -3.
    if (r.other != kCrossNone) r.minutes = qsos_[r.other].minute - q.minute;
    if (!q.counts || !t.logUsable[q.log]) {
      r.verdict = CrossVerdict::kNotChecked;
      // A QSO that does not count may have been matched to serve its partner; its own result is
      // cleared, while the partner still points to it.
      r.other = kCrossNone;
      r.otherLog = kCrossNone;
      r.minutes = 0;
    } else if (r.other != kCrossNone) {
      const CrossQso& o = qsos_[r.other];
      const CrossLog& sender = logs_[o.log];
      if (busted[i]) {
        r.verdict = CrossVerdict::kBustedCall;
      } else if (distance(i, r.other) > tolerance_) {
        r.verdict = CrossVerdict::kTime;
      } else if (radio::IsLocator6(sender.locator) && std::string_view(q.locator, 6) != sender.locator) {
        r.verdict = CrossVerdict::kBustedLocator;
      } else if (o.sentSerial >= 0 && q.receivedSerial != o.sentSerial) {
        // With no readable sent serial nothing is held against the QSO, but an unreadable received
        // serial (-1) fails against a known sent one.
        r.verdict = CrossVerdict::kBustedSerial;
      } else {
        r.verdict = CrossVerdict::kConfirmed;
      }
    } else if (const std::uint32_t l = findLog(t.logBand[q.log], q.call); l != kCrossNone && q.matchable) {
      r.verdict = CrossVerdict::kNotInLog;
      r.otherLog = l;
    } else {
      const std::uint32_t* by = loggedBy.Find(LogKey(t.logBand[q.log], q.call));
      // No other logger when the entry is missing or is this logger + 1: two QSOs by A alone with
      // C stay unique, while one each by A and B gives kSeveral and so kNoLog.
      const bool others = by != nullptr && *by != t.logCall[q.log] + 1;
      r.verdict = others ? CrossVerdict::kNoLog : CrossVerdict::kUnique;
    }
    const bool keeps = r.verdict == CrossVerdict::kConfirmed || r.verdict == CrossVerdict::kUnique ||
                       r.verdict == CrossVerdict::kNoLog;
    r.points = keeps ? q.points : 0;
    CrossLog& log = logs_[q.log];
    if (q.counts) {
      // The enum value is the index, so kCrossVerdicts must grow with the enum. In a duplicate log
      // the counting QSOs are tallied as kNotChecked and add no points.
      ++log.verdicts[static_cast<std::size_t>(r.verdict)];
      log.crossPoints += r.points;
      log.crossQsos += keeps;
    }
  }
}

const char* CrossVerdictName(CrossVerdict v) {
  switch (v) {
    case CrossVerdict::kNotChecked: return "not-checked";
    case CrossVerdict::kConfirmed: return "confirmed";
    case CrossVerdict::kBustedLocator: return "busted-locator";
    case CrossVerdict::kBustedSerial: return "busted-serial";
    case CrossVerdict::kTime: return "time";
    case CrossVerdict::kNotInLog: return "not-in-log";
    case CrossVerdict::kBustedCall: return "busted-call";
    case CrossVerdict::kUnique: return "unique";
    case CrossVerdict::kNoLog: return "no-log";
  }
  // Reached only for a value outside the enum.
  return "";
}

std::vector<Standing> Standings(const CrossCheck& cross) {
  const std::vector<CrossLog>& logs = cross.Logs();
  // The map's order gives the order of the tables. Bands compare as text, so "1,3 GHz" comes
  // before "144 MHz".
  std::map<std::pair<std::string, std::string>, std::vector<std::uint32_t>> tables;
  for (std::uint32_t l = 0; l < logs.size(); ++l) {
    // Only repeated logs are left out; one without a call or with an unlisted band still appears,
    // with 0 cross-checked points.
    if (logs[l].duplicateOf == kCrossNone) tables[{logs[l].band, logs[l].section}].push_back(l);
  }
  std::vector<Standing> standings;
  for (auto& [key, members] : tables) {
    std::sort(members.begin(), members.end(), [&](std::uint32_t a, std::uint32_t b) {
      if (logs[a].crossPoints != logs[b].crossPoints) return logs[a].crossPoints > logs[b].crossPoints;
      return logs[a].call != logs[b].call ? logs[a].call < logs[b].call : a < b;
    });
    Standing standing{key.first, key.second, {}};
    std::size_t place = 0;
    for (std::size_t k = 0; k < members.size(); ++k) {
      // Ties share a place and the next one skips ahead: 300, 200, 200, 100 points give places 1,
      // 2, 2, 4. Comparing neighbours is enough because the members are sorted by points first.
      if (k == 0 || logs[members[k]].crossPoints != logs[members[k - 1]].crossPoints) place = k + 1;
      standing.entries.push_back({members[k], place});
    }
    standings.push_back(std::move(standing));
  }
  return standings;
}

}  // namespace vistrum

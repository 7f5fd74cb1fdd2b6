// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/cross_check.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "contest/cross_tables.hpp"
#include "contest/near_calls.hpp"
#include "radio/radio.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace vistrum {

const CrossVerdictWords kCrossVerdictTable[kCrossVerdicts] = {
    {CrossVerdict::kConfirmed, "confirmed", "confirmed", "both logs agree"},
    {CrossVerdict::kUnique, "unique", "unique", "the call sent no log and is in no other log"},
    {CrossVerdict::kNoLog, "no log", "no-log", "the call sent no log; other logs have it"},
    {CrossVerdict::kNotInLog, "NIL", "not-in-log", "the station worked sent a log without this QSO"},
    {CrossVerdict::kBustedCall, "busted call", "busted-call", "the other log has it under a near call"},
    {CrossVerdict::kBustedLocator, "busted locator", "busted-locator", "the locator copied is not the one sent"},
    {CrossVerdict::kBustedSerial, "busted serial", "busted-serial", "the serial copied is not the one sent"},
    {CrossVerdict::kTime, "time", "time", "the two logs give times beyond the tolerance"},
    {CrossVerdict::kNotChecked, "not checked", "not-checked", "the QSO does not count in its own log"},
};

namespace {

using cross_tables::Hash;
using cross_tables::Interner;
using cross_tables::KeyChains;
using cross_tables::KeyMap;
using cross_tables::kIdBits;
using cross_tables::kMaxIds;

constexpr std::uint32_t kMaxBands = std::uint32_t{1} << 16;
constexpr std::uint32_t kSeveral = kCrossNone;  // loggedBy: more than one logger

std::uint64_t LogKey(std::uint32_t band, std::uint32_t call) { return (std::uint64_t{band} << kIdBits) | call; }
// The order of the two calls matters: A's QSOs with C and C's QSOs with A lie under different
// keys, and Run looks up one from the other.
std::uint64_t PairKey(std::uint32_t band, std::uint32_t logger, std::uint32_t worked) {
  return (std::uint64_t{band} << (2 * kIdBits)) | (std::uint64_t{logger} << kIdBits) | worked;
}

// How a QSO is matched.
enum Kind : std::uint8_t {
  kUnmatched = 0,
  kExact = 1,      // both calls exact (or a PCall heard with a suffix, see MatchPortable)
  kNearWriter = 2,  // this side wrote a near call: a busted call
  kNearExact = 3,  // the other side wrote a near call of this log's PCall
  kKindMask = 3,
  kExcused = 4,    // beyond the tolerance, but in a clock run of the other log
};

// Two QSOs that may be each other's counterpart, with their rank.
struct Candidate {
  std::uint32_t a, b;          // a < b
  bool near;                   // a near pair
  bool serials;                // serials agreeing both ways
  std::uint8_t locators;       // received locators that are the sender's PWWLo: 0 ... 2
  std::int64_t distance;       // minutes apart (clock-corrected for near pairs)
  bool writesA, writesB;       // near pairs: which sides wrote a near call

  bool operator<(const Candidate& o) const {
    if (near != o.near) return !near;
    if (serials != o.serials) return serials;
    if (locators != o.locators) return locators > o.locators;
    if (distance != o.distance) return distance < o.distance;
    return a != o.a ? a < o.a : b < o.b;
  }
};

std::int64_t Abs(std::int64_t x) { return x < 0 ? -x : x; }

}  // namespace

// Everything the cross-check holds, and the phases of Run in order.
struct CrossCheck::State {
  ContestRules rules;
  std::vector<CrossLog> logs;
  std::vector<CrossQso> qsos;
  std::vector<CrossResult> results;
  std::vector<CrossClockRun> runs;
  std::vector<CrossDuplicate> duplicates;

  Interner calls;
  Interner bands;
  std::vector<std::uint32_t> keyOf;            // per interned call: its key call (lenient: its CallBase)
  std::vector<std::uint32_t> logCall, logBand;  // per log: interned PCall (its key call after StationLogs), band
  std::vector<bool> logUsable;                 // a primary log with a PCall and a listed band
  std::vector<bool> logLocator;                // its PWWLo is a 6-character locator

  // Filled by the phases.
  std::vector<std::uint32_t> qsoCall;  // per QSO: its key call, kCrossNone when it has none
  KeyMap logOf;                        // (band, key PCall) -> the station's log
  std::vector<std::uint32_t> next;     // the chains of the QSOs of (band, logger, worked)
  KeyMap heads;                        // (band, logger, worked) -> the chain's first QSO
  KeyMap loggedBy;                     // (band, worked) -> logger + 1, or kSeveral
  std::vector<std::pair<std::uint32_t, std::uint32_t>> worked;  // each (band, key call) worked, once
  std::vector<std::uint32_t> match;    // per QSO: its counterpart
  std::vector<std::uint8_t> kind;      // per QSO: Kind
  std::vector<std::uint32_t> spanRun;  // per QSO, when there are clock runs: see Shifts
  KeyChains workedNear;                // NearKeys of each worked call -> its index in `worked`
  bool workedNearBuilt = false;
  KeyMap loggedAt;                     // (band, worked, locator) -> logger + 1, or kSeveral
  bool loggedAtBuilt = false;
  std::vector<std::uint64_t> keys;     // scratch for NearKeys

  explicit State(const ContestRules& r) : rules(r) { bands.Limit(kMaxBands); }

  std::int64_t Tolerance() const { return rules.timeTolerance; }
  std::uint32_t Band(std::uint32_t q) const { return logBand[qsos[q].log]; }
  std::uint32_t FindLog(std::uint32_t band, std::uint32_t call) const {
    return logOf.Get(LogKey(band, call), kCrossNone);
  }
  std::uint32_t Chain(std::uint32_t band, std::uint32_t logger, std::uint32_t worked) const {
    return heads.Get(PairKey(band, logger, worked), kCrossNone);
  }
  // What QSO `a` received is what QSO `b`'s side sent: the serial; the
  // locator (b's log's PWWLo).
  bool SerialIs(std::uint32_t a, std::uint32_t b) const {
    return qsos[a].receivedSerial >= 0 && qsos[a].receivedSerial == qsos[b].sentSerial;
  }
  bool LocatorIs(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t sender = qsos[b].log;
    return logLocator[sender] && std::memcmp(qsos[a].locator, logs[sender].locator.data(), 6) == 0;
  }

  Candidate Rank(std::uint32_t a, std::uint32_t b, bool near, std::int64_t distance, bool writesA,
                 bool writesB) const {
    if (b < a) {
      std::swap(a, b);
      std::swap(writesA, writesB);
    }
    const auto locators = static_cast<std::uint8_t>(LocatorIs(a, b) + LocatorIs(b, a));
    return {a, b, near, SerialIs(a, b) && SerialIs(b, a), locators, distance, writesA, writesB};
  }
  std::int64_t Apart(std::uint32_t a, std::uint32_t b) const { return Abs(qsos[a].minute - qsos[b].minute); }
  void Pair(std::uint32_t a, std::uint32_t b, std::uint8_t kindA, std::uint8_t kindB) {
    match[a] = b;
    match[b] = a;
    kind[a] = kindA;
    kind[b] = kindB;
  }
  void Unpair(std::uint32_t a) {
    const std::uint32_t b = match[a];
    match[a] = match[b] = kCrossNone;
    kind[a] = kind[b] = kUnmatched;
  }

  void StationLogs();
  void ChainQsos();
  void MatchExact();
  void MatchPortable();
  std::vector<std::uint32_t> Variants(std::uint32_t log);
  std::vector<std::uint32_t> PairVariant(std::uint32_t log, std::uint32_t variant);
  void HeardAs(std::uint32_t log);
  void FindClockRuns();
  void ClockRunsOf(std::uint32_t log, std::vector<std::uint32_t>& beyond, const std::vector<std::uint32_t>& others,
                   const std::vector<std::uint64_t>& on, const std::vector<std::uint64_t>& all);
  void JoinRun(CrossClockRun& run, const std::vector<std::uint32_t>& others);
  bool PartnerOnTime(std::uint32_t partner, std::uint32_t log, const std::vector<std::uint64_t>& on,
                     const std::vector<std::uint64_t>& all) const;
  void Shifts();
  std::int64_t Corrected(std::uint32_t q) const;
  std::int64_t NearApart(std::uint32_t a, std::uint32_t b) const;
  void NearInRun(std::uint32_t q, std::uint32_t other);
  void MatchNear();
  const std::vector<std::uint32_t>& NearWorked(std::uint32_t log, std::vector<std::vector<std::uint32_t>>& cache,
                                               std::vector<bool>& cached);
  void BuildWorkedNear();
  bool Stands(const Candidate& c);
  bool StandsFor(std::uint32_t writer, std::uint32_t other);
  bool LoggedElsewhere(std::uint32_t q);
  void Judge();
  void JudgeMatched(std::uint32_t i, CrossResult& r) const;
};

CrossCheck::CrossCheck(const ContestRules& rules) : state_(std::make_unique<State>(rules)) {}

CrossCheck::~CrossCheck() = default;

std::int64_t CrossCheck::Tolerance() const { return state_->rules.timeTolerance; }
const ContestRules& CrossCheck::Rules() const { return state_->rules; }
const std::vector<CrossLog>& CrossCheck::Logs() const { return state_->logs; }
const std::vector<CrossQso>& CrossCheck::Qsos() const { return state_->qsos; }
const std::vector<CrossResult>& CrossCheck::Results() const { return state_->results; }
const std::vector<CrossClockRun>& CrossCheck::ClockRuns() const { return state_->runs; }
const std::vector<CrossDuplicate>& CrossCheck::Duplicates() const { return state_->duplicates; }
std::string_view CrossCheck::Call(std::uint32_t id) const { return state_->calls.Text(id); }

void CrossCheck::FinishLog(const LogScore& score, std::string file) {
  State& s = *state_;
  if (s.logs.size() + 1 >= kCrossNone) throw std::bad_alloc();
  CrossLog log;
  log.file = std::move(file);
  log.call = UpperCaseText(TrimBlanks(score.call));
  log.locator = UpperCaseText(score.ownLocator);
  log.band = score.band;
  log.psect = score.section;
  const SectionOf section = s.rules.Section(score.section);
  log.section = section.name;
  log.checkLog = section.checkLog;
  log.sectionDeclared = section.declared;
  const std::string_view claimed = score.claimedPoints.text;
  log.claimedPoints = !claimed.empty() && claimed.size() <= 18 ? ReadDigits(claimed, claimed.size()) : -1;
  log.checkedPoints = score.points;
  log.qsos = score.valid;
  log.firstQso = s.logs.empty() ? 0 : s.logs.back().endQso;
  log.endQso = static_cast<std::uint32_t>(s.qsos.size());
  s.logCall.push_back(s.calls.Id(log.call));
  s.logBand.push_back(s.bands.Id(log.band));
  s.logUsable.push_back(!log.call.empty() && score.bandListed);
  s.logLocator.push_back(radio::IsLocator6(log.locator));
  s.logs.push_back(std::move(log));
}

void CrossCheck::AddQso(const QsoScore& q) {
  State& s = *state_;
  if (s.qsos.size() >= kCrossNone - 1) throw std::bad_alloc();
  CrossQso c;
  c.log = static_cast<std::uint32_t>(s.logs.size());
  c.line = q.line;
  c.minute = q.minute;
  c.points = q.points;
  const auto serial = [](std::int64_t n) { return n >= 0 && n <= 0x7FFFFFFF ? static_cast<std::int32_t>(n) : -1; };
  c.sentSerial = serial(q.sentSerial);
  c.receivedSerial = serial(q.receivedSerial);
  c.counts = q.verdict == QsoVerdict::kCounts;
  c.duplicate = q.verdict == QsoVerdict::kDuplicate || q.verdict == QsoVerdict::kFlaggedDupe;
  if (const std::int64_t claimed = WholeNumberIn(q.claimedPoints, 1, 999999999); c.duplicate && claimed > 0) {
    s.duplicates.push_back({static_cast<std::uint32_t>(s.qsos.size()), q.duplicateOf, claimed});
  }
  const std::string call = UpperCaseText(TrimBlanks(q.call));
  const bool hasCall = !call.empty() && call != "ERROR";
  c.matchable = hasCall && q.minute >= 0 && !c.duplicate && q.verdict != QsoVerdict::kBandNotListed &&
                q.verdict != QsoVerdict::kNoCall && q.verdict != QsoVerdict::kErrorCall;
  c.call = hasCall ? s.calls.Id(call) : kCrossNone;
  if (c.counts) {
    const std::string locator = UpperCaseText(q.locator);
    std::memcpy(c.locator, locator.data(), sizeof c.locator);
  }
  s.qsos.push_back(c);
}

void CrossCheck::DropLog() {
  State& s = *state_;
  s.qsos.resize(s.logs.empty() ? 0 : s.logs.back().endQso);
  while (!s.duplicates.empty() && s.duplicates.back().qso >= s.qsos.size()) s.duplicates.pop_back();
}

void CrossCheck::Run() {
  DropLog();
  State& s = *state_;
  s.results.assign(s.qsos.size(), CrossResult{});
  s.runs.clear();
  s.StationLogs();
  s.ChainQsos();
  s.MatchExact();
  s.MatchPortable();
  s.FindClockRuns();
  s.MatchNear();
  s.Judge();
}

// The key call of every interned call, and the station's log of each band
// and key PCall: the first one added.
void CrossCheck::State::StationLogs() {
  keyOf.clear();
  for (std::uint32_t id = 0; id < calls.Size(); ++id) {
    // Interning a CallBase may add a call: the loop reaches it too.
    const std::string call(calls.Text(id));
    keyOf.push_back(rules.portableLenient ? calls.Id(CallBase(call)) : id);
  }
  logOf.Reserve(logs.size());
  for (std::uint32_t l = 0; l < logs.size(); ++l) {
    logCall[l] = keyOf[logCall[l]];
    if (!logUsable[l]) continue;
    const std::uint32_t first = logOf.Insert(LogKey(logBand[l], logCall[l]), l);
    if (first != l) {
      logs[l].duplicateOf = first;
      logUsable[l] = false;
    }
  }
}

// The matchable QSOs by band, logger and call worked, chained; who logged
// each call on each band; and each call worked, once per band.
void CrossCheck::State::ChainQsos() {
  const std::size_t n = qsos.size();
  next.assign(n, kCrossNone);
  match.assign(n, kCrossNone);
  kind.assign(n, kUnmatched);
  qsoCall.assign(n, kCrossNone);
  heads.Reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    CrossQso& q = qsos[i];
    if (!logUsable[q.log]) q.matchable = false;
    if (q.call != kCrossNone) qsoCall[i] = keyOf[q.call];
    if (!q.matchable) continue;
    const std::uint32_t band = logBand[q.log], logger = logCall[q.log], call = qsoCall[i];
    std::uint32_t& head = heads.Insert(PairKey(band, logger, call), kCrossNone);
    next[i] = head;
    head = i;
    std::uint32_t& by = loggedBy.Insert(LogKey(band, call), 0);
    if (by == 0) worked.emplace_back(band, call);
    by = by == 0 || by == logger + 1 ? logger + 1 : kSeveral;
  }
}

namespace {

// The candidates of a group (the QSOs of A with C against those of C with
// A), each pair; or, when a log repeats a call very often, each QSO with
// the two nearest in time on the other side, so that the pairs tried stay
// linear in the QSOs.
template <typename Make>
void GroupCandidates(std::vector<std::uint32_t>& g1, std::vector<std::uint32_t>& g2,
                     const std::vector<CrossQso>& qsos, std::vector<Candidate>& out, Make make) {
  if (g1.size() * g2.size() <= 1024) {
    for (const std::uint32_t a : g1) {
      for (const std::uint32_t b : g2) out.push_back(make(a, b));
    }
    return;
  }
  const auto byMinute = [&](std::uint32_t a, std::uint32_t b) {
    return qsos[a].minute != qsos[b].minute ? qsos[a].minute < qsos[b].minute : a < b;
  };
  std::sort(g1.begin(), g1.end(), byMinute);
  std::sort(g2.begin(), g2.end(), byMinute);
  const auto nearest = [&](const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& to) {
    for (const std::uint32_t a : from) {
      const auto at = std::lower_bound(to.begin(), to.end(), a, byMinute);
      const std::ptrdiff_t k = at - to.begin();
      for (std::ptrdiff_t j = k - 2; j < k + 2; ++j) {
        if (j >= 0 && j < static_cast<std::ptrdiff_t>(to.size())) out.push_back(make(a, to[static_cast<std::size_t>(j)]));
      }
    }
  };
  nearest(g1, g2);
  nearest(g2, g1);
}

}  // namespace

// Exact pairs, one to one, best first: the QSOs of A with C against those
// of C with A. Nearly always one each.
void CrossCheck::State::MatchExact() {
  const std::size_t n = qsos.size();
  std::vector<bool> done(n, false);
  std::vector<std::uint32_t> g1, g2;
  std::vector<Candidate> candidates;
  const auto make = [&](std::uint32_t a, std::uint32_t b) { return Rank(a, b, false, Apart(a, b), false, false); };
  for (std::uint32_t i = 0; i < n; ++i) {
    const CrossQso& q = qsos[i];
    if (!q.matchable || done[i]) continue;
    const std::uint32_t band = logBand[q.log], logger = logCall[q.log], call = qsoCall[i];
    g1.clear();
    g2.clear();
    for (std::uint32_t k = Chain(band, logger, call); k != kCrossNone; k = next[k]) g1.push_back(k);
    if (call != logger) {
      for (std::uint32_t k = Chain(band, call, logger); k != kCrossNone; k = next[k]) g2.push_back(k);
    }
    for (const std::uint32_t k : g1) done[k] = true;
    for (const std::uint32_t k : g2) done[k] = true;
    if (g2.empty()) continue;
    if (g1.size() == 1 && g2.size() == 1) {
      Pair(g1[0], g2[0], kExact, kExact);
      continue;
    }
    candidates.clear();
    GroupCandidates(g1, g2, qsos, candidates, make);
    std::sort(candidates.begin(), candidates.end());
    for (const Candidate& c : candidates) {
      if (match[c.a] == kCrossNone && match[c.b] == kCrossNone) Pair(c.a, c.b, kExact, kExact);
    }
  }
}

// Every worked call filed under its NearKeys, once, for the near calls of
// a PCall.
void CrossCheck::State::BuildWorkedNear() {
  if (workedNearBuilt) return;
  workedNearBuilt = true;
  for (std::uint32_t w = 0; w < worked.size(); ++w) {
    NearKeys(calls.Text(worked[w].second), worked[w].first, keys);
    for (const std::uint64_t k : keys) workedNear.Add(k, w);
  }
}

// The PCalls partners wrote with a suffix added or dropped: in strict
// rules their QSOs pair with the log when enough partners did (see the
// header); in lenient rules they are paired already, and only heardAs is
// found.
void CrossCheck::State::MatchPortable() {
  BuildWorkedNear();
  for (std::uint32_t l = 0; l < logs.size(); ++l) {
    if (logUsable[l]) HeardAs(l);
  }
}

namespace {

// The number of distinct values of `v` (sorted in place).
std::size_t Distinct(std::vector<std::uint32_t>& v) {
  std::sort(v.begin(), v.end());
  return static_cast<std::size_t>(std::unique(v.begin(), v.end()) - v.begin());
}

// True when partners who wrote `heard` for the PCall `own` added or dropped
// its suffix: "QA1AAA/P" for "QA1AAA", or "QA1AAA" for "QA1AAA/P".
bool SuffixAddedOrDropped(std::string_view own, std::string_view heard) {
  if (own == heard) return false;
  return (CallSuffix(own) == 0 && CallBase(heard) == own) || (CallSuffix(heard) == 0 && CallBase(own) == heard);
}

}  // namespace

// The calls partners wrote for log l's PCall with a suffix added or
// dropped, each no station with a log of its own (strict rules: they are
// other calls worked).
std::vector<std::uint32_t> CrossCheck::State::Variants(std::uint32_t l) {
  const std::uint32_t band = logBand[l];
  std::vector<std::uint32_t> variants;
  NearKeys(logs[l].call, band, keys);
  workedNear.ForEach(keys.back(), [&](std::uint32_t w) {
    const auto [b, call] = worked[w];
    if (b == band && SuffixAddedOrDropped(logs[l].call, calls.Text(call)) && FindLog(band, call) == kCrossNone) {
      variants.push_back(call);
    }
  });
  return variants;
}

// Pairs log l's unmatched QSOs with its partners' unmatched QSOs of
// `variant`, best first, serials agreeing both ways; returns log l's QSOs
// paired.
std::vector<std::uint32_t> CrossCheck::State::PairVariant(std::uint32_t l, std::uint32_t variant) {
  const std::uint32_t band = logBand[l];
  std::vector<Candidate> candidates;
  for (std::uint32_t i = logs[l].firstQso; i < logs[l].endQso; ++i) {
    if (!qsos[i].matchable || match[i] != kCrossNone) continue;
    const std::uint32_t partner = FindLog(band, qsoCall[i]);
    if (partner == kCrossNone) continue;
    for (std::uint32_t k = Chain(band, logCall[partner], variant); k != kCrossNone; k = next[k]) {
      if (match[k] == kCrossNone) candidates.push_back(Rank(i, k, false, Apart(i, k), false, false));
    }
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::uint32_t> paired;
  for (const Candidate& c : candidates) {
    if (match[c.a] != kCrossNone || match[c.b] != kCrossNone || !c.serials) continue;
    Pair(c.a, c.b, kExact, kExact);
    paired.push_back(qsos[c.a].log == l ? c.a : c.b);
  }
  return paired;
}

void CrossCheck::State::HeardAs(std::uint32_t l) {
  const bool lenient = rules.portableLenient;
  std::vector<std::uint32_t> variants = lenient ? std::vector<std::uint32_t>{} : Variants(l);
  if (variants.empty() && !lenient) return;
  // The partners with a counterpart: those of the log's exact pairs, and
  // (strict) each variant's, its pairs tried and undone; (lenient) those
  // exact pairs whose partner wrote a variant, serials as sent.
  std::vector<std::uint32_t> partners;
  std::vector<std::vector<std::uint32_t>> heard(variants.size());
  std::map<std::uint32_t, std::vector<std::uint32_t>> written;
  for (std::uint32_t i = logs[l].firstQso; i < logs[l].endQso; ++i) {
    const std::uint32_t o = match[i];
    if (o == kCrossNone) continue;
    partners.push_back(qsos[o].log);
    if (lenient && SerialIs(i, o) && SerialIs(o, i) && SuffixAddedOrDropped(logs[l].call, calls.Text(qsos[o].call))) {
      written[qsos[o].call].push_back(qsos[o].log);
    }
  }
  for (std::size_t v = 0; v < variants.size(); ++v) {
    for (const std::uint32_t i : PairVariant(l, variants[v])) {
      heard[v].push_back(qsos[match[i]].log);
      Unpair(i);
    }
    partners.insert(partners.end(), heard[v].begin(), heard[v].end());
  }
  for (auto& [call, who] : written) {
    variants.push_back(call);
    heard.push_back(std::move(who));
  }
  const std::size_t all = Distinct(partners);
  for (std::size_t v = 0; v < variants.size(); ++v) {
    const std::size_t by = Distinct(heard[v]);
    if (by < 3 || by * 2 <= all) continue;
    logs[l].heardAs.assign(calls.Text(variants[v]));
    logs[l].heardBy = static_cast<std::uint32_t>(by);
    if (!lenient) PairVariant(l, variants[v]);
    return;
  }
}

// The clock runs of every log (see the header), by log and first line;
// then the partners' QSOs in them excused.
void CrossCheck::State::FindClockRuns() {
  // Per log: its exact pairs with counterparts, and of them those within
  // the tolerance; and the exact pairs beyond it, in the order of the QSOs
  // (so by log).
  std::vector<std::uint64_t> all(logs.size(), 0), on(logs.size(), 0);
  std::vector<std::uint32_t> beyond, agreeing, others;
  for (std::uint32_t i = 0; i < qsos.size(); ++i) {
    if ((kind[i] & kKindMask) != kExact) continue;
    ++all[qsos[i].log];
    if (Apart(i, match[i]) <= Tolerance()) {
      ++on[qsos[i].log];
    } else {
      beyond.push_back(i);
    }
  }
  // A log's runs are found among its pairs beyond, serials agreeing; the
  // others may join a run found.
  for (std::size_t k = 0; k < beyond.size();) {
    const std::uint32_t l = qsos[beyond[k]].log;
    agreeing.clear();
    others.clear();
    for (; k < beyond.size() && qsos[beyond[k]].log == l; ++k) {
      const std::uint32_t i = beyond[k];
      (SerialIs(i, match[i]) && SerialIs(match[i], i) ? agreeing : others).push_back(i);
    }
    if (agreeing.size() >= 2) ClockRunsOf(l, agreeing, others, on, all);
  }
  Shifts();
  // One pass, however many runs a log has. A QSO of a run that does not
  // count in its own log bore the run out but is not checked: it leaves
  // the run, and its partner stays excused as the others.
  for (std::uint32_t i = 0; i < qsos.size(); ++i) {
    if (results[i].run == kCrossNone) continue;
    kind[match[i]] |= kExcused;
    if (!qsos[i].counts) {
      --runs[results[i].run].qsos;
      results[i].run = kCrossNone;
    }
  }
}

// The runs of log l among its exact pairs `beyond` the tolerance (serials
// agreeing): split where offsets lie more than the tolerance apart; in
// each part, the pairs within the tolerance of the median (the lower of two
// middle ones); a run when two or more partners, more than half of them on
// time with their other partners. Then the `others` (log l's pairs beyond
// the tolerance, serials not agreeing) join the run whose offset they
// share (JoinRun).
void CrossCheck::State::ClockRunsOf(std::uint32_t l, std::vector<std::uint32_t>& beyond,
                                    const std::vector<std::uint32_t>& others, const std::vector<std::uint64_t>& on,
                                    const std::vector<std::uint64_t>& all) {
  const auto offset = [&](std::uint32_t i) { return qsos[match[i]].minute - qsos[i].minute; };
  std::sort(beyond.begin(), beyond.end(), [&](std::uint32_t a, std::uint32_t b) {
    return offset(a) != offset(b) ? offset(a) < offset(b) : a < b;
  });
  std::vector<std::uint32_t> members, partners;
  for (std::size_t start = 0; start < beyond.size();) {
    std::size_t end = start + 1;
    while (end < beyond.size() && offset(beyond[end]) - offset(beyond[end - 1]) <= Tolerance()) ++end;
    const std::int64_t median = offset(beyond[start + (end - start - 1) / 2]);
    members.clear();
    partners.clear();
    for (std::size_t k = start; k < end; ++k) {
      if (Abs(offset(beyond[k]) - median) > Tolerance()) continue;
      members.push_back(beyond[k]);
      partners.push_back(qsos[match[beyond[k]]].log);
    }
    start = end;
    const std::size_t n = Distinct(partners);
    if (n < 2) continue;
    std::size_t good = 0;
    for (std::size_t k = 0; k < n; ++k) good += PartnerOnTime(partners[k], l, on, all);
    if (good * 2 <= n) continue;
    CrossClockRun run;
    run.log = l;
    run.minutes = median;
    run.first = run.last = qsos[members[0]].minute;
    run.firstLine = qsos[members[0]].line;
    for (const std::uint32_t i : members) {
      run.first = std::min(run.first, qsos[i].minute);
      run.last = std::max(run.last, qsos[i].minute);
      run.firstLine = std::min(run.firstLine, qsos[i].line);
      results[i].run = static_cast<std::uint32_t>(runs.size());
    }
    run.qsos = static_cast<std::uint32_t>(members.size());
    JoinRun(run, others);
    runs.push_back(run);
  }
}

// The pairs of `others` whose offsets lie within the tolerance of the
// run's join it (each one run at most), however far apart in time as the
// run's own, the run's first and last minute and line widened to take
// them in: the clock that was off for the run was off for them too, and a
// serial miscopied in them is an error of the run's log, not of the
// partner, who keeps its QSO as any partner in the run. The run is not
// pushed yet: it is numbered runs.size().
void CrossCheck::State::JoinRun(CrossClockRun& run, const std::vector<std::uint32_t>& others) {
  for (const std::uint32_t i : others) {
    const std::int64_t offset = qsos[match[i]].minute - qsos[i].minute;
    if (results[i].run != kCrossNone || Abs(offset - run.minutes) > Tolerance()) continue;
    results[i].run = static_cast<std::uint32_t>(runs.size());
    run.first = std::min(run.first, qsos[i].minute);
    run.last = std::max(run.last, qsos[i].minute);
    run.firstLine = std::min(run.firstLine, qsos[i].line);
    ++run.qsos;
  }
}

// True when more than half of the partner's exact pairs with logs other
// than `l` lie within the tolerance.
bool CrossCheck::State::PartnerOnTime(std::uint32_t partner, std::uint32_t l, const std::vector<std::uint64_t>& on,
                                      const std::vector<std::uint64_t>& all) const {
  std::uint64_t otherOn = on[partner], otherAll = all[partner];
  for (std::uint32_t k = Chain(logBand[partner], logCall[partner], logCall[l]); k != kCrossNone; k = next[k]) {
    if ((kind[k] & kKindMask) != kExact || qsos[match[k]].log != l) continue;
    --otherAll;
    otherOn -= Apart(k, match[k]) <= Tolerance();
  }
  return otherOn * 2 > otherAll;
}

// Each QSO's run for near pairs (spanRun): the first of its log's runs (in
// the order of ClockRuns) from whose first minute less the tolerance to
// whose last plus the tolerance it lies, else kCrossNone; nothing when
// there are no runs. One sweep over each such log's QSOs by minute, runs
// entering at their first minute and leaving after their last: O(n log n)
// however many runs a log has.
void CrossCheck::State::Shifts() {
  spanRun.clear();
  if (runs.empty()) return;
  spanRun.assign(qsos.size(), kCrossNone);
  const std::int64_t t = Tolerance();
  std::vector<std::uint32_t> order, byFirst, byLast;
  std::set<std::uint32_t> active;
  for (std::uint32_t r0 = 0; r0 < runs.size();) {
    const CrossLog& log = logs[runs[r0].log];
    std::uint32_t r1 = r0;
    while (r1 < runs.size() && runs[r1].log == runs[r0].log) ++r1;
    byFirst.clear();
    for (std::uint32_t r = r0; r < r1; ++r) byFirst.push_back(r);
    byLast = byFirst;
    const auto byRunFirst = [&](std::uint32_t a, std::uint32_t b) { return runs[a].first < runs[b].first; };
    // (first and last widened alike keep these orders)
    const auto byRunLast = [&](std::uint32_t a, std::uint32_t b) { return runs[a].last < runs[b].last; };
    const auto byMinute = [&](std::uint32_t a, std::uint32_t b) { return qsos[a].minute < qsos[b].minute; };
    std::sort(byFirst.begin(), byFirst.end(), byRunFirst);
    std::sort(byLast.begin(), byLast.end(), byRunLast);
    order.clear();
    for (std::uint32_t i = log.firstQso; i < log.endQso; ++i) order.push_back(i);
    std::sort(order.begin(), order.end(), byMinute);
    active.clear();
    std::size_t in = 0, out = 0;
    for (const std::uint32_t i : order) {
      for (; in < byFirst.size() && runs[byFirst[in]].first - t <= qsos[i].minute; ++in) active.insert(byFirst[in]);
      for (; out < byLast.size() && runs[byLast[out]].last + t < qsos[i].minute; ++out) active.erase(byLast[out]);
      if (!active.empty()) spanRun[i] = *active.begin();
    }
    r0 = r1;
  }
}

// A QSO's minute, corrected by the clock run of its log that spans it.
std::int64_t CrossCheck::State::Corrected(std::uint32_t q) const {
  const std::uint32_t r = spanRun.empty() ? kCrossNone : spanRun[q];
  return r == kCrossNone ? qsos[q].minute : qsos[q].minute + runs[r].minutes;
}

// Minutes between two QSOs of a near pair: as logged, or on the corrected
// times, whichever is less (a log's clock may have been off for some of
// the QSOs in a run's span and right for others).
std::int64_t CrossCheck::State::NearApart(std::uint32_t a, std::uint32_t b) const {
  return std::min(Apart(a, b), Abs(Corrected(a) - Corrected(b)));
}

// QSO q, which wrote the exact call of a near pair with `other` that meets
// only on corrected times, was logged with its log's clock off: it joins
// the run that corrected it (when it counts), and so scores 0 as the run's
// other QSOs.
void CrossCheck::State::NearInRun(std::uint32_t q, std::uint32_t other) {
  if (Apart(q, other) <= Tolerance() || spanRun.empty() || spanRun[q] == kCrossNone || !qsos[q].counts) return;
  CrossClockRun& run = runs[spanRun[q]];
  results[q].run = spanRun[q];
  run.first = std::min(run.first, qsos[q].minute);
  run.last = std::max(run.last, qsos[q].minute);
  run.firstLine = std::min(run.firstLine, qsos[q].line);
  ++run.qsos;
}

// Near pairs among the QSOs left unmatched (see the header), best first,
// each standing only where its busted calls do.
void CrossCheck::State::MatchNear() {
  std::vector<std::uint32_t> open;
  for (std::uint32_t i = 0; i < qsos.size(); ++i) {
    if (qsos[i].matchable && match[i] == kCrossNone) open.push_back(i);
  }
  if (open.empty()) return;
  // The logs by the NearKeys of their PCalls.
  KeyChains nearLogs;
  for (std::uint32_t l = 0; l < logs.size(); ++l) {
    if (!logUsable[l]) continue;
    NearKeys(calls.Text(logCall[l]), logBand[l], keys);
    for (const std::uint64_t k : keys) nearLogs.Add(k, l);
  }
  std::vector<std::vector<std::uint32_t>> nearWorked(logs.size());
  std::vector<bool> cached(logs.size(), false);
  std::vector<Candidate> candidates;
  std::vector<std::uint32_t> near;
  for (const std::uint32_t i : open) {
    const std::uint32_t band = Band(i), own = logCall[qsos[i].log];
    const std::string_view call = calls.Text(qsoCall[i]);
    // The logs whose PCall is near the call written.
    near.clear();
    NearKeys(call, band, keys);
    for (const std::uint64_t k : keys) {
      nearLogs.ForEach(k, [&](std::uint32_t l) {
        if (logBand[l] == band && l != qsos[i].log && NearCalls(call, calls.Text(logCall[l]))) near.push_back(l);
      });
    }
    near.resize(Distinct(near));
    if (near.empty()) continue;
    const std::vector<std::uint32_t>& ownNear = NearWorked(qsos[i].log, nearWorked, cached);
    for (const std::uint32_t l : near) {
      for (std::size_t x = 0; x <= ownNear.size(); ++x) {
        const bool both = x < ownNear.size();  // the other side wrote a near call of this PCall too
        for (std::uint32_t k = Chain(band, logCall[l], both ? ownNear[x] : own); k != kCrossNone; k = next[k]) {
          if (match[k] != kCrossNone) continue;
          const std::int64_t apart = NearApart(i, k);
          const bool serials = both ? SerialIs(i, k) && SerialIs(k, i) : SerialIs(i, k) || SerialIs(k, i);
          if (apart <= Tolerance() && serials) candidates.push_back(Rank(i, k, true, apart, true, both));
        }
      }
    }
  }
  std::sort(candidates.begin(), candidates.end());
  for (const Candidate& c : candidates) {
    if (match[c.a] != kCrossNone || match[c.b] != kCrossNone || !Stands(c)) continue;
    Pair(c.a, c.b, c.writesA ? kNearWriter : kNearExact, c.writesB ? kNearWriter : kNearExact);
    if (!c.writesA) NearInRun(c.a, c.b);
    if (!c.writesB) NearInRun(c.b, c.a);
  }
}

// The calls worked on log l's band that are near its PCall, found once.
const std::vector<std::uint32_t>& CrossCheck::State::NearWorked(std::uint32_t l,
                                                                 std::vector<std::vector<std::uint32_t>>& cache,
                                                                 std::vector<bool>& cached) {
  std::vector<std::uint32_t>& near = cache[l];
  if (cached[l]) return near;
  cached[l] = true;
  const std::string_view own = calls.Text(logCall[l]);
  NearKeys(own, logBand[l], keys);
  for (const std::uint64_t k : keys) {
    workedNear.ForEach(k, [&](std::uint32_t w) {
      if (worked[w].first == logBand[l] && NearCalls(own, calls.Text(worked[w].second))) near.push_back(worked[w].second);
    });
  }
  near.resize(Distinct(near));
  return near;
}

// A near pair stands when each side that wrote a near call is a busted
// call on it.
bool CrossCheck::State::Stands(const Candidate& c) {
  return (!c.writesA || StandsFor(c.a, c.b)) && (!c.writesB || StandsFor(c.b, c.a));
}

// The writer's exchange bears the bust out: the locator and the serial it
// received are what the other side sent; or one of them is, and the call
// it wrote is no station of its own.
bool CrossCheck::State::StandsFor(std::uint32_t writer, std::uint32_t other) {
  const bool locator = LocatorIs(writer, other), serial = SerialIs(writer, other);
  if (locator && serial) return true;
  if (!locator && !serial) return false;
  return FindLog(Band(writer), qsoCall[writer]) == kCrossNone && !LoggedElsewhere(writer);
}

namespace {

// A 6-character locator in capitals as a number below 18 x 18 x 10 x 10 x
// 24 x 24 (< 2^25).
std::uint64_t LocatorCode(const char* l) {
  std::uint64_t code = static_cast<std::uint64_t>(l[0] - 'A') * 18 + static_cast<std::uint64_t>(l[1] - 'A');
  code = (code * 10 + static_cast<std::uint64_t>(l[2] - '0')) * 10 + static_cast<std::uint64_t>(l[3] - '0');
  return (code * 24 + static_cast<std::uint64_t>(l[4] - 'A')) * 24 + static_cast<std::uint64_t>(l[5] - 'A');
}

// Band (15 bits), call (24 bits) and locator code (25 bits) in one key,
// never ~0 (the locator code never has its 25 bits all set).
std::uint64_t AtKey(std::uint32_t band, std::uint32_t call, const char* locator) {
  return (std::uint64_t{band} << 49) | (std::uint64_t{call} << 25) | LocatorCode(locator);
}

}  // namespace

// True when a log other than the QSO's own has its call at the locator it
// received.
bool CrossCheck::State::LoggedElsewhere(std::uint32_t q) {
  if (qsos[q].locator[0] == 0) return false;
  if (!loggedAtBuilt) {
    loggedAtBuilt = true;
    for (std::uint32_t i = 0; i < qsos.size(); ++i) {
      if (!qsos[i].matchable || qsos[i].locator[0] == 0) continue;
      const std::uint32_t logger = logCall[qsos[i].log] + 1;
      std::uint32_t& by = loggedAt.Insert(AtKey(Band(i), qsoCall[i], qsos[i].locator), logger);
      if (by != logger) by = kSeveral;
    }
  }
  const std::uint32_t by = loggedAt.Get(AtKey(Band(q), qsoCall[q], qsos[q].locator), 0);
  return by != 0 && by != logCall[qsos[q].log] + 1;
}

// The verdicts, the points and penalties, and each log's totals.
void CrossCheck::State::Judge() {
  for (std::uint32_t i = 0; i < qsos.size(); ++i) {
    const CrossQso& q = qsos[i];
    CrossResult& r = results[i];
    CrossLog& log = logs[q.log];
    if (!q.counts || !logUsable[q.log]) {
      r = CrossResult{};
      continue;
    }
    if (match[i] != kCrossNone) {
      JudgeMatched(i, r);
    } else if (const std::uint32_t l = FindLog(Band(i), qsoCall[i]); l != kCrossNone && q.matchable) {
      r.verdict = CrossVerdict::kNotInLog;
      r.otherLog = l;
    } else {
      const std::uint32_t by = loggedBy.Get(LogKey(Band(i), qsoCall[i]), 0);
      const bool others = by != 0 && by != logCall[q.log] + 1;
      r.verdict = others ? CrossVerdict::kNoLog : CrossVerdict::kUnique;
    }
    const bool keeps = r.verdict == CrossVerdict::kConfirmed ||
                       (r.verdict == CrossVerdict::kUnique && rules.uniqueCounts) ||
                       (r.verdict == CrossVerdict::kNoLog && rules.noLogCounts);
    r.points = keeps ? q.points : 0;
    if (r.errors != 0 && r.verdict != CrossVerdict::kTime) r.penalty = rules.penalty * q.points;
    ++log.verdicts[static_cast<std::size_t>(r.verdict)];
    log.crossPoints += r.points - r.penalty;
    log.penalties += r.penalty;
    log.crossQsos += keeps;
  }
  for (const CrossDuplicate& d : duplicates) {
    CrossLog& log = logs[qsos[d.qso].log];
    if (!logUsable[qsos[d.qso].log]) continue;
    results[d.qso].penalty = rules.dupePenalty * d.claimed;
    log.penalties += results[d.qso].penalty;
    log.crossPoints -= results[d.qso].penalty;
  }
}

// A matched QSO: the time, else its errors, the first of them the verdict.
void CrossCheck::State::JudgeMatched(std::uint32_t i, CrossResult& r) const {
  const std::uint32_t o = match[i];
  r.other = o;
  r.otherLog = qsos[o].log;
  r.minutes = qsos[o].minute - qsos[i].minute;
  const bool exact = (kind[i] & kKindMask) == kExact;
  if (r.run != kCrossNone || (exact && Apart(i, o) > Tolerance() && (kind[i] & kExcused) == 0)) {
    r.verdict = CrossVerdict::kTime;
    return;
  }
  const CrossLog& sender = logs[qsos[o].log];
  if ((kind[i] & kKindMask) == kNearWriter) r.errors |= kCallError;
  if (logLocator[qsos[o].log] && std::string_view(qsos[i].locator, 6) != sender.locator) r.errors |= kLocatorError;
  if (qsos[o].sentSerial >= 0 && qsos[i].receivedSerial != qsos[o].sentSerial) r.errors |= kSerialError;
  r.verdict = (r.errors & kCallError)      ? CrossVerdict::kBustedCall
              : (r.errors & kLocatorError) ? CrossVerdict::kBustedLocator
              : (r.errors & kSerialError)  ? CrossVerdict::kBustedSerial
                                           : CrossVerdict::kConfirmed;
}

std::vector<Standing> Standings(const CrossCheck& cross) {
  const std::vector<CrossLog>& logs = cross.Logs();
  std::map<std::pair<std::string, std::string>, std::vector<std::uint32_t>> tables;
  for (std::uint32_t l = 0; l < logs.size(); ++l) {
    if (logs[l].duplicateOf == kCrossNone && !logs[l].checkLog) {
      tables[{logs[l].band, logs[l].section}].push_back(l);
    }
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
      if (k == 0 || logs[members[k]].crossPoints != logs[members[k - 1]].crossPoints) place = k + 1;
      standing.entries.push_back({members[k], place});
    }
    standings.push_back(std::move(standing));
  }
  return standings;
}

}  // namespace vistrum

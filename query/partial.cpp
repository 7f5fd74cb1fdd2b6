// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/partial.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

#include "calldb/call_file.hpp"
#include "query/aim.hpp"
#include "query/query.hpp"
#include "radio/angles.hpp"
#include "stations/call_bytes.hpp"
#include "stations/station_rules.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// ---- Matching --------------------------------------------------------------

// A bit of 64 for each byte: one of its own for each of A-Z, 0-9 and "/",
// the other bytes sharing the 27 bits left.
constexpr std::uint64_t ByteBit(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return std::uint64_t{1} << (b - 'A');
  if (b >= '0' && b <= '9') return std::uint64_t{1} << (26 + b - '0');
  if (b == '/') return std::uint64_t{1} << 36;
  return std::uint64_t{1} << (37 + b % 27);
}

std::uint64_t CharBits(std::string_view text) {
  static constexpr auto kBits = [] {
    std::array<std::uint64_t, 256> bits{};
    for (int b = 0; b < 256; ++b) bits[static_cast<std::size_t>(b)] = ByteBit(static_cast<unsigned char>(b));
    return bits;
  }();
  std::uint64_t bits = 0;
  for (const char c : text) bits |= kBits[static_cast<unsigned char>(c)];
  return bits;
}

// Whether `part` reads as `fragment` (equal sizes), a "?" of the fragment
// standing for any byte.
bool FitsWhole(std::string_view part, std::string_view fragment) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (fragment[i] != part[i] && fragment[i] != kAnyCharacter) return false;
  }
  return true;
}

// Where `fragment` first stands in `call`, "?" standing for any byte.
std::size_t FindFragment(std::string_view call, std::string_view fragment, bool any) {
  if (!any) return call.find(fragment);
  for (std::size_t at = 0; at + fragment.size() <= call.size(); ++at) {
    if (FitsWhole(call.substr(at, fragment.size()), fragment)) return at;
  }
  return std::string_view::npos;
}

// OneEditApart(part, fragment) with "?" of the fragment standing for any
// byte: `part` is the fragment with one character changed (a "?" cannot
// be), one more, or one left out.
bool OneEditFits(std::string_view part, std::string_view fragment, bool any) {
  if (!any) return OneEditApart(part, fragment);
  const std::size_t n = fragment.size();
  if (part.size() == n) {
    int changed = 0;
    for (std::size_t i = 0; i < n && changed < 2; ++i) changed += fragment[i] != part[i] && fragment[i] != kAnyCharacter;
    return changed == 1;
  }
  // The longer of the two with its character i left out reads as the other.
  const bool partLonger = part.size() == n + 1;
  if (!partLonger && part.size() + 1 != n) return false;
  const std::string_view longer = partLonger ? part : fragment;
  for (std::size_t i = 0; i < longer.size(); ++i) {
    const auto without = [&](std::size_t k) { return longer[k < i ? k : k + 1]; };
    bool fits = true;
    for (std::size_t k = 0; fits && k + 1 < longer.size(); ++k) {
      const char f = partLonger ? fragment[k] : without(k), c = partLonger ? without(k) : part[k];
      fits = f == c || f == kAnyCharacter;
    }
    if (fits) return true;
  }
  return false;
}

// The first test of a call that a scan meets: whether it holds all the
// fragment's distinct characters but "?" save one (all, for a fragment of
// 2), which every rule needs. It looks at the whole call at once
// (stations/call_bytes.hpp), so that the great majority of calls, which
// fail it, cost a few instructions each. A fragment of more than
// kMostChars distinct characters is let through whole, to PartialMatcher's
// own test.
class FirstTest {
 public:
  explicit FirstTest(std::string_view fragment) {
    for (const char c : fragment) {
      if (c == kAnyCharacter || std::memchr(chars_, c, count_) != nullptr) continue;
      if (count_ == kMostChars) {
        count_ = 0;  // too many to look for one by one: all pass
        return;
      }
      chars_[count_++] = c;
    }
    needed_ = fragment.size() >= kMinOneEditFragment ? count_ - 1 : count_;
  }

  bool Passes(const CallRecord& record) const { return count_ == 0 || Holds(CallBytesOf(record)); }
  bool Passes(std::string_view call) const { return count_ == 0 || Holds(CallBytesOf(call)); }

 private:
  static constexpr int kMostChars = 8;

  bool Holds(CallBytes bytes) const {
    int present = 0;
    for (int i = 0; i < count_; ++i) present += HoldsByte(bytes, static_cast<unsigned char>(chars_[i]));
    return present >= needed_;
  }

  char chars_[kMostChars] = {};
  int count_ = 0;
  int needed_ = 0;
};

// ---- Distances -------------------------------------------------------------

// A lower bound of the whole km that the aim at a record's locators gives
// from one own locator, from the sub-square grid alone: the great circle
// between the centres of the two sub-squares (the square's centre for a
// square), on a sphere of 6300 km. The ellipsoid of 1924 is nowhere curved
// more tightly than a sphere of b^2 / a = 6335.4 km, so no path on it is
// shorter than that; the margins take in where in its sub-square each
// locator's centre lies (half a diagonal, at most 5.2 km each), where in
// its square a narrowed sub-square lies (124.4 km), a square's centre put
// on the grid (5.2 km) and the rounding to whole and single-precision km.
class DistanceBound {
 public:
  explicit DistanceBound(std::string_view own) {
    const Cell cell = CellOf(own, false);
    ownRow_ = cell.row;
    ownColumn_ = cell.column;
  }

  // Whether no locator of `record` can come out nearer than `km`: true when
  // each field is no locator or lies beyond; a square that may be a near
  // square (0 km) never does.
  bool Beyond(const CallRecord& record, std::int32_t km) {
    if (km != boundKm_) SetBound(km);
    for (const std::string_view field : {FieldView(record.WWL1), FieldView(record.WWL2)}) {
      const bool square = radio::IsSquare4(field);
      if (!square && !radio::IsLocator('N', field)) continue;
      const Cell cell = CellOf(field, square);
      if (square && std::abs(cell.row - ownRow_) <= 36 && (std::abs(cell.column - ownColumn_) <= 48 ||
                                                            std::abs(cell.column - ownColumn_) >= 4320 - 48)) {
        return false;  // perhaps the own square or one around it
      }
      if (Cosine(cell) >= (square ? squareLimit_ : locatorLimit_)) return false;
    }
    return true;
  }

 private:
  static constexpr double kRadiusKm = 6300;
  static constexpr double kLocatorMarginKm = 2 * 5.2 + 2;
  static constexpr double kSquareMarginKm = 124.4 + 3 * 5.2 + 2;
  static constexpr int kCells = 4320;  // sub-square rows and columns of the world

  struct Cell {
    int row, column;
  };
  // The sub-square of a 6- or 8-character locator, or the one at the
  // north-east of a square's centre.
  static Cell CellOf(std::string_view text, bool square) {
    const int sub = square ? 12 : 0;
    return {(text[1] - 'A') * 240 + (text[3] - '0') * 24 + (square ? sub : text[5] - 'A'),
            (text[0] - 'A') * 240 + (text[2] - '0') * 24 + (square ? sub : text[4] - 'A')};
  }
  static std::string_view FieldView(const std::uint8_t* field) {
    return {reinterpret_cast<const char*>(field + 1), std::min<std::size_t>(field[0], kWwlMax)};
  }

  struct Tables {
    std::array<double, kCells> sinLat, cosLat, cosLon;
  };
  static const Tables& Trig() {
    static const Tables tables = [] {
      Tables t;
      const double degree = radio::kDegToRadDouble;
      for (int i = 0; i < kCells; ++i) {
        const double lat = (-90 + (i + 0.5) / 24) * degree;
        t.sinLat[i] = std::sin(lat);
        t.cosLat[i] = std::cos(lat);
        t.cosLon[i] = std::cos(i / 12.0 * degree);
      }
      return t;
    }();
    return tables;
  }

  // The cosine of the central angle between the own cell and `cell`.
  double Cosine(Cell cell) const {
    const Tables& t = Trig();
    const int apart = std::abs(cell.column - ownColumn_);
    return t.sinLat[cell.row] * t.sinLat[ownRow_] + t.cosLat[cell.row] * t.cosLat[ownRow_] * t.cosLon[apart];
  }

  // The cosines beyond which a locator (a square) lies farther than km.
  void SetBound(std::int32_t km) {
    boundKm_ = km;
    const auto limit = [&](double margin) {
      const double angle = (km + margin) / kRadiusKm;
      return angle >= radio::kPiDouble ? -2.0 : std::cos(angle);
    };
    locatorLimit_ = limit(kLocatorMarginKm);
    squareLimit_ = limit(kSquareMarginKm);
  }

  int ownRow_ = 0, ownColumn_ = 0;
  std::int32_t boundKm_ = -1;
  double locatorLimit_ = 2, squareLimit_ = 2;
};

// The locator field `wwl` of a candidate as a list shows it, by its aim
// (AimAtLocator from the own locator).
PartialLocator ShownLocator(const std::string& wwl, const Aim& aim) {
  PartialLocator l{wwl, std::string(), std::string(), std::string(), std::nullopt};
  if (aim.locator.empty()) return l;
  if (aim.fault == AimFault::kNearSquare) {
    l.qrb = l.qtf = QrbText(0);
    return l;
  }
  if (aim.Narrowed()) l.narrowed = aim.locator;
  l.qrb = QrbText(aim.figures.qrb);
  l.qtf = QtfText(aim.figures.qrb, aim.figures.qtf);
  l.figures = aim.figures;
  return l;
}

// The whole km a list ranks a locator field by, from its aim: the aim's,
// 0 for a near square; nothing for a field that is no locator.
std::optional<std::int32_t> RankKm(const Aim& aim) {
  if (aim.locator.empty()) return std::nullopt;
  return aim.fault == AimFault::kNearSquare ? 0 : aim.figures.qrb;
}
std::optional<std::int32_t> RankKm(const std::string& own, const std::string& wwl) {
  return RankKm(AimAtLocator(own, wwl));
}

// ---- The selection ---------------------------------------------------------

// The candidates kept during a scan: the `max` best distinct calls by
// (match, distance or none, call-sign order), a call from the database
// before the same call from the list. A heap with the worst on top.
class Selection {
 public:
  Selection(std::size_t max, const PartialRequest& request)
      : max_(max),
        own_(request.own),
        measuring_(request.order == PartialOrder::kNearest && radio::IsLocator('N', request.own)),
        bound_(measuring_ ? request.own : std::string_view("AA00AA")) {}

  void OfferRecord(PartialMatch match, std::string_view call, const CallRecord& record) {
    if (Full() && match > Worst().rank.match) return;
    Rank rank{match, !measuring_ ? 0 : 1, 0};
    if (measuring_) {
      if (Full() && match == Worst().rank.match && Worst().rank.unmeasured == 0 &&
          bound_.Beyond(record, Worst().rank.km)) {
        return;
      }
      if (const std::optional<std::int32_t> km = NearerKm(record)) rank = {match, 0, *km};
    }
    Insert(rank, call, PartialSource::kDatabase, record);
  }

  void OfferListed(PartialMatch match, std::string_view call) {
    if (Full() && match > Worst().rank.match) return;
    Insert(Rank{match, measuring_ ? 1 : 0, 0}, call, PartialSource::kScp, CallRecord{});
  }

  std::vector<PartialCandidate> Candidates() {
    std::sort_heap(kept_.begin(), kept_.end(), Less);
    std::vector<PartialCandidate> out;
    out.reserve(kept_.size());
    for (const Kept& k : kept_) out.push_back(Candidate(k));
    return out;
  }

 private:
  struct Rank {
    PartialMatch match;
    int unmeasured;  // 1 for a station without a distance (only when measuring)
    std::int32_t km;
  };
  struct Kept {
    Rank rank;
    std::string call;
    PartialSource source;
    CallRecord record;
  };

  static bool Before(const Rank& a, std::string_view aCall, const Rank& b, std::string_view bCall) {
    if (a.match != b.match) return a.match < b.match;
    if (a.unmeasured != b.unmeasured) return a.unmeasured < b.unmeasured;
    if (a.km != b.km) return a.km < b.km;
    return CompareCalls(aCall, bCall) < 0;
  }
  static bool Less(const Kept& a, const Kept& b) { return Before(a.rank, a.call, b.rank, b.call); }

  bool Full() const { return kept_.size() == max_; }
  const Kept& Worst() const { return kept_.front(); }

  std::optional<std::int32_t> NearerKm(const CallRecord& record) const {
    const std::optional<std::int32_t> first = RankKm(own_, Wwl1Text(record)), second = RankKm(own_, Wwl2Text(record));
    if (!first || !second) return first ? first : second;
    return std::min(*first, *second);
  }

  void Insert(const Rank& rank, std::string_view call, PartialSource source, const CallRecord& record) {
    if (Full() && !Before(rank, call, Worst().rank, Worst().call)) return;
    kept_.push_back(Kept{rank, std::string(call), source, record});
    std::push_heap(kept_.begin(), kept_.end(), Less);
    if (kept_.size() > max_) {
      std::pop_heap(kept_.begin(), kept_.end(), Less);
      kept_.pop_back();
    }
  }

  PartialCandidate Candidate(const Kept& k) const {
    PartialCandidate c;
    c.call = k.call;
    c.match = k.rank.match;
    c.source = k.source;
    if (measuring_ && k.rank.unmeasured == 0) c.km = k.rank.km;
    if (k.source == PartialSource::kScp) return c;
    std::optional<std::int32_t> nearest;
    for (const std::string& wwl : {Wwl1Text(k.record), Wwl2Text(k.record)}) {
      if (wwl.empty()) continue;
      const Aim aim = AimAtLocator(own_, wwl);
      const std::optional<std::int32_t> km = measuring_ ? RankKm(aim) : std::nullopt;
      if (km && (!nearest || *km < *nearest)) {
        nearest = km;
        c.shown = c.locators.size();
      }
      c.locators.push_back(ShownLocator(wwl, aim));
    }
    return c;
  }

  std::size_t max_;
  std::string own_;
  bool measuring_;
  DistanceBound bound_;
  std::vector<Kept> kept_;
};

// A call as a key of 16 bytes: its bytes, then its length in the last.
using CallKey = std::array<char, 16>;
CallKey KeyOf(std::string_view call) {
  static_assert(kCallMax < 16, "a call and its length in a key");
  CallKey key{};
  std::memcpy(key.data(), call.data(), std::min(call.size(), kCallMax));
  key.back() = static_cast<char>(std::min(call.size(), kCallMax));
  return key;
}
struct CallKeyHash {
  std::size_t operator()(const CallKey& key) const {
    return std::hash<std::string_view>()(std::string_view(key.data(), key.size()));
  }
};

// One lookup's pass over the database, then the list. The first test is
// all that most calls meet; what follows it stands apart, out of line, so
// that a call turned away costs no more than the test. Each call that fits
// is kept as a key, so that it is offered once (from the database when it
// is there, the first of its records) and counted once.
class Scan {
 public:
  explicit Scan(const PartialRequest& request)
      : matcher_(request.fragment),
        first_(request.fragment),
        kept_(std::clamp<std::size_t>(request.max, 1, kMostPartialMax), request) {}

  void Record(const CallRecord& record) {
    if (first_.Passes(record)) RecordPassed(record);
  }
  void Listed(std::string_view call) {
    if (first_.Passes(call)) ListedPassed(call);
  }

  std::vector<PartialCandidate> Candidates() { return kept_.Candidates(); }
  // The distinct calls that fitted.
  std::uint64_t Fits() const { return fitted_.size(); }

 private:
  [[gnu::noinline]] void RecordPassed(const CallRecord& record) {
    const std::string_view call = CallView(record);
    const std::optional<PartialMatch> match = matcher_.Match(call);
    if (match && fitted_.insert(KeyOf(call)).second) kept_.OfferRecord(*match, call, record);
  }

  [[gnu::noinline]] void ListedPassed(std::string_view call) {
    const std::optional<PartialMatch> match = matcher_.Match(call);
    if (match && fitted_.insert(KeyOf(call)).second) kept_.OfferListed(*match, call);
  }

  const PartialMatcher matcher_;
  const FirstTest first_;
  Selection kept_;
  std::unordered_set<CallKey, CallKeyHash> fitted_;
};

}  // namespace

FileResult CheckFragment(std::string_view written) {
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != kAnyCharacter && !IsCallCharacter(UpperCaseChar(written[i]))) {
      return FileResult::Failure(Quoted(written) + ": its character " + std::to_string(i + 1) +
                                 " is not a letter, a digit, \"/\" or \"?\"");
    }
  }
  if (written.size() < kMinFragment) {
    return FileResult::Failure(Quoted(written) + " is too short: a partial call has at least " +
                               std::to_string(kMinFragment) + " characters");
  }
  return {};
}

bool ReadsAsLocator(std::string_view entry) {
  return entry.size() >= 4 && entry.size() <= 8 && radio::LocatorFaultAt(entry) == entry.size();
}

const char* PartialMatchName(PartialMatch match) {
  switch (match) {
    case PartialMatch::kPrefix: return "prefix";
    case PartialMatch::kContains: return "contains";
    case PartialMatch::kOneEdit: break;
  }
  return "one-edit";
}

const char* PartialSourceName(PartialSource source) { return source == PartialSource::kScp ? "scp" : "db"; }

std::optional<PartialMatch> MatchPartial(std::string_view fragment, std::string_view call) {
  return PartialMatcher(fragment).Match(call);
}

PartialMatcher::PartialMatcher(std::string_view fragment)
    : fragment_(fragment), chars_(0), any_(fragment.find(kAnyCharacter) != std::string_view::npos) {
  for (const char c : fragment) {
    if (c != kAnyCharacter) chars_ |= CharBits(std::string_view(&c, 1));
  }
}

std::optional<PartialMatch> PartialMatcher::Match(std::string_view call) const {
  const std::string_view fragment = fragment_;
  const std::size_t n = fragment.size(), m = call.size();
  if (n < kMinFragment) return std::nullopt;
  // Every rule keeps all the fragment's characters in the call but at most
  // one (none for prefix and contains, which are all a 2-character fragment
  // has). A bit shared by several bytes only lets more calls through.
  const std::uint64_t missing = chars_ & ~CharBits(call);
  if (missing != 0 && (n < kMinOneEditFragment || (missing & (missing - 1)) != 0)) return std::nullopt;
  if (m >= n) {
    const std::size_t at = FindFragment(call, fragment, any_);
    if (at == 0) return PartialMatch::kPrefix;
    if (at != std::string_view::npos) return PartialMatch::kContains;
  }
  if (n < kMinOneEditFragment) return std::nullopt;
  // A part of n characters with one changed (the fragment itself is not
  // there), of n + 1 with one more; or the whole call with one left out.
  for (const std::size_t length : {n, n + 1}) {
    for (std::size_t i = 0; i + length <= m; ++i) {
      if (OneEditFits(call.substr(i, length), fragment, any_)) return PartialMatch::kOneEdit;
    }
  }
  if (m + 1 == n && OneEditFits(call, fragment, any_)) return PartialMatch::kOneEdit;
  return std::nullopt;
}

PartialAnswer FindPartial(const PartialRequest& request) {
  PartialAnswer answer;
  Scan scan(request);
  if (!request.database.empty()) {
    answer.database = ForEachStationRecord(
        request.database, [&](const CallRecord& record) { scan.Record(record); }, answer.stations);
  }
  if (!request.scp.empty()) {
    std::unique_ptr<FdSource> list;
    answer.scp = OpenRegularFile(request.scp, list);
    if (answer.scp) {
      answer.scp = ReadScpCalls(*list, [&](std::string_view call) { scan.Listed(call); }, answer.scpSummary);
    }
  }
  answer.candidates = scan.Candidates();
  answer.more = scan.Fits() - answer.candidates.size();
  return answer;
}

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/partial.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <utility>

#include "calldb/call_file.hpp"
#include "files/line_reader.hpp"
#include "query/text_form.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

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

bool IsCallChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'; }

// The candidates kept during a scan: the `max` best distinct calls by
// (match, call-sign order), a call from the database before the same call
// from the list.
class Selection {
 public:
  explicit Selection(std::size_t max) : max_(max) {}

  void Offer(PartialMatch match, std::string_view call, PartialSource source, const CallRecord* record) {
    if (kept_.size() == max_ && After(match, call, kept_.rbegin()->first)) return;
    Key key{match, std::string(call)};
    const auto at = kept_.find(key);
    if (at != kept_.end()) {
      // The first record of a call stays; the database's replaces the list's.
      if (at->second.source == PartialSource::kScp && source == PartialSource::kDatabase) {
        at->second = Entry{source, *record};
      }
      return;
    }
    kept_.emplace(std::move(key), Entry{source, record ? *record : CallRecord{}});
    if (kept_.size() > max_) kept_.erase(std::prev(kept_.end()));
  }

  std::vector<PartialCandidate> Candidates(const std::string& own) const {
    std::vector<PartialCandidate> out;
    out.reserve(kept_.size());
    for (const auto& [key, entry] : kept_) {
      PartialCandidate c;
      c.call = key.second;
      c.match = key.first;
      c.source = entry.source;
      if (entry.source == PartialSource::kDatabase) c.locators = Locators(entry.record, own);
      out.push_back(std::move(c));
    }
    return out;
  }

 private:
  using Key = std::pair<PartialMatch, std::string>;
  struct Entry {
    PartialSource source;
    CallRecord record;
  };
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
      return a.first != b.first ? a.first < b.first : CompareCalls(a.second, b.second) < 0;
    }
  };

  static bool After(PartialMatch match, std::string_view call, const Key& key) {
    return match != key.first ? match > key.first : CompareCalls(call, key.second) > 0;
  }

  // The window's texts for the record's locator fields, through the
  // callsign query's own display.
  static std::vector<PartialLocator> Locators(const CallRecord& record, const std::string& own) {
    TextForm form;
    form.own = own;
    (void)ShowCallRecord(form, record);  // false only leaves the distances empty
    const ResultLabel columns[2][3] = {{ResultLabel::lb_WWL1, ResultLabel::lb_QRB1, ResultLabel::lb_QTF1},
                                       {ResultLabel::lb_WWL2, ResultLabel::lb_QRB2, ResultLabel::lb_QTF2}};
    std::vector<PartialLocator> out;
    for (const auto& column : columns) {
      PartialLocator l{form.Result(column[0]), form.Result(column[1]), form.Result(column[2]), std::nullopt};
      if (l.wwl.empty()) continue;
      if (!l.qrb.empty()) l.figures = radio::QrbQtf(own, l.wwl);
      out.push_back(std::move(l));
    }
    return out;
  }

  std::size_t max_;
  std::map<Key, Entry, KeyLess> kept_;
};

}  // namespace

FileResult CheckFragment(std::string_view written) {
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!IsCallChar(UpperCaseChar(written[i]))) {
      return FileResult::Failure(Quoted(written) + ": its character " + std::to_string(i + 1) +
                                 " is not a letter, a digit or \"/\"");
    }
  }
  if (written.size() < kMinFragment) {
    return FileResult::Failure(Quoted(written) + " is too short: a partial call has at least " +
                               std::to_string(kMinFragment) + " characters");
  }
  return {};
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

PartialMatcher::PartialMatcher(std::string_view fragment) : fragment_(fragment), chars_(CharBits(fragment)) {}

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
    const std::size_t at = call.find(fragment);
    if (at == 0) return PartialMatch::kPrefix;
    if (at != std::string_view::npos) return PartialMatch::kContains;
  }
  if (n < kMinOneEditFragment) return std::nullopt;
  // A part of n characters with one changed (the fragment itself is not
  // there), of n + 1 with one more; or the whole call with one left out.
  for (const std::size_t length : {n, n + 1}) {
    for (std::size_t i = 0; i + length <= m; ++i) {
      if (OneEditApart(call.substr(i, length), fragment)) return PartialMatch::kOneEdit;
    }
  }
  if (m + 1 == n && OneEditApart(call, fragment)) return PartialMatch::kOneEdit;
  return std::nullopt;
}

FileResult ReadScpCalls(ByteSource& source, const std::function<void(std::string_view call)>& take,
                        ScpSummary& summary) {
  summary = {};
  return ForEachLine(source, kMaxScpLine, [&](std::string_view line, std::uint64_t number, bool tooLong) {
    const std::string_view whole = line;
    if (number == 1) line = DropByteOrderMark(line);
    line = TrimBlanks(line.substr(0, line.find('#')));
    if (line.empty() && !tooLong) return;
    char call[kCallMax];
    bool isCall = !tooLong && line.size() <= kCallMax;
    for (std::size_t i = 0; isCall && i < line.size(); ++i) {
      call[i] = UpperCaseChar(line[i]);
      isCall = IsCallChar(call[i]);
    }
    if (isCall) {
      ++summary.calls;
      take(std::string_view(call, line.size()));
    } else if (summary.skipped++ == 0) {
      summary.firstSkippedLine = number;
      summary.firstSkipped = std::string(whole);
    }
  });
}

PartialAnswer FindPartial(const PartialRequest& request) {
  PartialAnswer answer;
  Selection kept(std::clamp<std::size_t>(request.max, 1, kMostPartialMax));
  const PartialMatcher matcher(request.fragment);
  if (!request.database.empty()) {
    answer.database = ForEachStationRecord(
        request.database,
        [&](const CallRecord& record) {
          const std::string_view call = CallView(record);
          if (const auto match = matcher.Match(call)) kept.Offer(*match, call, PartialSource::kDatabase, &record);
        },
        answer.stations);
  }
  if (!request.scp.empty()) {
    std::unique_ptr<FdSource> list;
    answer.scp = OpenRegularFile(request.scp, list);
    if (answer.scp) {
      answer.scp = ReadScpCalls(
          *list,
          [&](std::string_view call) {
            if (const auto match = matcher.Match(call)) kept.Offer(*match, call, PartialSource::kScp, nullptr);
          },
          answer.scpSummary);
    }
  }
  answer.candidates = kept.Candidates(request.own);
  return answer;
}

}  // namespace vistrum

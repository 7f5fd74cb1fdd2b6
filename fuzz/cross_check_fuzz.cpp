// SPDX-License-Identifier: GPL-3.0-or-later
// The cross-check over several logs: the input is cut into logs at each
// line "=====", each scored and handed on, then cross-checked; the first
// two bytes choose the rules (tolerance, portable, no-log, unique,
// penalties). Besides no crash:
//  - matching is one to one and symmetric: a QSO's other QSO has it as its
//    other, lies in another log, and was matchable;
//  - a time finding lies beyond the tolerance; a QSO matched beyond it and
//    judged on its exchange is a near pair or the partner of a clock run;
//  - a busted call's other log has a PCall near the call copied, and a
//    verdict is the first of its errors;
//  - a QSO keeps its points exactly when its verdict does by the rules, a
//    busted one pays the penalty; QSOs that do not count are not checked;
//    each log's totals are the sums of its QSOs; each clock run holds the
//    QSOs that name it.
#include <cstdint>
#include <string>
#include <vector>

#include "contest/cross_check.hpp"
#include "contest/contest_rules.hpp"
#include "contest/edi_score.hpp"
#include "contest/near_calls.hpp"
#include "files/byte_source.hpp"
#include "fuzz/fuzz_support.hpp"
#include "text/text.hpp"

namespace {

class Feed : public vistrum::ScoreSink {
 public:
  explicit Feed(vistrum::CrossCheck& cross) : cross_(cross) {}
  void Qso(const vistrum::QsoScore& q) override {
    rows_.push_back({q, std::string(q.call), std::string(q.locator), std::string(q.claimedPoints)});
  }
  void Problem(std::uint64_t, std::string) override {}
  void Flush() {
    for (Row& r : rows_) {
      r.q.call = r.call;
      r.q.locator = r.locator;
      r.q.claimedPoints = r.claimed;
      cross_.AddQso(r.q);
    }
    rows_.clear();
  }

 private:
  struct Row {
    vistrum::QsoScore q;
    std::string call, locator, claimed;
  };
  vistrum::CrossCheck& cross_;
  std::vector<Row> rows_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> logs;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = bytes.find("\n=====\n", start);
    logs.push_back(bytes.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos || logs.size() == 64) break;
    start = cut + 7;
  }
  vistrum::ContestRules rules;
  rules.timeTolerance = size == 0 ? 10 : data[0] % 30;
  const std::uint8_t flags = size < 2 ? 0 : data[1];
  rules.portableLenient = (flags & 1) != 0;
  rules.noLogCounts = (flags & 2) == 0;
  rules.uniqueCounts = (flags & 4) == 0;
  rules.penalty = (flags >> 3) & 3;
  rules.dupePenalty = (flags >> 5) & 7;
  const std::int64_t tolerance = rules.timeTolerance;
  vistrum::CrossCheck cross(rules);
  for (std::size_t k = 0; k < logs.size(); ++k) {
    Feed feed(cross);
    vistrum::LogScore score;
    vistrum::MemorySource source(logs[k], 0, "log" + std::to_string(k) + ".edi");
    if (!vistrum::ScoreEdiLog(source, feed, score)) continue;
    feed.Flush();
    cross.FinishLog(score, "log" + std::to_string(k) + ".edi");
  }
  cross.Run();

  using V = vistrum::CrossVerdict;
  const auto& qsos = cross.Qsos();
  const auto& results = cross.Results();
  const auto key = [&](std::string_view call) { return rules.portableLenient ? vistrum::CallBase(call) : call; };
  FUZZ_CHECK(results.size() == qsos.size(), "results");
  std::vector<std::int64_t> points(cross.Logs().size(), 0), penalties(cross.Logs().size(), 0);
  std::vector<std::uint32_t> inRun(cross.ClockRuns().size(), 0);
  for (std::size_t i = 0; i < qsos.size(); ++i) {
    const vistrum::CrossQso& q = qsos[i];
    const vistrum::CrossResult& r = results[i];
    const vistrum::CrossLog& log = cross.Logs()[q.log];
    points[q.log] += r.points - r.penalty;
    penalties[q.log] += r.penalty;
    FUZZ_CHECK(r.penalty >= 0, fuzz::Escape(bytes));
    if (r.run != vistrum::kCrossNone) {
      FUZZ_CHECK(r.run < inRun.size() && cross.ClockRuns()[r.run].log == q.log && r.verdict == V::kTime,
                 fuzz::Escape(bytes));
      ++inRun[r.run];
    }
    if (!q.counts) FUZZ_CHECK(r.verdict == V::kNotChecked && r.points == 0, fuzz::Escape(bytes));
    const bool keeps = r.verdict == V::kConfirmed || (r.verdict == V::kUnique && rules.uniqueCounts) ||
                       (r.verdict == V::kNoLog && rules.noLogCounts);
    FUZZ_CHECK(r.points == (keeps ? q.points : 0), fuzz::Escape(bytes));
    const bool busted = r.verdict == V::kBustedCall || r.verdict == V::kBustedLocator || r.verdict == V::kBustedSerial;
    if (r.verdict != V::kNotChecked) {
      FUZZ_CHECK(r.penalty == (busted ? rules.penalty * q.points : 0), fuzz::Escape(bytes));
    }
    const std::uint8_t e = r.errors;
    FUZZ_CHECK((r.verdict == V::kBustedCall) == ((e & vistrum::kCallError) != 0) &&
                   (r.verdict == V::kBustedLocator) == (e == vistrum::kLocatorError || e == 6) &&
                   (r.verdict == V::kBustedSerial) == (e == vistrum::kSerialError),
               fuzz::Escape(bytes));
    const bool matched = r.verdict == V::kConfirmed || busted || r.verdict == V::kTime;
    FUZZ_CHECK(matched == (r.other != vistrum::kCrossNone), fuzz::Escape(bytes));
    if (!matched) continue;
    const vistrum::CrossQso& o = qsos[r.other];
    const vistrum::CrossLog& other = cross.Logs()[o.log];
    FUZZ_CHECK(o.log != q.log && o.matchable && q.matchable && r.otherLog == o.log, fuzz::Escape(bytes));
    const vistrum::CrossResult& back = results[r.other];
    FUZZ_CHECK(back.other == i || back.verdict == V::kNotChecked, fuzz::Escape(bytes));
    const std::int64_t d = o.minute > q.minute ? o.minute - q.minute : q.minute - o.minute;
    FUZZ_CHECK(r.minutes == o.minute - q.minute, fuzz::Escape(bytes));
    if (r.verdict == V::kTime) FUZZ_CHECK(d > tolerance, fuzz::Escape(bytes));
    const bool exact = key(cross.Call(q.call)) == key(other.call) && key(cross.Call(o.call)) == key(log.call);
    if (d > tolerance && r.verdict != V::kTime) {
      FUZZ_CHECK(!exact || back.run != vistrum::kCrossNone || !log.heardAs.empty() || !other.heardAs.empty(),
                 fuzz::Escape(bytes));
    }
    if (r.verdict == V::kBustedCall) {
      FUZZ_CHECK(vistrum::NearCalls(key(cross.Call(q.call)), key(other.call)), fuzz::Escape(bytes));
    }
  }
  for (std::size_t l = 0; l < cross.Logs().size(); ++l) {
    FUZZ_CHECK(cross.Logs()[l].crossPoints == points[l] && cross.Logs()[l].penalties == penalties[l],
               fuzz::Escape(bytes));
    FUZZ_CHECK(cross.Logs()[l].crossPoints <= cross.Logs()[l].checkedPoints, fuzz::Escape(bytes));
  }
  for (std::size_t k = 0; k < inRun.size(); ++k) {
    FUZZ_CHECK(inRun[k] == cross.ClockRuns()[k].qsos, fuzz::Escape(bytes));
  }
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The cross-check over several logs: the input is cut into logs at each
// line "=====", each scored and handed on, then cross-checked. Besides no
// crash:
//  - matching is one to one and symmetric: a QSO's other QSO has it as its
//    other, lies in another log, and was matchable;
//  - a confirmed, busted-locator or busted-serial QSO lies within the
//    tolerance of its other QSO, a time finding beyond it;
//  - a busted call's right log has a PCall one edit from the call copied;
//  - a QSO keeps its points exactly when it is confirmed, unique or of a
//    station without log, and scores 0 otherwise; QSOs that do not count
//    are not checked; each log's totals are the sums of its QSOs.
#include <cstdint>
#include <string>
#include <vector>

#include "contest/cross_check.hpp"
#include "contest/edi_score.hpp"
#include "files/byte_source.hpp"
#include "fuzz/fuzz_support.hpp"
#include "text/text.hpp"

namespace {

class Feed : public vistrum::ScoreSink {
 public:
  explicit Feed(vistrum::CrossCheck& cross) : cross_(cross) {}
  void Qso(const vistrum::QsoScore& q) override { rows_.push_back({q, std::string(q.call), std::string(q.locator)}); }
  void Problem(std::uint64_t, std::string) override {}
  void Flush() {
    for (Row& r : rows_) {
      r.q.call = r.call;
      r.q.locator = r.locator;
      cross_.AddQso(r.q);
    }
    rows_.clear();
  }

 private:
  struct Row {
    vistrum::QsoScore q;
    std::string call, locator;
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
  const std::int64_t tolerance = size == 0 ? 10 : data[0] % 30;
  vistrum::CrossCheck cross(tolerance);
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
  FUZZ_CHECK(results.size() == qsos.size(), "results");
  std::vector<std::int64_t> points(cross.Logs().size(), 0);
  for (std::size_t i = 0; i < qsos.size(); ++i) {
    const vistrum::CrossQso& q = qsos[i];
    const vistrum::CrossResult& r = results[i];
    points[q.log] += r.points;
    if (!q.counts) FUZZ_CHECK(r.verdict == V::kNotChecked && r.points == 0, fuzz::Escape(bytes));
    const bool keeps = r.verdict == V::kConfirmed || r.verdict == V::kUnique || r.verdict == V::kNoLog;
    FUZZ_CHECK(r.points == (keeps ? q.points : 0), fuzz::Escape(bytes));
    const bool matched = r.verdict == V::kConfirmed || r.verdict == V::kBustedLocator ||
                         r.verdict == V::kBustedSerial || r.verdict == V::kTime || r.verdict == V::kBustedCall;
    FUZZ_CHECK(matched == (r.other != vistrum::kCrossNone), fuzz::Escape(bytes));
    if (!matched) continue;
    const vistrum::CrossQso& o = qsos[r.other];
    FUZZ_CHECK(o.log != q.log && o.matchable && q.matchable, fuzz::Escape(bytes));
    const vistrum::CrossResult& back = results[r.other];
    FUZZ_CHECK(back.other == i || back.verdict == V::kNotChecked, fuzz::Escape(bytes));
    const std::int64_t d = o.minute > q.minute ? o.minute - q.minute : q.minute - o.minute;
    FUZZ_CHECK(r.minutes == o.minute - q.minute, fuzz::Escape(bytes));
    FUZZ_CHECK((r.verdict == V::kTime) == (d > tolerance), fuzz::Escape(bytes));
    if (r.verdict == V::kBustedCall) {
      FUZZ_CHECK(r.otherLog == o.log && vistrum::OneEditApart(cross.Call(q.call), cross.Logs()[o.log].call), fuzz::Escape(bytes));
    }
  }
  for (std::size_t l = 0; l < cross.Logs().size(); ++l) {
    FUZZ_CHECK(cross.Logs()[l].crossPoints == points[l], fuzz::Escape(bytes));
    FUZZ_CHECK(cross.Logs()[l].crossPoints <= cross.Logs()[l].checkedPoints, fuzz::Escape(bytes));
  }
  return 0;
}

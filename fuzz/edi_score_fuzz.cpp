// SPDX-License-Identifier: GPL-3.0-or-later
// The EDI reader and the contest check on any bytes. Besides no crash:
//  - every QSO scores 0 or (km + 1) x the log's multiplier, km floor(d) or
//    the whole number within kTieKm of d, d from radio::IaruDistanceKm,
//    and counts exactly when it scores more than 0;
//  - the log's totals are the sums of its rows (QSOs that count, points,
//    new squares), its disagreements those of the rows' points plus the
//    header claims that disagree, its flag disagreements those of the rows;
//  - the reader gives the same lines whatever the cut of the input into
//    blocks, every field and value without blanks around it, every field
//    free of ";", every key letters and digits.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "contest/edi_score.hpp"
#include "edi/edi_log.hpp"
#include "files/byte_source.hpp"
#include "fuzz/fuzz_support.hpp"
#include "radio/iaru.hpp"
#include "text/text.hpp"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Trimmed(std::string_view s) { return s.empty() || (!Blank(s.front()) && !Blank(s.back())); }

// The reader's calls as text, checking the form of each on the way.
class Lines : public vistrum::EdiVisitor {
 public:
  std::string got;
  std::uint64_t qsos = 0;
  void Header(std::uint64_t line, std::string_view key, std::string_view value) override {
    FUZZ_CHECK(!key.empty() && Trimmed(value), std::string(key));
    for (const char c : key) {
      FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'), std::string(key));
    }
    got += "H" + std::to_string(line) + std::string(key) + "=" + std::string(value) + "\n";
  }
  void RecordsBegin(std::uint64_t line, std::string_view count) override {
    got += "R" + std::to_string(line) + std::string(count) + "\n";
  }
  void Qso(const vistrum::EdiQso& qso) override {
    ++qsos;
    FUZZ_CHECK(qso.fieldCount >= 1, "no field");
    got += "Q" + std::to_string(qso.line);
    for (const std::string_view f : qso.fields) {
      FUZZ_CHECK(Trimmed(f) && f.find(';') == std::string_view::npos, std::string(f));
      got += "|" + std::string(f);
    }
    got += "\n";
  }
  void Problem(std::uint64_t line, std::string message) override {
    got += "P" + std::to_string(line) + message + "\n";
  }
};

struct Row {
  std::string locator;
  vistrum::QsoVerdict verdict;
  std::int64_t points;
  int disagrees;  // bit 0 the points, bit 1 the new-square flag
  bool newSquare;
};

class Rows : public vistrum::ScoreSink {
 public:
  std::vector<Row> rows;
  void Qso(const vistrum::QsoScore& q) override {
    rows.push_back({std::string(q.locator), q.verdict, q.points,
                    static_cast<int>(!q.pointsAgree) | (static_cast<int>(q.newSquare != q.flaggedNew) << 1),
                    q.newSquare});
  }
  void Problem(std::uint64_t, std::string) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  vistrum::MemorySource whole(bytes);
  Rows rows;
  vistrum::LogScore score;
  const vistrum::FileResult scored = vistrum::ScoreEdiLog(whole, rows, score);

  Lines inOne, inBlocks;
  vistrum::MemorySource one(bytes);
  const bool readOne = static_cast<bool>(vistrum::ReadEdiLog(one, inOne));
  vistrum::MemorySource blocks(bytes, size == 0 ? 1 : 1 + data[0] % 64);
  const bool readBlocks = static_cast<bool>(vistrum::ReadEdiLog(blocks, inBlocks));
  FUZZ_CHECK(readOne == readBlocks && inOne.got == inBlocks.got, fuzz::Escape(bytes));
  FUZZ_CHECK(readOne == static_cast<bool>(scored), fuzz::Escape(bytes));
  if (!scored) {
    FUZZ_CHECK(rows.rows.empty(), "QSOs of an input that is not an EDI log");
    return 0;
  }
  FUZZ_CHECK(score.records == rows.rows.size() && inOne.qsos == rows.rows.size(), fuzz::Escape(bytes));

  const std::string own = vistrum::UpperCaseText(score.ownLocator);
  std::uint64_t valid = 0, squares = 0, disagreements = 0, flags = 0;
  std::int64_t points = 0;
  for (const Row& r : rows.rows) {
    if (r.verdict == vistrum::QsoVerdict::kCounts) {
      const double d = radio::IaruDistanceKm(own, vistrum::UpperCaseText(r.locator));
      const double n = std::nearbyint(d);
      const auto km = static_cast<std::int64_t>(std::fabs(d - n) <= vistrum::kTieKm ? n : std::floor(d));
      const auto expected = (km + 1) * score.multiplier;
      FUZZ_CHECK(r.points == expected, r.locator + " " + std::to_string(r.points));
      ++valid;
    } else {
      FUZZ_CHECK(r.points == 0 && !r.newSquare, r.locator);
    }
    points += r.points;
    squares += r.newSquare;
    disagreements += static_cast<std::uint64_t>(r.disagrees & 1);
    flags += static_cast<std::uint64_t>(r.disagrees >> 1);
  }
  disagreements += !score.claimedQsos.agrees + !score.claimedPoints.agrees + !score.claimedSquares.agrees +
                   !score.claimedOdx.agrees + !score.claimedMultiplier.agrees + !score.claimedExchanges.agrees;
  FUZZ_CHECK(flags == score.flagDisagreements, fuzz::Escape(bytes));
  FUZZ_CHECK(score.notes >= (score.newSquareFlagsChecked ? flags : 1), fuzz::Escape(bytes));
  FUZZ_CHECK(score.valid == valid && score.points == points && score.squares == squares &&
                 score.disagreements == disagreements,
             fuzz::Escape(bytes));
  FUZZ_CHECK(score.multiplier >= 1 && score.multiplier <= vistrum::kMaxBandMultiplier, std::to_string(score.multiplier));
  FUZZ_CHECK(score.hasOdx == (valid > 0), fuzz::Escape(bytes));
  return 0;
}

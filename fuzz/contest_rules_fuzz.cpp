// SPDX-License-Identifier: GPL-3.0-or-later
// The rules file reader on any bytes. Besides no crash:
//  - the same outcome whatever the cut of the input into blocks;
//  - a failure is one line that names the file;
//  - rules that are read are within their contracts: bands named as the
//    EDI reader names Region 1 bands, each once, multipliers 1 ... 10000,
//    the tolerance 0 ... 1440 minutes, a period that ends after it starts,
//    penalties 0 ... kMaxPenalty, sections with texts, none in two.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "contest/contest_rules.hpp"
#include "edi/edi_log.hpp"
#include "files/byte_source.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

std::string Describe(const vistrum::FileResult& result, const vistrum::ContestRules& rules) {
  if (!result) return "failed: " + result.reason();
  std::string s = rules.name + "|" + std::to_string(rules.hasPeriod) + "|" + std::to_string(rules.start) + "|" +
                  std::to_string(rules.end) + "|" + std::to_string(rules.timeTolerance);
  for (const vistrum::ContestBand& b : rules.bands) {
    s += "|" + b.name + "=" + std::to_string(b.multiplier) + "@" + std::to_string(b.line);
  }
  s += "|" + std::to_string(rules.noLogCounts) + std::to_string(rules.uniqueCounts) +
       std::to_string(rules.portableLenient) + "|" + std::to_string(rules.penalty) + "|" +
       std::to_string(rules.dupePenalty) + "|" + std::to_string(rules.hasCheckLogs);
  for (const vistrum::ContestSection& c : rules.sections) {
    s += "|[" + c.name + "]@" + std::to_string(c.line);
    for (const std::string& t : c.psects) s += "," + t;
  }
  for (const std::string& t : rules.checkLogs.psects) s += ",check " + t;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vistrum::ContestRules whole, cut;
  vistrum::MemorySource one(bytes, 0, "rules.ini");
  const vistrum::FileResult readWhole = vistrum::ReadContestRules(one, whole);
  vistrum::MemorySource blocks(bytes, size == 0 ? 1 : 1 + data[0] % 32, "rules.ini");
  const vistrum::FileResult readCut = vistrum::ReadContestRules(blocks, cut);
  FUZZ_CHECK(Describe(readWhole, whole) == Describe(readCut, cut), fuzz::Escape(bytes));
  if (!readWhole) {
    const std::string& why = readWhole.reason();
    FUZZ_CHECK(why.rfind("rules.ini:", 0) == 0 && why.find('\n') == std::string::npos &&
                   why.find('\r') == std::string::npos,
               why);
    return 0;
  }
  FUZZ_CHECK(whole.timeTolerance >= 0 && whole.timeTolerance <= vistrum::kMaxTimeTolerance,
             std::to_string(whole.timeTolerance));
  FUZZ_CHECK(!whole.hasPeriod || (whole.start >= 0 && whole.end > whole.start), fuzz::Escape(bytes));
  for (std::size_t i = 0; i < whole.bands.size(); ++i) {
    const vistrum::ContestBand& b = whole.bands[i];
    FUZZ_CHECK(vistrum::EdiIsRegion1Band(b.name) && b.multiplier >= 1 && b.multiplier <= vistrum::kMaxBandMultiplier,
               b.name);
    FUZZ_CHECK(whole.Band(b.name) == &b, "band given twice: " + b.name);
  }
  FUZZ_CHECK(whole.penalty >= 0 && whole.penalty <= vistrum::kMaxPenalty && whole.dupePenalty >= 0 &&
                 whole.dupePenalty <= vistrum::kMaxPenalty,
             fuzz::Escape(bytes));
  // Each section holds texts, and no text stands in two sections.
  std::vector<std::string> texts;
  for (const vistrum::ContestSection& c : whole.sections) {
    FUZZ_CHECK(!c.name.empty() && !c.psects.empty(), fuzz::Escape(bytes));
    texts.insert(texts.end(), c.psects.begin(), c.psects.end());
  }
  if (whole.hasCheckLogs) texts.insert(texts.end(), whole.checkLogs.psects.begin(), whole.checkLogs.psects.end());
  std::sort(texts.begin(), texts.end());
  FUZZ_CHECK(std::adjacent_find(texts.begin(), texts.end()) == texts.end(), fuzz::Escape(bytes));
  return 0;
}

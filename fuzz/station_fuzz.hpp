// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the fuzz targets of the station readers share: arbitrary bytes read
// by one reader, in blocks of a size the input chooses, and held to the
// readers' promises.
//
// Input: one byte n, then the file. The file is read twice: in blocks of n
// bytes (the whole file at once when n is 0), and whole.
//
// Checked on every input:
//   - every sighting obeys the station rules: a call sign of 1 to 14
//     capitals, digits and "/", at least one of each of the first two, not
//     beginning "//"; each locator empty, a 4-character square or a
//     6-character locator in capitals; a second locator only after a first;
//   - every problem is one non-empty line without control bytes;
//   - the summary counts exactly the sightings, errors and warnings given;
//   - both readings give the same sightings and problems in the same order,
//     the same summary and the same read result: no block boundary changes
//     what is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_source.hpp"
#include "fuzz/fuzz_support.hpp"
#include "radio/radio.hpp"
#include "stations/station_source.hpp"
#include "tests/support/recording_sink.hpp"

namespace fuzz {

inline bool IsRuleCall(std::string_view call) {
  if (call.empty() || call.size() > 14 || call.substr(0, 2) == "//") return false;
  bool letter = false, digit = false;
  for (const char c : call) {
    letter = letter || (c >= 'A' && c <= 'Z');
    digit = digit || (c >= '0' && c <= '9');
    if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '/') return false;
  }
  return letter && digit;
}

inline bool IsRuleLocator(std::string_view loc) {
  return loc.empty() || radio::IsSquare4(loc) || radio::IsLocator6(loc);
}

// A RecordingSink that checks each call as it comes.
class CheckingSink : public testing_support::RecordingSink {
 public:
  void Sighting(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) override {
    const std::string shown = Escape(std::string(call) + "|" + std::string(loc1) + "|" + std::string(loc2));
    FUZZ_CHECK(IsRuleCall(call), shown);
    FUZZ_CHECK(IsRuleLocator(loc1) && IsRuleLocator(loc2), shown);
    FUZZ_CHECK(loc2.empty() || !loc1.empty(), shown);
    ++sightings;
    RecordingSink::Sighting(call, loc1, loc2, when);
  }

  void Problem(const vistrum::InputPlace& where, bool error, std::string message) override {
    FUZZ_CHECK(!message.empty(), "an empty message");
    for (const char c : message) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, Escape(message));
    ++(error ? errors : warnings);
    RecordingSink::Problem(where, error, std::move(message));
  }

  std::uint64_t sightings = 0, errors = 0, warnings = 0;
};

template <typename Reader>
int FuzzStationReader(Reader reader, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = data[0];
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> got[2];
  vistrum::ReaderSummary summaries[2];
  for (int pass = 0; pass < 2; ++pass) {
    vistrum::MemorySource source(file, pass == 0 ? block : 0);
    CheckingSink sink;
    summaries[pass] = reader(source, sink);
    const vistrum::ReaderSummary& s = summaries[pass];
    FUZZ_CHECK(s.sightings == sink.sightings && s.errors == sink.errors && s.warnings == sink.warnings,
               "summary counts");
    got[pass] = std::move(sink.got);
  }
  FUZZ_CHECK(got[0] == got[1], "blocks of " + std::to_string(block) + " read otherwise than the whole file");
  FUZZ_CHECK(summaries[0].items == summaries[1].items, "items");
  FUZZ_CHECK(static_cast<bool>(summaries[0].read) == static_cast<bool>(summaries[1].read) &&
                 summaries[0].read.reason() == summaries[1].read.reason(),
             summaries[0].read.reason() + " / " + summaries[1].read.reason());
  return 0;
}

}  // namespace fuzz

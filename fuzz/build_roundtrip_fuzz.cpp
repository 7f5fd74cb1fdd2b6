// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as one input of vistrum-calldb build, and the database
// built from them dumped and built again.
//
// Input: one byte f, then the file. f % 8 picks the format: 0 to 4 force
// list, history, ADIF, EDI, database; 5 to 7 leave it to the detection by
// content, as build does. f / 8 is the size of the blocks the file is read
// in (0: whole).
//
// Checked on every input whose database holds a station:
//   - every record is one build may write: a call sign by the station
//     rules, in call-sign order without repeats, WWL1 and WWL2 each empty,
//     a square or a 6-character locator, distinct, WWL2 only after WWL1,
//     no square with the other locator lying in it; bytes after the texts
//     0; the header counting the stations;
//   - check finds no fault in it;
//   - dump finds no fault in it, and its list, built again, gives the same
//     database byte for byte;
//   - the database read as an input gives itself back byte for byte;
//   - the file cut in two halves read as two inputs gives each call the
//     locators of the plain merge, which keeps every sighting: its
//     locators ordered the second input's first, newest first, in the order
//     given; each confirmed when asserted or seen in 2 QSOs and in a tenth
//     as many as the most-seen; squares under a confirmed 6-character one
//     dropped; the first confirmed (or the first) and the next confirmed
//     (of a call list only a call's first sighting).

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/build_command.hpp"
#include "calldb/call_file.hpp"
#include "calldb/check.hpp"
#include "files/byte_source.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/station_fuzz.hpp"
#include "stations/builder.hpp"
#include "stations/dump.hpp"

namespace {

using vistrum::CallRecord;
using vistrum::StationFormat;

// The database one input of `format` builds, as bytes.
std::string Build(StationFormat format, std::string_view bytes, std::size_t block) {
  vistrum::MemorySource source(bytes, block);
  vistrum::DatabaseBuilder builder;
  vistrum::ProblemList problems;
  builder.BeginInput(vistrum::InputKindOf(format), problems);
  vistrum::ReadStations(format, source, builder);
  builder.EndInput();
  const std::vector<CallRecord> records = builder.Records();
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * vistrum::kCallRecordSize);
}

void CheckRecords(const std::string& db) {
  const std::size_t count = db.size() / vistrum::kCallRecordSize;
  std::vector<CallRecord> records(count);
  std::memcpy(records.data(), db.data(), db.size());
  std::uint64_t counted = 0;
  FUZZ_CHECK(vistrum::ReadCallDbHeader(records[0], counted) && counted == count - 1, "header");
  for (std::size_t i = 1; i < count; ++i) {
    const CallRecord& r = records[i];
    const std::string call = vistrum::CallText(r), wwl1 = vistrum::Wwl1Text(r), wwl2 = vistrum::Wwl2Text(r);
    const std::string shown = fuzz::Escape(call + "|" + wwl1 + "|" + wwl2);
    FUZZ_CHECK(fuzz::IsRuleCall(call), shown);
    if (i > 1) FUZZ_CHECK(vistrum::CompareCalls(vistrum::CallText(records[i - 1]), call) < 0, shown);
    FUZZ_CHECK(fuzz::IsRuleLocator(wwl1) && fuzz::IsRuleLocator(wwl2), shown);
    FUZZ_CHECK(wwl2.empty() || (!wwl1.empty() && wwl1 != wwl2), shown);
    if (wwl1.size() != wwl2.size() && !wwl2.empty()) {
      const std::string& square = wwl1.size() == 4 ? wwl1 : wwl2;
      const std::string& locator = wwl1.size() == 4 ? wwl2 : wwl1;
      FUZZ_CHECK(locator.compare(0, 4, square) != 0, shown);
    }
    const CallRecord clean = vistrum::MakeCallRecord(call, wwl1, wwl2);
    FUZZ_CHECK(std::memcmp(&clean, &r, sizeof r) == 0, shown);
  }
}

// Every sighting, kept whole, for the plain merge.
class AllSightings : public vistrum::StationSink {
 public:
  struct Seen {
    int input;
    std::uint64_t when, order;
    std::string loc;
    bool asserted;
  };
  std::map<std::string, std::vector<Seen>> calls;
  int input = 0;
  bool firstOnly = false;

  void Sighting(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) override {
    Add(call, loc1, loc2, when, false);
  }
  void Asserted(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) override {
    Add(call, loc1, loc2, when, true);
  }
  void Problem(const vistrum::InputPlace&, bool, std::string) override {}

 private:
  void Add(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when, bool asserted) {
    std::vector<Seen>& seen = calls[std::string(call)];
    if (firstOnly && !seen.empty() && seen.back().input == input) return;
    if (firstOnly) seen.push_back({input, 0, order_++, "", false});  // marks the call as given by this input
    for (const std::string_view loc : {loc1, loc2}) seen.push_back({input, when, order_++, std::string(loc), asserted});
  }

  std::uint64_t order_ = 0;
};

// WWL1 and WWL2 by the rule, from a call's every sighting.
void PlainChoice(std::vector<AllSightings::Seen> seen, std::string& wwl1, std::string& wwl2) {
  std::stable_sort(seen.begin(), seen.end(), [](const AllSightings::Seen& x, const AllSightings::Seen& y) {
    if (x.input != y.input) return x.input > y.input;
    if (x.when != y.when) return x.when > y.when;
    return x.order < y.order;
  });
  std::vector<std::string> order;
  std::map<std::string, std::uint64_t> qsos;
  std::map<std::string, bool> asserted;
  std::uint64_t most = 0;
  for (const AllSightings::Seen& s : seen) {
    if (s.loc.empty()) continue;
    if (std::find(order.begin(), order.end(), s.loc) == order.end()) order.push_back(s.loc);
    if (s.asserted) asserted[s.loc] = true;
    if (!s.asserted) most = std::max(most, ++qsos[s.loc]);
  }
  const auto confirmed = [&](const std::string& loc) {
    return asserted[loc] || (qsos[loc] >= 2 && qsos[loc] * 10 >= most);
  };
  wwl1.clear();
  wwl2.clear();
  for (const std::string& loc : order) {
    bool covered = false;
    for (const std::string& other : order) {
      covered = covered || (loc.size() == 4 && other.size() == 6 && other.compare(0, 4, loc) == 0 && confirmed(other));
    }
    if (covered || !confirmed(loc)) continue;
    if (wwl1.empty()) {
      wwl1 = loc;
    } else if (wwl2.empty()) {
      wwl2 = loc;
    }
  }
  if (wwl1.empty() && !order.empty()) wwl1 = order.front();
}

void CheckMerge(StationFormat format, std::string_view a, std::string_view b) {
  vistrum::DatabaseBuilder builder;
  vistrum::ProblemList problems;
  AllSightings all;
  all.firstOnly = vistrum::InputKindOf(format).firstSightingOnly;
  for (const std::string_view part : {a, b}) {
    vistrum::MemorySource source(part), again(part);
    builder.BeginInput(vistrum::InputKindOf(format), problems);
    vistrum::ReadStations(format, source, builder);
    builder.EndInput();
    ++all.input;
    vistrum::ReadStations(format, again, all);
  }
  // Record 0 is the header, whose call field reads VISTRUM-CALLDB: a call
  // sign an input may hold too.
  std::map<std::string, std::string> built;
  const std::vector<CallRecord> records = builder.Records();
  for (std::size_t i = 1; i < records.size(); ++i) {
    built[vistrum::CallText(records[i])] = vistrum::Wwl1Text(records[i]) + "|" + vistrum::Wwl2Text(records[i]);
  }
  for (auto& [call, seen] : all.calls) {
    std::string wwl1, wwl2;
    PlainChoice(seen, wwl1, wwl2);
    const auto it = built.find(call);
    if (it == built.end()) {
      FUZZ_CHECK(wwl1.empty() && !vistrum::InputKindOf(format).listsStations, fuzz::Escape(call) + " left out");
      continue;
    }
    FUZZ_CHECK(it->second == wwl1 + "|" + wwl2, fuzz::Escape(call + " " + it->second + " not " + wwl1 + "|" + wwl2));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  const unsigned pick = data[0] % 8;
  const StationFormat format = pick < 5 ? static_cast<StationFormat>(pick) : vistrum::DetectStationFormat(file);
  CheckMerge(format, file.substr(0, file.size() / 2), file.substr(file.size() / 2));
  const std::string db = Build(format, file, data[0] / 8);
  if (db.size() < 2 * vistrum::kCallRecordSize) return 0;  // no station: build writes nothing
  CheckRecords(db);

  static fuzz::MemFile memFile;
  memFile.Write(db.data(), db.size());
  const vistrum::CallFileReport check = vistrum::CheckCallFile(memFile.path());
  FUZZ_CHECK(check.io && check.faults.Count() == 0,
             check.faults.Count() == 0 ? check.io.reason() : check.faults.Shown().front().message);
  std::string list;
  const vistrum::CallFileReport dump =
      vistrum::DumpCallFile(memFile.path(), [&list](std::string_view text) { list.append(text); });
  FUZZ_CHECK(dump.io && dump.faults.Count() == 0,
             dump.faults.Count() == 0 ? dump.io.reason() : fuzz::Escape(dump.faults.Shown().front().message));

  FUZZ_CHECK(Build(StationFormat::kList, list, 0) == db, "the dump builds another database: " + fuzz::Escape(list));
  FUZZ_CHECK(Build(StationFormat::kDatabase, db, 0) == db, "the database read as an input builds another");
  return 0;
}

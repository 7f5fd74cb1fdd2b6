// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The merge of many inputs' sightings into one call database.
//
// Which locators a call gets:
//  - Each input gives a call its candidate locators in order of preference:
//    newest sighting first (by `when`), sightings of equal `when` in the
//    order they were given, and within a sighting loc1 before loc2.
//  - Inputs are given in command-line order, and a later input's
//    candidates come before every earlier one's.
//  - A call's candidates are its distinct locators in that order; the
//    first four are kept. Of them, a 4-character square is dropped when
//    one of the others is a 6-character locator lying in it; WWL1 and WWL2
//    are the first two that remain (ChooseLocators). Four are enough: two
//    are kept, and each kept 6-character locator drops at most one square.
//  - A call without any locator gets a record only when an input that
//    lists stations (a call list, a call history, a database) gave it; a
//    log's call seen without a locator does not.
//
// Memory: one fixed-size entry of 68 bytes per distinct call (its call
// sign, its four candidates with their times), in blocks of 4,096, plus
// a node of the standard hash index (about 56 bytes with its bucket) per
// call; nothing per sighting. Writing frees the index, then adds the
// 38-byte records and a 24-byte sort key per station.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "calldb/call_file.hpp"
#include "calldb/problem_list.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

// What an input is, for the merge.
struct InputKind {
  // Of one input, only a call's first sighting counts; each later one is a
  // warning naming the line of the first (a call list).
  bool firstSightingOnly = false;
  // A call this input gives without any locator still gets a record (a
  // call list, a call history, a database).
  bool listsStations = false;
};

// WWL1 and WWL2 from a call's candidates (distinct, each 4 or 6
// characters, in order of preference): a square dropped when a
// 6-character locator among the candidates lies in it, then the first two
// that remain; empty texts where there are fewer.
void ChooseLocators(const std::string_view* candidates, std::size_t count, std::string& wwl1, std::string& wwl2);

class DatabaseBuilder final : public StationSink {
 public:
  DatabaseBuilder();
  ~DatabaseBuilder() override;
  DatabaseBuilder(const DatabaseBuilder&) = delete;
  DatabaseBuilder& operator=(const DatabaseBuilder&) = delete;

  // Starts the next input: every Sighting until EndInput belongs to it, and
  // the problems of the input (the reader's through Problem, the builder's
  // own) go to `problems`, which must outlive EndInput.
  void BeginInput(const InputKind& kind, ProblemList& problems);

  struct InputCounts {
    // Distinct calls the input gives a record: those it gave a locator,
    // and for an input that lists stations every call it gave.
    std::uint64_t stations = 0;
    // Of them, those of a listing input that it gave no locator.
    std::uint64_t withoutLocator = 0;
  };
  InputCounts EndInput();

  // StationSink. Sighting takes the contract's checked texts: a call of 1
  // to 14 characters, locators of 4 or 6 characters or empty (anything
  // else is not a locator and is ignored). A `when` above 2^40 - 1 (past
  // the year 10995) counts as 2^40 - 1.
  void Sighting(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) override;
  void Problem(const InputPlace& where, bool error, std::string message) override;
  void Place(const InputPlace& where) override { place_ = where; }

  // Distinct calls seen so far (those without any record among them).
  std::uint64_t Calls() const { return count_; }

  // The database: the header, then a record per station in call-sign
  // order. It ends the builder: its index is freed first, so that no
  // sighting may follow; drop it right after. Throws std::bad_alloc when
  // memory runs out.
  std::vector<CallRecord> Records();

 private:
  struct Entry;
  // The entry of `call`, added when it is new; nullptr when it is new and
  // the database is full.
  Entry* Find(std::string_view call);
  Entry& At(std::uint32_t index) const;
  void Offer(Entry& entry, std::string_view loc, std::uint64_t when);

  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::unordered_map<std::string_view, std::uint32_t> index_;  // call -> entry index
  bool ended_ = false;  // Records was called
  std::uint32_t count_ = 0;
  std::uint32_t input_ = 0;  // the current input, from 1
  InputKind kind_;
  ProblemList* problems_ = nullptr;
  InputPlace place_;
  InputCounts counts_;
};

}  // namespace vistrum

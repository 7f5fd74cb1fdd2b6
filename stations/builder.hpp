// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The merge of many inputs' sightings into one call database, weighing
// the evidence for each locator of a call.
//
// Evidence: every QSO of a log with a usable locator is one sighting of
// its call at that locator (Sighting); every call list line, call history
// row and database record, and an EDI log's own station, asserts its
// locators (Asserted). Each distinct (call, locator) pair is counted:
// its QSOs, whether it was asserted, and its place in the call's order.
//
// Which locators a call gets:
//  - Order: a later input's locators come before an earlier one's; within
//    an input the newest sighting first (by `when`), sightings of equal
//    `when` in the order they were given, loc1 before loc2. A pair's place
//    is that of its newest sighting in the last input that gave it.
//  - Confirmed: a locator that was asserted, or seen in at least 2 QSOs
//    and in at least a tenth as many QSOs as the call's most-seen locator.
//  - A 4-character square is dropped when a confirmed 6-character locator
//    of the call lies in it, whether or not that one is kept.
//  - WWL1 is the first confirmed locator, or the first one when none is
//    confirmed; WWL2 the next confirmed one. An unconfirmed locator never
//    becomes WWL2 (ChooseLocators).
//  - A call without any locator gets a record only when an input that
//    lists stations (a call list, a call history, a database) gave it.
// So KN16NH seen in 40 QSOs and KN17NH in one give KN16NH alone.
//
// Memory: one entry of 32 bytes per distinct call and one of 40 bytes per
// distinct (call, locator) pair, in blocks of 4,096, plus a node of the
// standard hash index (about 56 bytes with its bucket) per call; nothing
// per sighting. Writing frees the index, then adds the 38-byte records and
// a 24-byte sort key per station. A watched call (Watch) keeps the places
// of its pairs besides.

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

// One locator of a call as the choice weighs it, in the call's order.
struct LocatorCandidate {
  std::string_view loc;  // 4 or 6 characters
  bool confirmed = false;
};

// What the choice made of a candidate.
enum class LocatorFate : std::uint8_t {
  kFirst,        // WWL1
  kSecond,       // WWL2
  kUnderSquare,  // a square dropped under a confirmed 6-character locator
  kUnconfirmed,  // left out: not confirmed, and another is first
  kSpare,        // left out: confirmed, but two came before it
};

// The fate of each of `count` distinct candidates (in order of
// preference) by the rule above, into `fates`.
void ChooseLocators(const LocatorCandidate* candidates, std::size_t count, LocatorFate* fates);

// WWL1 and WWL2 from candidates that are all confirmed (a database record,
// a list line): a square dropped when a 6-character locator among them
// lies in it, then the first two that remain; empty texts where there
// are fewer.
void ChooseLocators(const std::string_view* candidates, std::size_t count, std::string& wwl1, std::string& wwl2);

// The evidence for one locator of a call, for `vistrum-calldb why`.
struct LocatorEvidence {
  std::string loc;
  std::uint64_t qsos = 0;
  std::uint64_t newestWhen = 0;  // of the newest QSO, 0 for undated
  std::uint32_t newestInput = 0;  // its input (from 1) and place, 0 for none
  InputPlace newestPlace;
  std::uint32_t assertedInput = 0;  // the last input that asserted it, 0 for none
  InputPlace assertedPlace;
  bool confirmed = false;
  LocatorFate fate = LocatorFate::kUnconfirmed;
};

// The evidence for one call.
struct CallEvidence {
  bool listed = false;  // an input that lists stations gave it: it gets a record
  std::vector<LocatorEvidence> locators;  // in the call's order
};

class DatabaseBuilder final : public StationSink {
 public:
  DatabaseBuilder();
  ~DatabaseBuilder() override;
  DatabaseBuilder(const DatabaseBuilder&) = delete;
  DatabaseBuilder& operator=(const DatabaseBuilder&) = delete;

  // Keeps the places of every sighting of `call` (in capitals) for Explain.
  void Watch(std::string_view call);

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

  // StationSink. Both take the contract's checked texts: a call of 1 to 14
  // characters, locators of 4 or 6 characters or empty (anything else is
  // not a locator and is ignored). A `when` above 2^40 - 1 (past the year
  // 10995) counts as 2^40 - 1.
  void Sighting(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) override;
  void Asserted(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when) override;
  void Problem(const InputPlace& where, bool error, std::string message) override;
  void Place(const InputPlace& where) override { place_ = where; }

  // Distinct calls seen so far (those without any record among them).
  std::uint64_t Calls() const { return count_; }

  // Whether `call` was given by any input, and the evidence of each of its
  // locators in the call's order with the choice's fate; places only for a
  // watched call. Before Records only.
  bool Explain(std::string_view call, CallEvidence& evidence) const;

  // The database: the header, then a record per station in call-sign
  // order. It ends the builder: its index is freed first, so that no
  // sighting may follow; drop it right after. Throws std::bad_alloc when
  // memory runs out.
  std::vector<CallRecord> Records();

  // After Records: the locators left out as not confirmed, over all calls.
  std::uint64_t UnconfirmedLeftOut() const { return unconfirmedLeftOut_; }

 private:
  struct Entry;
  struct Pair;
  // The places of a watched call's pair.
  struct Details {
    std::uint64_t newestWhen = 0;
    std::uint32_t newestInput = 0;
    InputPlace newestPlace;
    std::uint32_t assertedInput = 0;
    InputPlace assertedPlace;
  };
  Entry* Find(std::string_view call);
  const Entry* Lookup(std::string_view call) const;
  Entry& At(std::uint32_t index) const;
  Pair& PairAt(std::uint32_t index) const;
  void Give(std::string_view call, std::string_view loc1, std::string_view loc2, std::uint64_t when, bool asserted);
  // Counts one sighting or assertion of `loc` for the call of `entry`; false
  // when no pair is left.
  bool Offer(Entry& entry, std::string_view loc, std::uint64_t when, bool asserted);
  // The fates of the call's pairs (indexes in `pairs`, put in order).
  void Choose(const Entry& entry, std::vector<std::uint32_t>& pairs, std::vector<LocatorFate>& fates) const;

  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::vector<std::unique_ptr<Pair[]>> pairBlocks_;
  std::unordered_map<std::string_view, std::uint32_t> index_;  // call -> entry index
  bool ended_ = false;  // Records was called
  std::uint32_t count_ = 0;
  std::uint32_t pairs_ = 0;
  std::uint64_t sequence_ = 0;  // of the locators given, over all inputs
  std::uint32_t input_ = 0;     // the current input, from 1
  InputKind kind_;
  ProblemList* problems_ = nullptr;
  InputPlace place_;
  InputCounts counts_;
  std::vector<std::string> watched_;
  std::unordered_map<std::uint32_t, Details> details_;  // by pair, for watched calls
  std::uint64_t unconfirmedLeftOut_ = 0;
};

}  // namespace vistrum

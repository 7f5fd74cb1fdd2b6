// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The problems found in one input or one database file, as vistrum-calldb
// shows them: every problem counted, the first kProblemsKept kept in the
// order they were found, so that a wrong file can flood neither the
// terminal nor the memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrum {

// Where in an input a problem stands: a text format gives its line (from
// 1); ADIF gives its record (from 1) and the byte offset (from 0) where the
// record starts; a database gives its record. A line or record of 0 is not
// given; the byte is given exactly when it holds a value. A problem in an
// ADIF header gives the byte of the specifier it concerns and no record.
struct InputPlace {
  std::uint64_t line = 0;
  std::uint64_t record = 0;
  std::optional<std::uint64_t> byte;
};

// The place of record `number` of a database.
inline InputPlace AtRecord(std::uint64_t number) {
  InputPlace place;
  place.record = number;
  return place;
}

// How many problems of one input (or one checked file) are kept and shown;
// the rest are only counted.
constexpr std::size_t kProblemsKept = 100;

// One problem: `message` is one line of UTF-8 without program name, file
// name or place; `where` says where it stands (all 0: the input as a
// whole).
struct Problem {
  InputPlace where;
  bool error = true;  // false: a warning
  std::string message;
};

class ProblemList {
 public:
  // A problem at a place in the input: counted, and kept while fewer than
  // kProblemsKept such problems are kept.
  void Add(const InputPlace& where, bool error, std::string message);
  // A problem of the input as a whole (its size, its header): always kept,
  // and shown before every problem of Add, whenever it was found.
  void AddAboutFile(bool error, std::string message);

  // The kept problems: those of AddAboutFile first, then those of Add, each
  // in the order they came.
  std::vector<Problem> Shown() const;
  std::uint64_t Errors() const { return errors_; }
  std::uint64_t Warnings() const { return warnings_; }
  std::uint64_t Count() const { return errors_ + warnings_; }

 private:
  std::vector<Problem> aboutFile_, placed_;
  std::uint64_t errors_ = 0, warnings_ = 0;
};

// The place of a problem for a message, after the input's name: a line
// gives "NAME:17", a record with its byte offset "NAME: record 17 (byte
// 4,112)" (also "(byte 0)"), a record alone "NAME: record 17", anything
// else "NAME".
std::string PlaceText(std::string_view name, const InputPlace& where);

}  // namespace vistrum

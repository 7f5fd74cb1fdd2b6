// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check of call signs and locators that every station reader applies
// to the fields it reads, and StationOutput, through which every reader
// hands a checked station (or the problems of its fields) to the builder's
// StationSink.
//
// Call signs: the field (spaces around it already dropped by the reader)
// with a..z made capitals is a call sign when it holds 1 to 14 bytes, each
// a letter A-Z, a digit or "/", with at least one letter and one digit, and
// does not begin with "//" (a call list would read it as a comment), so
// that no date, number, section line or word is ever stored as a call.
// Anything else is reported and skipped: an accented letter or any other
// byte above 0x7E, a space, a comma, a hyphen, a control byte (0x00-0x1F,
// 0x7F).
//
// Locators: the field with a..z made capitals is kept when it is a 4-, 6-,
// 8-, 10- or 12-character locator: field A-R, square 0-9, sub-square A-X,
// extended square 0-9, then pairs A-X and 0-9 (the 10- and 12-character
// forms, ADIF's GRIDSQUARE with GRIDSQUARE_EXT). It is stored as its first
// 4 characters when it has 4, as its first 6 otherwise: the window gives
// distance and bearing for 6-character record locators, and a record field
// holds at most 8. An empty field is no locator and no problem; anything
// else (2 characters, out-of-range letters, 5 or 7 characters) is reported
// and left out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calldb/call_file.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

// Why a field failed its check.
enum class FieldFault : std::uint8_t {
  kNone,     // the field passed (or is an empty locator field)
  kControl,  // it holds a control byte
  kInvalid,  // it is not a call sign, or not a locator
};

struct FieldCheck {
  FieldFault fault = FieldFault::kNone;
  unsigned char control = 0;    // the first control byte, for kControl
  const char* reason = nullptr;  // for kInvalid: "is not a locator", ...
  explicit operator bool() const { return fault == FieldFault::kNone; }
};

// The characters of a call sign: a capital letter A-Z, a digit or "/".
// Every reader of calls (the call-sign check below, MASTER.SCP lists, the
// fragments of partial calls) takes exactly these.
// ("/" and the digits are the 11 bytes 0x2F-0x39; tested without a branch,
// as a list is read at every lookup.)
constexpr bool IsCallCharacter(char c) {
  return (static_cast<unsigned char>(c - 'A') < 26) | (static_cast<unsigned char>(c - '/') < 11);
}

// A checked call sign, in place (no allocation per station).
struct CheckedCall {
  char text[kCallMax] = {};
  std::uint8_t size = 0;
  std::string_view view() const { return {text, size}; }
};

// A checked locator as stored: 4 or 6 characters, or none.
struct CheckedLocator {
  char text[6] = {};
  std::uint8_t size = 0;
  std::string_view view() const { return {text, size}; }
};

// The call-sign check above. On success `call` holds the call sign in
// capitals; otherwise it is left empty.
FieldCheck CheckCallSign(std::string_view field, CheckedCall& call);

// The locator check above. On success `locator` holds the stored form (4 or
// 6 characters, or empty for an empty field); otherwise it is left empty.
FieldCheck CheckLocator(std::string_view field, CheckedLocator& locator);

// The one-line message for a failed check: `name` and the field as written,
// quoted ("GRIDSQUARE \"JO6\" is not a locator", "call sign \"DL1\\x1B\" holds
// the control byte 0x1B"); an empty call sign is "empty call sign".
std::string FieldProblem(std::string_view name, std::string_view field, const FieldCheck& check);

// One field of a station as a reader found it: its name for messages ("call
// sign", "Loc1", "GRIDSQUARE") and its text, spaces around it dropped.
struct StationField {
  std::string_view name;
  std::string_view text;
};

// What a station's locators are: seen in a QSO (StationSink::Sighting) or
// asserted by the source (StationSink::Asserted).
enum class Evidence : std::uint8_t { kSeen, kAsserted };

// What a reader hands to its sink, counted into its summary.
class StationOutput {
 public:
  // `item` names what a skipped problem skips ("line", "row", "record",
  // "QSO"), for the messages. Both references must outlive the object.
  StationOutput(StationSink& sink, ReaderSummary& summary, const char* item);

  void Error(const InputPlace& where, std::string message);
  void Warning(const InputPlace& where, std::string message);

  // Checks one station's fields by the rules above and hands on the
  // sighting (after Place(where)), or its problems, all errors:
  //  - a call sign that fails: nothing is given, one problem, "...;
  //    <item> skipped" (counted in ReaderSummary::nonCalls);
  //  - otherwise each locator that fails (a control byte in it too) is left
  //    out with a problem, "...; left out" (counted in
  //    ReaderSummary::leftOut), and the sighting is given with the others
  //    (loc2 moves up when loc1 was left out or empty): an unusable field
  //    never costs the station.
  // `evidence` says which of the sink's two it is given to. True when a
  // sighting was given.
  bool Offer(const InputPlace& where, StationField call, StationField loc1, StationField loc2, std::uint64_t when,
             Evidence evidence);

 private:
  // Hands on a sighting checked already, counted.
  void Give(const InputPlace& where, std::string_view call, std::string_view loc1, std::string_view loc2,
            std::uint64_t when, Evidence evidence);

  StationSink& sink_;
  ReaderSummary& summary_;
  const char* item_;
};

}  // namespace vistrum

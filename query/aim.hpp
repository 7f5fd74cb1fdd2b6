// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Aiming: the locator an antenna is turned to for a station's locator as a
// record holds it or as a user typed it, with the distance and bearing to
// it, or why there is none. Every front that turns to a station or places
// one (vistrum-cli rotate, the window's F5 and F6, the partial calls,
// following, the map) asks here, so that they agree on what a record
// means.
//
//  - A 6- or 8-character locator is aimed at as it is.
//  - A 4-character square is narrowed as the window's query narrows a
//    typed square: to radio::NearestSubsquare towards the own locator,
//    and the aim says so ("JO43, narrowed to JO43XA").
//  - A square that is the own square, or one of its eight neighbours, gives
//    no bearing: its narrowed sub-square lies at the own square's edge, a
//    few km from the own station whatever the station's place in the
//    square, so its bearing says nothing of where the station is.
//  - A locator closer than about 1.5 km gives no bearing (QrbQtf's 0 km:
//    the window shows "~").
//
// The distance and bearing are the window's (radio::QrbQtf with the own
// locator first), so that a bearing sent is the bearing the query shows
// for the same locator and own locator, bit for bit. Texts are
// Windows-1252 byte strings, compared as they are (capitals only, as the
// locator tests take them). Nothing here holds state.

#include <string>
#include <string_view>

#include "radio/radio.hpp"

namespace vistrum {

class CallDatabase;
struct CallRecord;

// Why an aim gives no bearing to turn to.
enum class AimFault {
  kNone,
  kBadOwn,         // the own locator fails IsLocator('N')
  kCallNotFound,   // a call entry the database does not hold
  kNoLocator,      // the record's locator field is empty
  kNotLocator,     // the text is no 4-, 6- or 8-character locator
  kNearSquare,     // a square that is the own square or borders it
  kTooClose,       // closer than about 1.5 km: QrbQtf's 0 km
};

// What AimAtLocator, AimAtRecord and AimAtEntry find. Success (operator
// bool) is a bearing to turn to.
struct Aim {
  AimFault fault = AimFault::kNone;
  std::string call;     // the record's call; empty for a typed locator
  std::string written;  // the locator as the record holds it or as typed ("JO43")
  // The 6- or 8-character locator the figures are for: `written` itself,
  // or the sub-square narrowed from a square ("JO43XA"). Filled for
  // kNearSquare and kTooClose too (a list can still rank by distance);
  // empty for the other faults.
  std::string locator;
  radio::QrbQtfResult figures;  // own -> locator, when `locator` is filled
  // One line without a line end when the aim failed, empty on success, in
  // Windows-1252 as the texts it names (words in plain double quotes, their
  // bytes as they are: a front converts the line as it converts a call):
  // "DL1AB's first locator JO65 is the own square: ...",
  // "JO64 borders the own square JO65: ...", "DL1AB has no first locator".
  std::string reason;

  explicit operator bool() const { return fault == AimFault::kNone; }
  // Whether `locator` was narrowed from a square.
  bool Narrowed() const { return locator.size() == 6 && written.size() == 4; }
  // "JO43, narrowed to JO43XA" for a narrowed square, else `written`.
  std::string LocatorText() const;
  // LocatorText after the call and a space, when there is a call:
  // "DL1AB JO43, narrowed to JO43XA", "JO62QM".
  std::string Text() const;
};

// Whether `square` (its first 4 characters; IsSquare4) is the square of
// `own` (a locator that passed IsLocator('N')) or one of the eight around
// it. Longitude wraps (squares of longitude 178..180 E and 180..178 W are
// neighbours); latitude does not (the squares of the first and last row
// have five neighbours).
bool IsNearSquare(std::string_view square, std::string_view own);

// The aim for one locator text, as typed or as a record's field holds it,
// from `own`, which is tested first (kBadOwn: "own locator \"JO65FZ\" is
// not a 6- or 8-character locator"). `call` only names the station in
// Text() and the reasons. An empty `written` is kNoLocator ("DL1AB has no
// first locator", `column` 0 naming "first", 1 "second"); a text that
// passes no IsLocator('S') is kNotLocator.
Aim AimAtLocator(std::string_view own, std::string_view written, std::string_view call = {}, int column = 0);

// The aim for a record's first (`column` 0) or second (1) locator field.
Aim AimAtRecord(std::string_view own, const CallRecord& record, int column);

// The aim for a query's entry, as the query command reads it: a text that
// passes IsLocator('S') is a typed locator (column 1 then has none:
// kNoLocator "no second locator for a typed locator"); anything else is a
// call looked up with FindCall (kCallNotFound: "\"DL9ZZZ\": call not
// found"), then AimAtRecord. The own locator is tested before anything.
Aim AimAtEntry(std::string_view own, std::string_view entry, CallDatabase& calls, int column);

}  // namespace vistrum

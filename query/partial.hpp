// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Partial calls: the stations whose call sign fits a fragment of a call
// heard, each with its locators and the distance and bearing to them, as
// contest loggers' partial-call ("N+1") checks answer, nearest first.
// Sources: the call database, read as it is at the moment of each lookup,
// and optionally a list of active contest calls in the MASTER.SCP form
// (stations/scp_reader.hpp), whose calls have no locator. Texts are
// Windows-1252 byte strings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_result.hpp"
#include "radio/radio.hpp"
#include "stations/scp_reader.hpp"

namespace vistrum {

// The shortest fragment, and the shortest that one-edit matches are
// looked for with; a "?" counts as a character towards both.
constexpr std::size_t kMinFragment = 2;
constexpr std::size_t kMinOneEditFragment = 3;
// Candidates of a lookup unless asked otherwise, and the most it gives.
constexpr std::size_t kDefaultPartialMax = 20;
constexpr std::size_t kMostPartialMax = 10000;

// The character of a fragment that stands for any one character.
constexpr char kAnyCharacter = '?';

// Whether `written` is a fragment: at least kMinFragment bytes, each a call
// character (IsCallCharacter, stations/station_rules.hpp: an ASCII letter,
// a digit or "/"; small letters count as capitals) or "?". A failure says
// why, quoting the word; the first bad byte, by its place counted from 1,
// is named before a length too short:
// "\"G4-A\": its character 3 is not a letter, a digit, \"/\" or \"?\"",
// "\"G\" is too short: a partial call has at least 2 characters".
FileResult CheckFragment(std::string_view written);

// Whether `entry` reads as a locator being typed: 4 to 8 characters, each
// in the range of its place (radio::LocatorCharsAt), so "KN22", "KN22T"
// and "JO65FR2" do and "DL1AB" does not. A list that opens as the entry is
// typed stays closed for such an entry unless a call begins with it
// (special-event calls such as DL50... read as squares).
bool ReadsAsLocator(std::string_view entry);

// How a call fits a fragment, in the order in which candidates are listed.
enum class PartialMatch {
  kPrefix,    // the call begins with the fragment
  kContains,  // the call holds the fragment further on
  kOneEdit,   // one character away (fragments of 3 or more only), below
};
// "prefix", "contains", "one-edit".
const char* PartialMatchName(PartialMatch match);

// How `call` fits `fragment` (a checked fragment in capitals; bytes are
// compared as they are, so a call stored in small letters fits only where
// it holds no letter of the fragment), or nothing. A "?" of the fragment
// stands for any one byte of the call ("LZ?KSC" fits LZ1KSC and LZ/KSC).
// For a fragment F of n characters, n >= 3, the one-edit matches are the
// calls that
//  - hold F with one character changed: a part of n characters that
//    differs from F in exactly one place;
//  - hold F with one character more: a part of n + 1 characters that
//    gives F when one of its characters is left out;
//  - are F with one character left out, the whole call (n - 1 characters).
// A call that holds F itself is a prefix or contains match, never one-edit.
std::optional<PartialMatch> MatchPartial(std::string_view fragment, std::string_view call);

// MatchPartial for one fragment over many calls: what depends on the
// fragment alone is worked out once, and a call that lacks two of the
// fragment's characters other than "?" (one, for a fragment of 2) is turned
// away after one pass over its bytes. `fragment` must outlive the matcher.
class PartialMatcher {
 public:
  explicit PartialMatcher(std::string_view fragment);
  std::optional<PartialMatch> Match(std::string_view call) const;

 private:
  std::string_view fragment_;
  std::uint64_t chars_;  // a bit for each character of the fragment but "?" (ByteBit)
  bool any_;             // whether the fragment holds a "?"
};

// ---- The lookup ----------------------------------------------------------

enum class PartialSource { kDatabase, kScp };
// "db", "scp".
const char* PartialSourceName(PartialSource source);

// The order within each kind of match.
enum class PartialOrder {
  // Nearest first from the own locator, by the whole km of the nearer of a
  // record's locators (the one it shows first, PartialCandidate::shown);
  // equal distances, and the stations without a distance after all the
  // others, in call-sign order (CompareCalls). Without a usable own locator
  // (IsLocator('N')) no station has a distance: call-sign order.
  kNearest,
  kCall,  // call-sign order (CompareCalls)
};

// One locator field of a candidate from the database, aimed at as turning
// to it would (AimAtLocator, query/aim.hpp), with the texts a list shows
// beside it:
//  - a 6- or 8-character locator: "846 km" and "184\xB0" (QrbText,
//    QtfText), "~" and "~" closer than about 1.5 km; for a 6-character
//    locator these are the texts of the window's callsign query;
//  - a square: narrowed to the sub-square in `narrowed` and the texts of
//    that sub-square; a square that is the own square or borders it shows
//    "~" and "~" (no bearing to tell: the aim's reason) and `narrowed` empty;
//  - anything else, or no usable own locator: both texts empty.
// `figures` holds the QrbQtf result behind the texts when they show one
// (not for "~" of a near square).
struct PartialLocator {
  std::string wwl;       // as the record holds it
  std::string narrowed;  // the sub-square a square was narrowed to, or empty
  std::string qrb, qtf;
  std::optional<radio::QrbQtfResult> figures;
};

struct PartialCandidate {
  std::string call;
  PartialMatch match = PartialMatch::kPrefix;
  PartialSource source = PartialSource::kDatabase;
  // The record's non-empty locator fields, WWL1 before WWL2, as stored;
  // none for a call of the MASTER.SCP list.
  std::vector<PartialLocator> locators;
  // The locator a one-line list shows: the nearer one (kNearest with a
  // usable own locator; of two equally near, the first), else the first.
  std::size_t shown = 0;
  // The whole km it ranked by (0 for a near square), or nothing.
  std::optional<std::int32_t> km;
};

struct PartialRequest {
  std::string fragment;   // a fragment that passed CheckFragment, in capitals
  std::string own;        // the own locator, as the window's field holds it
  std::string database;   // the call database's path; empty for none
  std::string scp;        // a MASTER.SCP list's path; empty for none
  std::size_t max = kDefaultPartialMax;  // 1 to kMostPartialMax
  PartialOrder order = PartialOrder::kNearest;
};

struct PartialAnswer {
  // Prefix matches, then contains, then one-edit; within each in the
  // request's order; at most `max`. A call is listed once: from the
  // database when it is there (of records with the same call sign, the
  // first in the file), else from the list.
  std::vector<PartialCandidate> candidates;
  // The distinct calls that fit beyond those listed ("and 424 more").
  std::uint64_t more = 0;
  std::uint64_t stations = 0;  // station records read from the database
  FileResult database;         // why the database could not be read (success when none was asked for)
  FileResult scp;              // the same for the list
  ScpSummary scpSummary;
};

// Looks `request.fragment` up in the database and the list as they are
// now: each is opened and read for this lookup alone, the database in
// blocks (ForEachStationRecord). A source that cannot be read gives the
// candidates it gave before the failure, which its FileResult names; the
// other source is read all the same. Only candidates that could still be
// listed are measured exactly: a station whose distance cannot be below
// that of the farthest kept (a bound on the sphere, without rounding) is
// turned away unmeasured. Memory: one block of each file, `max`
// candidates, and a few dozen bytes for each distinct call that fits (to
// list a call once and to count `more`).
PartialAnswer FindPartial(const PartialRequest& request);

}  // namespace vistrum

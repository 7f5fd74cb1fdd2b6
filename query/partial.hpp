// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Partial calls: the stations whose call sign fits a fragment of a call
// heard, each with its locators and the distance and bearing the window
// would show for them, as contest loggers' partial-call ("N+1") checks
// answer. Sources: the call database, read as it is at the moment of each
// lookup, and optionally a list of active contest calls in the MASTER.SCP
// form, whose calls have no locator. Texts are Windows-1252 byte strings.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"
#include "radio/radio.hpp"

namespace vistrum {

// The shortest fragment, and the shortest that one-edit matches are
// looked for with.
constexpr std::size_t kMinFragment = 2;
constexpr std::size_t kMinOneEditFragment = 3;
// Candidates of a lookup unless asked otherwise, and the most it gives.
constexpr std::size_t kDefaultPartialMax = 20;
constexpr std::size_t kMostPartialMax = 10000;

// Whether `written` is a fragment: at least kMinFragment bytes, each an
// ASCII letter, a digit or "/" (small letters count as capitals). A
// failure says why, quoting the word; the first bad byte, by its place
// counted from 1, is named before a length too short:
// "\"G4-A\": its character 3 is not a letter, a digit or \"/\"",
// "\"G\" is too short: a partial call has at least 2 characters".
FileResult CheckFragment(std::string_view written);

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
// it holds no letter of the fragment), or nothing. For a fragment F of n
// characters, n >= 3, the one-edit matches are the calls that
//  - hold F with one character changed: a part of n characters that
//    differs from F in exactly one place;
//  - hold F with one character more: a part of n + 1 characters that
//    gives F when one of its characters is left out;
//  - are F with one character left out, the whole call (n - 1 characters).
// A call that holds F itself is a prefix or contains match, never one-edit.
std::optional<PartialMatch> MatchPartial(std::string_view fragment, std::string_view call);

// MatchPartial for one fragment over many calls: what depends on the
// fragment alone is worked out once, and a call that lacks two of the
// fragment's characters (one, for a fragment of 2) is turned away after
// one pass over its bytes. `fragment` must outlive the matcher.
class PartialMatcher {
 public:
  explicit PartialMatcher(std::string_view fragment);
  std::optional<PartialMatch> Match(std::string_view call) const;

 private:
  std::string_view fragment_;
  std::uint64_t chars_;  // a bit for each character of the fragment (ByteBit)
};

// ---- MASTER.SCP ----------------------------------------------------------

// The longest line the reader takes whole; a longer one is no call.
constexpr std::size_t kMaxScpLine = 256;

// What ReadScpCalls found besides the calls.
struct ScpSummary {
  std::uint64_t calls = 0;    // calls given
  std::uint64_t skipped = 0;  // lines that are neither a call, empty nor a comment
  std::uint64_t firstSkippedLine = 0;  // the number of the first of them (from 1), 0 for none
  std::string firstSkipped;            // its text (its first kMaxScpLine bytes)
};

// Reads a list of calls in the MASTER.SCP form from `source` in lines of
// bounded length (LineReader): one call a line; "#" and what follows it on
// the line is a comment; spaces and tabs around the call, empty lines and a
// UTF-8 byte-order mark are ignored; small letters become capitals. A line
// left with anything but 1 to 14 letters, digits and "/" is skipped and
// counted in `summary`. Each call is given to take(call), the view valid
// during that call, in file order, repeats included. A read error is the
// failure LineReader names; the lines before it were all read.
FileResult ReadScpCalls(ByteSource& source, const std::function<void(std::string_view call)>& take,
                        ScpSummary& summary);

// ---- The lookup ----------------------------------------------------------

enum class PartialSource { kDatabase, kScp };
// "db", "scp".
const char* PartialSourceName(PartialSource source);

// One locator field of a candidate from the database with the texts the
// window's callsign query shows beside it: "846 km" and "184\xB0", "~" and
// "~", or both empty (not a 6-character locator, or no usable own
// locator); `figures` holds the QrbQtf result behind them when they are
// shown.
struct PartialLocator {
  std::string wwl;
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
};

struct PartialRequest {
  std::string fragment;   // a fragment that passed CheckFragment, in capitals
  std::string own;        // the own locator, as the window's field holds it
  std::string database;   // the call database's path; empty for none
  std::string scp;        // a MASTER.SCP list's path; empty for none
  std::size_t max = kDefaultPartialMax;  // 1 to kMostPartialMax
};

struct PartialAnswer {
  // Prefix matches, then contains, then one-edit; within each in call-sign
  // order (CompareCalls); at most `max`. A call is listed once: from the
  // database when it is there (of records with the same call sign, the
  // first in the file), else from the list.
  std::vector<PartialCandidate> candidates;
  std::uint64_t stations = 0;  // station records read from the database
  FileResult database;         // why the database could not be read (success when none was asked for)
  FileResult scp;              // the same for the list
  ScpSummary scpSummary;
};

// Looks `request.fragment` up in the database and the list as they are
// now: each is opened and read for this lookup alone, the database in
// blocks (ForEachStationRecord). A source that cannot be read gives the
// candidates it gave before the failure, which its FileResult names; the
// other source is read all the same. The distances and bearings are
// the window's (ShowCallRecord with `request.own`). Memory: one block of
// each file and `max` candidates.
PartialAnswer FindPartial(const PartialRequest& request);

}  // namespace vistrum

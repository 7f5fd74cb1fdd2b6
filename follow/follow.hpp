// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Following the station a WSJT-X client works: from its Status messages
// (wsjtx_udp/datagram.hpp) the DX call and DX grid the operator settles on,
// the locator that stands for them, and what the query command shows for
// it. The command line's follow and the window share this; neither keeps
// logic of its own.
//
// Conventions:
//  - Texts handed out are Windows-1252, as the query and the database
//    hold them (the client's UTF-8 is converted here, on the way in); calls
//    and grids are upper-cased (ASCII letters only).
//  - Time is the caller's steady clock, passed in: nothing here reads a
//    clock, sleeps or keeps a thread, so that a test steps time as it likes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wsjtx_udp/datagram.hpp"

namespace vistrum {
class CallDatabase;
struct TextForm;
}  // namespace vistrum

namespace follow {

using Clock = std::chrono::steady_clock;

// Where the locator followed comes from.
enum class Source {
  kDxGrid,    // the client's DX grid of 6 or 8 characters, as sent
  kDatabase,  // a 6- or 8-character locator of the call's database record
  kSquare,    // a 4-character square (the DX grid, or the record's first locator) narrowed
  kNone,      // none: no usable DX grid and no usable locator in the database
};

// "dx-grid", "database", "square", "none": the word of the TSV and JSON forms.
const char* SourceWord(Source source);

// The locator chosen for a call and a grid, and what the window types for
// it.
struct Choice {
  std::string call;     // capitals, Windows-1252
  std::string locator;  // 6 or 8 characters, or for kSquare the 4-character square; empty for kNone
  Source source = Source::kNone;
  // True when `locator` is the first locator of the call's record and a
  // 6-character one, so that the call query shows it, with its distance and
  // bearing, in the first locator label: the window then types the call.
  bool firstOfRecord = false;

  // What the window types into its entry for this choice: the call when
  // firstOfRecord, else the locator (empty for kNone). The query command
  // narrows a 4-character square itself, as it narrows a typed one.
  const std::string& Entry() const { return firstOfRecord ? call : locator; }
};

// The locator for `call` (capitals) and `grid` (a DX grid that counts, in
// capitals, or empty; the caller has applied the rules of Follower):
//  - a grid of 6 or 8 characters: itself, kDxGrid;
//  - a grid of 4 characters: the first 6-character locator of the call's
//    record (its first locator field, then its second) that lies in that
//    square, kDatabase; else the square, kSquare;
//  - no grid: the call's first locator field when it is a locator of 6 or
//    8 characters (kDatabase) or a square (kSquare); else kNone.
// A grid that is no locator counts as none. One FindCall on `calls` (a
// database that is not open finds nothing); its record buffer changes as a
// query's does.
Choice ChooseLocator(std::string_view call, std::string_view grid, vistrum::CallDatabase& calls);

// The query command run on `choice` as the window runs it when the entry is
// typed and Enter pressed (RunQuery, query/query.hpp), with `own` as the own
// locator: the seven labels the window then shows, in `form` (emptied
// first). The first locator label holds the locator followed (a square
// narrowed), the first distance and bearing labels its figures ("362 km",
// "170\xB0", "~" for less than about 1.5 km), empty when the own locator
// fails IsLocator('N'). Returns RunQuery's result; nothing is run for
// kNone (false, every label empty).
bool ShowChoice(const Choice& choice, const std::string& own, vistrum::CallDatabase& calls,
                vistrum::TextForm& form);

// Why `choice` gives no distance or bearing to show or turn to although the
// query shows some: a square (kSquare) that is the own square or one of its
// eight neighbours, whose narrowed sub-square lies at the own square's edge
// (query/aim.hpp, as rotate and the partial calls judge it): "JO66 borders
// the own square JO65: ...", one line without a line end. Empty for any
// other choice, and when `own` fails IsLocator('N').
std::string NoBearing(const Choice& choice, std::string_view own);

// True when following may type into an entry field that holds `entry`, so
// that a query the user is typing is never overwritten: the entry is
// empty, still holds `initial` (the field's text before anything was
// typed), or holds `filled` (what following left in it last).
bool EntryFree(std::string_view entry, std::string_view initial, const std::optional<std::string>& filled);

// A change of the station followed: a client's DX call and counted DX grid
// after they have held for the settle time.
struct Change {
  std::string id;    // the client's id, UTF-8 as sent
  std::string call;  // capitals, Windows-1252; never empty
  std::string grid;  // the DX grid that counts, capitals; empty when the database decides
};

// The station one client works, from its messages.
//
// Which client: the one named by `id` when it is set, else the first whose
// message (Heartbeat, Status, Decode, QSO Logged or Close) is read; the
// messages of every other client are passed over.
//
// The rules for its Status messages, in order:
//  - The DX grid counts only when it is a locator (IsLocator('S') after
//    upper-casing) and was set in or after the Status that last changed
//    the DX call. WSJT-X keeps the old grid when a new call is typed, so a
//    Status whose call differs from the one before counts its grid only
//    when the grid differs from the one before too; a later Status that
//    changes the grid alone makes it count. The first Status read counts
//    its grid (nothing older is known).
//  - The pair of call and counted grid (both upper-cased) is a candidate
//    from the first Status that carries it; a Status with another pair
//    replaces the candidate, one with the same pair leaves its time alone.
//  - A candidate becomes a change once it has held for `settle` (0: at
//    once) with a DX call that is not empty and a pair other than the last
//    change's. A candidate with an empty call is no change, and the last
//    change stays the last (WSJT-X empties the call at start and after a
//    QSO; the same station picked again is no change).
class Follower {
 public:
  explicit Follower(std::optional<std::string> id = std::nullopt,
                    Clock::duration settle = std::chrono::milliseconds(500));

  // Takes one datagram read at `now`. True when it is a message of the
  // client followed (whose Decode, QSO Logged or Close the caller then acts
  // on); a malformed datagram is counted and is no message of anyone's.
  bool Take(const wsjtx_udp::Datagram& datagram, Clock::time_point now);

  // The change that is due at `now`, once: nothing when none is.
  std::optional<Change> Due(Clock::time_point now);
  // When the candidate becomes due, for a timer; nothing when no change is
  // waiting (none, or one that will be no change).
  std::optional<Clock::time_point> Deadline() const;

  // The client followed; empty until one is heard.
  const std::optional<std::string>& Followed() const { return followed_; }
  // The dial frequency of its last Status, in Hz; nothing before one.
  std::optional<std::uint64_t> DialHz() const { return dialHz_; }
  // Malformed datagrams taken so far, from whoever sent them.
  std::uint64_t Malformed() const { return malformed_; }

 private:
  struct Pair {
    std::string call, grid;
    bool operator==(const Pair& other) const { return call == other.call && grid == other.grid; }
    bool operator!=(const Pair& other) const { return !(*this == other); }
  };
  void TakeStatus(const wsjtx_udp::Status& status, Clock::time_point now);
  bool Waiting() const;

  std::optional<std::string> followed_;
  Clock::duration settle_;
  std::uint64_t malformed_ = 0;
  std::optional<std::uint64_t> dialHz_;
  // The call and grid of the last Status, as sent but upper-cased, and
  // whether that grid counts.
  bool seenStatus_ = false;
  std::string lastCall_, lastGrid_;
  bool gridCounts_ = false;
  Pair candidate_, changed_;
  Clock::time_point since_{};
  bool hasChanged_ = false;
};

// When `rotate` turns: once the station of a change has held for `hold`
// with a bearing that differs from the last one sent by more than 2
// degrees (around the circle: 359 and 1 differ by 2).
class TurnSchedule {
 public:
  explicit TurnSchedule(Clock::duration hold = std::chrono::seconds(2)) : hold_(hold) {}

  // A change at `now` whose bearing (0..360, as the first bearing label
  // shows it) is `bearing`; nothing when it shows none. A change replaces
  // any turn still waiting.
  void Changed(std::optional<std::int32_t> bearing, Clock::time_point now);
  // The bearing to turn to at `now`, once; nothing when no turn is due.
  // `now` may be Clock::time_point::max() for the turn a last change calls
  // for, without waiting out the hold.
  std::optional<std::int32_t> Due(Clock::time_point now);
  std::optional<Clock::time_point> Deadline() const;
  // A turn to `bearing` that rotctld took: the next is measured from it.
  void Sent(std::int32_t bearing) { lastSent_ = bearing; }

 private:
  Clock::duration hold_;
  std::optional<std::int32_t> waiting_, lastSent_;
  Clock::time_point since_{};
};

// The difference of two bearings around the circle, 0..180 degrees.
std::int32_t BearingDifference(std::int32_t a, std::int32_t b);

}  // namespace follow

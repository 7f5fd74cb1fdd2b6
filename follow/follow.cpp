// SPDX-License-Identifier: GPL-3.0-or-later
#include "follow/follow.hpp"

#include <cstdlib>

#include "calldb/call_file.hpp"
#include "query/aim.hpp"
#include "query/query.hpp"
#include "query/text_form.hpp"
#include "radio/radio.hpp"
#include "text/cp1252.hpp"
#include "text/text.hpp"

namespace follow {
namespace {

// A client's text as the core holds it: Windows-1252, capitals.
std::string CoreText(std::string_view utf8) {
  // Whether the conversion lost characters is not passed on: the converted text is used for
  // comparing and look-up all the same.
  bool lossy = false;
  return vistrum::UpperCaseText(vistrum::Utf8ToCp1252(utf8, lossy));
}

// The first 6-character locator of the record that lies in `square`, and
// whether it is the first locator field.
std::optional<std::pair<std::string, bool>> LocatorInSquare(const vistrum::CallRecord& record,
                                                           std::string_view square) {
  const std::string fields[] = {vistrum::Wwl1Text(record), vistrum::Wwl2Text(record)};
  for (int i = 0; i < 2; ++i) {
    // Only the first four characters are compared, so the square must already be in capitals.
    if (radio::IsLocator6(fields[i]) && fields[i].compare(0, 4, square) == 0) return std::make_pair(fields[i], i == 0);
  }
  return std::nullopt;
}

}  // namespace

const char* SourceWord(Source source) {
  switch (source) {
    case Source::kDxGrid: return "dx-grid";
    case Source::kDatabase: return "database";
    case Source::kSquare: return "square";
    case Source::kNone: break;
  }
  return "none";
}

Choice ChooseLocator(std::string_view call, std::string_view grid, vistrum::CallDatabase& calls) {
  Choice choice;
  choice.call = std::string(call);
  // Looked up even when the grid alone decides the locator, because firstOfRecord needs the
  // record. The buffer is read only when the call was found.
  const bool found = calls.FindCall(call);
  const vistrum::CallRecord& record = calls.CallBuffer();
  const std::string first = found ? vistrum::Wwl1Text(record) : std::string();
  if (radio::IsLocator6(grid) || radio::IsLocator8(grid)) {
    choice.locator = std::string(grid);
    choice.source = Source::kDxGrid;
    // An 8-character grid leaves this false even if the record holds the same text, so Entry()
    // gives the locator and not the call.
    choice.firstOfRecord = found && radio::IsLocator6(grid) && grid == first;
  } else if (radio::IsSquare4(grid)) {
    // With grid JO62 and a record holding JO61AA and JO62QM, the second field is taken: JO62QM,
    // kDatabase, firstOfRecord false, so the locator is typed.
    const auto refined = found ? LocatorInSquare(record, grid) : std::nullopt;
    choice.locator = refined ? refined->first : std::string(grid);
    choice.source = refined ? Source::kDatabase : Source::kSquare;
    choice.firstOfRecord = refined && refined->second;
  } else if (radio::IsLocator6(first) || radio::IsLocator8(first)) {
    choice.locator = first;
    choice.source = Source::kDatabase;
    choice.firstOfRecord = radio::IsLocator6(first);
  } else if (radio::IsSquare4(first)) {
    choice.locator = first;
    choice.source = Source::kSquare;
  }
  return choice;
}

bool ShowChoice(const Choice& choice, const std::string& own, vistrum::CallDatabase& calls, vistrum::TextForm& form) {
  form.own = own;
  form.entry = choice.Entry();
  // Cleared before the kNone return, so that the labels of the previous station do not stay beside
  // an empty entry.
  vistrum::ClearResults(form);
  if (choice.source == Source::kNone) return false;
  return vistrum::RunQuery(form, calls);
}

std::string NoBearing(const Choice& choice, std::string_view own) {
  if (choice.source != Source::kSquare) return {};
  const vistrum::Aim aim = vistrum::AimAtLocator(own, choice.locator);
  // Every other fault gives an empty text too, not only success.
  return aim.fault == vistrum::AimFault::kNearSquare ? aim.reason : std::string();
}

bool EntryFree(std::string_view entry, std::string_view initial, const std::optional<std::string>& filled) {
  return entry.empty() || entry == initial || (filled && entry == *filled);
}

Follower::Follower(std::optional<std::string> id, Clock::duration settle)
    : followed_(std::move(id)), settle_(settle) {}

bool Follower::Take(const wsjtx_udp::Datagram& datagram, Clock::time_point now) {
  using Kind = wsjtx_udp::Datagram::Kind;
  if (datagram.kind == Kind::kMalformed) {
    ++malformed_;
    return false;
  }
  // Skipped and malformed datagrams return before the next line, so neither can settle which
  // client is followed.
  if (datagram.kind == Kind::kSkipped) return false;
  if (!followed_) followed_ = datagram.id;
  if (datagram.id != *followed_) return false;
  if (datagram.kind == Kind::kStatus) TakeStatus(datagram.status, now);
  return true;
}

void Follower::TakeStatus(const wsjtx_udp::Status& status, Clock::time_point now) {
  dialHz_ = status.dialHz;
  const std::string call = CoreText(status.dxCall);
  const std::string grid = CoreText(status.dxGrid);
  if (!seenStatus_) {
    gridCounts_ = true;
  } else if (call != lastCall_) {
    // New call with the old grid: JO62 stays uncounted through repeated Statuses until the grid
    // text itself changes.
    gridCounts_ = grid != lastGrid_;
  } else if (grid != lastGrid_) {
    gridCounts_ = true;
  }
  seenStatus_ = true;
  lastCall_ = call;
  lastGrid_ = grid;
  // A grid that does not count or is no locator becomes empty here, so swapping one such text for
  // another makes no new pair and does not restart the settle time.
  Pair pair{call, gridCounts_ && radio::IsLocator('S', grid) ? grid : std::string()};
  if (pair != candidate_) {
    candidate_ = std::move(pair);
    since_ = now;
  }
}

bool Follower::Waiting() const {
  // Going back to the pair last reported before a new one has settled ends the wait, and nothing
  // is reported.
  return seenStatus_ && !candidate_.call.empty() && (!hasChanged_ || candidate_ != changed_);
}

std::optional<Clock::time_point> Follower::Deadline() const {
  if (!Waiting()) return std::nullopt;
  return since_ + settle_;
}

std::optional<Change> Follower::Due(Clock::time_point now) {
  if (!Waiting() || now < since_ + settle_) return std::nullopt;
  // Recording the pair makes Waiting() false, which is what hands out each change once. followed_
  // holds a value by now, since Take sets it before any Status is read.
  changed_ = candidate_;
  hasChanged_ = true;
  return Change{*followed_, changed_.call, changed_.grid};
}

std::int32_t BearingDifference(std::int32_t a, std::int32_t b) {
  // For 359 and 1: 358, more than 180, so 2. The remainder makes 0 and 360 the same bearing.
  const std::int32_t d = std::abs(a - b) % 360;
  return d > 180 ? 360 - d : d;
}

void TurnSchedule::Changed(std::optional<std::int32_t> bearing, Clock::time_point now) {
  // A change without a bearing also cancels the turn still waiting.
  waiting_ = bearing;
  since_ = now;
}

std::optional<Clock::time_point> TurnSchedule::Deadline() const {
  if (!waiting_) return std::nullopt;
  return since_ + hold_;
}

std::optional<std::int32_t> TurnSchedule::Due(Clock::time_point now) {
  if (!waiting_ || now < since_ + hold_) return std::nullopt;
  const std::int32_t bearing = *waiting_;
  // Emptied before the comparison, so a turn too small to send is dropped, not tried again.
  // lastSent_ moves only through Sent().
  waiting_.reset();
  if (lastSent_ && BearingDifference(bearing, *lastSent_) <= 2) return std::nullopt;
  return bearing;
}

}  // namespace follow

// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/aim.hpp"

#include <cstdlib>
#include <utility>

#include "calldb/call_file.hpp"

namespace vistrum {
namespace {

// The square's column (0..179, 2 degrees of longitude each from 180 W) and
// row (0..179, 1 degree of latitude each from 90 S) of a text whose first
// 4 characters are field and square.
struct SquareIndex {
  int column = 0, row = 0;
};
// Reads 4 characters without testing them, so callers pass only text that begins with a field in
// capitals and a square. JO65 gives column 9 * 10 + 6 = 96 and row 14 * 10 + 5 = 145.
SquareIndex IndexOf(std::string_view square) {
  return {(square[0] - 'A') * 10 + (square[2] - '0'), (square[1] - 'A') * 10 + (square[3] - '0')};
}

const char* ColumnWord(int column) { return column == 0 ? "first" : "second"; }

// "DL1AB's first locator JO65" or "JO65": how a reason names the text.
std::string Named(std::string_view call, int column, std::string_view written) {
  if (call.empty()) return std::string(written);
  return std::string(call) + "'s " + ColumnWord(column) + " locator " + std::string(written);
}

// A word of a reason in double quotes, its bytes as they are.
std::string InQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Takes the aim as filled so far and adds only the fault and its reason, so whatever the caller
// had already set, such as locator and figures, reaches the front with the failure.
Aim Failed(Aim aim, AimFault fault, std::string reason) {
  aim.fault = fault;
  aim.reason = std::move(reason);
  return aim;
}

// Starts from an empty aim: with a bad own locator neither the call nor the written text is
// returned.
Aim BadOwn(std::string_view own) {
  return Failed({}, AimFault::kBadOwn, "own locator " + InQuotes(own) + " is not a 6- or 8-character locator");
}

}  // namespace

std::string Aim::LocatorText() const { return Narrowed() ? written + ", narrowed to " + locator : written; }

std::string Aim::Text() const { return call.empty() ? LocatorText() : call + " " + LocatorText(); }

bool IsNearSquare(std::string_view square, std::string_view own) {
  const SquareIndex a = IndexOf(square), b = IndexOf(own);
  const int columns = std::abs(a.column - b.column);
  // Columns 0 and 179 meet at 180 degrees, so a difference of 179 is a neighbour too. Rows have no
  // such case, as they end at the poles.
  return std::abs(a.row - b.row) <= 1 && (columns <= 1 || columns == 179);
}

// The tests run in a fixed order: the own locator first, since the narrowing and the figures are
// computed from it, then the written text, and the distance last. Locator and figures are filled
// before the last two tests, so those faults still carry them.
Aim AimAtLocator(std::string_view own, std::string_view written, std::string_view call, int column) {
  Aim aim;
  aim.call = std::string(call);
  aim.written = std::string(written);
  if (!radio::IsLocator('N', own)) return BadOwn(own);
  if (written.empty()) {
    return Failed(aim, AimFault::kNoLocator,
                  call.empty() ? std::string("no locator") : std::string(call) + " has no " + ColumnWord(column) + " locator");
  }
  if (!radio::IsLocator('S', written)) {
    return Failed(aim, AimFault::kNotLocator, Named(call, column, InQuotes(written)) + " is not a locator");
  }
  const bool square = written.size() == 4;
  aim.locator = square ? radio::NearestSubsquare(written, radio::LocatorToLatLon(own)) : aim.written;
  aim.figures = radio::QrbQtf(own, aim.locator);
  // Tested before the zero distance, so a neighbouring square is reported as such even when its
  // sub-square comes out at 0 km. Only a 4-character text can fail here: a full locator within the
  // own square keeps its bearing unless it is too close.
  if (square && IsNearSquare(written, own)) {
    const std::string ownSquare(own.substr(0, 4));
    const std::string where = written == ownSquare ? " is the own square" : " borders the own square " + ownSquare;
    return Failed(aim, AimFault::kNearSquare,
                  Named(call, column, written) + where +
                      ": a sub-square narrowed from it lies at the own square's edge, no bearing to the station");
  }
  if (aim.figures.qrb == 0) {
    return Failed(aim, AimFault::kTooClose,
                  aim.locator + " lies closer than about 1.5 km to " + std::string(own) +
                      ": the window shows no bearing for it");
  }
  return aim;
}

// An empty field needs no test here, as AimAtLocator turns it into kNoLocator with the call and
// the column in its reason.
Aim AimAtRecord(std::string_view own, const CallRecord& record, int column) {
  return AimAtLocator(own, column == 0 ? Wwl1Text(record) : Wwl2Text(record), CallText(record), column);
}

Aim AimAtEntry(std::string_view own, std::string_view entry, CallDatabase& calls, int column) {
  if (!radio::IsLocator('N', own)) return BadOwn(own);  // before the search, as the query tests it
  // The locator test comes before the search, so an entry that reads as a locator is never looked
  // up as a call.
  if (radio::IsLocator('S', entry)) {
    if (column == 0) return AimAtLocator(own, entry);
    Aim aim;
    aim.written = std::string(entry);
    return Failed(aim, AimFault::kNoLocator, "no second locator for a typed locator");
  }
  // A successful search leaves its record in the database's CallBuffer, which is read below;
  // another search in between could replace it.
  if (!calls.FindCall(entry)) {
    Aim aim;
    aim.call = std::string(entry);
    return Failed(aim, AimFault::kCallNotFound, InQuotes(entry) + ": call not found");
  }
  return AimAtRecord(own, calls.CallBuffer(), column);
}

}  // namespace vistrum

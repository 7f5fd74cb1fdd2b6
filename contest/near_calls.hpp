// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Near calls: the calls a station's call may be miscopied as, and the
// hash keys that find them without a scan. Calls are compared as given
// (the cross-check hands them in capitals, without surrounding blanks).
//
// Two calls are near when they differ and one becomes the other by:
//  - changing, adding or leaving out one character;
//  - swapping two neighbouring characters;
//  - adding, dropping or changing a "/" suffix (CallSuffix).
//
// Finding them: every call of a set is filed under its NearKeys; a call's
// near calls are among those filed under any of its own NearKeys (a
// change or a swap leaves both calls one same deletion, an addition or an
// omission makes one call the other's deletion, a suffix leaves the same
// CallBase), and NearCalls sorts out the few that a hash brings in by
// chance. A call of n characters has n + 2 keys.

#include <cstdint>
#include <string_view>
#include <vector>

namespace vistrum {

// The length of the "/" suffix that ends `call`: "/P", "/M", "/A", "/MM",
// "/AM" or "/" and one digit; 0 when it ends in none (or is no more than
// the suffix).
std::size_t CallSuffix(std::string_view call);

// `call` without its CallSuffix: "QA1AAA/P" is "QA1AAA".
std::string_view CallBase(std::string_view call);

// True when `a` and `b` are near (above); a call is not near itself.
bool NearCalls(std::string_view a, std::string_view b);

// The keys `call` is filed and looked up under, each hash mixed with
// `group` (a band, so that calls of two bands never meet): the call whole,
// the call without each one of its characters, and its CallBase. Written
// into `keys` (cleared first). Keys are never ~0.
void NearKeys(std::string_view call, std::uint32_t group, std::vector<std::uint64_t>& keys);

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A generated VHF contest whose true QSOs are known: invented stations in
// central Europe, each pair working at most once in a 24-hour period on
// 144 MHz, every log's claims right. Tests inject faults by editing the
// QSOs before the logs are written; the bench writes large contests.
// Deterministic: std::mt19937 draws only, fixed by the C++ standard.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

struct ContestStation {
  std::string call, locator;
  bool sendsLog = true;
  std::string pcall;             // the PCall its log gives; empty: its call
  std::string psect = "SINGLE";  // its log's PSect
};

// One QSO between stations a and b, as each side logs it.
struct ContestQso {
  std::size_t a = 0, b = 0;
  // Minutes after the contest's start (2024-03-02 14:00 UTC) in a's and in
  // b's log; equal for a true QSO.
  int minuteA = 0, minuteB = 0;
  // What each side wrote of the other: call, locator, the serial it
  // received; the serials sent are each station's running count.
  std::string callOfB, locatorOfB, callOfA, locatorOfA;
  int sentByA = 0, sentByB = 0, receivedByA = 0, receivedByB = 0;
  bool inA = true, inB = true;  // the side logged it
};

struct Contest {
  std::vector<ContestStation> stations;
  std::vector<ContestQso> qsos;

  // Each station's EDI log (CR LF, no [END; line), by station, also for
  // those that send none: its QSOs in time order, each with the points the
  // IARU rule gives, and the header's claims. Time linear in the QSOs.
  std::vector<std::string> Logs() const;
  // A file name for station `s`'s log: its call with "/" as "_", ".edi".
  std::string FileName(std::size_t s) const;
  // A true QSO of stations a and b at `minute` after the start (serials 0
  // until Number); returns its index.
  std::size_t Add(std::size_t a, std::size_t b, int minute);
  // Each station's serials counted again in time order, and every QSO's
  // received serials made what the other side sent.
  void Number();
};

// `stations` stations with calls that are no near calls of each other (no
// change of one character, no swap of two neighbours: two edits apart or
// more), each pair working with probability `density` at a random minute
// of the period; serials and received values filled in as a true QSO has
// them.
Contest GenerateContest(std::size_t stations, double density, std::uint32_t seed);

}  // namespace testing_support

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/contest_generator.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "radio/iaru.hpp"
#include "radio/radio.hpp"

namespace testing_support {
namespace {

// Calls of the invented form "Q" letter digit three letters: no country's.
std::string RandomCall(std::mt19937& rng) {
  std::string call = "Q";
  call += static_cast<char>('A' + rng() % 26);
  call += static_cast<char>('0' + rng() % 10);
  for (int i = 0; i < 3; ++i) call += static_cast<char>('A' + rng() % 26);
  return call;
}

// A locator in fields JN, JO, KN, KO.
std::string RandomLocator(std::mt19937& rng) {
  std::string s;
  s += static_cast<char>('J' + rng() % 2);
  s += static_cast<char>('N' + rng() % 2);
  s += static_cast<char>('0' + rng() % 10);
  s += static_cast<char>('0' + rng() % 10);
  // The last pair has 24 letters, A to X, unlike the 26 used in calls.
  s += static_cast<char>('A' + rng() % 24);
  s += static_cast<char>('A' + rng() % 24);
  return s;
}

// Date and time fields of a record. Minute 599 gives total 1439 and "240302;2359"; minute 600
// gives 1440, so the day steps to 3 and the text is "240303;0000".
std::string Stamp(int minute) {
  // 2024-03-02 14:00 plus `minute`, within two days.
  const int total = 14 * 60 + minute;
  char text[32];
  std::snprintf(text, sizeof text, "2403%02d;%02d%02d", 2 + total / (24 * 60), total / 60 % 24, total % 60);
  return text;
}

}  // namespace

Contest GenerateContest(std::size_t stations, double density, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Contest c;
  // Near calls are found through the one-edit and swapped variants of each
  // call taken (all calls have the same length).
  std::unordered_set<std::string> variants;
  while (c.stations.size() < stations) {
    std::string call = RandomCall(rng);
    // A rejected call still uses up draws, so the list depends only on the seed and the count.
    if (variants.count(call) != 0) continue;
    for (std::size_t i = 0; i < call.size(); ++i) {
      std::string v = call;
      // The range includes the character already at `i`, so the call itself enters the set and an
      // exact repeat is refused as well.
      for (char ch = '0'; ch <= 'Z'; ++ch) {
        v[i] = ch;
        variants.insert(v);
      }
      if (i + 1 < call.size()) {
        v = call;
        std::swap(v[i], v[i + 1]);
        variants.insert(v);
      }
    }
    ContestStation station;
    station.call = call;
    station.locator = RandomLocator(rng);
    c.stations.push_back(station);
  }
  // Scales the probability to the generator's 32-bit range, so `density` must lie in 0 to 1. At 1
  // no draw exceeds the threshold and every pair works; at 0.5 it is 2147483647, about half of the
  // draws.
  const auto threshold = static_cast<std::uint32_t>(density * 4294967295.0);
  for (std::size_t a = 0; a < stations; ++a) {
    for (std::size_t b = a + 1; b < stations; ++b) {
      if (rng() > threshold) continue;
      c.Add(a, b, static_cast<int>(rng() % (24 * 60)));
    }
  }
  // Serials depend on the whole set of QSOs, so numbering waits until the last one is added.
  c.Number();
  return c;
}

// The texts are copied from the stations, so a later edit of a station leaves this QSO as it was,
// and an edit of the QSO leaves the station alone.
std::size_t Contest::Add(std::size_t a, std::size_t b, int minute) {
  ContestQso q;
  q.a = a;
  q.b = b;
  q.minuteA = q.minuteB = minute;
  q.callOfB = stations[b].call;
  q.locatorOfB = stations[b].locator;
  q.callOfA = stations[a].call;
  q.locatorOfA = stations[a].locator;
  qsos.push_back(q);
  return qsos.size() - 1;
}

void Contest::Number() {
  // Each station counts its QSOs in time order.
  std::vector<std::vector<std::pair<int, std::size_t>>> sides(stations.size());  // (minute, qso * 2 + side)
  for (std::size_t i = 0; i < qsos.size(); ++i) {
    // The second number packs QSO and side: QSO 3 gives 6 for its a side and 7 for its b side, and
    // 7 / 2 and 7 % 2 give them back. It also settles equal minutes by QSO index.
    sides[qsos[i].a].push_back({qsos[i].minuteA, 2 * i});
    sides[qsos[i].b].push_back({qsos[i].minuteB, 2 * i + 1});
  }
  for (auto& side : sides) {
    std::sort(side.begin(), side.end());
    int serial = 0;
    for (const auto& [minute, k] : side) {
      ContestQso& q = qsos[k / 2];
      (k % 2 == 0 ? q.sentByA : q.sentByB) = ++serial;
    }
  }
  // Needs a pass of its own: a received serial is the other station's count, complete only when
  // all sides are numbered.
  for (ContestQso& q : qsos) {
    q.receivedByA = q.sentByB;
    q.receivedByB = q.sentByA;
  }
}

std::string Contest::FileName(std::size_t s) const {
  std::string name = stations[s].call;
  std::replace(name.begin(), name.end(), '/', '_');
  return name + ".edi";
}

namespace {

struct Rec {
  int minute;
  std::string call, locator;
  int sent, received;
};

std::string LogOf(const ContestStation& own, std::vector<Rec>& recs) {
  // Records arrive in QSO order and the stable sort keeps it for equal minutes, the same order
  // Number uses, so serials rise down the log.
  std::stable_sort(recs.begin(), recs.end(), [](const Rec& x, const Rec& y) { return x.minute < y.minute; });
  std::string body;
  std::unordered_set<std::string> squares, calls;
  std::int64_t total = 0, best = -1;
  std::string odx;
  std::size_t valid = 0;
  char line[160];
  for (const Rec& r : recs) {
    // The call counts as worked even when its locator is bad, so a later record of it with a good
    // locator is still a duplicate with 0 points.
    const bool first = calls.insert(r.call).second;
    const bool locatorOk = radio::IsLocator6(r.locator);
    std::int64_t points = 0;
    bool newSquare = false;
    if (first && locatorOk) {
      points = radio::IaruPoints(own.locator, r.locator);
      ++valid;
      total += points;
      // The square is the first four characters: KN12PQ counts as KN12.
      newSquare = squares.insert(r.locator.substr(0, 4)).second;
      // The distance claimed is one less than the points, 533 for 534. The strict comparison keeps
      // the earliest of equal distances, and a QSO of 0 points never qualifies.
      if (points - 1 > best) {
        best = points - 1;
        odx = r.call + ";" + r.locator + ";" + std::to_string(best);
      }
    }
    std::snprintf(line, sizeof line, "%s;%s;1;59;%03d;59;%03d;;%s;%lld;;%s;;%s\r\n", Stamp(r.minute).c_str(),
                  r.call.c_str(), r.sent, r.received, r.locator.c_str(), static_cast<long long>(points),
                  newSquare ? "N" : "", first ? "" : "D");
    body += line;
  }
  // The header comes first in the log but is built last, since its claims are the sums of the loop
  // above.
  std::string log = "[REG1TEST;1]\r\nTName=Generated Contest\r\nTDate=20240302;20240303\r\nPCall=" +
                    (own.pcall.empty() ? own.call : own.pcall) + "\r\nPWWLo=" + own.locator +
                    "\r\nPBand=144 MHz\r\nPSect=" + own.psect + "\r\nCQSOs=" +
                    std::to_string(valid) + ";1\r\nCQSOP=" + std::to_string(total) + "\r\nCWWLs=" +
                    std::to_string(squares.size()) + ";0;1\r\n";
  if (!odx.empty()) log += "CODXC=" + odx + "\r\n";
  return log + "[QSORecords;" + std::to_string(recs.size()) + "]\r\n" + body;
}

}  // namespace

std::vector<std::string> Contest::Logs() const {
  std::vector<std::vector<Rec>> recs(stations.size());
  for (const ContestQso& q : qsos) {
    // Number counts a QSO whether or not a side logged it, so one left out here shows as a gap in
    // that side's serials.
    if (q.inA) recs[q.a].push_back({q.minuteA, q.callOfB, q.locatorOfB, q.sentByA, q.receivedByA});
    if (q.inB) recs[q.b].push_back({q.minuteB, q.callOfA, q.locatorOfA, q.sentByB, q.receivedByB});
  }
  std::vector<std::string> logs;
  // A station without records still gets a log, with "[QSORecords;0]", so the index of a log is
  // that of its station.
  for (std::size_t s = 0; s < stations.size(); ++s) logs.push_back(LogOf(stations[s], recs[s]));
  return logs;
}

}  // namespace testing_support

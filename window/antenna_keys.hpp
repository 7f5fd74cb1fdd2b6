// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's keys for the antenna: F5 turns it through Hamlib's rotctld
// to the first station of the last query, Shift+F5 to that bearing's long
// path, F6 and Shift+F6 the same for the second station. The station is
// aimed at as vistrum-cli rotate aims (vistrum::AimAtEntry, query/aim.hpp:
// the query's own entry and own locator, so the bearing is the one its
// label shows; a square narrowed as a typed square is; the own square and
// its neighbours give none). With a line chosen in the list of partial
// calls, the key first queries that line's call, as Enter would.
//
// What comes of it is shown in a popup beside the window that never takes
// the focus or the activation (as the list of partial calls does), and
// never covers that list: the target (the call, which locator, the short
// or the long path), the azimuth sent, then the rotator's position, asked
// for at most every kPollMs (two a second) for at most kFollowMs (90 s),
// until it arrives (within kArrivedDegrees of the azimuth sent), stops
// (the same position for kStillPolls answers in a row) or fails; then the
// popup stays kShownMs and closes. The window's title stays "Vistrum".
//
// Every request runs on a thread of its own (connect at most 1 s, each
// answer at most 2 s: rotator/rotator.hpp), so the window never waits for
// the network. One request at a time: a key pressed while one is on its
// way is kept, the latest only, and sent when that one has come back, so
// that holding or hammering a key never piles up threads; a new turn ends
// the following of the one before. Nothing else of the window changes: no
// control, no size, no other key.

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "query/aim.hpp"
#include "rotator/rotator.hpp"

class QLabel;
class QTimer;
class QWidget;

class AntennaKeys : public QObject {
  Q_OBJECT

 public:
  // What the keys read from the window, on its thread.
  struct Window {
    // The aim at the last query's first (`column` 0) or second (1)
    // station; nothing before any query.
    std::function<std::optional<vistrum::Aim>(int column)> aim;
    // The ROTATOR setting now (nothing: localhost:4533).
    std::function<std::optional<std::string>()> rotator;
    // Queries the line chosen in the list of partial calls, if one is.
    std::function<void()> beforeTurn;
    // Where the popup must not open (the list of partial calls when it
    // shows), in screen coordinates; empty for nowhere.
    std::function<QRect()> keepClear;
  };

  static constexpr int kShownMs = 5000;
  static constexpr int kPollMs = 500;
  static constexpr int kFollowMs = 90000;
  static constexpr double kArrivedDegrees = 1.0;
  static constexpr int kStillPolls = 4;

  // Adds the four keys to `window` (shortcuts of the whole window, not
  // repeated while held) and the popup beside it.
  AntennaKeys(QWidget* window, Window hooks);
  ~AntennaKeys() override;

  // What a key does: turns to `column`'s station, or its long path.
  void Turn(int column, bool longPath);

  // The popup (object name "lb_Rotator"), for tests: shown or not, its
  // place and its text.
  QLabel* Popup() const { return popup_; }

 public slots:
  // Places the popup anew, when it shows (the window or the list moved).
  void Replace();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Request {
    rotator::Address address;
    std::int32_t bearing;
    QString target;  // the popup's first line
  };
  struct Mailbox;  // where a request's thread leaves its answer

  // Runs `work` (a rotator operation giving a RotatorResult<T>) on a thread
  // of its own and hands its result to `done` on the window's thread,
  // unless the keys are gone by then.
  template <typename T, typename Work, typename Done>
  void OffThread(Work work, Done done);

  void Send(const Request& request);
  void Answered(const rotator::RotatorResult<rotator::Turn>& turn);
  void Poll();
  void Polled(std::uint64_t turn, const rotator::RotatorResult<rotator::Position>& position);
  // Sends the request kept while another was on its way; true when one was.
  bool SendNext();
  // The popup's lines: the target, the turn, and the latest news.
  void Show(const QString& target, const QString& turn, const QString& news);
  // The last news: the popup closes kShownMs later.
  void Finish(const QString& news);

  QWidget* window_;
  Window hooks_;
  QLabel* popup_;
  QTimer* poll_;    // every kPollMs while a turn is followed
  QTimer* close_;   // kShownMs after the last news
  std::shared_ptr<Mailbox> mailbox_;
  bool busy_ = false;  // a request's thread is out
  std::optional<Request> next_;
  // The turn followed: its number (a poll of an earlier one is dropped),
  // the azimuth sent, since when, and the positions seen.
  std::uint64_t turn_ = 0;
  rotator::Address address_;  // where the turn went
  bool following_ = false;
  std::int32_t sent_ = 0;
  QElapsedTimer since_;
  std::optional<double> last_;
  int still_ = 0;
  QString lines_[3];
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's keys for the antenna: F5 turns it through Hamlib's rotctld
// to the first station's bearing as its bearing label shows it, Shift+F5
// to that bearing's long path, F6 and Shift+F6 the same for the second
// station. The request runs on a thread of its own (connect at most 1 s,
// each answer at most 2 s: rotator/rotator.hpp), so the window never waits
// for the network; what came of it is shown in the window's title for
// kShownMs ("turning to 184\u00B0 \u2013 Vistrum", or the failure in words),
// then the title is "Vistrum" again. The message comes first and the
// program's name last because Qt appends the application's display name
// ("Vistrum") to every title that does not end in it. Nothing else of the
// window changes: no control, no size, no other key.
//
// One request at a time: a key pressed while one is on its way is kept,
// the latest only, and sent when that one has come back, so that holding
// or hammering a key never piles up threads.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rotator/rotator.hpp"

class QTimer;
class QWidget;

class AntennaKeys : public QObject {
  Q_OBJECT

 public:
  // The bearing a station's label shows now: `column` 0 for the first
  // (QTF1), 1 for the second; nothing when it shows none.
  using ShownBearing = std::function<std::optional<std::int32_t>(int column)>;
  // The ROTATOR setting now (nothing: localhost:4533).
  using RotatorSetting = std::function<std::optional<std::string>()>;

  // How long a message stays in the title, in milliseconds.
  static constexpr int kShownMs = 5000;

  // Adds the four keys to `window` (shortcuts of the whole window, not
  // repeated while held) and shows in its title.
  AntennaKeys(QWidget* window, ShownBearing bearing, RotatorSetting rotator);
  ~AntennaKeys() override;

  // What a key does: turns to `column`'s bearing, or its long path.
  void Turn(int column, bool longPath);

 private:
  struct Request {
    rotator::Address address;
    std::int32_t bearing;
  };
  struct Mailbox;  // where a request's thread leaves its answer

  void Send(const Request& request);
  void Answered(const rotator::RotatorResult<rotator::Turn>& turn);
  void Show(const QString& message);

  QWidget* window_;
  ShownBearing bearing_;
  RotatorSetting rotator_;
  QTimer* titleBack_;
  std::shared_ptr<Mailbox> mailbox_;
  bool busy_ = false;
  std::optional<Request> next_;
};

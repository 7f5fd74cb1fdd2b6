// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/antenna_keys.hpp"

#include <QKeySequence>
#include <QMetaObject>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "radio/models.hpp"

namespace {

// Turns key presses into rotator requests and reports each outcome in the window title. Turn fixes
// the address and bearing, Send runs the blocking call on a detached thread, and the answer
// returns through the mailbox to Answered, which shows it and sends a waiting request. `busy_` and
// `next_` need no lock because the worker thread never touches them.
const QString kTitle = QStringLiteral("Vistrum");

}  // namespace

// The keys outlive no request: a thread that answers after they have gone
// finds the owner cleared and drops its answer. The owner is cleared and
// read under the lock, so an answer is either queued to a living object
// (and dropped by Qt with it if it goes first) or not queued at all.
struct AntennaKeys::Mailbox {
  std::mutex mutex;
  AntennaKeys* owner = nullptr;
};

AntennaKeys::AntennaKeys(QWidget* window, ShownBearing bearing, RotatorSetting rotator)
    : QObject(window),
      window_(window),
      bearing_(std::move(bearing)),
      rotator_(std::move(rotator)),
      titleBack_(new QTimer(this)),
      mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->owner = this;
  titleBack_->setSingleShot(true);
  titleBack_->setInterval(kShownMs);
  connect(titleBack_, &QTimer::timeout, this, [this] { window_->setWindowTitle(kTitle); });
  struct Key {
    QKeyCombination keys;
    int column;
    bool longPath;
  };
  const Key keys[] = {{QKeyCombination(Qt::Key_F5), 0, false},
                      {QKeyCombination(Qt::ShiftModifier, Qt::Key_F5), 0, true},
                      {QKeyCombination(Qt::Key_F6), 1, false},
                      {QKeyCombination(Qt::ShiftModifier, Qt::Key_F6), 1, true}};
  for (const Key& key : keys) {
    auto* shortcut = new QShortcut(QKeySequence(key.keys), window);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, [this, key] { Turn(key.column, key.longPath); });
  }
}

AntennaKeys::~AntennaKeys() {
  // Waits while a thread is posting its answer, so the object cannot vanish between that thread's
  // check of `owner` and its use.
  const std::lock_guard<std::mutex> lock(mailbox_->mutex);
  mailbox_->owner = nullptr;
}

void AntennaKeys::Turn(int column, bool longPath) {
  const std::optional<std::int32_t> shown = bearing_(column);
  if (!shown) {
    Show(QStringLiteral("no bearing to turn to"));
    return;
  }
  const auto address = rotator::SettingAddress(rotator_());
  if (!address) {
    Show(QString::fromStdString(address.reason()));
    return;
  }
  const Request request{address.value(), longPath ? radio::LongPathBearing(*shown) : *shown};
  if (busy_) {
    // Overwrites an earlier waiting request. The bearing is the one shown when the key was
    // pressed, even if the label changes before sending.
    next_ = request;
    return;
  }
  Send(request);
}

void AntennaKeys::Send(const Request& request) {
  busy_ = true;
  // The thread holds its own share of the mailbox and not `this`, so the mutex still exists if the
  // keys are destroyed first.
  const std::shared_ptr<Mailbox> mailbox = mailbox_;
  try {
    std::thread([mailbox, request] {
      // Runs before the lock is taken; otherwise the destructor would wait for the rotator.
      const rotator::RotatorResult<rotator::Turn> turn = rotator::TurnTo(request.address, request.bearing);
      const std::lock_guard<std::mutex> lock(mailbox->mutex);
      if (AntennaKeys* owner = mailbox->owner) {
        QMetaObject::invokeMethod(owner, [owner, turn] { owner->Answered(turn); }, Qt::QueuedConnection);
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread means no call to Answered, and a flag left set would hold back every later key.
    busy_ = false;
    Show(QStringLiteral("no thread for the rotator"));
  }
}

void AntennaKeys::Answered(const rotator::RotatorResult<rotator::Turn>& turn) {
  busy_ = false;
  if (turn) {
    Show(QStringLiteral("turning to %1\u00B0").arg(turn.value().bearing));
  } else {
    Show(QString::fromStdString(turn.reason()));
  }
  if (next_) {
    // Copied out before the reset, since Send takes a reference and `next_` must be empty for the
    // next key press.
    const Request request = *next_;
    next_.reset();
    Send(request);
  }
}

void AntennaKeys::Show(const QString& message) {
  window_->setWindowTitle(message + QStringLiteral(" \u2013 ") + kTitle);
  // Starting a running timer begins its interval again, so a newer message gets its full time.
  titleBack_->start();
}

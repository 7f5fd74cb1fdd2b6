// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/antenna_keys.hpp"

#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMetaObject>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "radio/models.hpp"
#include "window/popup_place.hpp"
#include "window/qt_text.hpp"

namespace {

// The popup's width in pixels; its lines wrap within it.
constexpr int kPopupWidth = 300;

// Degrees as rotctld gives them, with the degree sign: "183.6\u00B0".
QString Degrees(double value) { return QString::fromStdString(rotator::DegreesText(value)) + QChar(0x00B0); }

}  // namespace

// The keys outlive no request: a thread that answers after they have gone
// finds the owner cleared and drops its answer. The owner is cleared and
// read under the lock, so an answer is either queued to a living object
// (and dropped by Qt with it if it goes first) or not queued at all.
struct AntennaKeys::Mailbox {
  // Held by a worker while it reads the owner and queues its answer, and by the destructor while
  // it clears the owner.
  std::mutex mutex;
  AntennaKeys* owner = nullptr;
};

AntennaKeys::AntennaKeys(QWidget* window, Window hooks)
    : QObject(window),
      window_(window),
      hooks_(std::move(hooks)),
      popup_(new QLabel(window)),
      poll_(new QTimer(this)),
      close_(new QTimer(this)),
      mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->owner = this;
  // A window of its own beside the fixed-size one, which never takes the
  // focus or the activation from it, as the list of partial calls.
  popup_->setObjectName(QStringLiteral("lb_Rotator"));
  popup_->setWindowTitle(QStringLiteral("Vistrum rotator"));
  popup_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  popup_->setAttribute(Qt::WA_ShowWithoutActivating);
  popup_->setFocusPolicy(Qt::NoFocus);
  popup_->setTextFormat(Qt::PlainText);  // calls from the database may hold any character
  popup_->setWordWrap(true);
  popup_->setFont(window->font());
  popup_->setFrameStyle(QFrame::Box | QFrame::Plain);
  popup_->setMargin(4);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, &AntennaKeys::Poll);
  // It runs once after Finish and hides the popup, while Show stops it again.
  close_->setSingleShot(true);
  close_->setInterval(kShownMs);
  connect(close_, &QTimer::timeout, popup_, &QWidget::hide);
  struct Key {
    QKeyCombination keys;
    // Handed to hooks_.aim to choose the bearing; 1 stands for the second locator.
    int column;
    bool longPath;
  };
  const Key keys[] = {{QKeyCombination(Qt::Key_F5), 0, false},
                      {QKeyCombination(Qt::ShiftModifier, Qt::Key_F5), 0, true},
                      {QKeyCombination(Qt::Key_F6), 1, false},
                      {QKeyCombination(Qt::ShiftModifier, Qt::Key_F6), 1, true}};
  for (const Key& key : keys) {
    auto* shortcut = new QShortcut(QKeySequence(key.keys), window);
    // A key held down would otherwise send one turn after another.
    shortcut->setAutoRepeat(false);
    // The shortcuts belong to the window, but this object is the context of the connection, so a
    // key pressed after it has gone calls nothing.
    connect(shortcut, &QShortcut::activated, this, [this, key] { Turn(key.column, key.longPath); });
  }
  window->installEventFilter(this);
}

// Waits for a worker that is just queuing its answer. The mailbox itself lives on as long as a
// running thread holds its shared pointer.
AntennaKeys::~AntennaKeys() {
  const std::lock_guard<std::mutex> lock(mailbox_->mutex);
  mailbox_->owner = nullptr;
}

// Runs work on a detached thread and done later in the owner's thread, through its event loop.
// Work may outlast this object, so it must capture values and never this; done may use this, since
// it runs only while the owner lives.
template <typename T, typename Work, typename Done>
void AntennaKeys::OffThread(Work work, Done done) {
  const std::shared_ptr<Mailbox> mailbox = mailbox_;
  try {
    std::thread([mailbox, work, done] {
      const rotator::RotatorResult<T> result = work();
      const std::lock_guard<std::mutex> lock(mailbox->mutex);
      if (AntennaKeys* owner = mailbox->owner) {
        QMetaObject::invokeMethod(owner, [done, result] { done(result); }, Qt::QueuedConnection);
      }
    }).detach();
  } catch (const std::system_error&) {
    // Here done runs at once, before OffThread returns. Callers must therefore set busy_ before
    // the call, or they would overwrite the clearing of it in done.
    done(rotator::RotatorResult<T>::Failure(rotator::RotatorFault::kUnreachable, "no thread for the rotator"));
  }
}

// Checks in turn that there is a station, a bearing and a rotator address, and ends with the
// reason at the first one lacking. Otherwise the request goes out at once or waits for the thread
// that is still busy.
void AntennaKeys::Turn(int column, bool longPath) {
  hooks_.beforeTurn();
  // A new turn ends the following of the one before.
  ++turn_;
  // A position still being read carries the old turn number, by which Polled drops it.
  following_ = false;
  poll_->stop();
  const std::optional<vistrum::Aim> aim = hooks_.aim(column);
  // Two tests are needed: an empty optional means no station was queried, while an Aim that is
  // false has a station but no bearing, and gives its reason.
  if (!aim) {
    Show(QString(), QString(), QStringLiteral("no station queried: no bearing to turn to"));
    return Finish(lines_[2]);
  }
  if (!*aim) {
    Show(QStringLiteral("no bearing to turn to"), QString(), vistrum::Cp1252ToQt(aim->reason));
    return Finish(lines_[2]);
  }
  const QString target = vistrum::Cp1252ToQt(aim->Text()) + (column == 1 ? QStringLiteral(" (second locator)") : QString()) +
                         (longPath ? QStringLiteral(", long path") : QStringLiteral(", short path"));
  const auto address = rotator::SettingAddress(hooks_.rotator());
  if (!address) {
    Show(target, QString(), QString::fromStdString(address.reason()));
    return Finish(lines_[2]);
  }
  const std::int32_t shortPath = aim->figures.qtf;
  const Request request{address.value(), longPath ? radio::LongPathBearing(shortPath) : shortPath, target};
  Show(target, QStringLiteral("turning to %1\u00B0 through rotctld at %2").arg(request.bearing)
                   .arg(QString::fromStdString(request.address.Text())),
       QString());
  // One exchange runs at a time and only the latest request waits: of three quick presses the
  // first and the third are sent.
  if (busy_) {
    next_ = request;
    return;
  }
  Send(request);
}

void AntennaKeys::Send(const Request& request) {
  busy_ = true;
  // Kept for Poll, so that the position is asked of the rotator that got the turn even if the
  // setting changes meanwhile.
  address_ = request.address;
  OffThread<rotator::Turn>([request] { return rotator::TurnTo(request.address, request.bearing); },
                           [this](const rotator::RotatorResult<rotator::Turn>& turn) { Answered(turn); });
}

bool AntennaKeys::SendNext() {
  if (!next_) return false;
  const Request request = *next_;
  // Emptied before sending, because Send may come straight back here through Answered when no
  // thread starts, and would otherwise send the same request again.
  next_.reset();
  Send(request);
  return true;
}

void AntennaKeys::Answered(const rotator::RotatorResult<rotator::Turn>& turn) {
  busy_ = false;
  // A waiting request replaces this turn, so its answer is not shown, not even a failure.
  if (SendNext()) return;
  if (!turn) return Finish(QString::fromStdString(turn.reason()));
  sent_ = turn.value().sent;
  following_ = true;
  // The first position of this turn must not be compared with the last one of an earlier turn.
  last_.reset();
  still_ = 0;
  since_.start();
  poll_->start();
  Show(lines_[0], QStringLiteral("turning to %1\u00B0: azimuth %2 sent").arg(turn.value().bearing).arg(sent_),
       QStringLiteral("waiting for the rotator's position"));
}

void AntennaKeys::Poll() {
  // A tick that finds an exchange still running is skipped, so slow answers do not pile up
  // threads.
  if (busy_ || !following_) return;
  // The limit counts from the accepted turn, not from the last movement, and ends the following
  // even while the rotator still moves.
  if (since_.elapsed() >= kFollowMs) {
    poll_->stop();
    following_ = false;
    return Finish(last_ ? QStringLiteral("at %1 after %2 s, no longer followed").arg(Degrees(*last_)).arg(kFollowMs / 1000)
                        : QStringLiteral("no position after %1 s").arg(kFollowMs / 1000));
  }
  busy_ = true;
  const rotator::Address address = address_;
  const std::uint64_t turn = turn_;
  OffThread<rotator::Position>([address] { return rotator::ReadPosition(address); },
                               [this, turn](const rotator::RotatorResult<rotator::Position>& position) {
                                 Polled(turn, position);
                               });
}

void AntennaKeys::Polled(std::uint64_t turn, const rotator::RotatorResult<rotator::Position>& position) {
  // Cleared before any test, since an outdated answer also frees the way for the next exchange.
  busy_ = false;
  // SendNext comes first, so a waiting turn goes out whatever became of this poll. The other two
  // tests drop answers for a turn that is over.
  if (SendNext() || turn != turn_ || !following_) return;
  const auto stop = [this](const QString& news) {
    poll_->stop();
    following_ = false;
    Finish(news);
  };
  if (!position) return stop(QString::fromStdString(position.reason()));
  const double azimuth = position.value().azimuth;
  // Compared with the azimuth that was sent, which is shown apart from the bearing asked for.
  if (std::fabs(azimuth - sent_) <= kArrivedDegrees) return stop(QStringLiteral("arrived at ") + Degrees(azimuth));
  // Counts repeats, not readings: three like positions in a row give 0, 1 and 2, hence the + 1 in
  // the test below. A movement of 0.05 degrees or more starts again at 0.
  still_ = last_ && std::fabs(azimuth - *last_) < 0.05 ? still_ + 1 : 0;
  last_ = azimuth;
  if (still_ + 1 >= kStillPolls) return stop(QStringLiteral("stopped at ") + Degrees(azimuth));
  Show(lines_[0], lines_[1], QStringLiteral("at ") + Degrees(azimuth));
}

void AntennaKeys::Show(const QString& target, const QString& turn, const QString& news) {
  // The countdown of an earlier message must not hide the new one.
  close_->stop();
  lines_[0] = target;
  lines_[1] = turn;
  lines_[2] = news;
  QStringList shown;
  for (const QString& line : lines_) {
    if (!line.isEmpty()) shown.push_back(line);
  }
  popup_->setText(shown.join(QLatin1Char('\n')));
  // Shown before it is placed, because Replace does nothing for a hidden popup.
  popup_->show();
  Replace();
}

void AntennaKeys::Finish(const QString& news) {
  Show(lines_[0], lines_[1], news);
  // Started after Show, which stops this timer.
  close_->start();
}

void AntennaKeys::Replace() {
  if (!popup_->isVisible()) return;
  // Beside the window, its top at the window's; never over the list of
  // partial calls.
  const QRect frame = window_->frameGeometry();
  // The width is fixed and the height follows from the wrapped text, so the place is worked out
  // anew for each message.
  const QSize size(kPopupWidth, popup_->heightForWidth(kPopupWidth));
  const QRect screen = window_->screen()->availableGeometry();
  popup_->setGeometry(PopupPlace(BesideWindow(frame, size, frame.top(), frame.left()), screen, frame,
                                 {hooks_.keepClear()}));
}

bool AntennaKeys::eventFilter(QObject* watched, QEvent* e) {
  if (watched == window_) {
    switch (e->type()) {
      case QEvent::Move:
        Replace();
        break;
      case QEvent::Hide:
        popup_->hide();
        break;
      default:
        break;
    }
  }
  // The events are only watched: false lets the window handle them as usual.
  return false;
}

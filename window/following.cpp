// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/following.hpp"

#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "calldb/call_file.hpp"
#include "wsjtx_udp/datagram.hpp"

// Work stops at the first step that fails, with the reason in failure_. notifier_ and settle_ then
// stay null and no signal is connected, so none of the slots that use settle_ without a check can
// run.
Following::Following(QObject* parent, const std::string& address, vistrum::CallDatabase& calls, Form form)
    : QObject(parent), calls_(calls), form_(std::move(form)) {
  const std::optional<wsjtx_udp::ListenAddress> at = wsjtx_udp::ParseListenAddress(address);
  if (!at) {
    failure_ = "FOLLOW=" + address + ": not " + wsjtx_udp::kListenAddressForm + "; following nothing";
    return;
  }
  listener_ = wsjtx_udp::Listener::Open(*at);
  if (!listener_) {
    failure_ = listener_.Failure() + "; following nothing";
    return;
  }
  notifier_ = new QSocketNotifier(listener_.Fd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &Following::Readable);
  settle_ = new QTimer(this);
  settle_->setSingleShot(true);
  connect(settle_, &QTimer::timeout, this, &Following::Settled);
  connect(form_.entry, &QLineEdit::textChanged, this, &Following::EntryChanged);
}

void Following::Readable() {
  // One activation may stand for several queued datagrams, so the socket is read until Receive has
  // nothing more.
  while (const std::optional<std::string> bytes = listener_.Receive()) {
    const wsjtx_udp::Datagram d = wsjtx_udp::ReadDatagram(*bytes);
    // A fresh Follower forgets the client that closed, along with its state.
    if (follower_.Take(d, follow::Clock::now()) && d.kind == wsjtx_udp::Datagram::Kind::kClose) {
      follower_ = follow::Follower();
    }
    MakeChanges();
  }
}

void Following::Settled() { MakeChanges(); }

void Following::MakeChanges() {
  while (const std::optional<follow::Change> change = follower_.Due(follow::Clock::now())) {
    const follow::Choice choice = follow::ChooseLocator(change->call, change->grid, calls_);
    Offer(choice.source == follow::Source::kNone ? choice.call : choice.Entry());
  }
  const std::optional<follow::Clock::time_point> next = follower_.Deadline();
  if (!next) {
    settle_->stop();
    return;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - follow::Clock::now()).count();
  // The cast drops the fraction of a millisecond, so 1 is added to keep the timer from firing
  // before the deadline: 499.6 ms left gives 499, then 500. A deadline already past gives 0, and a
  // wait cut to an hour only runs MakeChanges early, which sets the timer again.
  settle_->start(static_cast<int>(std::clamp<long long>(ms + 1, 0, 3600 * 1000)));
}

void Following::Offer(const std::string& text) {
  if (!follow::EntryFree(form_.entryText(), form_.initialText, filled_)) {
    // Only the newest change is kept; it replaces one still waiting.
    waiting_ = text;
    return;
  }
  Type(text);
}

void Following::Type(const std::string& text) {
  waiting_.reset();
  typing_ = true;
  form_.query(text);
  typing_ = false;
  // Read back from the entry, not copied from `text`, so that EntryFree later compares against
  // what the field really held after the query.
  filled_ = form_.entryText();
}

void Following::EntryChanged() {
  if (typing_ || !waiting_) return;
  // The user's own editing (the field marks it modified) may free the
  // entry; any other change is a query the user ran, newer than the
  // change waiting.
  if (!form_.entry->isModified()) {
    waiting_.reset();
    return;
  }
  if (!follow::EntryFree(form_.entryText(), form_.initialText, filled_)) return;
  // Typed once the field has finished with the user's edit.
  QTimer::singleShot(0, this, [this] {
    // Tested again because another edit or query may come before the event loop gets here.
    if (waiting_ && follow::EntryFree(form_.entryText(), form_.initialText, filled_)) Type(*waiting_);
  });
}

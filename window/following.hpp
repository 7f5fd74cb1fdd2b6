// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window following a WSJT-X client (VISTRUM.INI's FOLLOW line): each
// time the client's DX call and grid have settled on another station
// (follow::Follower, 0.5 s), the locator chosen for it (follow::
// ChooseLocator) is typed into the entry and the query run as Enter runs
// it, so that every label shows what the window always shows and F5 turns
// there. The call is typed instead when the locator is the first of its
// database record, and for a station without a locator (the query then
// says "Call not found").
//
// A query the user is typing is never overwritten: a change waits while
// the entry holds anything but nothing, its initial text or what following
// left in it (follow::EntryFree), and is typed once the user's editing
// leaves the entry so; a query the user runs in the meantime is newer, and
// the waiting change is dropped.
//
// The socket is non-blocking, read on the window's own thread when a
// QSocketNotifier says a datagram waits; the settle time is a single-shot
// QTimer. No thread, no lock; the window is never raised or activated. A
// Close of the client followed lets the next client heard be followed.

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "follow/follow.hpp"
#include "wsjtx_udp/listener.hpp"

class QLineEdit;
class QSocketNotifier;
class QTimer;

namespace vistrum {
class CallDatabase;
}

class Following : public QObject {
  Q_OBJECT

 public:
  // The window as following uses it.
  struct Form {
    QLineEdit* entry;         // the entry field, watched for the user's edits
    std::string initialText;  // the entry's text before anything was typed
    // The entry's text now, and typing `text` into it and running the
    // query as Enter does (both Windows-1252).
    std::function<std::string()> entryText;
    std::function<void(const std::string& text)> query;
  };

  // Starts listening at `address` ("ADDR:PORT", as the FOLLOW line holds
  // it). When that is no address or the socket cannot be bound, nothing is
  // made (no socket, no notifier, no timer) and Failure() is one line
  // saying why; the window then follows nothing.
  Following(QObject* parent, const std::string& address, vistrum::CallDatabase& calls, Form form);

  const std::string& Failure() const { return failure_; }

 private:
  void Readable();
  void Settled();
  void EntryChanged();
  // Makes the changes due now and sets the timer for the next.
  void MakeChanges();
  // Types `text` when the entry is free; else keeps it waiting.
  void Offer(const std::string& text);
  void Type(const std::string& text);

  vistrum::CallDatabase& calls_;
  Form form_;
  std::string failure_;
  wsjtx_udp::Listener listener_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* settle_ = nullptr;
  follow::Follower follower_;
  std::optional<std::string> waiting_;  // a change's text the entry is not free for
  std::optional<std::string> filled_;   // what following left in the entry last
  bool typing_ = false;                 // following is typing: the entry's changes are its own
};

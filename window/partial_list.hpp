// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list of partial calls that drops down under the entry field (where
// the screen ends below it, where it covers least of the window: beside
// the window, above it, or last above the entry) while the field holds a
// fragment of
// at least 3 characters ("?" for any one): the candidates of
// vistrum::FindPartial (query/partial.hpp) over the call database in its
// order (by kind, nearest first), each row a call, its nearer locator (a
// square with the sub-square it is narrowed to, "JO43→JO43XX"),
// distance and bearing, and a last row "and 424 more" that cannot be
// chosen when more calls fit. While the entry reads as a locator being
// typed ("KN22", "KN22T": vistrum::ReadsAsLocator) the list stays closed
// unless a call of the database begins with it. The lookup runs on a
// thread of the list's own, started with the first lookup, so that typing
// never waits for the file; a result that a later character has overtaken
// is dropped.
//
// Keys, seen before the window's own handling of the entry field's keys:
// with the list shown, Down and Up move through its lines (Up from the
// first line leaves the list with no line chosen) and Escape closes it;
// Enter on a chosen line closes it and hands that line's call to
// `choose`; Enter without a chosen line closes it and goes on to the
// window's Enter. A click on a line does what Enter on it does. Every
// other key, and every key while the list is closed, goes on untouched.
// The list closes when the entry changes other than by the user (the
// query empties it), when the entry loses the focus, and when the window
// moves, hides or loses its activation; it never shows when the database
// is missing, holds no station or nothing fits.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "query/partial.hpp"

class QLineEdit;
class QRect;
class QSize;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;

class PartialList : public QObject {
  Q_OBJECT

 public:
  // What the list reads from the window, on the window's thread, at each
  // character typed, and what Enter on a chosen line does.
  struct Window {
    std::function<std::string()> entryText;     // Windows-1252
    std::function<std::string()> ownLocator;    // Windows-1252
    std::function<std::string()> databasePath;
    std::function<void(const std::string& call)> choose;
  };

  // Watches `entry` (installing its event filter on it, after the window's
  // own) and `window` (its top-level widget, which owns the list and its
  // popup).
  PartialList(QLineEdit* entry, QWidget* window, Window hooks);
  ~PartialList() override;

  // The popup (object name "lb_Partial"), for tests and for the popups
  // that must not cover it: shown or not, its place, its lines and the one
  // chosen.
  QTreeWidget* Popup() const { return popup_; }

  // With a line chosen in the list shown, does what Enter on it does (the
  // list closes and its call is queried) and says true; else false and
  // nothing. For keys that act on the result of a query (F5, F6).
  bool ChooseChosen();

 signals:
  // The list was shown at a place, or closed.
  void Placed();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Edited();
  void Changed(const QString& text);
  void Apply(std::uint64_t generation, const std::string& fragment, const vistrum::PartialAnswer& answer);
  // Where the list of `size` opens (see the header's first lines).
  QRect Place(const QSize& size) const;
  void Close();
  void Choose(QTreeWidgetItem* line);
  bool Key(int key);

  QLineEdit* entry_;
  QWidget* window_;
  Window hooks_;
  QTreeWidget* popup_;
  QThread* thread_ = nullptr;  // started with the first lookup
  QObject* worker_ = nullptr;  // lives on thread_
  QString edited_;             // the entry's text after the user's last edit
  std::vector<std::string> calls_;  // the call of each line shown
  // Each lookup and each closing takes the next number; a lookup whose
  // number is no longer the latest is skipped or its result dropped.
  std::atomic<std::uint64_t> generation_{0};
};

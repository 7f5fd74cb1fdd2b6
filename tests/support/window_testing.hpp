// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window tests share: showing the window as the desktop does,
// typing as a keyboard does, and running each test inside a fresh folder of
// its own, where the window looks for its VISTRUM.INI.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QWidget>
#include <string>

#include "tests/support/test_files.hpp"

namespace window_testing {

// Shows `w` and waits for its first activation, where the window does its
// start-up work; false when it never came.
inline bool ShowActive(QWidget& w) {
  w.show();
  w.activateWindow();
  return QTest::qWaitForWindowActive(&w);
}

// Sends one key going down and up, with the character it types.
inline void Key(QWidget* widget, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(widget, &release);
}

// Types `text` into `widget` one character at a time: the key code of the
// capital, the character as typed (QTest::keyClicks takes ASCII only).
inline void Type(QWidget* widget, const QString& text) {
  for (const QChar ch : text) Key(widget, ch.toUpper().unicode(), QString(ch));
}

inline void PressEnter(QWidget* widget) { Key(widget, Qt::Key_Return, QStringLiteral("\r")); }

// A test fixture whose current folder is a fresh temporary one.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    oldCwd_ = buf;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(oldCwd_.c_str()), 0); }

  testing_files::TempDir dir;

 private:
  std::string oldCwd_;
};

}  // namespace window_testing

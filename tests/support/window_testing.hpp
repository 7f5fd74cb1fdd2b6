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
#include <array>
#include <functional>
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

// Processes events until `done` holds or `ms` have passed; whether it
// held.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

// The texts of the window's seven result labels, lb_Call to lb_QTF2.
inline std::array<QString, 7> ResultLabels(const QWidget& window) {
  static const char* const kNames[] = {"lb_Call", "lb_WWL1", "lb_QRB1", "lb_QTF1", "lb_WWL2", "lb_QRB2", "lb_QTF2"};
  std::array<QString, 7> texts;
  for (int i = 0; i < 7; ++i) {
    const QWidget* label = window.findChild<QWidget*>(QString::fromLatin1(kNames[i]));
    texts[i] = label ? label->property("text").toString() : QString();
  }
  return texts;
}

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

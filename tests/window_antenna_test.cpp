// SPDX-License-Identifier: GPL-3.0-or-later
// The window's keys for the antenna on the offscreen platform, against
// Hamlib's real rotctld with its dummy rotator: F5 and F6 (Shift: the long
// path) turn it to the bearing shown, the title says what came of it, and
// the window goes on serving while rotctld keeps it waiting.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <functional>
#include <QCoreApplication>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/rotctld.hpp"
#include "tests/support/window_testing.hpp"
#include "window/antenna_keys.hpp"
#include "window/main_window.hpp"

namespace {

using testing_files::ReadBytes;
using testing_files::WriteBytes;
using testing_support::FakeRotctld;
using testing_support::Rotctld;

using window_testing::WaitFor;

// A message in the title: first, so that Qt appends no second "Vistrum".
QString Title(const std::string& message) { return QString::fromUtf8((message + " \xE2\x80\x93 Vistrum").c_str()); }

// Bearings from vistrum-cli qrb: JO65FR to JO62QM 170, to JO66HA 18, to
// JO64DX 187 (long path 7).
class WindowAntennaTest : public window_testing::InTempDir {
 protected:
  // A new window, with a database of DL2ABC (JO62QM, JO66HA) and the
  // given ROTATOR line, shown, with `entry` queried.
  void Open(const std::string& rotatorLine, const QString& entry) {
    testing_files::WriteDatabase("calls.dat", {vistrum::MakeCallRecord("DL2ABC", "JO62QM", "JO66HA")});
    WriteBytes("VISTRUM.INI", "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=10\r\nY=10\r\n" + rotatorLine);
    window = std::make_unique<Tfm_Main>();
    ASSERT_TRUE(window_testing::ShowActive(w()));
    if (entry.isEmpty()) return;
    Entry()->setText(entry);
    window_testing::PressEnter(Entry());
  }
  Tfm_Main& w() { return *window; }
  QLineEdit* Entry() { return w().findChild<QLineEdit*>(QStringLiteral("ed_EntryField")); }
  QString Text(const char* name) { return w().findChild<QLabel*>(QString::fromLatin1(name))->text(); }
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w().windowHandle(), key, mods);
  }
  // Every control's place, size and text.
  std::map<QString, QString> Controls() {
    std::map<QString, QString> all;
    for (QWidget* c : w().findChildren<QWidget*>()) {
      const QRect g = c->geometry();
      QString text;
      if (auto* l = qobject_cast<QLabel*>(c)) text = l->text();
      if (auto* e = qobject_cast<QLineEdit*>(c)) text = e->text();
      all[c->objectName()] = QStringLiteral("%1,%2 %3x%4 %5").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(text);
    }
    return all;
  }

  std::unique_ptr<Tfm_Main> window;
};

TEST_F(WindowAntennaTest, KeysTurnToTheBearingsShown) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString entry;
    int bearing;
  } cases[] = {
      {"F6, the second station", Qt::Key_F6, Qt::NoModifier, "DL2ABC", 18},
      {"Shift+F5, the first station's long path", Qt::Key_F5, Qt::ShiftModifier, "JO64DX", 7},
      {"F5, the first station", Qt::Key_F5, Qt::NoModifier, "JO66HA", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rotctld rotctld({"--set-conf=min_az=0,max_az=360"});
    Open("Rotator=" + rotctld.address() + "\r\n", c.entry);
    const std::map<QString, QString> before = Controls();
    Press(c.key, c.mods);
    const QString turning = Title("turning to " + std::to_string(c.bearing) + "\xC2\xB0");
    EXPECT_TRUE(WaitFor([&] { return w().windowTitle() == turning; }, 5000)) << w().windowTitle().toStdString();
    EXPECT_NEAR(rotctld.WaitForAzimuth(c.bearing, 0.5, c.bearing / 6.0 + 3), c.bearing, 0.5);
    EXPECT_EQ(Controls(), before);  // no control moved, resized or changed its text
    EXPECT_EQ(w().size(), QSize(243, 126));
    EXPECT_TRUE(WaitFor([&] { return w().windowTitle() == "Vistrum"; }, AntennaKeys::kShownMs + 2000));
  }
}

TEST_F(WindowAntennaTest, ThePointsOfTheTurn) {
  Rotctld rotctld({"--set-conf=min_az=-180,max_az=180"});
  Open("Rotator=" + rotctld.address() + "\r\n", "DL2ABC");
  ASSERT_EQ(Text("lb_QTF1"), QString::fromUtf8("170\xC2\xB0"));
  // Shift+F6: 18 + 180 = 198, which a rotator of -180..180 reaches as -162.
  Press(Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_TRUE(WaitFor([&] { return w().windowTitle() == Title("turning to 198\xC2\xB0"); }, 5000))
      << w().windowTitle().toStdString();
  QTest::qWait(800);
  const double first = rotctld.Azimuth();
  QTest::qWait(500);
  EXPECT_LT(first, -0.5);
  EXPECT_LT(rotctld.Azimuth(), first);
}

TEST_F(WindowAntennaTest, NoBearingNoTurn) {
  Rotctld rotctld;
  struct Case {
    QString entry;  // queried before F5
    const char* why;
  } cases[] = {
      {"", "no query yet"},
      {"NOCALL", "Call not found"},
      {"JO65FR", "too close: \"~\""},
  };
  Open("Rotator=" + rotctld.address() + "\r\n", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (!c.entry.isEmpty()) {
      Entry()->setText(c.entry);
      window_testing::PressEnter(Entry());
    }
    const QString entry = Entry()->text();
    const std::map<QString, QString> before = Controls();
    Press(Qt::Key_F5);
    Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(w().windowTitle(), Title("no bearing to turn to"));
    EXPECT_EQ(Controls(), before);
    EXPECT_EQ(Entry()->text(), entry);
  }
  QTest::qWait(300);
  EXPECT_EQ(rotctld.Azimuth(), 0);
}

TEST_F(WindowAntennaTest, AFailureIsShownInWords) {
  const std::string closed = "127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  struct Case {
    std::string line;
    std::string title;
  } cases[] = {
      {"Rotator=" + closed + "\r\n", "cannot reach rotctld at " + closed + ": Connection refused"},
      {"Rotator=shack pi\r\n", "\"shack pi\" is no rotctld address HOST[:PORT]: the host holds \" \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Open(c.line, "JO66HA");
    Press(Qt::Key_F5);
    EXPECT_TRUE(WaitFor([&] { return w().windowTitle() == Title(c.title); }, 5000)) << w().windowTitle().toStdString();
    EXPECT_TRUE(WaitFor([&] { return w().windowTitle() == "Vistrum"; }, AntennaKeys::kShownMs + 2000));
  }
}

// A rotctld that never answers keeps the request waiting for its 2 s;
// meanwhile the window serves queries as ever, and a second key waits its
// turn rather than a second connection.
TEST_F(WindowAntennaTest, TheWindowNeverWaitsForTheNetwork) {
  FakeRotctld silent("");
  Open("Rotator=" + silent.address() + "\r\n", "JO66HA");
  Press(Qt::Key_F5);
  Press(Qt::Key_F5, Qt::ShiftModifier);
  Entry()->setText("JO62QM");
  window_testing::PressEnter(Entry());
  EXPECT_EQ(Text("lb_QTF1"), QString::fromUtf8("170\xC2\xB0"));
  EXPECT_EQ(w().windowTitle(), "Vistrum");
  QTest::qWait(500);
  EXPECT_EQ(silent.LinesRead(), 1);  // the second key not yet sent
  const QString silence = Title("rotctld at " + silent.address() + " did not answer \\dump_state within 2 s");
  EXPECT_TRUE(WaitFor([&] { return w().windowTitle() == silence; }, 5000)) << w().windowTitle().toStdString();
  w().setWindowTitle(QStringLiteral("Vistrum"));
  EXPECT_TRUE(WaitFor([&] { return w().windowTitle() == silence; }, 5000)) << w().windowTitle().toStdString();
  EXPECT_EQ(silent.LinesRead(), 2);
}

// A window closed while its request is on the way: the answer that comes
// later finds no window and is dropped.
TEST_F(WindowAntennaTest, AnAnswerAfterTheWindowIsGone) {
  FakeRotctld silent("");
  testing_files::WriteDatabase("calls.dat", {});
  WriteBytes("VISTRUM.INI", "OwnWWL=JO65FR\r\nRotator=" + silent.address() + "\r\n");
  {
    Tfm_Main gone;
    ASSERT_TRUE(window_testing::ShowActive(gone));
    auto* entry = gone.findChild<QLineEdit*>(QStringLiteral("ed_EntryField"));
    entry->setText("JO66HA");
    window_testing::PressEnter(entry);
    QTest::keyClick(gone.windowHandle(), Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return silent.LinesRead() == 1; }, 2000));
  }
  QTest::qWait(2500);  // the request's answer bound has passed: its thread has answered into nothing
  SUCCEED();
}

TEST_F(WindowAntennaTest, ExitWritesTheRotatorLineBack) {
  Open("rotator = shack-pi:4533 ! attic\r\n", "");
  QTimer::singleShot(0, [&] { QTest::keyClick(w().windowHandle(), Qt::Key_X, Qt::AltModifier); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(ReadBytes("VISTRUM.INI"), "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=10\r\nY=10\r\nRotator=shack-pi:4533\r\n");
}

}  // namespace

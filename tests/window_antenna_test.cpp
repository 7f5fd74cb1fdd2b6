// SPDX-License-Identifier: GPL-3.0-or-later
// The window's keys for the antenna on the offscreen platform, against
// Hamlib's real rotctld with its dummy rotator: F5 and F6 (Shift: the long
// path) turn it to the bearing shown, a popup beside the window says what
// came of it and follows the rotator's position, the title stays, and the
// window goes on serving while rotctld keeps it waiting.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTreeWidget>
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
#include "window/popup_place.hpp"

namespace {

using testing_files::ReadBytes;
using testing_files::WriteBytes;
using testing_support::FakeRotctld;
using testing_support::Rotctld;

using window_testing::WaitFor;

// Bearings from vistrum-cli qrb: JO65FR to JO62QM 170, to JO66HA 18, to
// JO64DX 187 (long path 7); squares narrowed as qrb narrows them: JO85 to
// JO85AS, 87.
class WindowAntennaTest : public window_testing::InTempDir {
 protected:
  // A new window, with a database of DL2ABC (JO62QM, JO66HA), DL3ABC (the
  // square JO85) and DL4ABC (JO66, beside the own square), and the given
  // ROTATOR line, shown, with `entry` queried.
  void Open(const std::string& rotatorLine, const QString& entry, const std::string& place = "X=10\r\nY=10\r\n") {
    testing_files::WriteDatabase("calls.dat", {vistrum::MakeCallRecord("DL2ABC", "JO62QM", "JO66HA"),
                                               vistrum::MakeCallRecord("DL3ABC", "JO85", ""),
                                               vistrum::MakeCallRecord("DL4ABC", "JO66", "")});
    WriteBytes("VISTRUM.INI", "File=calls.dat\r\nOwnWWL=JO65FR\r\n" + place + rotatorLine);
    window = std::make_unique<Tfm_Main>();
    ASSERT_TRUE(window_testing::ShowActive(w()));
    if (entry.isEmpty()) return;
    Entry()->setText(entry);
    window_testing::PressEnter(Entry());
  }
  Tfm_Main& w() { return *window; }
  QLineEdit* Entry() { return w().findChild<QLineEdit*>(QStringLiteral("ed_EntryField")); }
  QLabel* Popup() { return w().findChild<QLabel*>(QStringLiteral("lb_Rotator")); }
  QString Text(const char* name) { return w().findChild<QLabel*>(QString::fromLatin1(name))->text(); }
  std::string Shown() { return Popup()->isVisible() ? Popup()->text().toStdString() : std::string(); }
  // Waits until the popup shows `text`; what it showed last.
  std::string WaitForPopup(const std::string& text, int ms = 5000) {
    WaitFor([&] { return Shown() == text; }, ms);
    return Shown();
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w().windowHandle(), key, mods);
  }
  // Every control's place, size and text (the popups, windows of their
  // own, left out).
  std::map<QString, QString> Controls() {
    std::map<QString, QString> all;
    for (QWidget* c : w().findChildren<QWidget*>()) {
      if (c->isWindow()) continue;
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

TEST_F(WindowAntennaTest, KeysTurnAndThePopupFollowsTheRotator) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString entry;
    std::string target;
    int bearing;
  } cases[] = {
      {"F6, the second station", Qt::Key_F6, Qt::NoModifier, "DL2ABC", "DL2ABC JO66HA (second locator), short path", 18},
      {"Shift+F5, the first station's long path", Qt::Key_F5, Qt::ShiftModifier, "JO64DX", "JO64DX, long path", 7},
      {"F5, the first station", Qt::Key_F5, Qt::NoModifier, "JO66HA", "JO66HA, short path", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rotctld rotctld({"--set-conf=min_az=0,max_az=360"});
    Open("Rotator=" + rotctld.address() + "\r\n", c.entry);
    const std::map<QString, QString> before = Controls();
    Press(c.key, c.mods);
    const std::string bearing = std::to_string(c.bearing);
    const std::string turning = c.target + "\nturning to " + bearing + "\xC2\xB0: azimuth " + bearing + " sent\n";
    // Arrived: within a degree of the azimuth sent, at the position p gave.
    EXPECT_TRUE(WaitFor([&] { return Shown().rfind(turning + "arrived at ", 0) == 0; }, c.bearing * 1000 / 6 + 4000))
        << Shown();
    const std::string arrived = Shown().substr(turning.size() + std::string("arrived at ").size());
    EXPECT_NEAR(std::stod(arrived), c.bearing, AntennaKeys::kArrivedDegrees) << arrived;
    EXPECT_NEAR(rotctld.Azimuth(), c.bearing, AntennaKeys::kArrivedDegrees);
    EXPECT_EQ(w().windowTitle(), "Vistrum");
    EXPECT_EQ(Controls(), before);  // no control moved, resized or changed its text
    EXPECT_EQ(w().size(), QSize(243, 126));
    EXPECT_TRUE(w().isActiveWindow());
    EXPECT_TRUE(Entry()->hasFocus());
    EXPECT_TRUE(WaitFor([&] { return !Popup()->isVisible(); }, AntennaKeys::kShownMs + 2000));
  }
}

TEST_F(WindowAntennaTest, ThePositionOnTheWayAndASquareRecord) {
  // DL3ABC's square JO85 is narrowed to JO85AS, 87 degrees: the popup says
  // so and shows the position on the way, at most two answers a second.
  Rotctld rotctld({"--set-conf=min_az=-180,max_az=180"});
  Open("Rotator=" + rotctld.address() + "\r\n", "DL3ABC");
  Press(Qt::Key_F5);
  const std::string head = "DL3ABC JO85, narrowed to JO85AS, short path\nturning to 87\xC2\xB0: azimuth 87 sent\n";
  EXPECT_TRUE(WaitFor([&] { return Shown().rfind(head + "at ", 0) == 0; }, 5000)) << Shown();
  EXPECT_EQ(w().windowTitle(), "Vistrum");
  // Stopped on the way: the same position for two seconds is the end.
  EXPECT_EQ(rotctld.Ask("S"), "RPRT 0\n");
  EXPECT_TRUE(WaitFor([&] { return Shown().rfind(head + "stopped at ", 0) == 0; }, 5000)) << Shown();
  // Shift+F6 ends that: 18 + 180 = 198, which -180..180 reaches as -162.
  Entry()->setText("DL2ABC");
  window_testing::PressEnter(Entry());
  Press(Qt::Key_F6, Qt::ShiftModifier);
  const std::string next = "DL2ABC JO66HA (second locator), long path\nturning to 198\xC2\xB0: azimuth -162 sent\n";
  EXPECT_TRUE(WaitFor([&] { return Shown().rfind(next + "at ", 0) == 0; }, 5000)) << Shown();
  QTest::qWait(800);
  const double first = rotctld.Azimuth();
  QTest::qWait(500);
  EXPECT_LT(rotctld.Azimuth(), first);
}

TEST_F(WindowAntennaTest, NoBearingNoTurn) {
  Rotctld rotctld;
  struct Case {
    QString entry;  // queried before F5
    std::string shown;
  } cases[] = {
      {"", "no station queried: no bearing to turn to"},
      {"NOCALL", "no bearing to turn to\n\"NOCALL\": call not found"},
      {"JO65FR", "no bearing to turn to\nJO65FR lies closer than about 1.5 km to JO65FR: the window shows no bearing for it"},
      {"DL4ABC", "no bearing to turn to\nDL4ABC's first locator JO66 borders the own square JO65: a sub-square narrowed "
                 "from it lies at the own square's edge, no bearing to the station"},
      {"JO66", "no bearing to turn to\nJO66 borders the own square JO65: a sub-square narrowed from it lies at the own "
               "square's edge, no bearing to the station"},
  };
  Open("Rotator=" + rotctld.address() + "\r\n", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    if (!c.entry.isEmpty()) {
      Entry()->setText(c.entry);
      window_testing::PressEnter(Entry());
    }
    const QString entry = Entry()->text();
    const std::map<QString, QString> before = Controls();
    Press(Qt::Key_F5);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(w().windowTitle(), "Vistrum");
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
    std::string shown;
  } cases[] = {
      {"Rotator=" + closed + "\r\n", "JO66HA, short path\nturning to 18\xC2\xB0 through rotctld at " + closed +
                                         "\ncannot reach rotctld at " + closed + ": Connection refused"},
      {"Rotator=shack pi\r\n",
       "JO66HA, short path\n\"shack pi\" is no rotctld address HOST[:PORT]: the host holds \" \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Open(c.line, "JO66HA");
    Press(Qt::Key_F5);
    EXPECT_EQ(WaitForPopup(c.shown), c.shown);
    EXPECT_EQ(w().windowTitle(), "Vistrum");
    EXPECT_TRUE(WaitFor([&] { return !Popup()->isVisible(); }, AntennaKeys::kShownMs + 2000));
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
  const std::string silence = "JO66HA, long path\nturning to 198\xC2\xB0 through rotctld at " + silent.address() +
                              "\nrotctld at " + silent.address() + " did not answer \\dump_state within 2 s";
  EXPECT_EQ(WaitForPopup(silence, 6000), silence);
  EXPECT_EQ(silent.LinesRead(), 2);
}

// F5 with a line chosen in the list of partial calls queries that line's
// call first, as Enter would, and turns there; the popup never covers the
// list, wherever the window stands.
TEST_F(WindowAntennaTest, TheChosenPartialCallAndTheListKeptClear) {
  Rotctld rotctld({"--set-conf=min_az=0,max_az=360"});
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const std::string foot = "X=" + std::to_string(screen.right() - 250) + "\r\nY=" + std::to_string(screen.bottom() - 140) + "\r\n";
  for (const std::string& place : {std::string("X=10\r\nY=10\r\n"), foot}) {
    SCOPED_TRACE(place);
    Open("Rotator=" + rotctld.address() + "\r\n", "JO66HA", place);
    auto* list = w().findChild<QTreeWidget*>(QStringLiteral("lb_Partial"));
    window_testing::Type(Entry(), "dl2");
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    window_testing::Key(Entry(), Qt::Key_Down, QString());
    Press(Qt::Key_F5);
    EXPECT_EQ(Text("lb_Call"), "DL2ABC");  // queried first
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Shown().substr(0, Shown().find('\n')), "DL2ABC JO62QM, short path");
    // With the list open again, the popup stands clear of it.
    window_testing::Type(Entry(), "dl2");
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    EXPECT_TRUE(Popup()->isVisible());
    EXPECT_FALSE(Popup()->geometry().intersects(list->geometry()))
        << Popup()->geometry().x() << "," << Popup()->geometry().y() << " " << list->geometry().x() << ","
        << list->geometry().y();
    EXPECT_TRUE(screen.contains(Popup()->geometry()));
    EXPECT_TRUE(Entry()->hasFocus());
    Press(Qt::Key_S, Qt::ControlModifier);  // nothing: the rotator turns on
    QTest::keyClick(Entry(), Qt::Key_Escape);
  }
}

// At the screen's bottom right corner the list of partial calls opens to
// the window's left and rises above its top (as on a 1024x768 X11 screen):
// where no place beside the window is free, the popup still lies on the
// screen clear of the list, and over none of the window.
TEST(PopupPlace, ClearOfTheListAtTheScreensCorner) {
  const QRect screen(0, 0, 1024, 768);
  const QSize size(300, 36);
  struct Case {
    const char* name;
    QRect window, list;
  } cases[] = {
      {"by the corner", QRect(773, 565, 243, 126), QRect(558, 550, 215, 132)},
      {"in the corner", QRect(781, 642, 243, 126), QRect(566, 627, 215, 132)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect place = PopupPlace(BesideWindow(c.window, size, c.window.top(), c.window.left()), screen, c.window, {c.list});
    EXPECT_TRUE(screen.contains(place));
    EXPECT_FALSE(place.intersects(c.list)) << place.x() << "," << place.y();
    EXPECT_FALSE(place.intersects(c.window)) << place.x() << "," << place.y();
  }
}

TEST_F(WindowAntennaTest, ExitWritesTheRotatorLineBack) {
  Open("rotator = shack-pi:4533 ! attic\r\n", "");
  QTimer::singleShot(0, [&] { QTest::keyClick(w().windowHandle(), Qt::Key_X, Qt::AltModifier); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(ReadBytes("VISTRUM.INI"), "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=10\r\nY=10\r\nRotator=shack-pi:4533\r\n");
}

}  // namespace

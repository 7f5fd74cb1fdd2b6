// SPDX-License-Identifier: GPL-3.0-or-later
// The window following WSJT-X (a FOLLOW line) on the offscreen platform:
// a Status sent by the tests' own sender shows the labels a typed query
// shows; a query being typed is never overwritten; without a FOLLOW line
// there is no socket and no timer; Exit keeps the line. Figures are
// vistrum-cli qrb's from JO65FR: JO62QM 362 km 170, JO62QN 358 km 170,
// JO63FX 195 km 180.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/window_testing.hpp"
#include "tests/support/wsjtx_sender.hpp"
#include "window/following.hpp"
#include "window/main_window.hpp"

namespace {

using testing_files::ReadBytes;
using testing_files::WriteBytes;

using window_testing::WaitFor;

std::string Status(const std::string& call, const std::string& grid) {
  testing_support::StatusFields f;
  f.dxCall = call;
  f.dxGrid = grid;
  return testing_support::StatusDatagram(f);
}

class WindowFollowTest : public window_testing::InTempDir {
 protected:
  // A window with a database of DL1ABC (JO62QM, JO62PL) and `lines` after
  // the own locator, shown.
  void Open(const std::string& lines) {
    testing_files::WriteDatabase("calls.dat", {vistrum::MakeCallRecord("DL1ABC", "JO62QM", "JO62PL")});
    WriteBytes("VISTRUM.INI", "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=10\r\nY=10\r\n" + lines);
    window = std::make_unique<Tfm_Main>();
    ASSERT_TRUE(window_testing::ShowActive(*window));
  }
  // Following on a free port.
  void OpenFollowing() {
    port = testing_support::FreeUdpPort();
    Open("Follow=127.0.0.1:" + std::to_string(port) + "\r\n");
  }
  QLineEdit* Entry() { return window->findChild<QLineEdit*>(QStringLiteral("ed_EntryField")); }
  std::array<QString, 7> Labels() { return window_testing::ResultLabels(*window); }
  // The labels after `entry` is typed into the emptied entry and Enter
  // pressed.
  std::array<QString, 7> TypedLabels(const QString& entry) {
    Entry()->clear();
    window_testing::Type(Entry(), entry);
    window_testing::PressEnter(Entry());
    return Labels();
  }
  void Send(const std::string& datagram) const { testing_support::SendDatagram(datagram, port); }

  std::unique_ptr<Tfm_Main> window;
  std::uint16_t port = 0;
};

TEST_F(WindowFollowTest, AStatusShowsWhatATypedQueryShows) {
  struct Case {
    std::string call, grid;
    QString typed;  // what the user would type for the same labels
    QString wwl1, qrb1;
  };
  const Case cases[] = {
      {"DL1ABC", "JO62QN", "JO62QN", "JO62QN", "358 km"},  // a locator not the record's first: the locator
      {"DL1ABC", "JO62", "DL1ABC", "JO62QM", "362 km"},    // refined to the record's first: the call
      {"SM5XYZ", "JO63", "JO63", "JO63FX", "195 km"},      // a square, narrowed by the query
      {"SM5XYZ", "", "SM5XYZ", "", ""},                    // no locator: the call, not found
  };
  OpenFollowing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call + " " + c.grid);
    Send(Status(c.call, c.grid));
    ASSERT_TRUE(WaitFor([&] { return Labels()[1] == c.wwl1 && Labels()[2] == c.qrb1; }, 3000))
        << Labels()[0].toStdString() << " " << Labels()[1].toStdString();
    const std::array<QString, 7> shown = Labels();
    const QString left = Entry()->text();  // as the query leaves it: empty, or a call not found
    EXPECT_EQ(shown, TypedLabels(c.typed));
    EXPECT_EQ(left, Entry()->text());
  }
  EXPECT_EQ(Labels()[0], QStringLiteral("Call not found"));
}

TEST_F(WindowFollowTest, AQueryBeingTypedIsNeverOverwritten) {
  OpenFollowing();
  Send(Status("DL1ABC", "JO62QN"));
  ASSERT_TRUE(WaitFor([&] { return Labels()[1] == QStringLiteral("JO62QN"); }, 3000));
  // The user starts typing: a change waits.
  window_testing::Type(Entry(), QStringLiteral("jo"));
  Send(Status("DL1ABC", "JO63"));
  QTest::qWait(1000);
  EXPECT_EQ(Entry()->text(), QStringLiteral("JO"));
  EXPECT_EQ(Labels()[1], QStringLiteral("JO62QN"));
  // Erased again: the change waiting is typed.
  window_testing::Key(Entry(), Qt::Key_Backspace, QString());
  window_testing::Key(Entry(), Qt::Key_Backspace, QString());
  EXPECT_TRUE(WaitFor([&] { return Labels()[1] == QStringLiteral("JO63FX"); }, 3000));
  // A query the user runs while a change waits is newer: it stays.
  window_testing::Type(Entry(), QStringLiteral("dl1abc"));
  Send(Status("SM5XYZ", "JO62QN"));
  QTest::qWait(1000);
  window_testing::PressEnter(Entry());
  QTest::qWait(300);
  EXPECT_EQ(Labels()[0], QStringLiteral("DL1ABC"));
  EXPECT_EQ(Entry()->text(), QString());
  // The next change is followed again.
  Send(Status("SM5XYZ", "JO62QM"));
  EXPECT_TRUE(WaitFor([&] { return Labels()[1] == QStringLiteral("JO62QM") && Labels()[0].isEmpty(); }, 3000))
      << Labels()[0].toStdString();
}

TEST_F(WindowFollowTest, NoSocketAndNoTimerWithoutAFollowLine) {
  Open("");
  EXPECT_EQ(window->findChild<Following*>(), nullptr);
  EXPECT_EQ(window->findChild<QSocketNotifier*>(), nullptr);
  window.reset();
  // An address that is none, one of no interface here, or a port taken:
  // no socket, no timer either, and the reason for standard error.
  const std::uint16_t taken = testing_support::FreeUdpPort();
  const wsjtx_udp::Listener other = wsjtx_udp::Listener::Open(*wsjtx_udp::ParseListenAddress("127.0.0.1:" + std::to_string(taken)));
  ASSERT_TRUE(other);
  for (const std::string& line : {std::string("Follow=localhost\r\n"), std::string("Follow=192.0.2.254:2237\r\n"),
                                  "Follow=127.0.0.1:" + std::to_string(taken) + "\r\n"}) {
    SCOPED_TRACE(line);
    Open(line);
    const Following* following = window->findChild<Following*>();
    ASSERT_NE(following, nullptr);
    EXPECT_NE(following->Failure(), "");
    EXPECT_EQ(following->findChild<QSocketNotifier*>(), nullptr);
    EXPECT_EQ(following->findChild<QTimer*>(), nullptr);
  }
}

TEST_F(WindowFollowTest, ExitKeepsTheFollowLine) {
  OpenFollowing();
  const std::string settings = "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=10\r\nY=10\r\nFollow=127.0.0.1:" +
                               std::to_string(port) + "\r\n";
  window->bt_ExitClick();
  EXPECT_EQ(ReadBytes("VISTRUM.INI"), settings);
}

}  // namespace

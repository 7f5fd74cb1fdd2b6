// SPDX-License-Identifier: GPL-3.0-or-later
// The window following WSJT-X on a real X server (Xvfb, on Qt's xcb
// platform): a Status sent by the tests' own sender, byte for byte as
// WSJT-X writes it, shows in the window the labels a typed query shows,
// while another window keeps the focus: the window never raises itself.
// Figures are vistrum-cli qrb's from JO65FR: JO62QM 362 km 170.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/window_testing.hpp"
#include "tests/support/wsjtx_sender.hpp"
#include "tests/support/xvfb.hpp"
#include "window/main_window.hpp"

namespace {

bool gOnX11 = false;  // the X server started and Qt runs on it

using window_testing::ResultLabels;

class WindowX11Follow : public window_testing::InTempDir {};

TEST_F(WindowX11Follow, AStatusShowsTheLabelsOfATypedQueryWithoutRaisingTheWindow) {
  if (!gOnX11) GTEST_SKIP() << "Xvfb did not start";
  const std::uint16_t port = testing_support::FreeUdpPort();
  testing_files::WriteDatabase("calls.dat", {vistrum::MakeCallRecord("DL1ABC", "JO62QM", "JO62PL")});
  testing_files::WriteBytes("VISTRUM.INI", "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=10\r\nY=10\r\nFollow=127.0.0.1:" +
                                               std::to_string(port) + "\r\n");
  Tfm_Main window;
  ASSERT_TRUE(window_testing::ShowActive(window));
  // Another program's window takes the focus, as WSJT-X's has it while
  // the operator picks a station.
  QWidget other;
  other.setGeometry(400, 300, 200, 100);
  ASSERT_TRUE(window_testing::ShowActive(other));

  testing_support::StatusFields f;
  f.dxCall = "DL1ABC";
  f.dxGrid = "JO62";
  testing_support::SendDatagram(testing_support::StatusDatagram(f), port);
  window_testing::WaitFor([&] { return !ResultLabels(window)[0].isEmpty(); });
  const std::array<QString, 7> followed = ResultLabels(window);
  EXPECT_EQ(followed[0], QStringLiteral("DL1ABC"));
  EXPECT_EQ(followed[1], QStringLiteral("JO62QM"));
  EXPECT_EQ(followed[2], QStringLiteral("362 km"));
  EXPECT_EQ(followed[3], QString::fromUtf8("170\xC2\xB0"));
  EXPECT_EQ(QApplication::activeWindow(), &other);
  EXPECT_FALSE(window.isActiveWindow());

  // The same query typed, as the user types it.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* entry = window.findChild<QLineEdit*>(QStringLiteral("ed_EntryField"));
  window_testing::Type(entry, QStringLiteral("dl1abc"));
  window_testing::PressEnter(entry);
  EXPECT_EQ(ResultLabels(window), followed);
}

}  // namespace

// Xvfb for the whole program, Qt on it; the tests skip when it does not
// start.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testing_support::Xvfb x;
  if (!x.Display().empty()) {
    ::setenv("DISPLAY", x.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    gOnX11 = true;
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The window program on a real X server (Xvfb), driven through xdotool as a
// user's keyboard drives it, turning Hamlib's real dummy rotator: a
// locator queried, F5 pressed, the dummy turning to its bearing, a popup
// beside the window saying so without taking the focus, the title the
// caption alone; a call queried, Shift+F6 turning to its second locator's
// long path; Exit writing the Rotator line back.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/rotctld.hpp"
#include "tests/support/test_files.hpp"
#include "tests/support/started.hpp"
#include "tests/support/xvfb.hpp"

namespace {

using testing_files::ReadBytes;
using testing_files::RunResult;
using testing_files::TempDir;
using testing_files::WriteBytes;
using testing_support::OnPath;

// xdotool with `args` on `display`; its output without the last line end.
std::string XdoTool(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), {"/usr/bin/env", "DISPLAY=" + display, OnPath("xdotool")});
  RunResult r = testing_files::Run(args);
  while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}

// Polls `probe` every 100 ms until it gives `wanted` or `seconds` pass;
// returns what it gave last.
template <typename Probe>
std::string PollFor(Probe probe, const std::string& wanted, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  std::string got = probe();
  while (got != wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got = probe();
  }
  return got;
}

TEST(WindowOnX11, F5AndShiftF6TurnTheDummyRotator) {
  if (OnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  testing_support::Xvfb x;
  if (x.Display().empty()) GTEST_SKIP() << "Xvfb did not start";
  testing_support::Rotctld rotctld({"--set-conf=min_az=0,max_az=360"});
  TempDir dir;
  // From JO65FR: JO62QM at 170 degrees, JO66HA at 18.
  testing_files::WriteDatabase(dir.File("calls.dat"), {vistrum::MakeCallRecord("DL2ABC", "JO62QM", "JO66HA")});
  const std::string settings = "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=300\r\nY=200\r\nRotator=" + rotctld.address() + "\r\n";
  WriteBytes(dir.File("VISTRUM.INI"), settings);
  testing_support::Started vistrum({VISTRUM_WINDOW_PROGRAM}, dir.path(),
                                   {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb"});

  const std::string id =
      XdoTool(x.Display(), {"search", "--sync", "--onlyvisible", "--name", "^Vistrum$"});
  ASSERT_FALSE(id.empty());
  const auto place = [&] {
    const std::string geometry = XdoTool(x.Display(), {"getwindowgeometry", id});
    const std::size_t at = geometry.find("Position: ");
    return at == std::string::npos ? geometry : geometry.substr(at + 10, geometry.find(' ', at + 10) - at - 10);
  };
  // The start-up work, on the first activation, has read the settings.
  ASSERT_EQ(PollFor(place, "300,200", 5), "300,200");

  XdoTool(x.Display(), {"type", "--delay", "20", "jo66ha"});
  XdoTool(x.Display(), {"key", "Return"});
  XdoTool(x.Display(), {"key", "F5"});
  // The popup, a window of its own beside the window, says what comes of
  // it; the title stays the caption, and the focus stays in the window.
  const auto popup = [&] {
    return XdoTool(x.Display(), {"search", "--onlyvisible", "--name", "^Vistrum rotator$"});
  };
  const std::string shown = PollFor([&] { return popup().empty() ? std::string() : std::string("shown"); }, "shown", 5);
  ASSERT_EQ(shown, "shown");
  const std::string popupId = popup();
  const auto title = [&] { return XdoTool(x.Display(), {"getwindowname", id}); };
  EXPECT_EQ(title(), "Vistrum");
  EXPECT_EQ(XdoTool(x.Display(), {"getwindowfocus", "-f"}), id);
  const auto placeOf = [&](const std::string& window) {
    const std::string geometry = XdoTool(x.Display(), {"getwindowgeometry", window});
    const std::size_t at = geometry.find("Position: ");
    return geometry.substr(at + 10, geometry.find(' ', at + 10) - at - 10);
  };
  // To the window's right (243 pixels wide at 300,200, no frame without a
  // window manager), its top at the window's.
  EXPECT_EQ(placeOf(popupId), "543,200");
  EXPECT_NEAR(rotctld.WaitForAzimuth(18, 0.5, 18 / 6.0 + 3), 18, 0.5);
  // Closed a while after the rotator arrived.
  EXPECT_EQ(PollFor([&] { return popup().empty() ? std::string("closed") : std::string(); }, "closed", 10), "closed");
  EXPECT_EQ(title(), "Vistrum");

  // 18 + 180: the dummy turns on from 18 towards 198, while the keys go on
  // to the window: a query typed meanwhile runs.
  XdoTool(x.Display(), {"type", "--delay", "20", "dl2abc"});
  XdoTool(x.Display(), {"key", "Return"});
  XdoTool(x.Display(), {"key", "shift+F6"});
  ASSERT_EQ(PollFor([&] { return popup().empty() ? std::string() : std::string("shown"); }, "shown", 5), "shown");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double first = rotctld.Azimuth();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GT(first, 18.5);
  EXPECT_GT(rotctld.Azimuth(), first);
  EXPECT_EQ(XdoTool(x.Display(), {"getwindowfocus", "-f"}), id);
  EXPECT_EQ(title(), "Vistrum");

  XdoTool(x.Display(), {"key", "alt+x"});
  EXPECT_EQ(vistrum.WaitForEnd(10), 0);
  EXPECT_EQ(ReadBytes(dir.File("VISTRUM.INI")), settings);
}

}  // namespace

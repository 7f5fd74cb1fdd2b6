// SPDX-License-Identifier: GPL-3.0-or-later
// The window program as the desktop starts it: the test for a display made
// before Qt starts, the program without one, and the menu's launcher
// vistrum-menu with its own settings folder.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.hpp"
#include "tests/support/xvfb.hpp"
#include "text/text.hpp"
#include "window/display.hpp"

namespace {

using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;

TEST(WindowCanOpen, DecidesFromTheEnvironment) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool canOpen;
  };
  // Qt's own reading of QT_QPA_PLATFORM: a ";" list tried in turn, options
  // after ":", names in any case, empty parts skipped.
  const Case cases[] = {
      {"", "", "", false},  // Qt's default platform needs a display
      {"", ":0", "", true},
      {"", "", "wayland-0", true},
      {"xcb", "", "", false},
      {"XCB", "", "", false},
      {"wayland", "", "", false},
      {"wayland-egl", "", "", false},
      {"wayland;xcb", "", "", false},
      {"xcb:nograb", "", "", false},
      {";;", "", "", false},
      {"offscreen", "", "", true},
      {"offscreen:fontengine=freetype", "", "", true},
      {"minimal", "", "", true},
      {"vnc:size=800x600", "", "", true},
      {"linuxfb", "", "", true},
      {"eglfs", "", "", true},
      {"wayland;offscreen", "", "", true},  // Qt falls back to offscreen
      {":offscreen", "", "", true},
      {"nosuchplatform", "", "", true},  // Qt reports that one itself
      {"xcb", ":0", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + c.platform + " DISPLAY=" + c.display +
                 " WAYLAND_DISPLAY=" + c.wayland);
    EXPECT_EQ(vistrum::WindowCanOpen({c.platform, c.display, c.wayland, "", "", ""}), c.canOpen);
  }
}

TEST(OnlyX11, WhenQtTriesNothingButXcb) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    const char* session;
    bool onlyX11;
  };
  const Case cases[] = {
      {"", ":0", "", "", true},
      {"", ":0", "", "x11", true},
      {"xcb", ":0", "", "", true},
      {"XCB:nograb", ":0", "", "", true},
      {";xcb;", ":0", "", "", true},
      {"", "", "", "", false},               // no display named: WindowCanOpen's case
      {"", ":0", "wayland-0", "", false},    // Qt may take wayland
      {"", ":0", "", "wayland", false},      // Qt prefers wayland in a wayland session
      {"xcb;offscreen", ":0", "", "", false},  // Qt falls back to offscreen
      {"wayland;xcb", ":0", "", "", false},
      {"offscreen", ":0", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + c.platform + " DISPLAY=" + c.display + " WAYLAND_DISPLAY=" +
                 c.wayland + " XDG_SESSION_TYPE=" + c.session);
    EXPECT_EQ(vistrum::OnlyX11({c.platform, c.display, c.wayland, c.session, "", ""}), c.onlyX11);
  }
}

TEST(OnlyWayland, WhenQtTriesWaylandAndNothingThatCouldWork) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    const char* socket;
    bool onlyWayland;
  };
  const Case cases[] = {
      {"", "", "wayland-0", "", true},
      {"wayland", "", "wayland-0", "", true},
      {"wayland-egl;xcb", "", "wayland-0", "", true},  // xcb cannot work without DISPLAY
      {"", ":0", "wayland-0", "", false},              // XWayland: Qt may fall back to xcb
      {"", "", "", "", false},                         // nothing named: WindowCanOpen's case
      {"", "", "wayland-0", "5", false},               // a connection handed down
      {"wayland;offscreen", "", "wayland-0", "", false},
      {"offscreen", "", "wayland-0", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + c.platform + " DISPLAY=" + c.display + " WAYLAND_DISPLAY=" +
                 c.wayland + " WAYLAND_SOCKET=" + c.socket);
    EXPECT_EQ(vistrum::OnlyWayland({c.platform, c.display, c.wayland, "", "/run/user/1000", c.socket}), c.onlyWayland);
  }
}

TEST(WaylandProblem, FindsTheSocketAsLibwaylandDoes) {
  TempDir dir;
  WriteBytes(dir.File("file"), "");
  const std::string listening = dir.File("wayland-7");
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  listening.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  struct Case {
    std::string wayland, runtime, why;
  };
  const Case cases[] = {
      {"wayland-7", dir.path(), ""},
      {listening, "", ""},  // an absolute path needs no XDG_RUNTIME_DIR
      {"wayland-9", dir.path(), "no socket \"" + dir.File("wayland-9") + "\" (no compositor runs there)"},
      {"wayland-7", "", "XDG_RUNTIME_DIR, the folder of its socket, is not set"},
      {"file", dir.path(), "nothing listens on \"" + dir.File("file") + "\""},
      {std::string(120, 'w'), dir.path(), "its socket's path " + vistrum::Quoted(dir.File(std::string(120, 'w'))) + " is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wayland + " in " + c.runtime);
    EXPECT_EQ(vistrum::WaylandProblem({"", "", c.wayland, "", c.runtime, ""}), c.why);
  }
  ::close(server);
}

// `env` with the display variables removed, then `settings` (NAME=VALUE),
// then the program and its arguments.
std::vector<std::string> WithoutDisplay(std::vector<std::string> settings, std::vector<std::string> command) {
  std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
  argv.insert(argv.end(), settings.begin(), settings.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

TEST(WindowProgram, WithoutDisplaySaysSoForAnyArguments) {
  const std::vector<std::vector<std::string>> arguments = {{}, {"--help"}, {"--version"}, {"-platform", "xcb"}, {"x", "--"}};
  for (const auto& args : arguments) {
    std::vector<std::string> command = {VISTRUM_WINDOW_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const auto run = testing_files::Run(WithoutDisplay({}, command));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(vistrum::kNoDisplayMessage) + "\n");
    EXPECT_EQ(run.out, "");
  }
  // The same for a platform list of display servers only.
  const auto run = testing_files::Run(WithoutDisplay({"QT_QPA_PLATFORM=wayland;xcb"}, {VISTRUM_WINDOW_PROGRAM}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string(vistrum::kNoDisplayMessage) + "\n");
}

TEST(WindowProgram, AnXDisplayThatCannotBeOpenedIsOneLine) {
  // Display 4173 has no server (its socket is checked for), and a name
  // without a colon is no display name.
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X4173"));
  const struct {
    const char* display;
    const char* why;
  } cases[] = {
      {":4173", "no X server accepted the connection (none runs there, or it refused this user)"},
      {"nonsense", "it is not a display name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    for (const char* platform : {"", "xcb"}) {
      const auto run = testing_files::Run(
          WithoutDisplay({std::string("DISPLAY=") + c.display, std::string("QT_QPA_PLATFORM=") + platform,
                          "XDG_SESSION_TYPE=x11"},
                         {VISTRUM_WINDOW_PROGRAM}));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, vistrum::UnreachableDisplayMessage(c.display, c.why) + "\n");
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_EQ(vistrum::UnreachableDisplayMessage(":97", "why"),
            "vistrum: cannot open the X display \":97\" that DISPLAY names: why; vistrum-cli works in a terminal");
}

// A Wayland display that is not there, with no X display to fall back to:
// one line and status 1, not Qt's abort (status 134).
TEST(WindowProgram, AWaylandDisplayThatCannotBeOpenedIsOneLine) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  for (const char* platform : {"", "wayland"}) {
    SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + platform);
    const auto run = testing_files::Run(WithoutDisplay({"WAYLAND_DISPLAY=wayland-4173", "XDG_RUNTIME_DIR=" + dir.path(),
                                                        std::string("QT_QPA_PLATFORM=") + platform},
                                                       {VISTRUM_WINDOW_PROGRAM}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, vistrum::UnreachableWaylandMessage(
                           "wayland-4173", "no socket \"" + dir.File("wayland-4173") + "\" (no compositor runs there)") +
                           "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(vistrum::UnreachableWaylandMessage("wayland-9", "why"),
            "vistrum: cannot open the Wayland display \"wayland-9\" that WAYLAND_DISPLAY names: why; vistrum-cli works "
            "in a terminal");
}

// A running X server asked for a screen it does not have (":N.5" of a
// server with screen 0 alone): one line and status 1, not Qt's abort.
TEST(WindowProgram, AMissingScreenOfARunningServerIsOneLine) {
  testing_support::Xvfb server;
  if (server.Display().empty()) GTEST_SKIP() << "Xvfb did not start";
  EXPECT_EQ(vistrum::X11Problem(server.Display()), "");
  EXPECT_EQ(vistrum::X11Problem(server.Display() + ".0"), "");
  const std::string display = server.Display() + ".5";
  EXPECT_EQ(vistrum::X11Problem(display), "the X server has no such screen");
  const auto run = testing_files::Run(WithoutDisplay({"DISPLAY=" + display}, {VISTRUM_WINDOW_PROGRAM}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, vistrum::UnreachableDisplayMessage(display, "the X server has no such screen") + "\n");
  EXPECT_EQ(run.out, "");
}

// The words of a command's standard output.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (c == ' ' || c == '\n' || c == ',' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// On a real X server, the window asks its window manager for a fixed
// window: minimum and maximum size 243 x 126 (WM_NORMAL_HINTS), and Motif
// hints whose functions are move, minimise and close alone, without resize
// or maximise (Qt's own hints ask for resize, which keeps a maximise
// button in window managers that read them), and whose decorations have
// no maximise button and no resize handles.
TEST(WindowProgram, AFixedWindowAsksForNoMaximiseOnX11) {
  testing_support::Xvfb server;
  if (server.Display().empty()) GTEST_SKIP() << "Xvfb did not start";
  TempDir dir;
  WriteBytes(dir.File("VISTRUM.INI"), "File=\r\nOwnWWL=JO65FR\r\n");
  const pid_t window = ::fork();
  ASSERT_GE(window, 0);
  if (window == 0) {
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::execl(VISTRUM_WINDOW_PROGRAM, VISTRUM_WINDOW_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto ids = testing_files::Run({"/usr/bin/env", "DISPLAY=" + server.Display(), "timeout", "10", "xdotool",
                                       "search", "--sync", "--onlyvisible", "--class", "vistrum"});
  std::string motif, normal;
  for (const std::string& id : Words(ids.out)) {
    const auto hints = testing_files::Run(
        {"/usr/bin/env", "DISPLAY=" + server.Display(), "xprop", "-id", id, "_MOTIF_WM_HINTS", "WM_NORMAL_HINTS"});
    if (hints.out.find("_MOTIF_WM_HINTS(") != std::string::npos) {
      motif = hints.out.substr(0, hints.out.find('\n'));
      normal = hints.out;
    }
  }
  ::kill(window, SIGTERM);
  ::waitpid(window, nullptr, 0);
  ASSERT_NE(motif, "") << "no window of class vistrum with Motif hints: " << ids.out << ids.err;
  const std::vector<std::string> words = Words(motif.substr(motif.find('=') + 1));
  ASSERT_EQ(words.size(), 5u) << motif;
  const unsigned long flags = std::stoul(words[0], nullptr, 16);
  const unsigned long functions = std::stoul(words[1], nullptr, 16);
  const unsigned long decorations = std::stoul(words[2], nullptr, 16);
  EXPECT_EQ(flags & 3, 3u) << motif;            // functions and decorations given
  EXPECT_EQ(functions, 4u | 8u | 32u) << motif;  // move, minimise, close
  EXPECT_EQ(decorations & (4u | 64u), 0u) << motif;  // no resize handles, no maximise button
  EXPECT_NE(decorations & 32u, 0u) << motif;        // the minimise button
  EXPECT_NE(normal.find("program specified minimum size: 243 by 126"), std::string::npos) << normal;
  EXPECT_NE(normal.find("program specified maximum size: 243 by 126"), std::string::npos) << normal;
}

TEST(WindowProgram, OffscreenNeedsNoDisplay) {
  // Still running after a second, ended by timeout's SIGTERM (status 124):
  // the window opened. A scratch folder keeps its VISTRUM.INI.
  TempDir dir;
  const auto run = testing_files::Run(WithoutDisplay({"QT_QPA_PLATFORM=offscreen"}, {"/usr/bin/timeout", "1", VISTRUM_WINDOW_PROGRAM}),
                       "", dir.path());
  EXPECT_EQ(run.status, 124) << run.err;
  EXPECT_EQ(run.err.find("no display"), std::string::npos) << run.err;
}

// The launcher, copied beside a stand-in for vistrum that records where and
// how it was started.
class MenuLauncher : public testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(dir.File("bin").c_str(), 0755);
    ::mkdir(dir.File("home").c_str(), 0755);
    WriteBytes(launcher, ReadBytes(VISTRUM_MENU_LAUNCHER));
    WriteBytes(dir.File("bin/vistrum"),
               "#!/bin/sh\n{ pwd; echo \"${QT_QPA_PLATFORM-unset}\"; echo \"$*\"; } > \"" + started + "\"\n");
    ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.File("bin/vistrum").c_str(), 0755), 0);
  }

  // Runs the launcher with nothing but `environment` and a PATH.
  testing_files::RunResult Launch(std::vector<std::string> environment, std::vector<std::string> args = {}) {
    std::vector<std::string> argv = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(launcher);
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_files::Run(argv);
  }

  TempDir dir;
  const std::string launcher = dir.File("bin/vistrum-menu");
  const std::string started = dir.File("started");
  const std::string home = dir.File("home");
};

TEST_F(MenuLauncher, FolderSettingsAndPlatform) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    std::string folder;    // where the program runs
    std::string platform;  // QT_QPA_PLATFORM it sees
  };
  const std::string homeConfig = home + "/.config/vistrum";
  const Case cases[] = {
      {"X11", {"HOME=" + home, "DISPLAY=:0"}, homeConfig, "unset"},
      {"Wayland without XWayland", {"HOME=" + home, "WAYLAND_DISPLAY=wayland-0"}, homeConfig, "unset"},
      {"Wayland with XWayland", {"HOME=" + home, "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"}, homeConfig, "xcb"},
      {"the user's platform wins",
       {"HOME=" + home, "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM=wayland"},
       homeConfig,
       "wayland"},
      {"XDG_CONFIG_HOME", {"HOME=" + home, "XDG_CONFIG_HOME=" + dir.File("cfg")}, dir.File("cfg/vistrum"), "unset"},
      {"XDG_CONFIG_HOME without HOME", {"XDG_CONFIG_HOME=" + dir.File("cfg2")}, dir.File("cfg2/vistrum"), "unset"},
      {"empty XDG_CONFIG_HOME", {"HOME=" + home, "XDG_CONFIG_HOME="}, homeConfig, "unset"},
      {"relative XDG_CONFIG_HOME is no path", {"HOME=" + home, "XDG_CONFIG_HOME=cfg"}, homeConfig, "unset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home + "/.config");
    std::filesystem::remove(started);
    const auto run = Launch(c.environment, {"one", "two"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(started), c.folder + "\n" + c.platform + "\none two\n");
    EXPECT_EQ(ReadBytes(c.folder + "/VISTRUM.INI"), "File=calls.dat\r\n");
  }
}

TEST_F(MenuLauncher, KeepsWhatIsThere) {
  const std::string folder = home + "/.config/vistrum";
  std::filesystem::create_directories(folder);
  const std::string own = "File=/data/calls.dat\r\nOwnWWL=JO65FR\r\nX=10\r\nY=20\r\n";
  WriteBytes(folder + "/VISTRUM.INI", own);
  EXPECT_EQ(Launch({"HOME=" + home}).status, 0);
  EXPECT_EQ(ReadBytes(folder + "/VISTRUM.INI"), own);

  // A link, even one to nothing, is the user's: nothing is written through it.
  std::filesystem::remove(folder + "/VISTRUM.INI");
  std::filesystem::create_symlink(dir.File("elsewhere.ini"), folder + "/VISTRUM.INI");
  EXPECT_EQ(Launch({"HOME=" + home}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere.ini")));
}

TEST_F(MenuLauncher, NoFolderIsOneLineAndStatusOne) {
  WriteBytes(dir.File("file"), "");
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    const char* says;
  };
  const Case cases[] = {
      {"no HOME, no XDG_CONFIG_HOME", {}, "vistrum-menu: neither XDG_CONFIG_HOME nor HOME is set"},
      {"HOME is a file", {"HOME=" + dir.File("file")}, "vistrum-menu: cannot make the settings folder: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = Launch(c.environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(started)) << "the program was started";
  }
}

}  // namespace

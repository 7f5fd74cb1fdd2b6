// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the window has a display to open on, decided before Qt is
// started: Qt ends the process with an abort when its platform finds no
// display, so the question must be asked first. From the environment alone
// when no display is named; by connecting to the X server when X11 is the
// only platform Qt will try, to the Wayland socket when Wayland is.

#include <string>

namespace vistrum {

// The environment variables that Qt's choice of platform depends on; an
// unset variable is held as the empty text, as Qt reads it.
struct DisplayEnvironment {
  std::string qpaPlatform;     // QT_QPA_PLATFORM
  std::string display;         // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string sessionType;     // XDG_SESSION_TYPE
  std::string runtimeDir;      // XDG_RUNTIME_DIR, where a Wayland socket named without a folder lies
  std::string waylandSocket;   // WAYLAND_SOCKET, a connection handed down by the compositor

  // The variables of this process.
  static DisplayEnvironment FromProcess();
};

// False only when the window is certain to find no display: DISPLAY and
// WAYLAND_DISPLAY both empty, and every platform that QT_QPA_PLATFORM names
// talks to a display server (xcb, or wayland with any suffix such as
// wayland-egl). QT_QPA_PLATFORM is a ";"-separated list that Qt tries in
// turn; each name may carry ":"-separated options, which are ignored here.
// Empty, it means Qt's default, which is xcb or wayland. Any other platform
// (offscreen, minimal, vnc, linuxfb, eglfs, or a name Qt does not know and
// reports itself) gives true.
bool WindowCanOpen(const DisplayEnvironment& env);

// True when Qt will try X11 (xcb) and nothing after it, so that an X
// server that cannot be reached ends the process inside Qt: DISPLAY set,
// WAYLAND_DISPLAY empty, XDG_SESSION_TYPE not "wayland" (Qt then prefers
// its wayland platform, which finds a compositor without WAYLAND_DISPLAY),
// and QT_QPA_PLATFORM empty or naming xcb alone (any case, options after
// ":" ignored). A list with another platform after xcb gives false: Qt
// falls back to it.
bool OnlyX11(const DisplayEnvironment& env);

// True when Qt will try Wayland and nothing that could work after it, so
// that a compositor that cannot be reached ends the process inside Qt:
// WAYLAND_DISPLAY set, DISPLAY empty (so xcb, Qt's fallback, cannot work
// either), WAYLAND_SOCKET empty (a connection handed down is not checked),
// and QT_QPA_PLATFORM empty or naming only wayland platforms and xcb.
bool OnlyWayland(const DisplayEnvironment& env);

// Connects to the X server that `display` names (DISPLAY's form, ":0" or
// "host:0.1"), with its authorization, checks that it has the screen the
// name asks for (":0.1": screen 1), and disconnects again. Returns the
// empty text when the server accepted the connection and has the screen,
// else why not, a phrase to follow "cannot open the X display ...: ".
std::string X11Problem(const std::string& display);

// Connects to the socket of the Wayland display that `env` names, as
// libwayland-client finds it: WAYLAND_DISPLAY itself when it is an absolute
// path, else that name in XDG_RUNTIME_DIR; and disconnects again. Returns
// the empty text when something listens there, else why not, a phrase to
// follow "cannot open the Wayland display ...: ". The socket is not spoken
// to: a listener that is no compositor passes.
std::string WaylandProblem(const DisplayEnvironment& env);

// The line for a Wayland display that cannot be opened, without its line
// end: "vistrum: cannot open the Wayland display \"wayland-9\" that
// WAYLAND_DISPLAY names: WHY; vistrum-cli works in a terminal".
std::string UnreachableWaylandMessage(const std::string& display, const std::string& why);

// The line for an X display that cannot be opened, without its line end:
// "vistrum: cannot open the X display \":97\" that DISPLAY names: no X
// server accepted the connection; vistrum-cli works in a terminal".
std::string UnreachableDisplayMessage(const std::string& display, const std::string& why);

// The whole message (one line, without its line end) that the program writes to stderr
// before it exits with status 1 when WindowCanOpen is false.
inline constexpr char kNoDisplayMessage[] =
    "vistrum: no display to open the window on; DISPLAY and WAYLAND_DISPLAY are unset; vistrum-cli works in a "
    "terminal";

// Why the window cannot open on the display that `env` names, as the line
// (without its line end) that the program writes to stderr before it
// exits with status 1: kNoDisplayMessage when WindowCanOpen is false, the
// UnreachableDisplayMessage when X11 is the only platform Qt will try and
// its server cannot be reached (or lacks the screen), the
// UnreachableWaylandMessage when Wayland is (OnlyWayland) and its socket
// cannot be reached. The empty text when Qt may start.
std::string DisplayProblem(const DisplayEnvironment& env);

}  // namespace vistrum

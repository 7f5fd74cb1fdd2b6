// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the window has a display to open on, decided from the environment
// before Qt is started: Qt ends the process with an abort when its platform
// finds no display, so the question must be asked first.

#include <string>

namespace vistrum {

// The environment variables that Qt's choice of platform depends on; an
// unset variable is held as the empty text, as Qt reads it.
struct DisplayEnvironment {
  std::string qpaPlatform;     // QT_QPA_PLATFORM
  std::string display;         // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY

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

// The one line (without its line end) that the program writes to stderr
// before it exits with status 1 when WindowCanOpen is false.
inline constexpr char kNoDisplayMessage[] =
    "vistrum: no display to open the window on; DISPLAY and WAYLAND_DISPLAY are unset; vistrum-cli works in a "
    "terminal";

}  // namespace vistrum

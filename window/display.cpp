// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/display.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text.hpp"

namespace vistrum {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The parts of `text` between the `separator`s, empty parts skipped, as Qt
// splits the variable.
template <typename Visit>
void ForEachPart(std::string_view text, char separator, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = text.find(separator);
    if (end != 0) {
      if (!visit(text.substr(0, end))) return;
    }
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

// The platforms that a QT_QPA_PLATFORM value names, in the order Qt tries
// them, in small letters as Qt compares them. Each ";"-entry is a name with
// options after ":"; the name is its first non-empty part, and an entry
// without one names nothing.
std::vector<std::string> PlatformNames(std::string_view qpaPlatform) {
  std::vector<std::string> names;
  ForEachPart(qpaPlatform, ';', [&](std::string_view entry) {
    ForEachPart(entry, ':', [&](std::string_view name) {
      std::string lower;
      for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      names.push_back(std::move(lower));
      return false;  // only the first part is the name
    });
    return true;
  });
  return names;
}

// xcb, or wayland with any suffix (wayland-egl).
bool TalksToDisplayServer(const std::string& name) { return name == "xcb" || name.compare(0, 7, "wayland") == 0; }

}  // namespace

DisplayEnvironment DisplayEnvironment::FromProcess() {
  return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"),         Variable("WAYLAND_DISPLAY"),
          Variable("XDG_SESSION_TYPE"), Variable("XDG_RUNTIME_DIR"), Variable("WAYLAND_SOCKET")};
}

bool WindowCanOpen(const DisplayEnvironment& env) {
  if (!env.display.empty() || !env.waylandDisplay.empty()) return true;
  // Without any name, Qt takes its default, xcb or wayland.
  const std::vector<std::string> names = PlatformNames(env.qpaPlatform);
  return std::any_of(names.begin(), names.end(), [](const std::string& name) { return !TalksToDisplayServer(name); });
}

bool OnlyX11(const DisplayEnvironment& env) {
  if (env.display.empty() || !env.waylandDisplay.empty() || env.sessionType == "wayland") return false;
  const std::vector<std::string> names = PlatformNames(env.qpaPlatform);
  return names.empty() || (names.size() == 1 && names.front() == "xcb");
}

bool OnlyWayland(const DisplayEnvironment& env) {
  if (env.waylandDisplay.empty() || !env.display.empty() || !env.waylandSocket.empty()) return false;
  const std::vector<std::string> names = PlatformNames(env.qpaPlatform);
  return std::all_of(names.begin(), names.end(), TalksToDisplayServer);
}

std::string X11Problem(const std::string& display) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  int error = xcb_connection_has_error(connection);
  // xcb takes any screen number; Qt gives up on one the server lacks.
  if (error == 0 && (screen < 0 || screen >= xcb_setup_roots_length(xcb_get_setup(connection)))) {
    error = XCB_CONN_CLOSED_INVALID_SCREEN;
  }
  xcb_disconnect(connection);  // also frees a connection in its error state
  switch (error) {
    case 0: return {};
    case XCB_CONN_CLOSED_PARSE_ERR: return "it is not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X server has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "not enough memory to connect";
    default: return "no X server accepted the connection (none runs there, or it refused this user)";
  }
}

std::string UnreachableDisplayMessage(const std::string& display, const std::string& why) {
  return "vistrum: cannot open the X display " + Quoted(display) + " that DISPLAY names: " + why +
         "; vistrum-cli works in a terminal";
}

std::string WaylandProblem(const DisplayEnvironment& env) {
  const std::string& name = env.waylandDisplay;
  std::string path;
  if (name.front() == '/') {
    path = name;
  } else if (env.runtimeDir.empty()) {
    return "XDG_RUNTIME_DIR, the folder of its socket, is not set";
  } else {
    path = env.runtimeDir + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return "its socket's path " + Quoted(path) + " is too long";
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::string("no socket to connect with: ") + std::strerror(errno);
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::close(fd);
  // EAGAIN: the compositor's queue of new connections is full; it is there.
  if (connected == 0 || error == EAGAIN) return {};
  if (error == ENOENT) return "no socket " + Quoted(path) + " (no compositor runs there)";
  if (error == ECONNREFUSED) return "nothing listens on " + Quoted(path);
  return std::string(std::strerror(error)) + " (" + Quoted(path) + ")";
}

std::string UnreachableWaylandMessage(const std::string& display, const std::string& why) {
  return "vistrum: cannot open the Wayland display " + Quoted(display) + " that WAYLAND_DISPLAY names: " + why +
         "; vistrum-cli works in a terminal";
}

std::string DisplayProblem(const DisplayEnvironment& env) {
  if (!WindowCanOpen(env)) return kNoDisplayMessage;
  if (OnlyX11(env)) {
    if (const std::string why = X11Problem(env.display); !why.empty()) {
      return UnreachableDisplayMessage(env.display, why);
    }
  }
  if (OnlyWayland(env)) {
    if (const std::string why = WaylandProblem(env); !why.empty()) {
      return UnreachableWaylandMessage(env.waylandDisplay, why);
    }
  }
  return {};
}

}  // namespace vistrum

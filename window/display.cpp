// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/display.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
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
  return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"), Variable("XDG_SESSION_TYPE")};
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

std::string X11Problem(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const int error = xcb_connection_has_error(connection);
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

std::string DisplayProblem(const DisplayEnvironment& env) {
  if (!WindowCanOpen(env)) return kNoDisplayMessage;
  if (OnlyX11(env)) {
    if (const std::string why = X11Problem(env.display); !why.empty()) {
      return UnreachableDisplayMessage(env.display, why);
    }
  }
  return {};
}

}  // namespace vistrum

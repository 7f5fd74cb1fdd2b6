// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/display.hpp"

#include <cctype>
#include <cstdlib>
#include <string_view>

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

// Qt compares platform names in small letters.
bool TalksToDisplayServer(std::string_view name) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "xcb" || lower.compare(0, 7, "wayland") == 0;
}

}  // namespace

DisplayEnvironment DisplayEnvironment::FromProcess() {
  return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY")};
}

bool WindowCanOpen(const DisplayEnvironment& env) {
  if (!env.display.empty() || !env.waylandDisplay.empty()) return true;
  // Each entry is a name with options after ":"; the name is its first
  // non-empty part. Without any name, Qt takes its default, xcb or wayland.
  bool withoutDisplay = false;
  ForEachPart(env.qpaPlatform, ';', [&](std::string_view entry) {
    ForEachPart(entry, ':', [&](std::string_view name) {
      withoutDisplay = !TalksToDisplayServer(name);
      return false;  // only the first part is the name
    });
    return !withoutDisplay;
  });
  return withoutDisplay;
}

}  // namespace vistrum

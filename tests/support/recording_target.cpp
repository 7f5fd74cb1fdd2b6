// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/recording_target.hpp"

namespace testing_support {

// Each setter appends its text to `calls` and then stores the value, so the getters answer with
// the latest value while `calls` keeps the whole order, repeated values included.
void RecordingTarget::SetOwnWwlText(const std::string& text) {
  calls.push_back("own=" + text);
  own = text;
}

void RecordingTarget::SetWindowLeft(std::int32_t value) {
  calls.push_back("left=" + std::to_string(value));
  left = value;
}

void RecordingTarget::SetWindowTop(std::int32_t value) {
  calls.push_back("top=" + std::to_string(value));
  top = value;
}

vistrum::ScreenSize RecordingTarget::PrimaryScreenSize() const {
  // This method is const, so the append relies on `calls` being mutable.
  if (recordScreen) calls.push_back("screen?");
  return screen;
}

void RecordingTarget::SetDataFilePath(const std::string& text) {
  calls.push_back("path=" + text);
  path = text;
}

void RecordingTarget::SetRotatorAddress(const std::string& text) {
  calls.push_back("rotator=" + text);
  rotator = text;
}

void RecordingTarget::SetFollowAddress(const std::string& text) {
  calls.push_back("follow=" + text);
  follow = text;
}

const char* FoundName(vistrum::SettingsFound found) {
  switch (found) {
    case vistrum::SettingsFound::kNoFile: return "no file";
    case vistrum::SettingsFound::kRead: return "read";
    case vistrum::SettingsFound::kUnreadable: return "unreadable";
  }
  // Reached only by a value outside the three cases above. The switch has no default, so a
  // compiler can warn about an enumerator left out.
  return "?";
}

}  // namespace testing_support

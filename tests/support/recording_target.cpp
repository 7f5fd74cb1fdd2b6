// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/recording_target.hpp"

namespace testing_support {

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
  if (recordScreen) calls.push_back("screen?");
  return screen;
}

void RecordingTarget::SetDataFilePath(const std::string& text) {
  calls.push_back("path=" + text);
  path = text;
}

void RecordingTarget::SetEntryText(const std::string& text) {
  calls.push_back("entry=" + text);
  entry = text;
}

void RecordingTarget::ClearResults() { calls.push_back("clear"); }

}  // namespace testing_support

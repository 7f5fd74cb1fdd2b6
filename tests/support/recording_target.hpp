// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for the window as the settings see it, with the initial state
// of the real one (own locator "WWL", left 200, top 108, a 1920 x 1080
// screen). It records every change, and every question for the screen
// size, in order, as "own=TEXT", "left=N", "top=N", "path=TEXT",
// "rotator=TEXT", "follow=TEXT" and "screen?". It keeps a rotctld address
// and a WSJT-X address, as the window does: nothing until a ROTATOR or a
// FOLLOW line sets one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.hpp"

namespace testing_support {

struct RecordingTarget : vistrum::SettingsTarget {
  std::string own = vistrum::kInitialOwnWwl;
  std::int32_t left = vistrum::kInitialWindowLeft, top = vistrum::kInitialWindowTop;
  std::string path;
  std::string uncut;  // stored, not recorded in `calls`
  std::optional<std::string> rotator, follow;
  vistrum::ScreenSize screen{1920, 1080};
  bool recordScreen = true;  // false leaves the "screen?" questions out of `calls`
  mutable std::vector<std::string> calls;

  std::string OwnWwlText() const override { return own; }
  void SetOwnWwlText(const std::string& text) override;
  std::int32_t WindowLeft() const override { return left; }
  std::int32_t WindowTop() const override { return top; }
  void SetWindowLeft(std::int32_t value) override;
  void SetWindowTop(std::int32_t value) override;
  vistrum::ScreenSize PrimaryScreenSize() const override;
  std::string DataFilePath() const override { return path; }
  void SetDataFilePath(const std::string& text) override;
  std::string UncutDataFileValue() const override { return uncut; }
  void SetUncutDataFileValue(const std::string& value) override { uncut = value; }
  std::optional<std::string> RotatorAddress() const override { return rotator; }
  void SetRotatorAddress(const std::string& text) override;
  std::optional<std::string> FollowAddress() const override { return follow; }
  void SetFollowAddress(const std::string& text) override;
};

// "no file", "read" or "unreadable", for messages and recorded sequences.
const char* FoundName(vistrum::SettingsFound found);

}  // namespace testing_support

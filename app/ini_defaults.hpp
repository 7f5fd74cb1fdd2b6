// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// VISTRUM.INI as the commands that look calls up read it (query, map).

#include <cstdint>
#include <optional>
#include <string>

#include "settings/settings.hpp"

namespace cli {

// VISTRUM.INI read as the window reads it, keeping the own locator, the
// database path and the rotctld address; the window's place means nothing
// here.
class IniDefaults : public vistrum::SettingsTarget {
 public:
  bool hasOwn = false, hasDb = false;
  std::string own, db;
  std::optional<std::string> rotator;

  std::string OwnWwlText() const override { return own; }
  void SetOwnWwlText(const std::string& text) override { own = text, hasOwn = true; }
  std::string DataFilePath() const override { return db; }
  void SetDataFilePath(const std::string& path) override { db = path, hasDb = true; }
  std::string UncutDataFileValue() const override { return {}; }  // nothing is saved here
  void SetUncutDataFileValue(const std::string&) override {}
  std::int32_t WindowLeft() const override { return 0; }
  std::int32_t WindowTop() const override { return 0; }
  void SetWindowLeft(std::int32_t) override {}
  void SetWindowTop(std::int32_t) override {}
  vistrum::ScreenSize PrimaryScreenSize() const override { return {}; }
  std::optional<std::string> RotatorAddress() const override { return rotator; }
  void SetRotatorAddress(const std::string& address) override { rotator = address; }
};

}  // namespace cli

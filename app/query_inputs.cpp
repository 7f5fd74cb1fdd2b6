// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/query_inputs.hpp"

#include <cstdint>

#include "calldb/call_file.hpp"
#include "settings/settings.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

// VISTRUM.INI read as the window reads it, keeping the own locator, the
// database path and the rotctld address; the window's place means nothing
// here.
class IniDefaults : public vistrum::SettingsTarget {
 public:
  // The flags record that a setter ran, so a value read as empty stays distinct from one that was
  // never read.
  bool hasOwn = false, hasDb = false;
  std::string own, db;
  std::optional<std::string> rotator;

  std::string OwnWwlText() const override { return own; }
  // The comma makes both assignments one statement. A repeated call replaces the earlier text, so
  // the last one read wins.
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

}  // namespace

QueryInputs::QueryInputs(const std::optional<std::string>& ownOption, const std::optional<std::string>& dbOption,
                         bool wantsRotator) {
  IniDefaults ini;
  const bool ownGiven = ownOption.has_value();
  dbGiven = dbOption.has_value();
  // With both options given and no rotator wanted, the file is not read at all, so iniProblem
  // stays a success and `rotator` stays unset.
  if (!ownGiven || !dbGiven || wantsRotator) {
    const vistrum::SettingsReading reading = vistrum::ApplySettingsFile(ini);
    if (reading.found == vistrum::SettingsFound::kUnreadable) iniProblem = reading.problem;
  }
  // An option wins by being given, not by being non-empty: an empty own option still sets hasOwn
  // and hides the value in VISTRUM.INI.
  hasOwn = ownGiven || ini.hasOwn;
  ownWritten = ownGiven ? *ownOption : ini.own;
  own = vistrum::UpperCaseText(ownWritten);
  db = dbGiven ? *dbOption : ini.db;
  rotator = ini.rotator;
}

vistrum::FileResult QueryInputs::OpenDatabase(vistrum::CallDatabase& calls) const {
  // The open is attempted even for an empty name. The test after it then counts an empty name as
  // success whatever the open did, so callers must not take success to mean that a database is
  // open.
  calls.OpenCallFile(db);
  if (db.empty() || calls.CallFileOpen()) return {};
  return vistrum::FileResult::Failure("cannot open the call database " + vistrum::Quoted(db) + ": " +
                                      calls.OpenFailure() +
                                      (dbGiven ? "" : " (named in VISTRUM.INI; no call will be found)"));
}

rotator::RotatorResult<rotator::Address> QueryInputs::Rotctld() const {
  // The fault kind passes through unchanged, so callers can still branch on it; only the reason
  // gains the prefix that tells where the address came from.
  auto address = rotator::SettingAddress(rotator);
  if (address) return address;
  return rotator::RotatorResult<rotator::Address>::Failure(address.fault(),
                                                           "VISTRUM.INI's ROTATOR line: " + address.reason());
}

}  // namespace cli

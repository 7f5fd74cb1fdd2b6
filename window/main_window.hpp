// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: one fixed-size window of 243 x 126 pixels with the own
// locator, the entry field, seven result labels and the Go and Exit buttons.
// It is the form of the query command and the target of the settings; the
// logic of both lives in query/ and settings/ without Qt, and the handlers
// here only pass the widgets' texts through. Texts cross between QString
// and the core's Windows-1252 bytes at this edge only. Its edit fields are
// EditField (window/edit_field.hpp); its keys for the antenna (F5, F6) are
// AntennaKeys (window/antenna_keys.hpp); a FOLLOW line makes it follow
// WSJT-X (window/following.hpp).

#include <QWidget>
#include <optional>
#include <string>

#include "calldb/call_file.hpp"
#include "query/query.hpp"
#include "settings/settings.hpp"

class EditField;
class PartialList;
class QLabel;
class QPushButton;

class Tfm_Main : public QWidget, public vistrum::QueryForm, public vistrum::SettingsTarget {
  Q_OBJECT

 public:
  explicit Tfm_Main(QWidget* parent = nullptr);

  // The form of the query command and the target of the settings.
  std::string EntryText() const override;
  void SetEntryText(const std::string& text) override;
  std::string OwnWwlText() const override;
  void SetResultText(vistrum::ResultLabel label, const std::string& text) override;
  void SetOwnWwlText(const std::string& text) override;
  std::int32_t WindowLeft() const override;
  std::int32_t WindowTop() const override;
  void SetWindowLeft(std::int32_t left) override;
  void SetWindowTop(std::int32_t top) override;
  vistrum::ScreenSize PrimaryScreenSize() const override;
  std::string DataFilePath() const override;
  void SetDataFilePath(const std::string& path) override;
  std::string UncutDataFileValue() const override;
  void SetUncutDataFileValue(const std::string& value) override;
  std::optional<std::string> RotatorAddress() const override;
  void SetRotatorAddress(const std::string& address) override;
  std::optional<std::string> FollowAddress() const override;
  void SetFollowAddress(const std::string& address) override;

  // Clears the results, then applies VISTRUM.INI from the current folder,
  // or without one places the window at its default place and empties the
  // entry field.
  void LoadSettings();

  // The call database of this run.
  const vistrum::CallDatabase& Calls() const { return calls_; }

 public slots:
  void bt_ExitClick();
  void bt_GoClick();
  // The start-up work: the settings, then the call database they name.
  void FormActivate();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // A typed character before the entry field sees it; 0 drops it.
  unsigned char ed_EntryFieldKeyPress(unsigned char key) const;
  // A key going down in the entry field; true when it was Enter, consumed.
  bool ed_EntryFieldKeyDown(int key);

  // Controls, owned by the window.
  QLabel* lb_OwnWWL;
  EditField* ed_OwnWWL;
  QLabel* lb_Distance;
  QLabel* ld_Direction;
  EditField* ed_EntryField;
  QLabel* lb_Call;
  QLabel* lb_WWL1;
  QLabel* lb_QRB1;
  QLabel* lb_QTF1;
  QLabel* lb_WWL2;
  QLabel* lb_QRB2;
  QLabel* lb_QTF2;
  QPushButton* bt_Go;
  QPushButton* bt_Exit;
  // The partial calls under the entry field (window/partial_list.hpp).
  PartialList* partialList_;

  vistrum::CallDatabase calls_;
  std::string dataFilePath_;
  std::string uncutDataFileValue_;  // a FILE value longer than the path kept, for Exit
  std::optional<std::string> rotator_;  // the ROTATOR line read, for AntennaKeys and SaveSettings
  std::optional<std::string> follow_;   // the FOLLOW line read, for Following and SaveSettings
  // The entry and own locator of the last query, for AntennaKeys to aim
  // as it aimed; none before the first, nor after the settings are read.
  struct Queried {
    std::string entry, own;
  };
  std::optional<Queried> queried_;
  bool activated_ = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The query command: what the window's Go button and Enter key do. It reads
// the entry and the own locator, clears the seven result labels and fills
// them for a locator (LocatorQuery) or a call sign (CallsignQuery). Texts are
// Windows-1252 byte strings; the degree sign is the byte 0xB0.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vistrum {

class CallDatabase;
struct CallRecord;

// The seven result labels, in the order in which they are emptied.
enum class ResultLabel { lb_Call, lb_WWL1, lb_QRB1, lb_QTF1, lb_WWL2, lb_QRB2, lb_QTF2 };
constexpr std::array<ResultLabel, 7> kResultLabels = {
    ResultLabel::lb_Call, ResultLabel::lb_WWL1, ResultLabel::lb_QRB1, ResultLabel::lb_QTF1,
    ResultLabel::lb_WWL2, ResultLabel::lb_QRB2, ResultLabel::lb_QTF2};

// The nine texts the command works on. Every step reads the texts afresh, so
// an implementation reads and writes its controls directly.
class QueryForm {
 public:
  virtual ~QueryForm() = default;
  virtual std::string EntryText() const = 0;
  virtual void SetEntryText(const std::string& text) = 0;
  virtual std::string OwnWwlText() const = 0;
  virtual void SetResultText(ResultLabel label, const std::string& text) = 0;
};

// The message shown in lb_Call for a call sign the database does not hold.
inline constexpr const char kCallNotFound[] = "Call not found";

// Empties the seven result labels, lb_Call first and lb_QTF2 last.
void ClearResults(QueryForm& form);

// The display forms of a distance and bearing: "846 km" and "184\xB0", or "~"
// in both labels for a distance of 0, whatever the bearing.
std::string QrbText(std::int32_t qrb);
std::string QtfText(std::int32_t qrb, std::int32_t qtf);

// The bearing a bearing label shows, the inverse of QtfText: 0..360 for
// "0\xB0".."360\xB0"; nothing for "~" (a point too close for a bearing), the
// empty label, or any other text.
std::optional<std::int32_t> QtfFromText(std::string_view text);

// Writes the display forms into a pair of labels, distance label first.
void ShowQrbQtf(QueryForm& form, std::int32_t qrb, std::int32_t qtf, ResultLabel qrbLabel, ResultLabel qtfLabel);

// The locator branch, for an entry that passed IsLocator('S'). False at once,
// with nothing shown, when the own locator fails IsLocator('N'). A square of
// 4 characters is replaced in the entry by its nearest border sub-square.
// Shows the locator in lb_WWL1 with its distance and bearing; true.
bool LocatorQuery(QueryForm& form);

// The call-sign branch. "Call not found" and false when the entry is not in
// the database. Otherwise shows the call and both locator fields as stored,
// and distance and bearing for each field that is a 6-character locator; the
// own locator is tested just before each such use, and a failing test ends
// the query with false. True when the query ran to its end.
bool CallsignQuery(QueryForm& form, CallDatabase& calls);

// The display of a record found, the part of CallsignQuery after its
// search: the call and both locator fields as stored, then distance and
// bearing for each field that is a 6-character locator, the own locator
// tested just before each such use; false when that test fails (the labels
// after it stay as they were), true when it ran to its end.
bool ShowCallRecord(QueryForm& form, const CallRecord& record);

// The entry field's table for a typed character, applied before the field
// sees it: Enter (13) is dropped (the result 0 means no character); space,
// "+", "-", "[", "^" and the Windows-1252 letters 0xC5, 0xD6, 0xE5, 0xFA and
// 0xFC become "/"; every other byte passes unchanged, so the small 0xF6
// passes although its capital 0xD6 is replaced.
unsigned char EntryFieldKeyPress(unsigned char key);

// The whole command behind the window's bt_GoClick: clears the results,
// dispatches on IsLocator('S') of the entry, and empties the entry when the
// branch succeeded. Returns the success flag.
bool RunQuery(QueryForm& form, CallDatabase& calls);

}  // namespace vistrum

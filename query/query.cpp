// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/query.hpp"

#include "calldb/call_file.hpp"
#include "radio/radio.hpp"

namespace vistrum {

// RunQuery calls this before it dispatches, so a label that the chosen branch does not write stays
// empty instead of keeping the previous answer.
void ClearResults(QueryForm& form) {
  for (const ResultLabel label : kResultLabels) form.SetResultText(label, std::string());
}

std::string QrbText(std::int32_t qrb) { return qrb == 0 ? "~" : std::to_string(qrb) + " km"; }

// The distance alone decides on "~": a bearing of 0 at a distance of 5 still gives "0\xB0".
std::string QtfText(std::int32_t qrb, std::int32_t qtf) {
  return qrb == 0 ? "~" : std::to_string(qtf) + "\xB0";
}

std::optional<std::int32_t> QtfFromText(std::string_view text) {
  // One to three digits and the degree byte; the limit also keeps the sum below at 999 or less, so
  // it cannot overflow.
  if (text.size() < 2 || text.size() > 4 || text.back() != '\xB0') return std::nullopt;
  std::int32_t qtf = 0;
  for (const char c : text.substr(0, text.size() - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    qtf = qtf * 10 + (c - '0');
  }
  // Formatting the number again exposes leading zeros: "007\xB0" gives 7, which prints as "7\xB0"
  // and differs. The 1 is just a nonzero distance, so that QtfText does not answer "~".
  if (qtf > 360 || QtfText(1, qtf) != text) return std::nullopt;  // no leading zeros
  return qtf;
}

void ShowQrbQtf(QueryForm& form, std::int32_t qrb, std::int32_t qtf, ResultLabel qrbLabel, ResultLabel qtfLabel) {
  form.SetResultText(qrbLabel, QrbText(qrb));
  form.SetResultText(qtfLabel, QtfText(qrb, qtf));
}

bool LocatorQuery(QueryForm& form) {
  if (!radio::IsLocator('N', form.OwnWwlText())) return false;
  if (form.EntryText().size() == 4) {
    const radio::GeoPoint own = radio::LocatorToLatLon(form.OwnWwlText());
    // The entry itself is rewritten, and the steps below read it again, so label, distance and
    // bearing all rest on the sub-square.
    form.SetEntryText(radio::NearestSubsquare(form.EntryText(), own));
  }
  form.SetResultText(ResultLabel::lb_WWL1, form.EntryText());
  const radio::QrbQtfResult r = radio::QrbQtf(form.OwnWwlText(), form.EntryText());
  ShowQrbQtf(form, r.qrb, r.qtf, ResultLabel::lb_QRB1, ResultLabel::lb_QTF1);
  return true;
}

bool CallsignQuery(QueryForm& form, CallDatabase& calls) {
  if (!calls.FindCall(form.EntryText())) {
    form.SetResultText(ResultLabel::lb_Call, kCallNotFound);
    return false;
  }
  // A call that was found can still end in false here, when its locator needs an own locator that
  // fails the test.
  return ShowCallRecord(form, calls.CallBuffer());
}

bool ShowCallRecord(QueryForm& form, const CallRecord& record) {
  form.SetResultText(ResultLabel::lb_Call, CallText(record));
  form.SetResultText(ResultLabel::lb_WWL1, Wwl1Text(record));
  form.SetResultText(ResultLabel::lb_WWL2, Wwl2Text(record));

  struct Column {
    std::string wwl;
    ResultLabel qrb, qtf;
  };
  const Column columns[] = {{Wwl1Text(record), ResultLabel::lb_QRB1, ResultLabel::lb_QTF1},
                            {Wwl2Text(record), ResultLabel::lb_QRB2, ResultLabel::lb_QTF2}};
  for (const Column& column : columns) {
    // Skipping comes before the own locator's test, so a record without a 6-character locator
    // succeeds whatever the own locator holds.
    if (!radio::IsLocator6(column.wwl)) continue;
    if (!radio::IsLocator('N', form.OwnWwlText())) return false;
    const radio::QrbQtfResult r = radio::QrbQtf(form.OwnWwlText(), column.wwl);
    ShowQrbQtf(form, r.qrb, r.qtf, column.qrb, column.qtf);
  }
  return true;
}

unsigned char EntryFieldKeyPress(unsigned char key) {
  switch (key) {
    case 13:
      return 0;
    case ' ': case '+': case '-': case '[': case '^':
    case 0xC5: case 0xD6: case 0xE5: case 0xFA: case 0xFC:
      return '/';
    default:
      return key;
  }
}

bool RunQuery(QueryForm& form, CallDatabase& calls) {
  ClearResults(form);
  const bool success =
      radio::IsLocator('S', form.EntryText()) ? LocatorQuery(form) : CallsignQuery(form, calls);
  // After a failure the entry keeps its text.
  if (success) form.SetEntryText(std::string());
  return success;
}

}  // namespace vistrum

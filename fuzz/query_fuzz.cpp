// SPDX-License-Identifier: GPL-3.0-or-later
// The whole query command (RunQuery on a TextForm) on arbitrary entry and
// own-locator texts, against one small database opened once for the run,
// as the window holds it. Floating-point exceptions are trapped around each
// query: invalid, division by zero and overflow stop the run with SIGFPE.
//
// Input: one byte n, then min(n, rest) bytes of entry, then the own locator
// (its first 255 bytes).
//
// Checked on every input:
//   - a locator entry (IsLocator 'S') shows nothing in lb_Call and the
//     second column; with an own locator that fails IsLocator 'N' it shows
//     nothing at all and keeps the entry; otherwise lb_WWL1 is the entry (a
//     square narrowed to one of its sub-squares) and the entry is emptied;
//   - any other entry shows "Call not found" alone when the database does
//     not hold it, or else the call and the two locator fields of its
//     record, with distance and bearing exactly for the 6-character ones;
//   - every distance reads "~" with "~" or "N km" with 2 <= N <= 20100 and
//     a bearing "M\xB0" with 0 <= M <= 360;
//   - the same query on a form full of old results gives the same texts.


#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "query/text_form.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/support/fpe_trap.hpp"
#include "radio/radio.hpp"

namespace {

using vistrum::ResultLabel;

std::string DatabaseBytes() {
  const std::vector<vistrum::CallRecord> records = {
      vistrum::MakeCallRecord("FILLER", "AA00AA", ""),  // record 0, never searched
      vistrum::MakeCallRecord("", "JO65FR", ""),
      vistrum::MakeCallRecord("/P", "JJ00AA", "RR99XX"),
      vistrum::MakeCallRecord("DL1AAA", "JO62QM", "JO50WC"),
      vistrum::MakeCallRecord("G4ABC", "", "IO91WM"),
      vistrum::MakeCallRecord("JA1XYZ", "PM95VQ", "JO65FR"),
      vistrum::MakeCallRecord("OZ1ABC", "JO65FR22", "JO65FR"),
      vistrum::MakeCallRecord("SM5XYZ", "WWL", "jo65fr"),
      vistrum::MakeCallRecord("VK0ABC", "AA00AA", "RR99XX"),
      vistrum::MakeCallRecord("W1AW", "FN31PR", "ZZ99ZZ"),
  };
  std::string bytes;
  for (vistrum::CallRecord r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  // A record whose length bytes exceed their fields, sorted last.
  vistrum::CallRecord wide = vistrum::MakeCallRecord("ZZZZZZZZZZZZZZ", "JO65FR22", "KP20LE22");
  wide.Call[0] = 255;
  wide.WWL1[0] = 200;
  wide.WWL2[0] = 9;
  bytes.append(reinterpret_cast<const char*>(&wide), sizeof wide);
  return bytes + "tail of fewer than 38 bytes";
}

bool AllDigits(const std::string& s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A distance and bearing pair in its display forms.
void CheckPair(const std::string& qrb, const std::string& qtf, const std::string& where) {
  if (qrb == "~") {
    FUZZ_CHECK(qtf == "~", where);
    return;
  }
  FUZZ_CHECK(qrb.size() > 3 && qrb.compare(qrb.size() - 3, 3, " km") == 0, where);
  const std::string km = qrb.substr(0, qrb.size() - 3);
  FUZZ_CHECK(AllDigits(km) && km.size() <= 5 && std::stoi(km) >= 2 && std::stoi(km) <= 20100, where);
  FUZZ_CHECK(qtf.size() > 1 && qtf.back() == '\xB0', where);
  const std::string deg = qtf.substr(0, qtf.size() - 1);
  FUZZ_CHECK(AllDigits(deg) && deg.size() <= 3 && std::stoi(deg) <= 360, where);
}

// The call signs of records 1 .. 10 as CallText reads them.
bool Held(const std::string& entry) {
  for (const char* call : {"", "/P", "DL1AAA", "G4ABC", "JA1XYZ", "OZ1ABC", "SM5XYZ", "VK0ABC", "W1AW",
                           "ZZZZZZZZZZZZZZ"}) {
    if (entry == call) return true;
  }
  return false;
}

bool Empty(const vistrum::TextForm& f, std::initializer_list<ResultLabel> labels) {
  for (const ResultLabel l : labels) {
    if (!f.Result(l).empty()) return false;
  }
  return true;
}

bool Query(vistrum::TextForm& form, vistrum::CallDatabase& calls) {
  const testing_support::TrapFpe trap;
  return vistrum::RunQuery(form, calls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemFile file;
  static vistrum::CallDatabase* calls = [] {
    const std::string bytes = DatabaseBytes();
    file.Write(bytes.data(), bytes.size());
    auto* db = new vistrum::CallDatabase;
    db->OpenCallFile(file.path());
    if (db->CallCount() != 11) fuzz::Fail("fixed database", std::to_string(db->CallCount()));
    return db;
  }();
  if (size == 0) return 0;
  const std::size_t entrySize = std::min<std::size_t>(data[0], size - 1);
  const std::string entry(reinterpret_cast<const char*>(data + 1), entrySize);
  const std::string own(reinterpret_cast<const char*>(data + 1 + entrySize),
                        std::min<std::size_t>(size - 1 - entrySize, 255));
  const std::string where = fuzz::Escape(entry) + " from " + fuzz::Escape(own);

  vistrum::TextForm form;
  form.entry = entry;
  form.own = own;
  const bool success = Query(form, *calls);
  FUZZ_CHECK(form.own == own, where);
  FUZZ_CHECK(form.entry == (success ? "" : entry), where);
  const std::string& call = form.Result(ResultLabel::lb_Call);
  const std::string& wwl1 = form.Result(ResultLabel::lb_WWL1);
  const std::string& wwl2 = form.Result(ResultLabel::lb_WWL2);

  if (radio::IsLocator('S', entry)) {
    FUZZ_CHECK(Empty(form, {ResultLabel::lb_Call, ResultLabel::lb_WWL2, ResultLabel::lb_QRB2, ResultLabel::lb_QTF2}),
               where);
    FUZZ_CHECK(success == radio::IsLocator('N', own), where);
    if (!success) {
      FUZZ_CHECK(Empty(form, {ResultLabel::lb_WWL1, ResultLabel::lb_QRB1, ResultLabel::lb_QTF1}), where);
    } else if (entry.size() == 4) {
      FUZZ_CHECK(radio::IsLocator6(wwl1) && wwl1.compare(0, 4, entry) == 0, where + ": " + wwl1);
    } else {
      FUZZ_CHECK(wwl1 == entry, where + ": " + wwl1);
    }
    if (success) CheckPair(form.Result(ResultLabel::lb_QRB1), form.Result(ResultLabel::lb_QTF1), where);
  } else if (!Held(entry)) {
    FUZZ_CHECK(call == vistrum::kCallNotFound, where);
    FUZZ_CHECK(!success, where);
    FUZZ_CHECK(Empty(form, {ResultLabel::lb_WWL1, ResultLabel::lb_QRB1, ResultLabel::lb_QTF1, ResultLabel::lb_WWL2,
                            ResultLabel::lb_QRB2, ResultLabel::lb_QTF2}),
               where);
  } else {
    FUZZ_CHECK(call == entry, where + ": " + fuzz::Escape(call));
    FUZZ_CHECK(wwl1 == vistrum::Wwl1Text(calls->CallBuffer()) && wwl2 == vistrum::Wwl2Text(calls->CallBuffer()), where);
    // A column without a 6-character locator stays empty; one with it is
    // filled unless the own locator failed first.
    const bool ownValid = radio::IsLocator('N', own);
    const bool used1 = radio::IsLocator6(wwl1), used2 = radio::IsLocator6(wwl2);
    FUZZ_CHECK(success == (ownValid || (!used1 && !used2)), where);
    if (!used1 || !ownValid) FUZZ_CHECK(Empty(form, {ResultLabel::lb_QRB1, ResultLabel::lb_QTF1}), where);
    if (!used2 || !ownValid) FUZZ_CHECK(Empty(form, {ResultLabel::lb_QRB2, ResultLabel::lb_QTF2}), where);
    if (used1 && ownValid) CheckPair(form.Result(ResultLabel::lb_QRB1), form.Result(ResultLabel::lb_QTF1), where);
    if (used2 && ownValid) CheckPair(form.Result(ResultLabel::lb_QRB2), form.Result(ResultLabel::lb_QTF2), where);
  }

  // No result outlives the next query.
  vistrum::TextForm again;
  again.entry = entry;
  again.own = own;
  for (std::string& r : again.results) r = "old result";
  const bool successAgain = Query(again, *calls);
  FUZZ_CHECK(successAgain == success && again.entry == form.entry && again.results == form.results, where);
  return 0;
}

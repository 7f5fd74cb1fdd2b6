// SPDX-License-Identifier: GPL-3.0-or-later
// The query command on plain texts: clearing, dispatch, the locator and
// call-sign branches, the success rule and the display forms; the aim at a
// station's locator for turning to it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "query/aim.hpp"
#include "query/text_form.hpp"
#include "radio/radio.hpp"
#include "tests/support/call_db_files.hpp"

namespace {

using vistrum::MakeCallRecord;
using vistrum::ResultLabel;
using vistrum::TextForm;

// Records every write in order, to check the order of clearing and setting.
struct RecordingForm : TextForm {
  std::vector<std::string> log;
  void SetEntryText(const std::string& text) override {
    log.push_back("entry=" + text);
    TextForm::SetEntryText(text);
  }
  void SetResultText(ResultLabel label, const std::string& text) override {
    static const char* names[] = {"Call", "WWL1", "QRB1", "QTF1", "WWL2", "QRB2", "QTF2"};
    log.push_back(std::string(names[static_cast<int>(label)]) + "=" + text);
    TextForm::SetResultText(label, text);
  }
};

// The seven results, entry last: Call WWL1 QRB1 QTF1 WWL2 QRB2 QTF2 | entry.
std::string Shown(const TextForm& f) {
  std::string s;
  for (const std::string& r : f.results) s += r + "|";
  return s + f.entry;
}

TEST(DisplayForms, DistanceDecidesBothLabels) {
  // The display rules: "N km" and "N" with a degree sign (byte 0xB0), "~"
  // in both labels for the distance 0; negative values cannot come from
  // the arithmetic and are shown as they are.
  struct Case {
    std::int32_t qrb, qtf;
    const char* qrbText;
    const char* qtfText;
  };
  const Case cases[] = {{846, 184, "846 km", "184\xB0"}, {1234, 7, "1234 km", "7\xB0"}, {2, 360, "2 km", "360\xB0"},
                        {0, 180, "~", "~"},              {0, 0, "~", "~"},             {-5, -1, "-5 km", "-1\xB0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qrb);
    TextForm f;
    vistrum::ShowQrbQtf(f, c.qrb, c.qtf, ResultLabel::lb_QRB2, ResultLabel::lb_QTF2);
    EXPECT_EQ(f.Result(ResultLabel::lb_QRB2), c.qrbText);
    EXPECT_EQ(f.Result(ResultLabel::lb_QTF2), c.qtfText);
    EXPECT_EQ(f.Result(ResultLabel::lb_QRB1), "");
  }
}

TEST(DisplayForms, BearingReadBackFromItsLabel) {
  // Every bearing QtfText shows reads back; nothing else does.
  for (std::int32_t qtf = 0; qtf <= 360; ++qtf) {
    EXPECT_EQ(vistrum::QtfFromText(vistrum::QtfText(1, qtf)), qtf);
  }
  const char* const bad[] = {
      "~",       // too close for a bearing
      "",        // no query, or no 6-character locator
      "\xB0",    // no digits
      "184",     // no degree sign
      "361\xB0", // beyond the range
      "0184\xB0", "01\xB0",  // leading zeros, which QtfText never writes
      "-1\xB0", "+5\xB0", " 5\xB0", "5 \xB0", "1a\xB0",
      "184\xC2\xB0",  // UTF-8, not the label's Windows-1252
      "846 km",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(vistrum::QtfFromText(text), std::nullopt);
  }
}

TEST(LocatorQuery, EntriesAndOwnLocators) {
  // Distances and bearings are the window's calibration values for these
  // pairs (JO65FR to JN58TD is radio_test's 846 km, 184 degrees); the
  // narrowed squares are the sub-square search's (JO66 from JO65FR is
  // JO66FA, JO65 is JO65AR).
  struct Case {
    const char* own;
    const char* entry;
    const char* shown;  // see Shown()
    bool success;
  };
  const Case cases[] = {
      {"JO65FR", "JO65FR", "|JO65FR|~|~||||", true},           // distance 0 is a success
      {"JO65FR", "JO66", "|JO66FA|32 km|0\xB0||||", true},     // square narrowed first
      {"JO65FR", "JO65", "|JO65AR|26 km|270\xB0||||", true},   // own square: a border sub-square
      {"JO65FR", "JN58TD", "|JN58TD|846 km|184\xB0||||", true},
      {"JO65FR", "JO66AB12", "|JO66AB12|46 km|322\xB0||||", true},
      {"JO65FR22", "JO65FR23", "|JO65FR23|~|~||||", true},
      {"JO65", "JO66", "|||||||JO66", false},                 // own is a square only
      {"WWL", "JO66", "|||||||JO66", false},                  // the field's initial text
      {"", "JN58TD", "|||||||JN58TD", false},
      {"jo65fr", "JN58TD", "|||||||JN58TD", false},           // the test takes capitals only
  };
  vistrum::CallDatabase noDatabase;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " " + c.entry);
    TextForm f;
    f.own = c.own;
    f.entry = c.entry;
    for (std::string& r : f.results) r = "old";  // a previous query's results
    EXPECT_EQ(vistrum::RunQuery(f, noDatabase), c.success);
    EXPECT_EQ(Shown(f), c.shown);
    EXPECT_EQ(f.own, c.own);
  }
}

TEST(LocatorQuery, OrderOfWrites) {
  RecordingForm f;
  f.own = "JO65FR";
  f.entry = "JO66";
  vistrum::CallDatabase noDatabase;
  ASSERT_TRUE(vistrum::RunQuery(f, noDatabase));
  const std::vector<std::string> expected = {"Call=", "WWL1=", "QRB1=", "QTF1=", "WWL2=", "QRB2=", "QTF2=",
                                             "entry=JO66FA", "WWL1=JO66FA", "QRB1=32 km", "QTF1=0\xB0", "entry="};
  EXPECT_EQ(f.log, expected);
}

class CallsignQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sorted in call-sign order; record 0 is a filler.
    testing_files::WriteDatabase(path, {
                                           MakeCallRecord("DL1AAA", "JO62QM", "JO50WC"),
                                           MakeCallRecord("DL2EMP", "", "JO50WC"),
                                           MakeCallRecord("DL3EXT", "JO62QM12", "JO50WC"),
                                           MakeCallRecord("OZ1HOME", "JO65FR", "junk"),
                                           MakeCallRecord("OZ2NONE", "JO65", "JO65FR22"),
                                           MakeCallRecord("SM0\xC5Z", "JO89", ""),
                                       });
    db.OpenCallFile(path);
  }
  testing_files::TempDir dir;
  std::string path = dir.File("calls.dat");
  vistrum::CallDatabase db;
};

TEST_F(CallsignQueryTest, RecordsAndOwnLocators) {
  // The records of the fixture above; distances and bearings from JO65FR
  // are the window's calibration values (JO62QM 362 km, 170 degrees;
  // JO50WC 627 km, 184 degrees).
  struct Case {
    const char* own;
    const char* entry;
    const char* shown;
    bool success;
  };
  const Case cases[] = {
      {"JO65FR", "DL1AAA", "DL1AAA|JO62QM|362 km|170\xB0|JO50WC|627 km|184\xB0|", true},
      {"JO65FR", "DL2EMP", "DL2EMP||||JO50WC|627 km|184\xB0|", true},
      {"JO65FR", "DL3EXT", "DL3EXT|JO62QM12|||JO50WC|627 km|184\xB0|", true},  // 8 chars: shown only
      {"JO65FR", "OZ1HOME", "OZ1HOME|JO65FR|~|~|junk|||", true},
      {"WWL", "DL1AAA", "DL1AAA|JO62QM|||JO50WC|||DL1AAA", false},     // stops at the first use
      {"JO65", "DL2EMP", "DL2EMP||||JO50WC|||DL2EMP", false},
      {"WWL", "OZ2NONE", "OZ2NONE|JO65|||JO65FR22|||", true},          // own never tested
      {"JO65FR", "SM0\xC5Z", "SM0\xC5Z|JO89||||||", true},
      {"JO65FR", "XX9XX", "Call not found|||||||XX9XX", false},
      {"JO65FR", "CALL OR WWL", "Call not found|||||||CALL OR WWL", false},
      {"JO65FR", "", "Call not found|||||||", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " " + c.entry);
    TextForm f;
    f.own = c.own;
    f.entry = c.entry;
    for (std::string& r : f.results) r = "old";
    EXPECT_EQ(vistrum::RunQuery(f, db), c.success);
    EXPECT_EQ(Shown(f), c.shown);
  }
}

TEST_F(CallsignQueryTest, NoDatabaseAndLocatorAfterCall) {
  vistrum::CallDatabase closed;
  TextForm f;
  f.own = "JO65FR";
  f.entry = "DL1AAA";
  EXPECT_FALSE(vistrum::RunQuery(f, closed));
  EXPECT_EQ(Shown(f), "Call not found|||||||DL1AAA");

  // A locator query after a call query leaves the call's labels empty.
  f.entry = "DL1AAA";
  ASSERT_TRUE(vistrum::RunQuery(f, db));
  f.entry = "JN58TD";
  ASSERT_TRUE(vistrum::RunQuery(f, db));
  EXPECT_EQ(Shown(f), "|JN58TD|846 km|184\xB0||||");
}

TEST_F(CallsignQueryTest, OrderOfWrites) {
  RecordingForm f;
  f.own = "JO65FR";
  f.entry = "DL1AAA";
  ASSERT_TRUE(vistrum::RunQuery(f, db));
  const std::vector<std::string> expected = {
      "Call=",        "WWL1=",       "QRB1=",       "QTF1=",        "WWL2=",       "QRB2=",
      "QTF2=",        "Call=DL1AAA", "WWL1=JO62QM", "WWL2=JO50WC",  "QRB1=362 km", "QTF1=170\xB0",
      "QRB2=627 km", "QTF2=184\xB0", "entry="};
  EXPECT_EQ(f.log, expected);
}

}  // namespace

namespace {

TEST(EntryFieldKeyPress, TableOverAllBytes) {
  for (int key = 0; key < 256; ++key) {
    SCOPED_TRACE(key);
    unsigned char expected = static_cast<unsigned char>(key);
    if (key == 13) expected = 0;
    for (const int slash : {32, 43, 45, 91, 94, 0xC5, 0xD6, 0xE5, 0xFA, 0xFC}) {  // space + - [ ^ and five letters
      if (key == slash) expected = '/';
    }
    EXPECT_EQ(vistrum::EntryFieldKeyPress(static_cast<unsigned char>(key)), expected);
  }
  EXPECT_EQ(vistrum::EntryFieldKeyPress(0xF6), 0xF6);  // the small o with diaeresis passes
}

}  // namespace

// ---- The aim at a station's locator --------------------------------------

namespace {

TEST(IsNearSquare, OwnSquareAndItsEightNeighbours) {
  // Squares are 2 degrees of longitude by 1 of latitude; longitude wraps at
  // 180 degrees (column RO9x beside AO0x), latitude does not (row xA0 is
  // no neighbour of xR9).
  struct Case {
    const char* own;
    const char* square;
    bool near;
  };
  const Case cases[] = {
      {"JO65FR", "JO65", true},   {"JO65FR", "JO64", true},   {"JO65FR", "JO66", true},
      {"JO65FR", "JO55", true},   {"JO65FR", "JO75", true},   {"JO65FR", "JO54", true},
      {"JO65FR", "JO76", true},   {"JO65FR", "JO45", false},  {"JO65FR", "JO85", false},
      {"JO65FR", "JO63", false},  {"JO65FR", "JO67", false},  {"JO60AA", "JN69", true},
      {"JO60AA", "JN68", false},  {"JO69XX", "JP60", true},   {"JO65FR22", "IO95", false},
      {"KO05AA", "JO95", true},   {"RO95AA", "AO05", true},   {"RO95AA", "AO15", false},
      {"AO05AA", "RO94", true},   {"JA00AA", "JR09", false},  {"JR09AA", "JR08", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " " + c.square);
    EXPECT_EQ(vistrum::IsNearSquare(c.square, c.own), c.near);
  }
}

TEST(AimAtLocator, LocatorsSquaresAndWhyNone) {
  // Narrowed sub-squares are NearestSubsquare's (JO43 from JO65FR: its
  // north-east corner); the figures are QrbQtf's, checked against the
  // window's query below.
  struct Case {
    const char* own;
    const char* written;
    const char* call;
    int column;
    vistrum::AimFault fault;
    const char* locator;
    const char* text;  // Text() on success, the reason otherwise
  };
  using F = vistrum::AimFault;
  const Case cases[] = {
      {"JO65FR", "JO62QM", "", 0, F::kNone, "JO62QM", "JO62QM"},
      {"JO62QM", "JO65FR22", "OZ1AB", 1, F::kNone, "JO65FR22", "OZ1AB JO65FR22"},
      {"JO65FR", "JO43", "", 0, F::kNone, "JO43XX", "JO43, narrowed to JO43XX"},
      {"JO65FR", "JO43", "DL1AB", 0, F::kNone, "JO43XX", "DL1AB JO43, narrowed to JO43XX"},
      {"JO65FR", "JO65", "", 0, F::kNearSquare, "JO65AR",
       "JO65 is the own square: a sub-square narrowed from it lies at the own square's edge, no bearing to the "
       "station"},
      {"JO65FR", "JO66", "DL1AB", 1, F::kNearSquare, "JO66FA",
       "DL1AB's second locator JO66 borders the own square JO65: a sub-square narrowed from it lies at the own "
       "square's edge, no bearing to the station"},
      {"JO65FR", "JO65FR", "", 0, F::kTooClose, "JO65FR",
       "JO65FR lies closer than about 1.5 km to JO65FR: the window shows no bearing for it"},
      {"JO65FZ", "JO62QM", "", 0, F::kBadOwn, "", "own locator \"JO65FZ\" is not a 6- or 8-character locator"},
      {"JO65", "JO62QM", "", 0, F::kBadOwn, "", "own locator \"JO65\" is not a 6- or 8-character locator"},
      {"JO65FR", "", "DL1AB", 0, F::kNoLocator, "", "DL1AB has no first locator"},
      {"JO65FR", "", "", 0, F::kNoLocator, "", "no locator"},
      {"JO65FR", "JO6", "DL1AB", 1, F::kNotLocator, "", "DL1AB's second locator \"JO6\" is not a locator"},
      {"JO65FR", "jo43", "", 0, F::kNotLocator, "", "\"jo43\" is not a locator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " " + c.written + " " + c.call);
    const vistrum::Aim aim = vistrum::AimAtLocator(c.own, c.written, c.call, c.column);
    EXPECT_EQ(aim.fault, c.fault);
    EXPECT_EQ(static_cast<bool>(aim), c.fault == F::kNone);
    EXPECT_EQ(aim.locator, c.locator);
    EXPECT_EQ(c.fault == F::kNone ? aim.Text() : aim.reason, c.text);
    EXPECT_EQ(aim.reason.empty(), c.fault == F::kNone);
    if (!aim.locator.empty()) {
      const radio::QrbQtfResult r = radio::QrbQtf(c.own, aim.locator);
      EXPECT_EQ(aim.figures.qrb, r.qrb);
      EXPECT_EQ(aim.figures.qtf, r.qtf);
    }
  }
}

TEST(AimAtLocator, TypedSquareAimsWhereTheQueryShows) {
  // The window narrows a typed square the same way: the bearing sent for a
  // square is the bearing its query shows.
  vistrum::CallDatabase none;
  for (const char* square : {"JO43", "JN58", "IO91", "KP20", "FN31", "AO65"}) {
    SCOPED_TRACE(square);
    TextForm f;
    f.own = "JO65FR";
    f.entry = square;
    ASSERT_TRUE(vistrum::RunQuery(f, none));
    const vistrum::Aim aim = vistrum::AimAtLocator(f.own, square);
    ASSERT_TRUE(aim) << aim.reason;
    EXPECT_TRUE(aim.Narrowed());
    EXPECT_EQ(aim.locator, f.Result(ResultLabel::lb_WWL1));
    EXPECT_EQ(vistrum::QtfText(aim.figures.qrb, aim.figures.qtf), f.Result(ResultLabel::lb_QTF1));
    EXPECT_EQ(vistrum::QrbText(aim.figures.qrb), f.Result(ResultLabel::lb_QRB1));
  }
}

TEST_F(CallsignQueryTest, AimAtEntryTypedOrLookedUp) {
  struct Case {
    const char* own;
    const char* entry;
    int column;
    vistrum::AimFault fault;
    const char* text;  // Text() on success, the reason otherwise
  };
  using F = vistrum::AimFault;
  const Case cases[] = {
      {"JO65FR", "DL1AAA", 0, F::kNone, "DL1AAA JO62QM"},
      {"JO65FR", "DL1AAA", 1, F::kNone, "DL1AAA JO50WC"},
      {"JO65FR", "DL3EXT", 0, F::kNone, "DL3EXT JO62QM12"},
      {"JO65FR", "SM0\xC5Z", 0, F::kNone, "SM0\xC5Z JO89, narrowed to JO89AA"},
      {"JO65FR", "JO43", 0, F::kNone, "JO43, narrowed to JO43XX"},
      {"JO65FR", "JO43", 1, F::kNoLocator, "no second locator for a typed locator"},
      {"JO65FR", "DL2EMP", 0, F::kNoLocator, "DL2EMP has no first locator"},
      {"JO65FR", "OZ1HOME", 1, F::kNotLocator, "OZ1HOME's second locator \"junk\" is not a locator"},
      {"JO65FR", "OZ2NONE", 0, F::kNearSquare,
       "OZ2NONE's first locator JO65 is the own square: a sub-square narrowed from it lies at the own square's "
       "edge, no bearing to the station"},
      {"JO65FR", "XX9XX", 0, F::kCallNotFound, "\"XX9XX\": call not found"},
      {"WWL", "XX9XX", 0, F::kBadOwn, "own locator \"WWL\" is not a 6- or 8-character locator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " " + c.entry);
    const vistrum::Aim aim = vistrum::AimAtEntry(c.own, c.entry, db, c.column);
    EXPECT_EQ(aim.fault, c.fault);
    EXPECT_EQ(c.fault == F::kNone ? aim.Text() : aim.reason, c.text);
  }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The list of partial calls under the entry field, through the real
// widgets on the offscreen platform: when it shows and what, the keys that
// move through it, choose from it and close it, and the window's own
// handling of the entry, which stays as it was with the list open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "query/text_form.hpp"
#include "text/cp1252.hpp"
#include "window/main_window.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/test_files.hpp"
#include "tests/support/window_testing.hpp"

namespace {

using vistrum::MakeCallRecord;
using window_testing::Key;
using window_testing::PressEnter;
using window_testing::Type;

// Sorted by call sign; record 0 is the filler. Distances from JO65FR are
// query_test's (JO62QM 362 km 170 degrees, JO50WC 627 km 184 degrees).
const std::vector<vistrum::CallRecord> kRecords = {
    MakeCallRecord("DL1AAA", "JO62QM", "JO50WC"), MakeCallRecord("DL1AAB", "", "JO50WC"),
    MakeCallRecord("DL1ABA", "JO65FR", ""),       MakeCallRecord("OZ/DL1AA", "JO62QM12", ""),
    MakeCallRecord("XDL1A", "", ""),
};

class PartialListTest : public window_testing::InTempDir {
 protected:
  void Open(const std::string& settings = "File=calls.dat\r\nOwnWWL=JO65FR\r\n",
            const std::vector<vistrum::CallRecord>& records = kRecords) {
    testing_files::WriteDatabase("calls.dat", records);
    testing_files::WriteBytes("VISTRUM.INI", settings);
    ASSERT_TRUE(window_testing::ShowActive(w));
    entry = w.findChild<QLineEdit*>(QStringLiteral("ed_EntryField"));
    list = w.findChild<QTreeWidget*>(QStringLiteral("lb_Partial"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(list, nullptr);
    entry->clear();
  }
  // The list's lines as "CALL WWL QRB QTF", once it shows them.
  std::vector<std::string> Shown() {
    if (!QTest::qWaitFor([&] { return list->isVisible(); }, 3000)) return {};
    std::vector<std::string> lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* line = list->topLevelItem(i);
      lines.push_back((line->text(0) + " " + line->text(1) + " " + line->text(2) + " " + line->text(3)).toStdString());
    }
    return lines;
  }
  // True when the list stays closed while every lookup has had its time.
  bool StaysClosed() {
    QTest::qWait(200);
    return !list->isVisible();
  }
  int Chosen() const { return list->indexOfTopLevelItem(list->currentItem()); }
  QString Results() {
    QString s;
    for (const char* n : {"lb_Call", "lb_WWL1", "lb_QRB1", "lb_QTF1", "lb_WWL2", "lb_QRB2", "lb_QTF2"}) {
      s += w.findChild<QLabel*>(QString::fromLatin1(n))->text() + "|";
    }
    return s;
  }
  // What the query command shows for `entry`, on plain texts.
  QString QueryResults(const std::string& typed) {
    vistrum::CallDatabase calls;
    calls.OpenCallFile("calls.dat");
    vistrum::TextForm form;
    form.own = "JO65FR";
    form.entry = typed;
    vistrum::RunQuery(form, calls);
    QString s;
    for (const std::string& r : form.results) s += QString::fromStdString(vistrum::Cp1252ToUtf8(r)) + "|";
    return s;
  }

  Tfm_Main w;
  QLineEdit* entry = nullptr;
  QTreeWidget* list = nullptr;
};

TEST_F(PartialListTest, ShowsTheCandidatesUnderTheEntryAtEachCharacter) {
  Open();
  Type(entry, "dl1");
  // By kind, nearest first: the prefix matches, then those that hold it.
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "DL1ABA JO65FR ~ ~",
                         "DL1AAA JO62QM 362 km 170\u00B0",
                         "DL1AAB JO50WC 627 km 184\u00B0",  // its first locator field is empty
                         "OZ/DL1AA JO62QM12 363 km 170\u00B0",  // 8 characters: measured as turning to it is
                         "XDL1A   ",                           // no locator: last
                     }));
  EXPECT_EQ(list->geometry().topLeft(), entry->mapToGlobal(QPoint(0, entry->height())));
  EXPECT_EQ(Chosen(), -1);
  EXPECT_TRUE(entry->hasFocus());
  EXPECT_TRUE(w.isActiveWindow());
  Type(entry, "ab");
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 4; }, 3000));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"DL1ABA JO65FR ~ ~",  // the prefix first, then one edit away
                                               "DL1AAA JO62QM 362 km 170\u00B0", "OZ/DL1AA JO62QM12 363 km 170\u00B0",
                                               "DL1AAB JO50WC 627 km 184\u00B0"}));
  EXPECT_EQ(entry->text(), "DL1AB");
}

TEST_F(PartialListTest, WhereTheScreenEndsBelowItWhereItCoversLeast) {
  // Near the foot of the screen, and at its bottom right corner (where the
  // window stands without settings): beside the window to its left, by the
  // entry field's foot, over none of the window.
  Open();
  const QRect screen = w.screen()->availableGeometry();
  for (const QPoint foot : {QPoint(screen.right() - 300, screen.bottom() - 140),
                            QPoint(screen.right() - w.frameGeometry().width() + 1, screen.bottom() - w.frameGeometry().height() + 1)}) {
    SCOPED_TRACE(foot.x());
    w.move(foot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pos() == foot; }, 3000));
    QTest::qWait(100);  // the platform's own report of the move
    entry->setFocus();
    entry->clear();
    Type(entry, "dl1");
    ASSERT_EQ(Shown().size(), 5u);
    EXPECT_FALSE(list->geometry().intersects(w.frameGeometry()));
    EXPECT_TRUE(screen.contains(list->geometry()));
    EXPECT_EQ(list->geometry().right(), w.frameGeometry().left() - 1);
    EXPECT_EQ(list->geometry().bottom(), entry->mapToGlobal(QPoint(0, entry->height() - 1)).y());
  }
}

TEST_F(PartialListTest, NeverShownWithoutAFragmentOrADatabase) {
  struct Case {
    const char* settings;
    const char* typed;
  };
  const Case cases[] = {
      {"File=calls.dat\r\nOwnWWL=JO65FR\r\n", "dl"},        // 2 characters
      {"File=calls.dat\r\nOwnWWL=JO65FR\r\n", "jo62"},      // a locator
      {"File=calls.dat\r\nOwnWWL=JO65FR\r\n", "qq9"},       // nothing fits
      {"File=missing.dat\r\nOwnWWL=JO65FR\r\n", "dl1"},     // no database
      {"File=empty.dat\r\nOwnWWL=JO65FR\r\n", "dl1"},       // one without stations
  };
  testing_files::WriteDatabase("empty.dat", {});
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + c.typed);
    testing_files::WriteBytes("VISTRUM.INI", c.settings);
    w.FormActivate();
    entry->clear();
    Type(entry, c.typed);
    EXPECT_TRUE(StaysClosed());
  }
}

TEST_F(PartialListTest, NearerLocatorsSquaresAndTheCountOfMore) {
  // From JO65FR: a line shows the nearer locator; a square narrowed (JO43
  // to JO43XX, 252 km, 220 degrees, as the aim gives it), the own square's
  // neighbours "~"; a list cut at 20 ends with the count of the others,
  // which the arrows never reach and a click never chooses.
  std::vector<vistrum::CallRecord> records = {MakeCallRecord("LZ1AA", "JN58TD", "JO62QM"),
                                              MakeCallRecord("LZ1AB", "JO43", ""), MakeCallRecord("LZ1AC", "JO66", "")};
  for (int i = 0; i < 22; ++i) records.push_back(MakeCallRecord("LZ1Z" + std::string(1, static_cast<char>('A' + i)), "", ""));
  Open("File=calls.dat\r\nOwnWWL=JO65FR\r\n", records);
  Type(entry, "lz1");
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 21u);
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
            (std::vector<std::string>{"LZ1AC JO66 ~ ~", "LZ1AB JO43\u2192JO43XX 252 km 220\u00B0",
                                      "LZ1AA JO62QM 362 km 170\u00B0"}));
  EXPECT_EQ(shown.back(), "and 5 more   ");
  for (int i = 0; i < 30; ++i) Key(entry, Qt::Key_Down, QString());
  EXPECT_EQ(Chosen(), 19);
  const QRect more = list->visualItemRect(list->topLevelItem(20));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, more.center());
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(Results(), "|||||||");  // no query ran
}

TEST_F(PartialListTest, ClosedWhileTheEntryReadsAsALocator) {
  // A locator being typed opens no list, though calls hold it; a
  // special-event call that begins with a square does.
  const std::vector<vistrum::CallRecord> records = {MakeCallRecord("DL50ABC", "JO62QM", ""),
                                                    MakeCallRecord("XKN22", "KN22TT", "")};
  Open("File=calls.dat\r\nOwnWWL=JO65FR\r\n", records);
  for (const char* typed : {"kn22", "kn22t"}) {
    SCOPED_TRACE(typed);
    entry->clear();
    Type(entry, typed);
    EXPECT_TRUE(StaysClosed());
  }
  entry->clear();
  Type(entry, "kn2");
  EXPECT_FALSE(Shown().empty());  // three characters are no locator yet
  entry->clear();
  Type(entry, "dl50");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"DL50ABC JO62QM 362 km 170\u00B0"}));
}

TEST_F(PartialListTest, NeverShownWithoutADatabaseNamed) {
  Open("OwnWWL=JO65FR\r\n");
  Type(entry, "dl1");
  EXPECT_TRUE(StaysClosed());
}

TEST_F(PartialListTest, ArrowsChooseEnterQueriesTheChosenCall) {
  Open();
  Type(entry, "dl1a");
  ASSERT_EQ(Shown().size(), 5u);
  Key(entry, Qt::Key_Down, QString());
  EXPECT_EQ(Chosen(), 0);
  Key(entry, Qt::Key_Down, QString());
  Key(entry, Qt::Key_Down, QString());
  EXPECT_EQ(Chosen(), 2);
  Key(entry, Qt::Key_Up, QString());
  EXPECT_EQ(Chosen(), 1);
  EXPECT_EQ(entry->text(), "DL1A");  // moving through the list leaves the entry
  PressEnter(entry);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(Results(), QueryResults("DL1AAA"));  // the second line
  EXPECT_EQ(entry->text(), "");  // the query succeeded
  EXPECT_TRUE(StaysClosed());

  // Up from the first line leaves the list with no line chosen; Enter then
  // runs the query on what was typed, as without the list.
  Type(entry, "dl1aaa");
  ASSERT_FALSE(Shown().empty());
  Key(entry, Qt::Key_Down, QString());
  Key(entry, Qt::Key_Up, QString());
  EXPECT_EQ(Chosen(), -1);
  PressEnter(entry);
  EXPECT_EQ(Results(), QueryResults("DL1AAA"));
  EXPECT_EQ(entry->text(), "");
  EXPECT_TRUE(StaysClosed());
}

TEST_F(PartialListTest, EnterWithoutAChosenLineIsTheWindowsEnter) {
  Open();
  // A call that is not there: the query fails and keeps the entry, and the
  // list does not come back for it.
  Type(entry, "dl1x");
  ASSERT_FALSE(Shown().empty());
  PressEnter(entry);
  EXPECT_EQ(Results(), "Call not found|||||||");
  EXPECT_EQ(entry->text(), "DL1X");
  EXPECT_TRUE(StaysClosed());
  // The arrows do nothing to a closed list.
  Key(entry, Qt::Key_Down, QString());
  EXPECT_TRUE(StaysClosed());
  EXPECT_EQ(entry->text(), "DL1X");
}

TEST_F(PartialListTest, EscapeClosesTypingReopens) {
  Open();
  Type(entry, "dl1");
  ASSERT_FALSE(Shown().empty());
  Key(entry, Qt::Key_Escape, QStringLiteral("\x1b"));
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(entry->text(), "DL1");
  EXPECT_TRUE(StaysClosed());
  Type(entry, "a");
  EXPECT_EQ(Shown().size(), 5u);
}

TEST_F(PartialListTest, TypedCharactersKeepTheirMapping) {
  Open();
  // Space and "-" still become "/" with the list open.
  Type(entry, "oz dl1");
  EXPECT_EQ(entry->text(), "OZ/DL1");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"OZ/DL1AA JO62QM12 363 km 170\u00B0"}));
  Type(entry, "-");
  EXPECT_EQ(entry->text(), "OZ/DL1/");
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }, 3000));
}

TEST_F(PartialListTest, AClickChoosesTheFocusLeavingCloses) {
  Open();
  Type(entry, "dl1");
  ASSERT_EQ(Shown().size(), 5u);
  const QRect line = list->visualItemRect(list->topLevelItem(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, line.center());
  EXPECT_EQ(Results(), QueryResults("DL1AAB"));
  EXPECT_FALSE(list->isVisible());

  Type(entry, "dl1");
  ASSERT_FALSE(Shown().empty());
  QTest::keyClick(entry, Qt::Key_Tab);
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(StaysClosed());
}

}  // namespace

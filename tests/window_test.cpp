// SPDX-License-Identifier: GPL-3.0-or-later
// The main window through its real widgets on the offscreen platform: the
// controls, the keyboard, the start-up work and Exit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMimeData>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <string>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/window_testing.hpp"
#include "window/main_window.hpp"

namespace {

using testing_files::ReadBytes;
using testing_files::WriteBytes;
using window_testing::Type;

using window_testing::WaitFor;

class WindowTest : public window_testing::InTempDir {
 protected:

  // Shows the window and waits for its first activation.
  void Open() {
    ASSERT_TRUE(window_testing::ShowActive(w));
  }
  QLineEdit* Edit(const char* name) { return w.findChild<QLineEdit*>(QString::fromLatin1(name)); }
  QLabel* Label(const char* name) { return w.findChild<QLabel*>(QString::fromLatin1(name)); }
  QString Text(const char* name) { return Label(name)->text(); }
  QString Results() {
    QString s;
    for (const char* n : {"lb_Call", "lb_WWL1", "lb_QRB1", "lb_QTF1", "lb_WWL2", "lb_QRB2", "lb_QTF2"}) {
      s += Text(n) + "|";
    }
    return s;
  }
  void Settings(const std::string& bytes) { WriteBytes("VISTRUM.INI", bytes); }

  Tfm_Main w;
};

TEST_F(WindowTest, ControlsAsLaidOut) {
  struct Case {
    const char* name;
    int left, top, width, height;  // width 0: a label, as wide as its text
    const char* text;
  };
  const Case cases[] = {
      {"lb_OwnWWL", 8, 8, 0, 13, "Own WWL"},
      {"lb_Call", 112, 8, 0, 13, "Call"},
      {"ed_OwnWWL", 8, 24, 97, 21, "WWL"},
      {"lb_WWL1", 112, 27, 0, 13, "WWL"},
      {"lb_WWL2", 176, 27, 0, 13, "WWL"},
      {"lb_Distance", 8, 51, 0, 13, "Distance                 :"},
      {"lb_QRB1", 112, 51, 0, 13, "QRB"},
      {"lb_QRB2", 176, 51, 0, 13, "QRB"},
      {"ld_Direction", 8, 75, 0, 13, "Direction                 :"},
      {"lb_QTF1", 112, 75, 0, 13, "QTF"},
      {"lb_QTF2", 176, 75, 0, 13, "QTF"},
      {"ed_EntryField", 8, 96, 97, 21, "CALL OR WWL"},
      {"bt_Go", 112, 96, 57, 21, "&Go"},
      {"bt_Exit", 176, 96, 57, 21, "E&xit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* widget = w.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr);
    QString text;
    if (auto* l = qobject_cast<QLabel*>(widget)) {
      text = l->text();
      // Sized to the text in the font it got: the advance rounded up.
      const qreal advance = QFontMetricsF(l->font()).horizontalAdvance(text);
      EXPECT_EQ(widget->geometry(), QRect(c.left, c.top, static_cast<int>(std::ceil(advance)), c.height));
      EXPECT_EQ(l->textFormat(), Qt::PlainText);
    } else {
      EXPECT_EQ(widget->geometry(), QRect(c.left, c.top, c.width, c.height));
    }
    if (auto* e = qobject_cast<QLineEdit*>(widget)) text = e->text();
    if (auto* b = qobject_cast<QPushButton*>(widget)) {
      text = b->text();
      EXPECT_FALSE(b->isDefault());
      EXPECT_FALSE(b->autoDefault());
    }
    EXPECT_EQ(text.toStdString(), c.text);
    // Every caption fits inside the window and, in the left column, before
    // the result column.
    const int needed = widget->fontMetrics().horizontalAdvance(QString(text).remove('&'));
    EXPECT_LE(c.left + needed, c.left < 112 ? 112 : 243) << needed;
  }
  EXPECT_EQ(Edit("ed_OwnWWL")->toolTip(), "Own WWL (JO65FR/JO65FR22)");
  EXPECT_EQ(Edit("ed_EntryField")->toolTip(), "Call or WWL");
  EXPECT_EQ(w.windowTitle(), "Vistrum");
  EXPECT_EQ(w.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
  EXPECT_EQ(w.pos(), QPoint(200, 108));
  // Fixed, no Maximise, Minimise and Close kept.
  EXPECT_EQ(w.minimumSize(), QSize(243, 126));
  EXPECT_EQ(w.maximumSize(), QSize(243, 126));
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(Label("lb_Call")->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowTest, TabOrderAndSelectionOnFocus) {
  Settings("OwnWWL=JO65FR\r\n");
  Open();
  ASSERT_TRUE(Edit("ed_EntryField")->hasFocus());
  const char* order[] = {"ed_OwnWWL", "bt_Go", "bt_Exit", "ed_EntryField"};
  for (const char* name : order) {
    SCOPED_TRACE(name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
  }
  // Each edit field selects its whole text when it gets the focus.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(Edit("ed_OwnWWL")->selectedText(), "JO65FR");
}

TEST_F(WindowTest, NoSettingsFilePlacesBottomRight) {
  Open();
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(w.pos(), QPoint(screen.width() - 251, screen.height() - 203));
  EXPECT_EQ(Edit("ed_EntryField")->text(), "");
  EXPECT_EQ(Edit("ed_OwnWWL")->text(), "WWL");
  EXPECT_EQ(Results(), "|||||||");
  EXPECT_TRUE(Edit("ed_EntryField")->hasFocus());
  EXPECT_FALSE(w.Calls().CallFileOpen());
}

TEST_F(WindowTest, SettingsWithoutPlaceKeepInitialPlaceAndSelectedEntry) {
  Settings("OwnWWL=jo65fr\r\n! no place here\r\n");
  Open();
  EXPECT_EQ(w.pos(), QPoint(200, 108));
  EXPECT_EQ(Edit("ed_OwnWWL")->text(), "JO65FR");
  EXPECT_TRUE(Edit("ed_EntryField")->hasFocus());
  EXPECT_EQ(Edit("ed_EntryField")->selectedText(), "CALL OR WWL");
  EXPECT_EQ(Results(), "|||||||");
  // The first typed character replaces the selected text.
  Type(Edit("ed_EntryField"), "j");
  EXPECT_EQ(Edit("ed_EntryField")->text(), "J");
}

TEST_F(WindowTest, TypingMapsCharactersPastingDoesNot) {
  Open();
  QLineEdit* entry = Edit("ed_EntryField");
  struct Case {
    QString typed;
    QString shown;
  };
  const Case cases[] = {
      {"g4 abc", "G4/ABC"},
      {"+-[^", "////"},
      {QString::fromUtf8("\xC3\xA5\xC3\xBC\xC3\xBA\xC3\x85\xC3\x96"), "/////"},  // å ü ú Å Ö
      {QString::fromUtf8("\xC3\xB6"), QString::fromUtf8("\xC3\x96")},            // ö passes, shown as Ö
      {"abcdefghijklmnopq", "ABCDEFGHIJKLMN"},                                   // 14 characters typed
      {QString::fromUtf8("a\xC5\x82" "b"), "AB"},                                // no such byte: dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    entry->clear();
    Type(entry, c.typed);
    EXPECT_EQ(entry->text(), c.shown);
  }
  entry->clear();
  QGuiApplication::clipboard()->setText("g4 abc");
  QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(entry->text(), "G4 ABC");
  // A paste is cut where the limit is reached.
  QGuiApplication::clipboard()->setText("0123456789abcdefgh");
  QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(entry->text(), "G4 ABC01234567");
}

// The ways text reaches a field other than typing: the clipboard through
// Ctrl+V and through QLineEdit::paste (what the context menu's Paste
// calls), and a drop of dragged text.
enum class Way { kCtrlV, kPaste, kDrop };

void Enter(QLineEdit* field, const QString& text, Way way) {
  if (way == Way::kDrop) {
    QMimeData mime;
    mime.setText(text);
    // At the right end of the field: after any text in it. The drag enters
    // first, as it does under a mouse.
    const QPoint at(field->width() - 2, field->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop);
    return;
  }
  QGuiApplication::clipboard()->setText(text);
  if (way == Way::kCtrlV) {
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  } else {
    field->paste();
  }
}

TEST_F(WindowTest, PastedAndDroppedTextLosesControlCharacters) {
  Open();
  struct Case {
    const char* field;
    QString before;  // the field's text, all of it selected (a drop goes after it)
    QString entered;
    QString pasted;   // the field after a paste, which replaces the selection
    QString dropped;  // the field after a drop
  };
  const QString nul(QChar(0));
  // The control characters go first, then the field's other rules: the
  // code page, capitals, the limit (8 and 14).
  const Case cases[] = {
      {"ed_OwnWWL", "", "A\r\nFILE=", "AFILE=", "AFILE="},
      {"ed_OwnWWL", "", "jo65fr\r\n", "JO65FR", "JO65FR"},
      {"ed_OwnWWL", "", "\t\t\t\t\t\t\t\tjo65fr22", "JO65FR22", "JO65FR22"},  // the limit counts what is left
      {"ed_OwnWWL", "JO", "\r65fr\n", "65FR", "JO65FR"},
      {"ed_OwnWWL", "JO65FR", "\r\n", "JO65FR", "JO65FR"},  // nothing left: nothing changes
      {"ed_EntryField", "", "g4\tabc", "G4ABC", "G4ABC"},
      {"ed_EntryField", "", "\x01\x1b[1m\x1f\x7f" "dl1aaa", "[1MDL1AAA", "[1MDL1AAA"},
      {"ed_EntryField", "", "a" + nul + "b", "AB", "AB"},
      {"ed_EntryField", "", "g4 abc", "G4 ABC", "G4 ABC"},  // a space stays a space
      {"ed_EntryField", "OZ", "\x1b" "1abcdefghijklmnop", "1ABCDEFGHIJKLM", "OZ1ABCDEFGHIJK"},
  };
  for (const Way way : {Way::kCtrlV, Way::kPaste, Way::kDrop}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " way " + std::to_string(static_cast<int>(way)) + " entered " +
                   c.entered.toStdString());
      QLineEdit* field = Edit(c.field);
      field->setFocus();
      field->setText(c.before);
      field->selectAll();
      Enter(field, c.entered, way);
      EXPECT_EQ(field->text(), way == Way::kDrop ? c.dropped : c.pasted);
    }
  }
}

TEST_F(WindowTest, PastedLineBreakWritesNoSettingsLine) {
  Settings("File=calls.dat\r\nOwnWWL=JO65FR\r\nX=30\r\nY=40\r\n");
  Open();
  QLineEdit* own = Edit("ed_OwnWWL");
  own->setFocus();
  own->selectAll();
  Enter(own, "A\r\nFILE=", Way::kCtrlV);
  QTimer::singleShot(0, [&] { QTest::keyClick(w.windowHandle(), Qt::Key_X, Qt::AltModifier); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(ReadBytes("VISTRUM.INI"), "File=calls.dat\r\nOwnWWL=AFILE=\r\nX=30\r\nY=40\r\n");
}

TEST_F(WindowTest, ProgramTextIsNeverCut) {
  Settings("OWNWWL=jo65fr22abcd\r\n");
  Open();
  QLineEdit* own = Edit("ed_OwnWWL");
  EXPECT_EQ(own->text(), "JO65FR22ABCD");
  // The user can shorten it but not make it longer.
  own->setFocus();
  own->end(false);
  Type(own, "x");
  EXPECT_EQ(own->text(), "JO65FR22ABCD");
  QTest::keyClick(own, Qt::Key_Backspace);
  EXPECT_EQ(own->text(), "JO65FR22ABC");
}

TEST_F(WindowTest, EnterRunsTheQueryOnce) {
  Settings("OwnWWL=JO65FR\r\n");
  Open();
  QLineEdit* entry = Edit("ed_EntryField");
  for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                           Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    SCOPED_TRACE(int(mods));
    entry->setText("JO66");
    QTest::keyClick(entry, Qt::Key_Return, mods);
    EXPECT_EQ(entry->text(), "");
    EXPECT_EQ(Results(), QString::fromUtf8("|JO66FA|32 km|0\xC2\xB0||||"));
  }
  // Keypad Enter; a failed query keeps the entry and adds no character.
  entry->setText("NOCALL");
  QTest::keyClick(entry, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(entry->text(), "NOCALL");
  EXPECT_EQ(Results(), "Call not found|||||||");
  // Enter in the own-locator field does nothing.
  QLineEdit* own = Edit("ed_OwnWWL");
  entry->setText("JN58TD");
  QTest::keyClick(own, Qt::Key_Return);
  EXPECT_EQ(own->text(), "JO65FR");
  EXPECT_EQ(entry->text(), "JN58TD");
  EXPECT_EQ(Results(), "Call not found|||||||");
}

TEST_F(WindowTest, QueriesALocatorAndACall) {
  testing_files::WriteDatabase("calls.dat", {vistrum::MakeCallRecord("DL1AAA", "JO62QM", "JO50WC")});
  Settings("File=calls.dat\r\nOwnWWL=JO65FR\r\n");
  Open();
  EXPECT_TRUE(w.Calls().CallFileOpen());
  QLineEdit* entry = Edit("ed_EntryField");
  entry->clear();
  Type(entry, "dl1aaa");
  QTest::keyClick(entry, Qt::Key_Return);
  EXPECT_EQ(Results(), QString::fromUtf8("DL1AAA|JO62QM|362 km|170\xC2\xB0|JO50WC|627 km|184\xC2\xB0|"));
  EXPECT_EQ(entry->text(), "");
  Type(entry, "jn58td");
  w.findChild<QPushButton*>("bt_Go")->click();
  EXPECT_EQ(Results(), QString::fromUtf8("|JN58TD|846 km|184\xC2\xB0||||"));
  // Labels size themselves to their text.
  EXPECT_GE(Label("lb_QRB1")->width(), Label("lb_QRB1")->fontMetrics().horizontalAdvance("846 km"));
}

TEST_F(WindowTest, AccessKeyGoQueries) {
  Settings("OwnWWL=JO65FR\r\n");
  Open();
  Edit("ed_EntryField")->setText("JN58TD");
  QTest::keyClick(w.windowHandle(), Qt::Key_G, Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return Text("lb_WWL1") == "JN58TD"; }));
  EXPECT_EQ(Edit("ed_EntryField")->text(), "");
}

TEST_F(WindowTest, SecondActivationReloadsNothing) {
  Settings("OwnWWL=JO65FR\r\nX=10\r\n");
  Open();
  ASSERT_EQ(w.pos(), QPoint(10, 108));
  Edit("ed_EntryField")->setText("JN58TD");
  QTest::keyClick(Edit("ed_EntryField"), Qt::Key_Return);
  Edit("ed_OwnWWL")->setText("JO65GR");
  Settings("OwnWWL=AA00AA\r\nX=20\r\n");
  // Another window takes the activation, then ours gets it back.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(w.pos(), QPoint(10, 108));
  EXPECT_EQ(Edit("ed_OwnWWL")->text(), "JO65GR");
  EXPECT_EQ(Text("lb_WWL1"), "JN58TD");
}

TEST_F(WindowTest, ExitSavesAndEnds) {
  Settings("File=calls.dat\r\nOwnWWL=JO65FR\r\nX=30\r\nY=40\r\n! comment\r\n");
  Open();
  Edit("ed_OwnWWL")->setText("JO65FR22");
  QTimer::singleShot(0, [&] { QTest::keyClick(w.windowHandle(), Qt::Key_X, Qt::AltModifier); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(ReadBytes("VISTRUM.INI"), "File=calls.dat\r\nOwnWWL=JO65FR22\r\nX=30\r\nY=40\r\n");
}

// A save that fails at Exit: the window shows nothing and ends as ever,
// and standard error gets one line naming the file and the reason.
TEST_F(WindowTest, ExitThatCannotSaveSaysSoOnStandardError) {
  const std::string before = "File=calls.dat\r\nOwnWWL=JO65FR\r\n";
  Settings(before);
  ASSERT_EQ(::chmod("VISTRUM.INI", 0444), 0);
  Open();
  Edit("ed_OwnWWL")->setText("JO65FR22");
  testing::internal::CaptureStderr();
  QTimer::singleShot(0, [&] { QTest::keyClick(w.windowHandle(), Qt::Key_X, Qt::AltModifier); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  const int status = QCoreApplication::exec();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "vistrum: cannot write VISTRUM.INI: it is read-only\n");
  EXPECT_EQ(ReadBytes("VISTRUM.INI"), before);
}

// A FILE path over 80 characters: the window opens its first 80, and Exit
// writes the value back whole.
TEST_F(WindowTest, ExitWritesACutPathBackWhole) {
  const std::string longPath = "db/" + std::string(90, 'c') + ".dat";
  Settings("File=" + longPath + "\r\nOwnWWL=JO65FR\r\nX=30\r\nY=40\r\n");
  Open();
  QTimer::singleShot(0, [&] { QTest::keyClick(w.windowHandle(), Qt::Key_X, Qt::AltModifier); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(w.DataFilePath(), longPath.substr(0, 80));
  EXPECT_EQ(ReadBytes("VISTRUM.INI"), "File=" + longPath + "\r\nOwnWWL=JO65FR\r\nX=30\r\nY=40\r\n");
}

TEST_F(WindowTest, CloseButtonSavesNothing) {
  const std::string before = "OwnWWL=JO65FR\r\nX=30\r\n";
  Settings(before);
  Open();
  Edit("ed_OwnWWL")->setText("JO65FR22");
  QTimer::singleShot(0, [&] { w.close(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);  // the last window closed ends the loop
  EXPECT_EQ(ReadBytes("VISTRUM.INI"), before);
}

}  // namespace

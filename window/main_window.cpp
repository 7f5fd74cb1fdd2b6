// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/main_window.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "query/aim.hpp"
#include "text/cp1252.hpp"
#include "window/antenna_keys.hpp"
#include "window/edit_field.hpp"
#include "window/following.hpp"
#include "window/partial_list.hpp"
#include "window/qt_text.hpp"

namespace {

// The entry field's text until something is typed.
constexpr char kEntryInitialText[] = "CALL OR WWL";

// Labels size themselves to their text: the width is the text's advance in
// the label's font rounded up to a whole pixel, so that no glyph is cut at
// any scale factor (Qt lays text out unhinted, in fractions of a pixel);
// the height stays. Returns that advance, unrounded.
qreal FitToText(QLabel* label) {
  const qreal advance = QFontMetricsF(label->font()).horizontalAdvance(label->text());
  label->resize(static_cast<int>(std::ceil(advance)), label->height());
  return advance;
}

// Labels show their text as it is, never as rich text: a call sign from the
// database may hold any character.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(left, top, 0, 13);
  FitToText(label);
  return label;
}

// The captions "Distance" and "Direction" reach their colon through 17
// spaces, laid out for a font whose space is about 3 pixels wide (Liberation
// Sans at 11 pixels: the colon ends by x = 107). In a font with a wider
// space (DejaVu Sans: 3.5 pixels) the colon would reach into the result
// column at x = 112; there the gap between the word and the colon is
// narrowed, the word, the colon and the font kept, so that the colon ends
// at x = `right`. Qt adds a font's word spacing once per gap between words,
// however many spaces the gap holds.
void NarrowGapToEndBy(QLabel* caption, int right) {
  const qreal over = caption->x() + QFontMetricsF(caption->font()).horizontalAdvance(caption->text()) - right;
  if (over <= 0) return;
  QFont font = caption->font();
  font.setWordSpacing(-over);
  caption->setFont(font);
  FitToText(caption);
}

// A result that would pass the end of its column (`right`: the next
// column, or the window's edge) is drawn with its letters moved closer,
// by the same amount after each, until it ends within; the font and the
// text are kept. Only the fallback font needs it: DejaVu Sans at 11 pixels
// makes "MM00WW00" 68.7 pixels wide in a column of 64. A new text starts
// again from the font's own spacing.
void FitToColumn(QLabel* label, int right) {
  QFont font = label->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  label->setFont(font);
  const qreal advance = FitToText(label);
  const int room = right - label->x();
  const int letters = static_cast<int>(label->text().size());
  if (label->width() <= room || letters == 0) return;
  qreal spacing = (room - advance) / letters;
  // Qt lays out in fractions of a pixel and the width is rounded up: a few
  // quarter-pixel steps more at the most.
  for (int step = 0; step < 8; ++step, spacing -= 0.25 / letters) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    if (std::ceil(QFontMetricsF(font).horizontalAdvance(label->text())) <= room) break;
  }
  label->setFont(font);
  FitToText(label);
}

EditField* MakeEdit(QWidget* parent, const char* name, const char* text, const char* hint, int limit, int left,
                    int top) {
  auto* field = new EditField(QString::fromLatin1(text), limit, parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setGeometry(left, top, 97, 21);
  field->setToolTip(QString::fromLatin1(hint));
  return field;
}

// The window manager's Motif hints for a fixed window on X11: move,
// minimise and close; no resize, no maximise. Qt always adds "resize" to
// the functions it asks for, and a window manager that lets a window be
// resized keeps its maximise button. Elsewhere (Wayland, offscreen) the
// fixed size alone says it.
void HoldFixedSizeOnX11(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (!atom) return;
  // flags, functions, decorations, input mode, status: the layout of
  // Motif's MwmHints, as every window manager reads it.
  constexpr std::uint32_t kFunctions = 1, kDecorations = 2;
  constexpr std::uint32_t kMove = 4, kMinimise = 8, kClose = 32;
  constexpr std::uint32_t kBorder = 2, kTitle = 8, kMenu = 16, kMinimiseButton = 32;
  const std::uint32_t hints[5] = {kFunctions | kDecorations, kMove | kMinimise | kClose,
                                  kBorder | kTitle | kMenu | kMinimiseButton, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom->atom,
                      atom->atom, 32, 5, hints);
  xcb_flush(connection);
  std::free(atom);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int left) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(left, 96, 57, 21);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

Tfm_Main::Tfm_Main(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fm_Main"));
  setWindowTitle(QStringLiteral("Vistrum"));
  Q_INIT_RESOURCE(vistrum);  // the icon lives in this static library
  setWindowIcon(QIcon(QStringLiteral(":/vistrum/vistrum.png")));
  // A fixed client area with Minimise and Close, without Maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(243, 126);
  // The sans-serif closest to the 8-point dialog font the layout was drawn
  // for, at an em of 11 pixels: Liberation Sans, with Arial's widths, which
  // the package depends on. DejaVu Sans, wider, is the fallback; the labels
  // fit their texts in either.
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  setFont(font);

  lb_OwnWWL = MakeLabel(this, "lb_OwnWWL", "Own WWL", 8, 8);
  ed_OwnWWL = MakeEdit(this, "ed_OwnWWL", vistrum::kInitialOwnWwl, "Own WWL (JO65FR/JO65FR22)", 8, 8, 24);
  lb_Distance = MakeLabel(this, "lb_Distance", "Distance                 :", 8, 51);
  ld_Direction = MakeLabel(this, "ld_Direction", "Direction                 :", 8, 75);
  NarrowGapToEndBy(lb_Distance, 108);
  NarrowGapToEndBy(ld_Direction, 108);
  ed_EntryField = MakeEdit(this, "ed_EntryField", kEntryInitialText, "Call or WWL", 14, 8, 96);
  lb_Call = MakeLabel(this, "lb_Call", "Call", 112, 8);
  lb_WWL1 = MakeLabel(this, "lb_WWL1", "WWL", 112, 27);
  lb_QRB1 = MakeLabel(this, "lb_QRB1", "QRB", 112, 51);
  lb_QTF1 = MakeLabel(this, "lb_QTF1", "QTF", 112, 75);
  lb_WWL2 = MakeLabel(this, "lb_WWL2", "WWL", 176, 27);
  lb_QRB2 = MakeLabel(this, "lb_QRB2", "QRB", 176, 51);
  lb_QTF2 = MakeLabel(this, "lb_QTF2", "QTF", 176, 75);
  bt_Go = MakeButton(this, "bt_Go", "&Go", 112);
  bt_Exit = MakeButton(this, "bt_Exit", "E&xit", 176);

  setTabOrder(ed_EntryField, ed_OwnWWL);
  setTabOrder(ed_OwnWWL, bt_Go);
  setTabOrder(bt_Go, bt_Exit);
  ed_EntryField->setFocus();
  ed_EntryField->installEventFilter(this);
  // Its filter, installed after the window's, sees the entry's keys first.
  partialList_ = new PartialList(ed_EntryField, this,
                                 {[this] { return EntryText(); }, [this] { return OwnWwlText(); },
                                  [this] { return dataFilePath_; },
                                  [this](const std::string& call) {
                                    SetEntryText(call);
                                    bt_GoClick();
                                  }});

  connect(bt_Go, &QPushButton::clicked, this, &Tfm_Main::bt_GoClick);
  connect(bt_Exit, &QPushButton::clicked, this, &Tfm_Main::bt_ExitClick);
  auto* antenna = new AntennaKeys(
      this, {[this](int column) -> std::optional<vistrum::Aim> {
               if (!queried_) return std::nullopt;
               return vistrum::AimAtEntry(queried_->own, queried_->entry, calls_, column);
             },
             [this] { return rotator_; }, [this] { partialList_->ChooseChosen(); },
             [this] { return partialList_->Popup()->isVisible() ? partialList_->Popup()->geometry() : QRect(); }});
  connect(partialList_, &PartialList::Placed, antenna, &AntennaKeys::Replace);
  move(vistrum::kInitialWindowLeft, vistrum::kInitialWindowTop);
}

std::string Tfm_Main::EntryText() const { return vistrum::QtToCp1252(ed_EntryField->text()); }
void Tfm_Main::SetEntryText(const std::string& text) { ed_EntryField->SetProgramText(vistrum::Cp1252ToQt(text)); }
std::string Tfm_Main::OwnWwlText() const { return vistrum::QtToCp1252(ed_OwnWWL->text()); }
void Tfm_Main::SetOwnWwlText(const std::string& text) { ed_OwnWWL->SetProgramText(vistrum::Cp1252ToQt(text)); }

void Tfm_Main::SetResultText(vistrum::ResultLabel label, const std::string& text) {
  QLabel* const labels[] = {lb_Call, lb_WWL1, lb_QRB1, lb_QTF1, lb_WWL2, lb_QRB2, lb_QTF2};
  // Where each column ends: the first result column at the second, the
  // rest at the window's edge.
  constexpr int kColumnEnd[] = {243, 176, 176, 176, 243, 243, 243};
  QLabel* target = labels[static_cast<int>(label)];
  target->setText(vistrum::Cp1252ToQt(text));
  FitToColumn(target, kColumnEnd[static_cast<int>(label)]);
}

std::int32_t Tfm_Main::WindowLeft() const { return pos().x(); }
std::int32_t Tfm_Main::WindowTop() const { return pos().y(); }
void Tfm_Main::SetWindowLeft(std::int32_t left) { move(left, pos().y()); }
void Tfm_Main::SetWindowTop(std::int32_t top) { move(pos().x(), top); }

vistrum::ScreenSize Tfm_Main::PrimaryScreenSize() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return {screen->size().width(), screen->size().height()};
}

std::string Tfm_Main::DataFilePath() const { return dataFilePath_; }
void Tfm_Main::SetDataFilePath(const std::string& path) { dataFilePath_ = path; }
std::string Tfm_Main::UncutDataFileValue() const { return uncutDataFileValue_; }
void Tfm_Main::SetUncutDataFileValue(const std::string& value) { uncutDataFileValue_ = value; }

std::optional<std::string> Tfm_Main::RotatorAddress() const { return rotator_; }
void Tfm_Main::SetRotatorAddress(const std::string& address) { rotator_ = address; }
std::optional<std::string> Tfm_Main::FollowAddress() const { return follow_; }
void Tfm_Main::SetFollowAddress(const std::string& address) { follow_ = address; }

void Tfm_Main::LoadSettings() {
  vistrum::ClearResults(*this);
  queried_.reset();
  if (vistrum::LoadSettings(*this) == vistrum::SettingsFound::kNoFile) SetEntryText("");
}

void Tfm_Main::bt_ExitClick() {
  calls_.CloseCallFile();
  // The window shows nothing of a failed save; standard error gets one
  // line, so that a lost own locator leaves a trace.
  if (const vistrum::FileResult saved = vistrum::SaveSettings(*this); !saved) {
    std::fprintf(stderr, "vistrum: %s\n", saved.reason().c_str());
  }
  QCoreApplication::quit();
}

void Tfm_Main::bt_GoClick() {
  queried_ = Queried{EntryText(), OwnWwlText()};
  vistrum::RunQuery(*this, calls_);
}

void Tfm_Main::FormActivate() {
  LoadSettings();
  calls_.OpenCallFile(dataFilePath_);
  if (!follow_) return;
  const auto* following = new Following(this, *follow_, calls_,
                                        {ed_EntryField, kEntryInitialText, [this] { return EntryText(); },
                                         [this](const std::string& text) {
                                           SetEntryText(text);
                                           bt_GoClick();
                                         }});
  if (!following->Failure().empty()) std::fprintf(stderr, "vistrum: %s\n", following->Failure().c_str());
}

bool Tfm_Main::event(QEvent* e) {
  // Shown: the native window exists and is about to be mapped, with the
  // hints Qt gave it; ours replace them before the window manager reads
  // them.
  if (e->type() == QEvent::Show) HoldFixedSizeOnX11(*this);
  // The start-up work belongs to the first activation only: Qt reports one
  // each time the user comes back from another application too.
  if (e->type() == QEvent::WindowActivate && !activated_) {
    activated_ = true;
    const bool handled = QWidget::event(e);
    FormActivate();
    return handled;
  }
  return QWidget::event(e);
}

unsigned char Tfm_Main::ed_EntryFieldKeyPress(unsigned char key) const { return vistrum::EntryFieldKeyPress(key); }

bool Tfm_Main::ed_EntryFieldKeyDown(int key) {
  // Either Enter key, whatever the modifiers.
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  bt_GoClick();
  return true;
}

bool Tfm_Main::eventFilter(QObject* watched, QEvent* e) {
  if (watched != ed_EntryField || e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
  auto* key = static_cast<QKeyEvent*>(e);
  if (ed_EntryFieldKeyDown(key->key())) return true;  // Enter's character is dropped with it
  // A typed character, not a shortcut: one code-page character without Ctrl.
  const QString text = key->text();
  unsigned char byte;
  if (text.size() != 1 || (key->modifiers() & Qt::ControlModifier) || !vistrum::UnicodeToCp1252(text[0].unicode(), byte)) {
    return false;
  }
  const unsigned char mapped = ed_EntryFieldKeyPress(byte);
  if (mapped == byte) return false;
  if (mapped != 0) ed_EntryField->insert(vistrum::Cp1252ToQt(std::string(1, static_cast<char>(mapped))));
  return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/main_window.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QValidator>

#include "text/cp1252.hpp"

namespace {

QString ToQt(const std::string& text) {
  QString out;
  out.reserve(static_cast<int>(text.size()));
  for (const char c : text) out.append(QChar(static_cast<char16_t>(vistrum::Cp1252ToUnicode(static_cast<unsigned char>(c)))));
  return out;
}

std::string FromQt(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar ch : text) {
    unsigned char byte = '?';
    vistrum::UnicodeToCp1252(ch.unicode(), byte);
    out += static_cast<char>(byte);
  }
  return out;
}

}  // namespace

// An edit field as the window needs it: what the user types or pastes has
// its letters made capitals, loses the characters the code page cannot
// hold, and may not make the text longer than `limit` characters (a paste is
// cut to fit); text that the program puts in through SetProgramText is taken
// whole. The field selects its whole text whenever it gets the focus.
class EditField : public QLineEdit {
 public:
  EditField(const QString& text, int limit, QWidget* parent) : QLineEdit(text, parent), before_(text) {
    setValidator(new TypedInput(this, limit));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& now) { before_ = now; });
  }

  void SetProgramText(const QString& text) {
    programText_ = true;
    setText(text);
    programText_ = false;
  }

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QLineEdit::focusInEvent(e);
    selectAll();
  }

 private:
  // QLineEdit runs the validator on every change, setText included.
  class TypedInput : public QValidator {
   public:
    TypedInput(EditField* field, int limit) : QValidator(field), field_(field), limit_(limit) {}

    State validate(QString& input, int& pos) const override {
      if (field_->programText_) return Acceptable;
      const QString& before = field_->before_;
      // The inserted run is what lies between the parts shared with the
      // text before the edit.
      const int shortest = static_cast<int>(std::min(input.size(), before.size()));
      int head = 0;
      while (head < shortest && input[head] == before[head]) ++head;
      int tail = 0;
      while (tail < shortest - head && input[input.size() - 1 - tail] == before[before.size() - 1 - tail]) ++tail;
      const QString inserted = input.mid(head, input.size() - head - tail);
      if (inserted.isEmpty()) return Acceptable;  // only deleted

      QString typed;
      for (const QChar ch : inserted) {
        unsigned char byte;
        if (!vistrum::UnicodeToCp1252(ch.unicode(), byte)) continue;
        const QChar upper = ch.toUpper();
        typed.append(vistrum::UnicodeToCp1252(upper.unicode(), byte) ? upper : ch);
      }
      const int kept = static_cast<int>(input.size() - inserted.size());
      typed.truncate(std::max(0, limit_ - kept));
      if (typed.isEmpty()) return Invalid;
      input = input.left(head) + typed + input.right(tail);
      pos = head + static_cast<int>(typed.size());
      return Acceptable;
    }

   private:
    const EditField* field_;
    int limit_;
  };

  QString before_;
  bool programText_ = false;
};

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(left, top, width, height);
  return label;
}

EditField* MakeEdit(QWidget* parent, const char* name, const char* text, const char* hint, int limit, int left,
                    int top) {
  auto* field = new EditField(QString::fromLatin1(text), limit, parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setGeometry(left, top, 97, 21);
  field->setToolTip(QString::fromLatin1(hint));
  return field;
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
  // for: Liberation Sans has Arial's widths, so "Distance" with its 17
  // spaces fits the caption column at an em of 11 pixels.
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  setFont(font);

  lb_OwnWWL = MakeLabel(this, "lb_OwnWWL", "Own WWL", 8, 8, 53, 13);
  ed_OwnWWL = MakeEdit(this, "ed_OwnWWL", "WWL", "Own WWL (JO65FR/JO65FR22)", 8, 8, 24);
  lb_Distance = MakeLabel(this, "lb_Distance", "Distance                 :", 8, 51, 96, 13);
  ld_Direction = MakeLabel(this, "ld_Direction", "Direction                 :", 8, 75, 96, 13);
  ed_EntryField = MakeEdit(this, "ed_EntryField", "CALL OR WWL", "Call or WWL", 14, 8, 96);
  lb_Call = MakeLabel(this, "lb_Call", "Call", 112, 8, 17, 13);
  lb_WWL1 = MakeLabel(this, "lb_WWL1", "WWL", 112, 27, 28, 13);
  lb_QRB1 = MakeLabel(this, "lb_QRB1", "QRB", 112, 51, 23, 13);
  lb_QTF1 = MakeLabel(this, "lb_QTF1", "QTF", 112, 75, 21, 13);
  lb_WWL2 = MakeLabel(this, "lb_WWL2", "WWL", 176, 27, 28, 13);
  lb_QRB2 = MakeLabel(this, "lb_QRB2", "QRB", 176, 51, 23, 13);
  lb_QTF2 = MakeLabel(this, "lb_QTF2", "QTF", 176, 75, 21, 13);
  bt_Go = MakeButton(this, "bt_Go", "&Go", 112);
  bt_Exit = MakeButton(this, "bt_Exit", "E&xit", 176);

  setTabOrder(ed_EntryField, ed_OwnWWL);
  setTabOrder(ed_OwnWWL, bt_Go);
  setTabOrder(bt_Go, bt_Exit);
  ed_EntryField->setFocus();
  ed_EntryField->installEventFilter(this);

  connect(bt_Go, &QPushButton::clicked, this, &Tfm_Main::bt_GoClick);
  connect(bt_Exit, &QPushButton::clicked, this, &Tfm_Main::bt_ExitClick);
  move(200, 108);
}

std::string Tfm_Main::EntryText() const { return FromQt(ed_EntryField->text()); }
void Tfm_Main::SetEntryText(const std::string& text) { ed_EntryField->SetProgramText(ToQt(text)); }
std::string Tfm_Main::OwnWwlText() const { return FromQt(ed_OwnWWL->text()); }
void Tfm_Main::SetOwnWwlText(const std::string& text) { ed_OwnWWL->SetProgramText(ToQt(text)); }

void Tfm_Main::SetResultText(vistrum::ResultLabel label, const std::string& text) {
  QLabel* const labels[] = {lb_Call, lb_WWL1, lb_QRB1, lb_QTF1, lb_WWL2, lb_QRB2, lb_QTF2};
  QLabel* target = labels[static_cast<int>(label)];
  target->setText(ToQt(text));
  // Labels size themselves to their text; the height stays.
  target->resize(target->sizeHint().width(), target->height());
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

void Tfm_Main::LoadSettings() {
  vistrum::ClearResults(*this);
  if (vistrum::LoadSettings(*this) == vistrum::SettingsFound::kNoFile) SetEntryText("");
}

void Tfm_Main::bt_ExitClick() {
  calls_.CloseCallFile();
  (void)vistrum::SaveSettings(*this);  // a save that fails is lost without notice: the window reports nothing
  QCoreApplication::quit();
}

void Tfm_Main::bt_GoClick() { vistrum::RunQuery(*this, calls_); }

void Tfm_Main::FormActivate() {
  LoadSettings();
  calls_.OpenCallFile(dataFilePath_);
}

bool Tfm_Main::event(QEvent* e) {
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
  if (mapped != 0) ed_EntryField->insert(ToQt(std::string(1, static_cast<char>(mapped))));
  return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/edit_field.hpp"

#include <QValidator>
#include <algorithm>

#include "text/cp1252.hpp"
#include "text/text.hpp"

// QLineEdit runs its validator on every change, setText included, with the
// whole new text; the run the user entered is what lies between the parts
// that the new text shares with the text before the change.
class EditField::Input : public QValidator {
 public:
  Input(EditField* field, int limit) : QValidator(field), field_(field), limit_(limit) {}

  State validate(QString& input, int& pos) const override {
    if (field_->programText_) return Acceptable;
    const QString& before = field_->before_;
    const int shortest = static_cast<int>(std::min(input.size(), before.size()));
    int head = 0;
    while (head < shortest && input[head] == before[head]) ++head;
    int tail = 0;
    while (tail < shortest - head && input[input.size() - 1 - tail] == before[before.size() - 1 - tail]) ++tail;
    const QString entered = input.mid(head, input.size() - head - tail);
    if (entered.isEmpty()) return Acceptable;  // only deleted

    QString kept;
    for (const QChar ch : entered) {
      unsigned char byte;
      if (!vistrum::UnicodeToCp1252(ch.unicode(), byte) || vistrum::IsControlByte(byte)) continue;
      const QChar upper = ch.toUpper();
      kept.append(vistrum::UnicodeToCp1252(upper.unicode(), byte) ? upper : ch);
    }
    const int around = static_cast<int>(input.size() - entered.size());
    kept.truncate(std::max(0, limit_ - around));
    if (kept.isEmpty()) return Invalid;
    input = input.left(head) + kept + input.right(tail);
    pos = head + static_cast<int>(kept.size());
    return Acceptable;
  }

 private:
  const EditField* field_;
  int limit_;
};

EditField::EditField(const QString& text, int limit, QWidget* parent) : QLineEdit(text, parent), before_(text) {
  setValidator(new Input(this, limit));
  connect(this, &QLineEdit::textChanged, this, [this](const QString& now) { before_ = now; });
}

void EditField::SetProgramText(const QString& text) {
  programText_ = true;
  setText(text);
  programText_ = false;
}

void EditField::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  selectAll();
}

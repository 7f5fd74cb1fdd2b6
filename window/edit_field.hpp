// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's single-line edit field. Whatever the user enters, by typing,
// pasting or dropping, is filtered in this order before the field takes it:
//   1. control characters (U+0000-U+001F and U+007F) are dropped, so that a
//      pasted line break or tab never reaches the text;
//   2. characters that Windows-1252 cannot hold are dropped;
//   3. letters become capitals where Windows-1252 holds the capital;
//   4. what is left is cut so that the text has at most `limit` characters.
// An entry that these rules leave empty changes nothing, not even a
// selection it would have replaced. Deleting is never limited. Text that the
// program puts in through SetProgramText is taken whole, however long. The
// field selects its whole text whenever it gets the focus.

#include <QLineEdit>
#include <QString>

class EditField : public QLineEdit {
 public:
  // `limit` is the longest text, in characters, that the user can make.
  EditField(const QString& text, int limit, QWidget* parent);

  // Sets the text as the program's own: none of the rules above applies.
  void SetProgramText(const QString& text);

 protected:
  void focusInEvent(QFocusEvent* e) override;

 private:
  class Input;  // the validator that applies the rules

  QString before_;  // the text before the edit being validated
  bool programText_ = false;
};

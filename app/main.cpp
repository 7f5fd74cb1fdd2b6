// SPDX-License-Identifier: GPL-3.0-or-later
// Vistrum's window. The program reads no command line: Qt sees only the
// program's name.
#include <QApplication>

#include "window/main_window.hpp"

int main(int, char** argv) {
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Vistrum"));
  QGuiApplication::setDesktopFileName(QStringLiteral("vistrum"));  // ties the window to its menu entry
  Tfm_Main fm_Main;
  fm_Main.show();
  return app.exec();
}

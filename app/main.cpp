// SPDX-License-Identifier: GPL-3.0-or-later
// Vistrum's window. The program reads no command line: Qt sees only the
// program's name. Without a display, or with an X display that cannot be
// opened, it says so and ends, before Qt would abort.
#include <QApplication>
#include <cstdio>
#include <string>

#include "window/display.hpp"
#include "window/main_window.hpp"

int main(int, char** argv) {
  if (const std::string problem = vistrum::DisplayProblem(vistrum::DisplayEnvironment::FromProcess());
      !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Vistrum"));
  QGuiApplication::setDesktopFileName(QStringLiteral("vistrum"));  // ties the window to its menu entry
  Tfm_Main fm_Main;
  fm_Main.show();
  // The start-up work runs at the first activation; a window system without
  // a window manager, or one that holds back windows started from a
  // terminal, would otherwise never activate the window.
  fm_Main.activateWindow();
  return app.exec();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// x11_grab WINDOW-ID OUT.png: saves a picture of one X11 window.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_grab WINDOW-ID OUT.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const WId id = static_cast<WId>(std::strtoull(argv[1], nullptr, 0));
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(id);
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "x11_grab: cannot grab window %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}

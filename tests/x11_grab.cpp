// SPDX-License-Identifier: GPL-3.0-or-later
// x11_grab WINDOW-ID OUT.png [X Y WIDTH HEIGHT]: saves a picture of one X11
// window, or of the rectangle inside it (in its pixels; WINDOW-ID 0 is the
// whole screen, so that a window can be taken with its frame).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: x11_grab WINDOW-ID OUT.png [X Y WIDTH HEIGHT]\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const WId id = static_cast<WId>(std::strtoull(argv[1], nullptr, 0));
  int rect[4] = {0, 0, -1, -1};  // Qt's "the whole window"
  for (int i = 0; argc == 7 && i < 4; ++i) rect[i] = std::atoi(argv[3 + i]);
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(id, rect[0], rect[1], rect[2], rect[3]);
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "x11_grab: cannot grab window %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}

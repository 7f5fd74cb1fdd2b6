// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the window test programs: a QApplication on the offscreen
// platform, then every GoogleTest test of the program.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The window's texts fit their labels in each font the window may get
// (Liberation Sans, which the package depends on, and DejaVu Sans, its
// fallback) at the scale factors of common screens. The font and the scale
// are chosen before Qt starts, so each pair runs in a child: this program
// again, with FONTCONFIG_FILE hiding the other font and QT_SCALE_FACTOR set.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/window_testing.hpp"
#include "window/main_window.hpp"

namespace {

using testing_files::WriteBytes;

constexpr char kFontVariable[] = "VISTRUM_LAYOUT_FONT";

struct Setting {
  const char* font;   // the one of the two fonts left visible
  const char* other;  // the one hidden
  const char* scale;  // QT_SCALE_FACTOR
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.font << " at scale " << s.scale; }

class WindowLayout : public testing::TestWithParam<Setting> {};

TEST_P(WindowLayout, TextsFitTheirLabels) {
  const Setting& s = GetParam();
  testing_files::TempDir dir;
  // The system's fonts less the other family, as on a machine without it.
  const std::string config = dir.File("fonts.conf");
  WriteBytes(config, std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n") +
                         "  <include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>\n"
                         "  <selectfont><rejectfont><pattern><patelt name=\"family\"><string>" +
                         s.other + "</string></patelt></pattern></rejectfont></selectfont>\n</fontconfig>\n");
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const auto run = testing_files::Run({"/usr/bin/env", "FONTCONFIG_FILE=" + config,
                                       std::string("QT_SCALE_FACTOR=") + s.scale, std::string(kFontVariable) + "=" + s.font,
                                       self, "--gtest_filter=WindowLayoutChild.*"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(FontsAndScales, WindowLayout,
                         testing::Values(Setting{"Liberation Sans", "DejaVu Sans", "1"},
                                         Setting{"Liberation Sans", "DejaVu Sans", "1.25"},
                                         Setting{"Liberation Sans", "DejaVu Sans", "1.5"},
                                         Setting{"Liberation Sans", "DejaVu Sans", "2"},
                                         Setting{"DejaVu Sans", "Liberation Sans", "1"},
                                         Setting{"DejaVu Sans", "Liberation Sans", "1.25"},
                                         Setting{"DejaVu Sans", "Liberation Sans", "1.5"},
                                         Setting{"DejaVu Sans", "Liberation Sans", "2"}),
                         [](const testing::TestParamInfo<Setting>& info) {
                           std::string name = std::string(info.param.font) + "_x" + info.param.scale;
                           for (char& c : name) {
                             if (c == ' ' || c == '.') c = '_';
                           }
                           return name;
                         });

// The child's half: run by WindowLayout above, skipped on its own.
class WindowLayoutChild : public window_testing::InTempDir {};

// Where each label must end: the captions before the result column, the
// first result column before the second, the rest inside the window; the
// call has the whole top row.
struct Limit {
  const char* name;
  int right;
};
constexpr Limit kLimits[] = {
    {"lb_OwnWWL", 112}, {"lb_Distance", 112}, {"ld_Direction", 112}, {"lb_Call", 243},
    {"lb_WWL1", 176},   {"lb_QRB1", 176},     {"lb_QTF1", 176},      {"lb_WWL2", 243},
    {"lb_QRB2", 243},   {"lb_QTF2", 243},
};

void ExpectTextsFit(const Tfm_Main& w, const char* step) {
  for (const Limit& limit : kLimits) {
    const auto* label = w.findChild<QLabel*>(QString::fromLatin1(limit.name));
    ASSERT_NE(label, nullptr) << limit.name;
    const QFontMetricsF metrics(label->font());
    const qreal width = metrics.horizontalAdvance(label->text());
    SCOPED_TRACE(std::string(step) + ": " + limit.name + " \"" + label->text().toStdString() + "\" " +
                 std::to_string(width) + " x " + std::to_string(metrics.height()) + " in " +
                 std::to_string(label->x()) + "+" + std::to_string(label->width()) + " x " +
                 std::to_string(label->height()));
    EXPECT_LE(width, label->width());
    EXPECT_LE(metrics.height(), label->height());
    EXPECT_LE(label->x() + label->width(), limit.right);
  }
}

TEST_F(WindowLayoutChild, TextsFitTheirLabels) {
  const char* font = std::getenv(kFontVariable);
  if (!font) GTEST_SKIP() << "the child of WindowLayout.TextsFitTheirLabels";
  const double scale = std::atof(std::getenv("QT_SCALE_FACTOR"));

  // The widest texts the labels get: long calls of wide letters (14 of
  // them, the most a call has, nearly all W), the widest
  // 8- and 6-character locators (M is the widest field letter, W the widest
  // sub-square letter in both fonts), five-digit distances.
  testing_files::WriteDatabase("calls.dat", {vistrum::MakeCallRecord("3DA0/OZ9WWW/MM", "MM00WW00", "MM00WW00"),
                                             vistrum::MakeCallRecord("WW0WWW/WWW9WWW", "MM00WW", "MM00WW"),
                                             vistrum::MakeCallRecord("VE/OZ9WWW/MM", "MM00WW", "MM00WW00"),
                                             vistrum::MakeCallRecord("ZL/OZ9WWW/MM", "MM00WW00", "MM00WW")});
  WriteBytes("VISTRUM.INI", "File=calls.dat\r\nOwnWWL=JO65FR\r\n");
  Tfm_Main w;
  ExpectTextsFit(w, "initial texts");
  ASSERT_TRUE(window_testing::ShowActive(w));
  EXPECT_EQ(QFontInfo(w.findChild<QLabel*>("lb_Distance")->font()).family().toStdString(), font);
  EXPECT_DOUBLE_EQ(w.windowHandle()->devicePixelRatio(), scale);
  EXPECT_EQ(w.size(), QSize(243, 126));
  EXPECT_EQ(w.windowHandle()->size(), QSize(243, 126));

  auto* entry = w.findChild<QLineEdit*>("ed_EntryField");
  for (const char* typed : {"NOCALL", "VE/OZ9WWW/MM", "ZL/OZ9WWW/MM", "3DA0/OZ9WWW/MM", "WW0WWW/WWW9WWW", "MM00WW00", "RF70WM45"}) {
    entry->setText(QString::fromLatin1(typed));
    QTest::keyClick(entry, Qt::Key_Return);
    ExpectTextsFit(w, typed);
  }
  EXPECT_EQ(w.findChild<QLabel*>("lb_QRB1")->text(), "17826 km");  // five digits were shown
}

}  // namespace

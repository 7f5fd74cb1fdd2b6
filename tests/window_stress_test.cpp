// SPDX-License-Identifier: GPL-3.0-or-later
// The main window under a long run of queries, through its real widgets on
// the offscreen platform: ten thousand entries typed key by key and sent
// with Enter, the events processed after each as the message loop would.
// Every result is checked against the query command run on plain texts,
// and the resident memory after the run must stay within a few hundred
// kilobytes of what it was after a warm-up.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "query/text_form.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/window_testing.hpp"
#include "text/cp1252.hpp"
#include "window/main_window.hpp"

namespace {

using window_testing::PressEnter;
using window_testing::Type;

// Resident memory of the process in kilobytes, from /proc/self/statm.
long ResidentKb() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

class WindowStressTest : public window_testing::InTempDir {};

TEST_F(WindowStressTest, TenThousandTypedQueries) {
  // Sorted by call sign; record 0 is the filler.
  testing_files::WriteDatabase("calls.dat", {
                                                vistrum::MakeCallRecord("DL1AAA", "JO62QM", "JO50WC"),
                                                vistrum::MakeCallRecord("G4ABC", "", "IO91WM"),
                                                vistrum::MakeCallRecord("JA1XYZ", "PM95VQ", "JO65FR"),
                                                vistrum::MakeCallRecord("OZ/DL9XYZ/P", "JO65FR22", "JO55WM"),
                                                vistrum::MakeCallRecord("SM5XYZ", "WWL", ""),
                                                vistrum::MakeCallRecord("W1AW", "FN31PR", ""),
                                            });
  testing_files::WriteBytes("VISTRUM.INI", "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=100\r\nY=100\r\n");

  Tfm_Main w;
  ASSERT_TRUE(window_testing::ShowActive(w));
  ASSERT_TRUE(w.Calls().CallFileOpen());
  auto* entry = w.findChild<QLineEdit*>(QStringLiteral("ed_EntryField"));
  ASSERT_NE(entry, nullptr);
  std::vector<QLabel*> labels;
  for (const char* name : {"lb_Call", "lb_WWL1", "lb_QRB1", "lb_QTF1", "lb_WWL2", "lb_QRB2", "lb_QTF2"}) {
    labels.push_back(w.findChild<QLabel*>(QString::fromLatin1(name)));
    ASSERT_NE(labels.back(), nullptr) << name;
  }

  // The reference: the query command on plain texts, against its own
  // database opened on the same file.
  vistrum::CallDatabase reference;
  reference.OpenCallFile("calls.dat");

  // Typed in small letters and with a space, as a user would: the field
  // shows capitals and "/" (the call "oz dl9xyz p" becomes OZ/DL9XYZ/P).
  const char* const typed[] = {
      "jn58td",   "jo66",   "dl1aaa", "nocall",  "jo66ab12", "io91",   "g4abc", "oz dl9xyz p", "rr99xx",
      "aa00",     "w1aw",   "sm5xyz", "jo65fr",  "ja1xyz",   "zz9zz",  "pm95",  "jo65fr22",    "call or wwl",
  };
  constexpr int kTypedCount = sizeof typed / sizeof typed[0];

  int succeeded = 0, mismatches = 0;
  const auto run = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const char* text = typed[i % kTypedCount];
      // A failed query keeps its entry, and the user types over it.
      entry->selectAll();
      Type(entry, QString::fromLatin1(text));
      vistrum::TextForm form;
      form.entry = w.EntryText();
      form.own = "JO65FR";
      PressEnter(entry);
      QCoreApplication::processEvents();
      if (vistrum::RunQuery(form, reference)) ++succeeded;
      bool same = w.EntryText() == form.entry;
      for (std::size_t l = 0; l < labels.size(); ++l) {
        same = same && labels[l]->text() == QString::fromStdString(vistrum::Cp1252ToUtf8(form.results[l]));
      }
      if (!same && ++mismatches <= 10) {
        QString shown;
        for (QLabel* label : labels) shown += label->text() + "|";
        ADD_FAILURE() << "query " << i << " typed as " << text << " shows " << shown.toStdString() << " entry "
                      << w.EntryText() << "; expected " << vistrum::Cp1252ToUtf8(form.results[0]) << "|"
                      << vistrum::Cp1252ToUtf8(form.results[1]) << "|... entry " << form.entry;
      }
    }
  };

  constexpr int kWarmUp = 500, kQueries = 10000;
  run(0, kWarmUp);
  const long before = ResidentKb();
  run(kWarmUp, kWarmUp + kQueries);
  const long after = ResidentKb();
  std::printf("resident memory %ld kB after %d warm-up queries, %ld kB after %d more (%+ld kB); %d succeeded\n",
              before, kWarmUp, after, kQueries, after - before, succeeded);
  EXPECT_EQ(mismatches, 0);
  // All but the three unknown calls (NOCALL, ZZ9ZZ, CALL/OR/WWL) succeed.
  EXPECT_GT(succeeded, (kWarmUp + kQueries) * (kTypedCount - 3) / kTypedCount - 1);
#ifdef VISTRUM_ASAN
  // AddressSanitizer holds freed memory back in its quarantine, so the
  // resident size grows by design; its leak check covers this build.
  std::printf("memory bound not checked under AddressSanitizer\n");
#else
  EXPECT_LE(after - before, 400) << "the window kept memory for its queries";
#endif
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The window's start-up against a minimal Qt program that shows one empty
// window, on the offscreen platform: the time from process start to the
// window shown and activated (the start-up work done), and the resident
// memory then.
//
//   window_start [RUNS]        runs both kinds RUNS times (default 21) and
//                              prints the medians with their ratio
//   window_start --child KIND  one start of KIND; writes "ready RSS_KB" once
//                              the window is active. KIND: vistrum, minimal
//                              (an empty QWidget) or label (an empty QWidget
//                              with one QLabel: the least window that shows
//                              text, and so pays for loading the fonts)

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "window/main_window.hpp"

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Reports once, on the first activation, after the window's own handlers
// (the start-up work) have run.
class ReadyReporter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::WindowActivate && !done_) {
      done_ = true;
      QMetaObject::invokeMethod(
          this,
          [] {
            std::printf("ready %ld\n", ResidentKb());
            std::fflush(stdout);
            QCoreApplication::exit(0);
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  bool done_ = false;
};

int Child(const std::string& kind) {
  int argc = 1;
  char name[] = "window_start";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ReadyReporter reporter;
  QWidget* window = kind == "vistrum" ? static_cast<QWidget*>(new Tfm_Main) : new QWidget;
  if (kind == "label") new QLabel(QStringLiteral("Vistrum"), window);
  window->installEventFilter(&reporter);
  window->show();
  window->activateWindow();  // as the program's entry does
  const int status = app.exec();
  delete window;
  return status;
}

struct Start {
  double ms = 0;
  long rssKb = 0;
};

bool StartOnce(const char* self, const char* kind, Start& out) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return false;
  const auto begin = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(self, self, "--child", kind, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  char buf[64] = {};
  std::size_t got = 0;
  while (got < sizeof buf - 1) {
    const ssize_t n = ::read(pipeFd[0], buf + got, sizeof buf - 1 - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (std::memchr(buf, '\n', got)) break;
  }
  const auto ready = std::chrono::steady_clock::now();
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (std::strncmp(buf, "ready ", 6) != 0) return false;
  out.ms = std::chrono::duration<double, std::milli>(ready - begin).count();
  out.rssKb = std::atol(buf + 6);
  return true;
}

template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  // Started in a scratch folder: no VISTRUM.INI, so the default place, and
  // the settings are looked for as at any first start.
  char folder[] = "/tmp/vistrum-start-XXXXXX";
  if (!::mkdtemp(folder) || ::chdir(folder) != 0) return 1;
  constexpr int kKinds = 3;
  std::vector<double> ms[kKinds];
  std::vector<long> rss[kKinds];
  const char* kinds[kKinds] = {"vistrum", "minimal", "label"};
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < kKinds; ++k) {  // interleaved, so drift hits all alike
      Start s;
      if (!StartOnce("/proc/self/exe", kinds[k], s)) {
        std::fprintf(stderr, "window_start: the %s window did not report ready\n", kinds[k]);
        return 1;
      }
      ms[k].push_back(s.ms);
      rss[k].push_back(s.rssKb);
    }
  }
  ::rmdir(folder);
  const double msV = Median(ms[0]), msM = Median(ms[1]), msL = Median(ms[2]);
  const double rssV = Median(rss[0]), rssM = Median(rss[1]), rssL = Median(rss[2]);
  std::printf("window start, offscreen, median of %d   Vistrum   empty window  ratio   window+label  ratio\n", runs);
  std::printf("  time to shown and activated, ms     %8.1f   %12.1f  %5.2f   %12.1f  %5.2f\n", msV, msM, msV / msM, msL,
              msV / msL);
  std::printf("  resident memory then, KiB           %8.0f   %12.0f  %5.2f   %12.0f  %5.2f\n", rssV, rssM,
              rssV / rssM, rssL, rssV / rssL);
  return 0;
}

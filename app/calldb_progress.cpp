// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/calldb_progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/cli_common.hpp"
#include "text/text.hpp"

namespace cli {

// Draws one status line on standard error and wipes it again. Show redraws it in place and sets
// shown_, which tells Clear whether there is anything to erase; Say and the destructor both go
// through Clear. Without a terminal Show returns at once, so shown_ stays false and Clear writes
// nothing.
ProgressLine::ProgressLine() : terminal_(::isatty(2) == 1), start_(Clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Show(std::string_view stage, std::uint64_t done, std::uint64_t total) {
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  const std::string shown = vistrum::EscapedText(stage);  // "reading NAME"
  if (total == 0) {
    std::fprintf(stderr, "\r\033[K%s: %s %s MB", Tool(), shown.c_str(), vistrum::GroupedNumber(done >> 20).c_str());
  } else {
    // Capped at total, so never above 100: 150 of 600 gives 25, 700 of 600 gives 100.
    const unsigned percent = static_cast<unsigned>(std::min<std::uint64_t>(done, total) * 100 / total);
    std::fprintf(stderr, "\r\033[K%s: %s %3u%%", Tool(), shown.c_str(), percent);
  }
  shown_ = true;
}

void ProgressLine::Clear() {
  if (shown_) std::fputs("\r\033[K", stderr);
  shown_ = false;
}

vistrum::CallDbProgress ProgressLine::Callback() {
  // Holds a bare `this`: the callback must not outlive the ProgressLine.
  return [this](std::string_view stage, std::uint64_t done, std::uint64_t total) { Show(stage, done, total); };
}

void ProgressLine::Say(const std::string& line) {
  Clear();
  Error(line, 0);
}

}  // namespace cli

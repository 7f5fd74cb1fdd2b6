// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What vistrum-calldb's commands show while they run: a progress line on
// standard error, only on a terminal, and the lines for the user between.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "calldb/call_file.hpp"

namespace cli {

// A progress line on stderr for long runs, only on a terminal: it appears
// after a second and is rewritten at most five times a second, as
// "\r\033[KTOOL: STAGE N MB" or "... NN%" (the stage escaped,
// vistrum::EscapedText). Cleared when it ends, and before every Say.
class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` of `total` bytes (0 when the total is not known) of `stage`
  // ("reading NAME", "writing").
  void Show(std::string_view stage, std::uint64_t done, std::uint64_t total);
  void Clear();
  vistrum::CallDbProgress Callback();

  // `line` as a message on standard error ("TOOL: LINE"), the progress
  // line cleared first.
  void Say(const std::string& line);

 private:
  using Clock = std::chrono::steady_clock;
  bool terminal_;
  Clock::time_point start_, last_;
  bool shown_ = false;
};

}  // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program driven line by line, as a user at a pipe or terminal drives
// it: the test writes some input, waits for the answer, writes more. Every
// wait is bounded, so that a program that holds its answer back shows as a
// failure, not as a stuck test.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_files {

class Interactive {
 public:
  // Starts argv[0] with the arguments; its standard output and error are
  // pipes to the test, its standard input a pipe or, with `terminalInput`,
  // a pseudo-terminal.
  explicit Interactive(const std::vector<std::string>& argv, bool terminalInput = false);
  ~Interactive();  // kills the program if it still runs
  Interactive(const Interactive&) = delete;
  Interactive& operator=(const Interactive&) = delete;

  void Write(const std::string& bytes);
  void CloseInput();
  // Sends `signal` to the program.
  void Signal(int signal);

  // The next line of standard output without its LF; false when the output
  // ended or nothing came within `seconds`.
  bool ReadLine(std::string& line, int seconds = 30);

  // Closes the input (a pipe; a terminal stays open), waits for the end (at most `seconds`, then kills)
  // and returns the exit status, or 128 + signal. Err() then holds all of
  // standard error.
  int Wait(int seconds = 30);
  const std::string& Err() const { return err_; }

 private:
  void DrainErr();

  bool terminal_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, errFd_ = -1;
  std::string outBuffer_, err_;
};

}  // namespace testing_files

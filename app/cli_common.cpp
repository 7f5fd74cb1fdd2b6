// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli_common.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "radio/radio.hpp"
#include "text/cp1252.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

// Gathers standard output in one process-wide buffer and hands it to descriptor 1 in large blocks,
// while messages go straight to standard error. Out::Stream feeds the same buffer, so text from
// streams and from Out::Write keeps its order. A failed write does not come back to the caller: it
// ends the process. The buffer has no flush of its own at exit, so a run must end through
// FinishStdout or lose its last bytes.
const char* tool = "vistrum";

// ---- Standard output

std::string& OutBuffer() {
  static std::string buffer;
  return buffer;
}
// Set after a write that succeeded, so that FinishStdout can tell a descriptor closed from the
// start and never used from a real failure.
bool wroteAny = false;

// A threshold, not a limit: Write appends first and then compares, so the buffer can grow past it
// by the size of one piece.
constexpr std::size_t kOutBlock = std::size_t{1} << 16;

// The reader has gone: end as a filter killed by SIGPIPE does, also when
// the signal was ignored or blocked when the tool started.
[[noreturn]] void EndOnBrokenPipe() {
  // The default action is restored before the signal is unblocked, since a SIGPIPE already pending
  // is delivered at that moment. The _Exit below is the fallback should raise return.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  std::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);
}

[[noreturn]] void EndOnWriteError(int error) {
  if (error == EPIPE) EndOnBrokenPipe();
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", tool, std::strerror(error));
  std::_Exit(2);
}

class OutStreamBuf : public std::streambuf {
 protected:
  // No put area is ever set, so each single character ends up here. For eof there is nothing to
  // write, and not_eof reports success.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      const char byte = traits_type::to_char_type(c);
      Out::Write(std::string_view(&byte, 1));
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Out::Write(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
  }
};

// ---- Texts

const char* const kOrdinals[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth"};

}  // namespace

const char* Tool() { return tool; }

// Keeps the pointer, not a copy: the text must live as long as messages may be written.
void SetTool(const char* name) { tool = name; }

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s (try '%s --help')\n", tool, vistrum::EscapedText(message).c_str(), tool);
  return 2;
}

int Error(const std::string& message, int status) {
  std::fprintf(stderr, "%s: %s\n", tool, vistrum::EscapedText(message).c_str());
  return status;
}

void Out::Write(std::string_view bytes) {
  std::string& buffer = OutBuffer();
  buffer.append(bytes);
  if (buffer.size() >= kOutBlock) Flush();
}

void Out::Flush() {
  std::string& buffer = OutBuffer();
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::write(1, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) EndOnWriteError(errno);
    // A write may take less than was offered: of 100,000 bytes with 65,536 taken, the next turn
    // offers the remaining 34,464.
    done += static_cast<std::size_t>(n);
    wroteAny = true;
  }
  buffer.clear();
}

std::ostream& Out::Stream() {
  static OutStreamBuf buf;
  static std::ostream stream(&buf);
  return stream;
}

int FinishStdout(int status) {
  Out::Flush();
  // Anything written through stdio after all (a library's message) goes
  // first, so that its failure is seen too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) EndOnWriteError(errno);
  // EINTR: Linux has closed the descriptor all the same.
  if (::close(1) != 0 && errno != EINTR && (wroteAny || errno != EBADF)) EndOnWriteError(errno);
  return status;
}

std::unique_ptr<vistrum::FdSource> StdinSource() {
  auto source = std::make_unique<vistrum::FdSource>(0, "standard input");
  source->OnWait([] { Out::Flush(); });
  return source;
}

std::string LocatorProblem(std::string_view written, std::initializer_list<std::size_t> lengths) {
  const std::string text = vistrum::UpperCaseText(written);
  bool lengthFits = false;
  std::string allowed;
  std::size_t i = 0;
  for (const std::size_t n : lengths) {
    if (text.size() == n) lengthFits = true;
    // The first length gets no separator and the last gets " or ": {4, 6, 8} gives "4, 6 or 8",
    // {6} just "6". The loop runs on after a match.
    allowed += (i == 0 ? "" : i + 1 == lengths.size() ? " or " : ", ") + std::to_string(n);
    ++i;
  }
  if (!lengthFits) {
    return vistrum::Quoted(written) + " has " + vistrum::Counted(text.size(), "character") + ", not " + allowed;
  }
  const std::size_t p = radio::LocatorFaultAt(text);
  if (p >= text.size()) return {};
  const radio::LocatorChars r = radio::LocatorCharsAt(p);
  // p counts from 0, so the Z in "JO65FZ" is p = 5, "sixth". kOrdinals has eight entries, which
  // bounds the lengths a caller may allow.
  return vistrum::Quoted(written) + ": the " + kOrdinals[p] + " character must be " + r.first + " to " + r.last;
}

std::string ShownText(std::string_view cp1252) { return vistrum::EscapedText(vistrum::Cp1252ToUtf8(cp1252)); }

std::string PaddedCell(const std::string& cell, std::size_t width, bool right) {
  // The min keeps the unsigned subtraction from wrapping: width 8 with 5 characters pads 3, with
  // 10 characters 0.
  const std::string pad(width - std::min(width, vistrum::CharacterCount(cell)), ' ');
  return right ? pad + cell : cell + pad;
}

std::string TsvField(std::string_view cp1252) {
  return vistrum::EscapedText(vistrum::Cp1252ToUtf8(cp1252), vistrum::EscapeForm::kTsv);
}

std::string JsonString(std::string_view cp1252) {
  return "\"" + vistrum::EscapedText(vistrum::Cp1252ToUtf8(cp1252), vistrum::EscapeForm::kJson) + "\"";
}

}  // namespace cli

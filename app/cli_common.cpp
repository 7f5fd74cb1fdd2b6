// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli_common.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "app/version.hpp"
#include "radio/radio.hpp"
#include "text/cp1252.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

const char* tool = "vistrum";

// A closed descriptor 0, 1 or 2 gets /dev/null opened for the other
// direction: reading a closed standard input, or writing a closed standard
// output, still fails (EBADF), and the number cannot be handed to a file
// the tool opens later, which a write to "standard output" would then
// corrupt.
void GuardStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// The usage of one command: "Usage:", its lines, and the notes after the
// first blank line. False when `usage` has no line for it.
bool CommandUsage(const char* usage, const std::string& command, std::string& text) {
  const std::string_view all(usage);
  const std::string head = std::string("  ") + tool + " " + command;
  std::string lines;
  bool inCommand = false;
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) break;
    if (line.substr(0, head.size()) == head && (line.size() == head.size() || line[head.size()] == ' ')) {
      inCommand = true;
    } else if (line.substr(0, 3) != "   ") {
      inCommand = false;
    }
    if (inCommand) lines.append(line).append("\n");
  }
  if (lines.empty()) return false;
  text = "Usage:\n" + lines;
  if (pos < all.size()) text.append("\n").append(all.substr(pos));
  return true;
}

// ---- Standard output

std::string& OutBuffer() {
  static std::string buffer;
  return buffer;
}
bool wroteAny = false;

constexpr std::size_t kOutBlock = std::size_t{1} << 16;

// The reader has gone: end as a filter killed by SIGPIPE does, also when
// the signal was ignored or blocked when the tool started.
[[noreturn]] void EndOnBrokenPipe() {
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

// The bytes that Windows-1252 leaves undefined and that stand for C1
// controls (U+0081 ...), which a terminal may act on.
bool IsC1Byte(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

void AppendHex(std::string& out, unsigned char c, const char* form) {
  char hex[8];
  std::snprintf(hex, sizeof hex, form, c);
  out += hex;
}

const char* const kOrdinals[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth"};

}  // namespace

const char* Tool() { return tool; }

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s (try '%s --help')\n", tool, message.c_str(), tool);
  return 2;
}

int Error(const std::string& message, int status) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  return status;
}

int Front(const char* name, const char* usage, int argc, char** argv, std::string& command,
          std::vector<std::string>& args) {
  tool = name;
  GuardStandardDescriptors();
  args.assign(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no command given");
  command = args.front();
  args.erase(args.begin());
  if (command == "--") {
    // Nothing after it is an option of the tool: the next word is the
    // command as written.
    if (args.empty()) return UsageError("no command given");
    command = args.front();
    args.erase(args.begin());
    return -1;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    Out::Write(usage);
    return FinishStdout(0);
  }
  if (command == "--version") {
    Out::Write(std::string(tool) + " " + vistrum::kVersion + "\n");
    return FinishStdout(0);
  }
  if (command.size() > 1 && command[0] == '-') return UsageError("unknown option " + vistrum::Quoted(command));
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg != "--help" && arg != "-h") continue;
    std::string text;
    if (!CommandUsage(usage, command, text)) break;
    Out::Write(text);
    return FinishStdout(0);
  }
  return -1;
}

bool Arguments::Has(std::string_view name) const {
  for (const auto& option : options) {
    if (option.first == name) return true;
  }
  return false;
}

std::string Arguments::Value(std::string_view name, std::string fallback) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return fallback;
}

std::string ParseArguments(const std::vector<std::string>& args, std::initializer_list<Option> known,
                           Arguments& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      out.words.insert(out.words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      out.words.push_back(arg);
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = nullptr;
    for (const Option& o : known) {
      if (name == o.name) option = &o;
    }
    if (option == nullptr) return "unknown option " + vistrum::Quoted(name);
    if (!option->takesValue) {
      if (equals != std::string::npos) return name + " takes no value";
      out.options.emplace_back(name, std::string());
    } else if (equals != std::string::npos) {
      out.options.emplace_back(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      out.options.emplace_back(name, args[++i]);
    } else {
      return name + " needs a value";
    }
  }
  return {};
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
    allowed += (i == 0 ? "" : i + 1 == lengths.size() ? " or " : ", ") + std::to_string(n);
    ++i;
  }
  if (!lengthFits) {
    return vistrum::Quoted(written) + " has " + std::to_string(text.size()) + " character" +
           (text.size() == 1 ? "" : "s") + ", not " + allowed;
  }
  const std::size_t p = radio::LocatorFaultAt(text);
  if (p >= text.size()) return {};
  const radio::LocatorChars r = radio::LocatorCharsAt(p);
  return vistrum::Quoted(written) + ": the " + kOrdinals[p] + " character must be " + r.first + " to " + r.last;
}

std::string EscapedControls(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (const char c : cp1252) {
    const auto byte = static_cast<unsigned char>(c);
    if (vistrum::IsControlByte(byte) || IsC1Byte(byte)) {
      AppendHex(out, byte, "\\x%02X");
    } else {
      out += c;
    }
  }
  return out;
}

std::string ShownText(std::string_view cp1252) { return vistrum::Cp1252ToUtf8(EscapedControls(cp1252)); }

std::string TsvField(std::string_view cp1252) {
  std::string out;
  for (const char c : vistrum::Cp1252ToUtf8(cp1252)) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (vistrum::IsControlByte(static_cast<unsigned char>(c))) {
          AppendHex(out, static_cast<unsigned char>(c), "\\x%02X");
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string JsonString(std::string_view cp1252) {
  std::string out = "\"";
  for (const char c : vistrum::Cp1252ToUtf8(cp1252)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          AppendHex(out, static_cast<unsigned char>(c), "\\u%04X");
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace cli

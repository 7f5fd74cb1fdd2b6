// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "files/file_replace.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

constexpr std::size_t kLineMax = 255;  // bytes of a line that count when reading
constexpr char kEndOfFile = 26;        // Ctrl-Z

// The fixed offsets of the window's place from the screen's right and bottom
// edges: X accepts 0..W-251 and falls back to W-251; Y accepts 0..H-153 and
// falls back to H-203, 50 pixels above its largest accepted value.
constexpr std::int32_t kRightMargin = 251;
constexpr std::int32_t kBottomLimit = 153;
constexpr std::int32_t kBottomMargin = 203;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void RemoveSpaces(std::string& text) { text.erase(std::remove(text.begin(), text.end(), ' '), text.end()); }


// The number a whole text holds, in 64 bits; false when it is none. Decimal
// values are capped just beyond the 32-bit range while reading, so that any
// number of digits neither overflows nor passes for a valid number.
bool ParseNumber(std::string_view text, std::int64_t& number) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    std::uint32_t bits = 0;
    int significant = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexValue(text[i]);
      if (digit < 0) return false;
      if (significant == 0 && digit == 0) continue;  // leading zeros
      if (++significant > 8) return false;
      bits = (bits << 4) | static_cast<std::uint32_t>(digit);
    }
    // Two's complement: $80000000..$FFFFFFFF are the negative numbers.
    number = bits > 0x7FFFFFFFu ? static_cast<std::int64_t>(bits) - (std::int64_t{1} << 32)
                                : static_cast<std::int64_t>(bits);
    return true;
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  constexpr std::int64_t kCap = (std::int64_t{1} << 31) + 1;  // beyond both ends of the range
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), kCap);
  }
  number = negative ? -magnitude : magnitude;
  return number >= INT32_MIN && number <= INT32_MAX;
}

void ApplyDefaultPlace(SettingsTarget& target) {
  const ScreenSize screen = target.PrimaryScreenSize();
  target.SetWindowLeft(screen.width - kRightMargin);
  target.SetWindowTop(screen.height - kBottomMargin);
  target.SetEntryText("");
}

// Reads the open file to its end (or to a Ctrl-Z, or to a read error) and
// applies each line. The line buffer never holds more than kLineMax bytes.
void ApplyLinesOf(int fd, SettingsTarget& target) {
  std::vector<char> buffer(64 * 1024);
  std::string line;
  line.reserve(kLineMax);
  bool inLine = false;   // a byte of the current line has been read
  bool afterCr = false;  // the previous byte was a CR, so an LF now is its line end
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // the line cut short by the error is not applied
    if (n == 0) {
      if (inLine) ApplySettingLine(target, line);
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (afterCr) {
        afterCr = false;
        if (c == '\n') continue;
      }
      if (c == kEndOfFile) {
        if (inLine) ApplySettingLine(target, line);
        return;
      }
      if (c == '\r' || c == '\n') {
        ApplySettingLine(target, line);
        line.clear();
        inLine = false;
        afterCr = c == '\r';
        continue;
      }
      inLine = true;
      if (line.size() < kLineMax) line.push_back(c);
    }
  }
}

}  // namespace

std::int32_t IntInRange(std::string_view text, std::int32_t minimum, std::int32_t maximum,
                        std::int32_t fallback) {
  std::int64_t number = 0;
  if (!ParseNumber(text, number) || number < minimum || number > maximum) return fallback;
  return static_cast<std::int32_t>(number);
}

void SplitSettingLine(std::uint8_t mode, std::string_view line, std::string& key, std::string& value,
                      std::size_t keyMax, std::size_t valueMax) {
  key.clear();
  value.clear();
  if (line.empty()) return;
  const std::size_t bang = line.find('!');
  if (bang == 0) return;
  if (mode != 0 && bang != std::string_view::npos) line = line.substr(0, bang);
  if (line.empty()) return;
  const std::size_t equals = line.find('=');
  key.assign(line.substr(0, std::min(equals, keyMax)));
  RemoveSpaces(key);
  UpperCaseInPlace(key);
  if (equals == std::string_view::npos) return;
  value.assign(line.substr(equals + 1, valueMax));
  if (mode == 0) return;
  value = std::string(TrimSpaces(value));
  if (mode == 2) UpperCaseInPlace(value);
}

void ApplySettingLine(SettingsTarget& target, std::string_view line) {
  // Mode 1 and mode 2 differ only in the capitals of the value, so one split
  // serves the path (case kept) and, upper-cased, the other keys.
  std::string key, value;
  SplitSettingLine(1, line, key, value);
  if (key == "FILE") {
    target.SetDataFilePath(value.substr(0, kDataFilePathMax));
    return;
  }
  UpperCaseInPlace(value);
  if (key == "OWNWWL") {
    target.SetOwnWwlText(value);
  } else if (key == "X") {
    const std::int32_t largest = target.PrimaryScreenSize().width - kRightMargin;
    target.SetWindowLeft(IntInRange(value, 0, largest, largest));
  } else if (key == "Y") {
    const std::int32_t height = target.PrimaryScreenSize().height;
    target.SetWindowTop(IntInRange(value, 0, height - kBottomLimit, height - kBottomMargin));
  }
}

void LoadSettings(SettingsTarget& target, const std::string& path) {
  target.ClearResults();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    ApplyDefaultPlace(target);
    return;
  }
  // A FIFO, device or socket is never opened (opening one may block or act
  // on the device); it reads as an empty file. O_NONBLOCK covers a regular
  // file swapped for a FIFO after the stat.
  if (!S_ISREG(st.st_mode)) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) ApplyLinesOf(fd, target);
  ::close(fd);
}

bool SaveSettings(const SettingsTarget& target, const std::string& path) {
  return ReplaceFile(path, "File=" + target.DataFilePath() + "\r\n" +
                               "OwnWWL=" + target.OwnWwlText() + "\r\n" +
                               "X=" + std::to_string(target.WindowLeft()) + "\r\n" +
                               "Y=" + std::to_string(target.WindowTop()) + "\r\n");
}

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "files/byte_source.hpp"
#include "files/file_replace.hpp"
#include "files/line_reader.hpp"
#include "files/regular_file.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Turns the bytes of a settings file into setter calls on a SettingsTarget, and writes the
// target's state back as text. On loading, the file's bytes pass through SettingsBytes, which
// decides where the file ends, then through ForEachLine to ApplySettingLine, which classifies a
// line and calls the matching setter before the next line is read. No state is carried from line
// to line, so for a repeated key the last line has the final word. SaveSettings works from the
// target alone and relies on the uncut FILE value stored there during loading.
constexpr char kEndOfFile = 26;  // Ctrl-Z

int HexValue(char c) {
  if (IsAsciiDigit(c)) return c - '0';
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
    // Counts digits from the first nonzero one, so "$000000001" is 1 while a ninth significant
    // digit is refused before the shift could push bits out of the 32.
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
  // The cap is 2147483649. One more step from it gives at most 21474836499, which fits 64 bits and
  // is capped again, so an excessive value stays excessive. It must exceed 2147483648, the
  // magnitude that "-2147483648" needs.
  constexpr std::int64_t kCap = (std::int64_t{1} << 31) + 1;  // beyond both ends of the range
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!IsAsciiDigit(text[i])) return false;
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), kCap);
  }
  number = negative ? -magnitude : magnitude;
  // An out-of-range value has already been stored in `number` here, so callers must test the
  // result before using it.
  return number >= INT32_MIN && number <= INT32_MAX;
}

// The settings file's bytes as far as they count: up to the first byte 26
// and at most kSettingsReadMax of them, read from `inner`.
class SettingsBytes : public ByteSource {
 public:
  explicit SettingsBytes(ByteSource& inner) : inner_(inner) {}

  // An empty block with a successful result means the end. Once `done_` is set, by the end, a
  // bound or a read error, `inner_` is not asked again and further calls report a plain end.
  FileResult Next(std::string_view& block) override {
    block = {};
    if (done_) return {};
    std::string_view got;
    if (FileResult read = inner_.Next(got); !read) {
      done_ = true;
      return read;
    }
    if (got.empty()) {
      done_ = true;
      return {};
    }
    // A file of exactly kSettingsReadMax bytes also brings `left_` to 0. The flag therefore waits
    // until a further read really delivers bytes.
    if (left_ == 0) {  // more bytes after the bound
      endedAtReadMax = true;
      done_ = true;
      return {};
    }
    // This cut comes before the search below, so that a byte 26 beyond the bound is not noticed.
    if (got.size() > left_) {
      got = got.substr(0, left_);
      endedAtReadMax = true;
      done_ = true;
    }
    // A byte 26 within the kept part ends the file earlier than the bound does, so it takes back
    // the flag just set. If it is the block's first byte, the block returned is empty, which
    // already means the end.
    if (const std::size_t z = got.find(kEndOfFile); z != std::string_view::npos) {
      got = got.substr(0, z);
      endedAtCtrlZ = true;
      endedAtReadMax = false;
      done_ = true;
    }
    left_ -= got.size();
    block = got;
    return {};
  }
  const std::string& Name() const override { return inner_.Name(); }

  bool endedAtCtrlZ = false, endedAtReadMax = false;

 private:
  ByteSource& inner_;
  std::size_t left_ = kSettingsReadMax;
  bool done_ = false;
};

}  // namespace

std::optional<std::int32_t> SettingNumber(std::string_view text) {
  std::int64_t number = 0;
  if (!ParseNumber(text, number)) return std::nullopt;
  // The cast loses nothing, since ParseNumber accepts only values in the 32-bit range.
  return static_cast<std::int32_t>(number);
}

std::int32_t IntInRange(std::string_view text, std::int32_t minimum, std::int32_t maximum,
                        std::int32_t fallback) {
  const std::optional<std::int32_t> number = SettingNumber(text);
  // An outlying number is replaced, not clamped to the nearer end: with 0..927 and fallback 877,
  // both "-5" and "1000" give 877.
  return number && *number >= minimum && *number <= maximum ? *number : fallback;
}

void SplitSettingLine(std::string_view line, std::string& key, std::string& value, std::size_t keyMax,
                      std::size_t valueMax) {
  key.clear();
  value.clear();
  // Without "!" find returns npos, and substr then keeps the whole line.
  line = line.substr(0, line.find('!'));
  if (line.empty()) return;
  const std::size_t equals = line.find('=');
  // Without "=" `equals` is npos, so the minimum is `keyMax`. The capacity applies before spaces
  // go: with `keyMax` 4, "F I L E" is stored as "F I " and becomes "FI".
  key.assign(line.substr(0, std::min(equals, keyMax)));
  RemoveSpaces(key);
  UpperCaseInPlace(key);
  if (equals == std::string_view::npos) return;
  value.assign(line.substr(equals + 1, valueMax));
  // The trimmed text is copied before `value` is overwritten, so source and destination do not
  // overlap.
  value = std::string(TrimBlanks(value, " "));
}

SettingLine ClassifySettingLine(std::string_view line) {
  SettingLine setting;
  // Tested before the split, which leaves a comment and a blank line looking alike. A line with
  // spaces before its "!" is not caught here and ends up as kEmpty.
  if (!line.empty() && line[0] == '!') {
    setting.kind = SettingKind::kComment;
    return setting;
  }
  // The split keeps the value's case: the path needs it, and the other keys
  // make it capitals themselves.
  SplitSettingLine(line, setting.key, setting.value, kSettingLineMax, kSettingLineMax);
  if (setting.key.empty()) {
    setting.kind = setting.value.empty() ? SettingKind::kEmpty : SettingKind::kNoKey;
    return setting;
  }
  if (setting.key == "FILE") {
    setting.kind = SettingKind::kFile;
    setting.cut = setting.value.size() > kDataFilePathMax;
    if (setting.cut) {
      // The whole value must be saved before the resize drops its end.
      setting.uncut = setting.value;
      setting.value.resize(kDataFilePathMax);
    }
    return setting;
  }
  // These two return before the capitals step below, which would change the case of a host name.
  if (setting.key == "ROTATOR" || setting.key == "FOLLOW") {
    setting.kind = setting.key == "ROTATOR" ? SettingKind::kRotator : SettingKind::kFollow;
    return setting;
  }
  UpperCaseInPlace(setting.value);
  setting.kind = setting.key == "OWNWWL" ? SettingKind::kOwnWwl
                 : setting.key == "X"    ? SettingKind::kX
                 : setting.key == "Y"    ? SettingKind::kY
                                         : SettingKind::kUnknownKey;
  return setting;
}

void ApplySettingLine(SettingsTarget& target, std::string_view line) {
  const SettingLine setting = ClassifySettingLine(line);
  switch (setting.kind) {
    case SettingKind::kFile:
      target.SetDataFilePath(setting.value);
      // Set even when empty, so that a short FILE line clears the uncut value left by an earlier
      // long one.
      target.SetUncutDataFileValue(setting.uncut);
      break;
    case SettingKind::kOwnWwl:
      target.SetOwnWwlText(setting.value);
      break;
    case SettingKind::kX: {
      // On a screen 1920 wide `largest` is 1669: "1669" is accepted, while "1670", "-1" and "abc"
      // all give 1669.
      const std::int32_t largest = target.PrimaryScreenSize().width - kWindowRightMargin;
      target.SetWindowLeft(IntInRange(setting.value, 0, largest, largest));
      break;
    }
    case SettingKind::kY: {
      const std::int32_t height = target.PrimaryScreenSize().height;
      // On a screen 1080 high 0..927 is accepted and anything else gives 877, so unlike X the
      // fallback is not the largest accepted value.
      target.SetWindowTop(IntInRange(setting.value, 0, height - kWindowBottomLimit, height - kWindowBottomMargin));
      break;
    }
    case SettingKind::kRotator:
      target.SetRotatorAddress(setting.value);
      break;
    case SettingKind::kFollow:
      target.SetFollowAddress(setting.value);
      break;
    case SettingKind::kComment:
    case SettingKind::kEmpty:
    case SettingKind::kNoKey:
    case SettingKind::kUnknownKey:
      break;
  }
}

SettingsReading ReadSettingsFile(const std::string& path, const SettingLineVisit& visit) {
  SettingsReading reading;
  const RegularFileOpening opening = OpenRegularFileForReading(path);
  if (!opening.found) {
    // Whatever the reason (a folder that may not be searched, a link loop),
    // a file that cannot be found counts as none.
    if (opening.error != ENOENT) {
      reading.problem = FileResult::Failure("cannot find " + path + ": " + std::strerror(opening.error));
    }
    return reading;
  }
  // Returns while `found` is still kNoFile, so a folder counts as no file. From the next line on,
  // a failure means kUnreadable.
  if (S_ISDIR(opening.kind)) return reading;
  reading.found = SettingsFound::kUnreadable;
  if (!opening) {
    reading.problem = opening.Failure(path);
    return reading;
  }
  FdSource file(opening.fd, path, true);
  reading.found = SettingsFound::kRead;
  SettingsBytes bytes(file);
  reading.problem = ForEachLine(bytes, kSettingLineMax, [&](std::string_view line, std::uint64_t number, bool tooLong) {
    ++reading.lines;
    visit(line, number, tooLong);
  });
  // The flags are set while ForEachLine pulls blocks, so they can be copied only after it returns.
  reading.endedAtCtrlZ = bytes.endedAtCtrlZ;
  reading.endedAtReadMax = bytes.endedAtReadMax;
  return reading;
}

SettingsReading ApplySettingsFile(SettingsTarget& target, const std::string& path) {
  // Lines take effect as they are read: those before a read error stay applied.
  return ReadSettingsFile(path, [&](std::string_view line, std::uint64_t, bool) { ApplySettingLine(target, line); });
}

SettingsFound LoadSettings(SettingsTarget& target, const std::string& path) {
  const SettingsReading reading = ApplySettingsFile(target, path);
  // Tests for kNoFile alone: an unreadable file, or one without X and Y lines, leaves the window
  // where it was.
  if (reading.found == SettingsFound::kNoFile) {
    const ScreenSize screen = target.PrimaryScreenSize();
    target.SetWindowLeft(screen.width - kWindowRightMargin);
    target.SetWindowTop(screen.height - kWindowBottomMargin);
  }
  return reading.found;
}

FileResult SaveSettings(const SettingsTarget& target, const std::string& path) {
  const std::string uncut = target.UncutDataFileValue();
  const std::string opened = target.DataFilePath();
  // The uncut value is written only while it still extends the current path. If the target has
  // since been given a different path, that path is saved instead.
  const bool keepsUncut = uncut.size() > opened.size() && uncut.compare(0, opened.size(), opened) == 0;
  std::string text = "File=" + (keepsUncut ? uncut : opened) + "\r\n" +
                     "OwnWWL=" + target.OwnWwlText() + "\r\n" +
                     "X=" + std::to_string(target.WindowLeft()) + "\r\n" +
                     "Y=" + std::to_string(target.WindowTop()) + "\r\n";
  // Presence decides, not content: an address that is set but empty still writes "Rotator=", and
  // the same holds for Follow.
  if (const std::optional<std::string> rotator = target.RotatorAddress()) text += "Rotator=" + *rotator + "\r\n";
  if (const std::optional<std::string> follow = target.FollowAddress()) text += "Follow=" + *follow + "\r\n";
  return ReplaceFile(path, text);
}

}  // namespace vistrum

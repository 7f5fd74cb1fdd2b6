// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as VISTRUM.INI, read by LoadSettings onto a plain target.
// On every input: the file is found and read (it is a regular file, so
// the default place is never applied); the data file path holds at most 80
// characters; every X and Y set lies inside its bounds or equals its
// fallback; the own locator holds no small letters, no "!" and no space at
// either end, the path no "!" and no leading space. The sequence of changes
// must also equal what a plain reading of the line rules gives (only the
// first 1 MiB is read, CR, CR LF and lone LF end a line, byte 26 ends the
// file, the first 255 bytes of a line count), each line then applied with
// ApplySettingLine. Each input is
// read for a usual screen and for one smaller than the window.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/support/recording_target.hpp"

namespace {

// Records every change in order and checks each one as it happens.
struct Target : testing_support::RecordingTarget {
  explicit Target(vistrum::ScreenSize s) {
    screen = s;
    recordScreen = false;
  }
  void SetWindowLeft(std::int32_t value) override {
    const std::int32_t largest = screen.width - 251;
    FUZZ_CHECK((value >= 0 && value <= largest) || value == largest, std::to_string(value));
    RecordingTarget::SetWindowLeft(value);
  }
  void SetWindowTop(std::int32_t value) override {
    FUZZ_CHECK((value >= 0 && value <= screen.height - 153) || value == screen.height - 203, std::to_string(value));
    RecordingTarget::SetWindowTop(value);
  }
  void SetDataFilePath(const std::string& text) override {
    FUZZ_CHECK(text.size() <= vistrum::kDataFilePathMax, fuzz::Escape(text));
    RecordingTarget::SetDataFilePath(text);
  }
};

bool SpaceAtAnEnd(const std::string& s) { return !s.empty() && (s.front() == ' ' || s.back() == ' '); }

// The line rules read plainly, for comparison.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
  const std::string read = bytes.substr(0, vistrum::kSettingsReadMax);
  const std::string text = read.substr(0, read.find('\x1A'));
  std::vector<std::string> lines;
  std::string line;
  bool afterCr = false;
  for (const char c : text) {
    if (afterCr && c == '\n') {
      afterCr = false;
      continue;
    }
    afterCr = false;
    if (c == '\r' || c == '\n') {
      lines.push_back(line.substr(0, 255));
      line.clear();
      afterCr = c == '\r';
      continue;
    }
    line += c;
  }
  if (!line.empty()) lines.push_back(line.substr(0, 255));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemFile file;
  file.Write(data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // A usual screen, and one smaller than the window, where the Y fallback
  // H - 203 lies below 0.
  for (const vistrum::ScreenSize screen : {vistrum::ScreenSize{1920, 1080}, vistrum::ScreenSize{260, 180}}) {
    Target target(screen);
    FUZZ_CHECK(vistrum::LoadSettings(target, file.path()) == vistrum::SettingsFound::kRead, "the file was not read");
    FUZZ_CHECK(target.own.size() <= 255, std::to_string(target.own.size()));
    FUZZ_CHECK(!fuzz::HasSmallLetter(target.own), fuzz::Escape(target.own));
    // The path is trimmed before it is cut to 80, so it may end in a space.
    FUZZ_CHECK(!SpaceAtAnEnd(target.own) && (target.path.empty() || target.path.front() != ' '),
               fuzz::Escape(target.own + "|" + target.path));
    FUZZ_CHECK(target.own.find('!') == std::string::npos && target.path.find('!') == std::string::npos,
               fuzz::Escape(target.own + "|" + target.path));

    Target expected(screen);
    for (const std::string& line : ReferenceLines(bytes)) vistrum::ApplySettingLine(expected, line);
    FUZZ_CHECK(target.calls == expected.calls, "the lines applied differ from the line rules");
  }
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file VISTRUM.INI: lines of key "=" value with "!" comments,
// read once at start-up into the window (own locator, left and top edge,
// the call database path) and written back at Exit as four lines. Texts are
// Windows-1252 byte strings, compared and written byte for byte; only the
// ASCII letters a..z are ever changed (to capitals). Only the byte 32 counts
// as a space; a tab is an ordinary character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vistrum {

// The longest call database path a "FILE" line can set; a longer value keeps
// its first 80 characters.
constexpr std::size_t kDataFilePathMax = 80;

// The settings file, in the process's current directory.
inline constexpr const char kSettingsFileName[] = "VISTRUM.INI";

// The number that `text` holds when the whole text is one, and it lies in
// [minimum, maximum] (both included); `fallback` in every other case.
// Number forms, after any spaces (byte 32) at the start:
//   - an optional "+" or "-" and one or more decimal digits, with a value in
//     -2147483648..2147483647 (any number of leading zeros);
//   - "$" and one or more hexadecimal digits of either case, at most 8 of
//     them after leading zeros, the 32 bits taken as a signed value
//     ("$FFFFFFFF" is -1).
// Nothing may follow the digits: "12a", "1 2", "12 " and a tab before the
// digits all give `fallback`, and so do the empty text and "-$1".
std::int32_t IntInRange(std::string_view text, std::int32_t minimum, std::int32_t maximum,
                        std::int32_t fallback);

// Splits one settings line into `key` and `value`, both emptied first.
//   - A line that is empty or starts with "!" leaves both empty.
//   - In modes other than 0 a later "!" and everything after it are cut off;
//     in mode 0 it is an ordinary character.
//   - Without "=", the key is the whole line; with "=", the key is the text
//     before the first "=" and the value everything after it (later "="
//     belong to the value). Every space is removed from the key, and the key
//     is made capitals.
//   - Mode 0 leaves the value as cut. Other modes remove spaces from its
//     start and end; mode 2 also makes it capitals. (Any mode above 2 acts
//     as mode 1.) A line without "=" gives an empty value in every mode.
// `keyMax` and `valueMax` are the capacities of the two results: a text
// stored into one keeps its first characters up to the capacity, and the
// later steps (space removal, trimming, capitals) work on what was kept.
void SplitSettingLine(std::uint8_t mode, std::string_view line, std::string& key, std::string& value,
                      std::size_t keyMax = 255, std::size_t valueMax = 255);

// The width and height of the primary screen, in pixels.
struct ScreenSize {
  std::int32_t width = 0, height = 0;
};

// What the settings read from and write to: the window implements it with
// its controls, the tools and tests with plain values. The own-locator and
// entry methods have the signatures of QueryForm's, so that one override in
// the window serves both.
class SettingsTarget {
 public:
  virtual ~SettingsTarget() = default;
  virtual std::string OwnWwlText() const = 0;
  virtual void SetOwnWwlText(const std::string& text) = 0;
  virtual std::int32_t WindowLeft() const = 0;
  virtual std::int32_t WindowTop() const = 0;
  virtual void SetWindowLeft(std::int32_t left) = 0;  // moves at once
  virtual void SetWindowTop(std::int32_t top) = 0;
  virtual ScreenSize PrimaryScreenSize() const = 0;  // asked each time an X or Y line is applied
  virtual std::string DataFilePath() const = 0;
  virtual void SetDataFilePath(const std::string& path) = 0;
  virtual void SetEntryText(const std::string& text) = 0;
  virtual void ClearResults() = 0;  // empties the seven result labels, in order
};

// Applies one line at once. The key is split as in mode 2; the first of
// these that equals it decides, and any other key (the empty one included)
// does nothing:
//   "FILE"   the data file path becomes the value split as in mode 1 (case
//            kept, so that a path stays valid on a case-sensitive file
//            system), its first kDataFilePathMax characters;
//   "OWNWWL" the own locator becomes the value, whole and untested;
//   "X"      left edge = IntInRange(value, 0, W - 251, W - 251);
//   "Y"      top edge  = IntInRange(value, 0, H - 153, H - 203);
// with W and H from PrimaryScreenSize(), asked for each such line. The
// numbers 251, 153 and 203 are fixed, not derived from the window's size.
// W and H are real screen sizes (W - 251 and H - 203 must not overflow).
void ApplySettingLine(SettingsTarget& target, std::string_view line);

// The start-up reading. Clears the results first, then:
//   - no file (nothing of that name, or a folder): the window goes to left
//     W - 251 and top H - 203, and the entry is emptied;
//   - a regular file: each line is applied in turn;
//   - a file that cannot be opened, or is no regular file (FIFO, device,
//     socket: never opened, so nothing can block): as an empty file,
//     nothing applied, the window's place and the entry kept.
// Lines end at CR (an LF right after it belongs to the line end) and at a
// lone LF; the byte 26 ends the file wherever it stands (the text before it
// on its line still counts); a last line without line end counts. Of a
// longer line only the first 255 bytes count, the rest is skipped. NUL is an
// ordinary byte. A read error ends the reading there, and the lines applied
// before it stay; the line it cut short is not applied. Memory use does not
// grow with the length of a line or of the file.
void LoadSettings(SettingsTarget& target, const std::string& path = kSettingsFileName);

// The Exit writing: the file becomes exactly
//   "File=" DataFilePath, "OwnWWL=" own locator (whole, unchanged),
//   "X=" left edge, "Y=" top edge (decimal, "-" before a negative value),
// each line ended by CR LF, nothing quoted or escaped, written through
// ReplaceFile (files/file_replace.hpp): the old file is either replaced whole
// or left byte for byte, and a symbolic link keeps pointing at the new file.
// True when written; false when anything failed.
bool SaveSettings(const SettingsTarget& target, const std::string& path = kSettingsFileName);

}  // namespace vistrum

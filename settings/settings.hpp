// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file VISTRUM.INI: lines of key "=" value with "!" comments,
// read once at start-up into the window (own locator, left and top edge,
// the call database path, where rotctld listens, and where WSJT-X sends)
// and written back at Exit as four lines, and a ROTATOR and a FOLLOW line
// each when one was read. Texts are
// Windows-1252 byte strings, compared and written byte for byte; only the
// ASCII letters a..z are ever changed (to capitals). Only the byte 32 counts
// as a space; a tab is an ordinary character.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_result.hpp"

namespace vistrum {

// The longest call database path a "FILE" line can set; a longer value keeps
// its first 80 characters.
constexpr std::size_t kDataFilePathMax = 80;

// The settings file, in the process's current directory.
inline constexpr const char kSettingsFileName[] = "VISTRUM.INI";

// Bytes of the settings file read at most; whatever lies further on is
// never read (a real file is four short lines), so that no file can hold
// up the start.
constexpr std::size_t kSettingsReadMax = std::size_t{1} << 20;

// Bytes of a line that count when reading; the rest of a longer line is
// skipped.
constexpr std::size_t kSettingLineMax = 255;

// The window's place from the screen's right and bottom edges, in pixels,
// fixed (not derived from the window's size): X accepts 0..W-251 and falls
// back to W-251; Y accepts 0..H-153 and falls back to H-203, 50 pixels
// above its largest accepted value. W and H are the primary screen's width
// and height.
constexpr std::int32_t kWindowRightMargin = 251;
constexpr std::int32_t kWindowBottomLimit = 153;
constexpr std::int32_t kWindowBottomMargin = 203;

// The window before any setting is read: the own-locator field's text and
// its place. What a settings file leaves out stays so.
constexpr char kInitialOwnWwl[] = "WWL";
constexpr std::int32_t kInitialWindowLeft = 200;
constexpr std::int32_t kInitialWindowTop = 108;

// The number that `text` holds when the whole text is one, and it lies in
// [minimum, maximum] (both included); `fallback` in every other case (see
// SettingNumber for the number forms).
std::int32_t IntInRange(std::string_view text, std::int32_t minimum, std::int32_t maximum,
                        std::int32_t fallback);

// The number the whole of `text` holds, or nothing when it holds none.
// Number forms, after any spaces (byte 32) at the start:
//   - an optional "+" or "-" and one or more decimal digits, with a value in
//     -2147483648..2147483647 (any number of leading zeros);
//   - "$" and one or more hexadecimal digits of either case, at most 8 of
//     them after leading zeros, the 32 bits taken as a signed value
//     ("$FFFFFFFF" is -1).
// Nothing may follow the digits: "12a", "1 2", "12 " and a tab before the
// digits all hold none, and neither do the empty text and "-$1".
std::optional<std::int32_t> SettingNumber(std::string_view text);

// Splits one settings line into `key` and `value`, both emptied first.
//   - A line that is empty or starts with "!" leaves both empty.
//   - A later "!" and everything after it are cut off.
//   - Without "=", the key is the whole line; with "=", the key is the text
//     before the first "=" and the value everything after it (later "="
//     belong to the value). Every space (byte 32) is removed from the key,
//     and the key is made capitals (a..z only).
//   - Spaces are removed from the start and end of the value; its case is
//     kept. A line without "=" gives an empty value.
// `keyMax` and `valueMax` are the capacities of the two results: a text
// stored into one keeps its first characters up to the capacity, and the
// later steps (space removal, trimming, capitals) work on what was kept.
void SplitSettingLine(std::string_view line, std::string& key, std::string& value, std::size_t keyMax = 255,
                      std::size_t valueMax = 255);

// The width and height of the primary screen, in pixels.
struct ScreenSize {
  std::int32_t width = 0, height = 0;
};

// What the settings set, and what they save: the own locator, the
// window's place, the call database path, the rotctld address. The window
// implements it with its controls, the tools and tests with plain values.
// The own-locator methods have the signatures of QueryForm's, so that one
// override in the window serves both.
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
  virtual std::string DataFilePath() const = 0;  // the path opened: a FILE value's first 80 characters
  virtual void SetDataFilePath(const std::string& path) = 0;
  // A FILE value longer than kDataFilePathMax, whole, as it was read (its
  // first characters are DataFilePath()), so that Exit writes it back
  // unchanged; empty when the value was not cut.
  virtual std::string UncutDataFileValue() const = 0;
  virtual void SetUncutDataFileValue(const std::string& value) = 0;
  // The value of the last ROTATOR line applied ("HOST[:PORT]", unchecked,
  // possibly empty), or nothing when none was: SaveSettings writes the line
  // back only then. A target without a rotator keeps these defaults, which
  // forget the value.
  virtual std::optional<std::string> RotatorAddress() const { return std::nullopt; }
  virtual void SetRotatorAddress(const std::string& address) { static_cast<void>(address); }
  // The same for the FOLLOW line: where the window listens for WSJT-X
  // ("ADDR:PORT", unchecked), or nothing when no line was read (the window
  // then follows nothing).
  virtual std::optional<std::string> FollowAddress() const { return std::nullopt; }
  virtual void SetFollowAddress(const std::string& address) { static_cast<void>(address); }
};

// What one line of the settings file is, as ApplySettingLine reads it.
enum class SettingKind {
  kComment,     // the line starts with "!"
  kEmpty,       // nothing before a comment but spaces, or no key and no value ("=")
  kNoKey,       // a value without a key ("=5")
  kUnknownKey,  // a key other than the six
  kFile,
  kOwnWwl,
  kX,
  kY,
  kRotator,     // where rotctld listens, "HOST[:PORT]"
  kFollow,      // where WSJT-X sends its UDP messages, "ADDR:PORT"
};

// One line split by SplitSettingLine (both capacities kSettingLineMax).
struct SettingLine {
  SettingKind kind = SettingKind::kEmpty;
  std::string key;    // without spaces, in capitals; empty for the first three kinds
  std::string value;  // what is applied, trimmed of spaces. kFile: in its case as written (a
                      // path stays valid on a case-sensitive file system), its first
                      // kDataFilePathMax characters; kRotator and kFollow: as written too (a
                      // host name is written back as the user wrote it); the others in
                      // capitals
  bool cut = false;   // kFile: the value was longer than kDataFilePathMax and lost its end
  std::string uncut;  // kFile when cut: the whole value, as Exit writes it back
};

// The line split once, the first of "FILE", "OWNWWL", "X", "Y", "ROTATOR",
// "FOLLOW" that equals its key deciding its kind.
SettingLine ClassifySettingLine(std::string_view line);

// Applies one line at once, as ClassifySettingLine reads it:
//   kFile    the data file path becomes the value (its first 80
//            characters), the uncut value the whole value when it was cut
//            and empty otherwise;
//   kOwnWwl  the own locator becomes the value, whole and untested;
//   kX       left edge = IntInRange(value, 0, W - 251, W - 251);
//   kY       top edge  = IntInRange(value, 0, H - 153, H - 203);
//   kRotator the rotctld address becomes the value, unchecked (the window
//            reads it when it turns the antenna);
//   kFollow  the WSJT-X address becomes the value, unchecked (the window
//            reads it once, after the settings, to start following);
//   others   nothing;
// with W and H from PrimaryScreenSize(), asked for each X or Y line. W and
// H are real screen sizes (W - 251 and H - 203 must not overflow).
void ApplySettingLine(SettingsTarget& target, std::string_view line);

// What the reading of the settings file found.
enum class SettingsFound {
  kNoFile,      // nothing of that name (a link to nothing too), a folder, or a name that
                // cannot be looked up (a folder that may not be searched, a link loop)
  kRead,        // a regular file, read line by line
  kUnreadable,  // exists but cannot be opened, or is no regular file: nothing read
};

struct SettingsReading {
  SettingsFound found = SettingsFound::kNoFile;
  // kUnreadable: why ("cannot open VISTRUM.INI: Permission denied",
  // "VISTRUM.INI is a FIFO, not a regular file"); kRead: the read error
  // that ended the reading, if one did; kNoFile: why the name could not be
  // looked up, when it was not simply missing.
  FileResult problem;
  std::uint64_t lines = 0;         // lines given to the visitor
  bool endedAtCtrlZ = false;       // the byte 26 ended the file
  bool endedAtReadMax = false;     // the file goes on past kSettingsReadMax bytes, unread
};

// One line as read: its first kSettingLineMax bytes, its number from 1,
// and whether it was longer.
using SettingLineVisit = std::function<void(std::string_view line, std::uint64_t number, bool longLine)>;

// Reads the settings file at `path` and gives each line to `visit`, in
// order, opened by OpenRegularFileForReading (files/regular_file.hpp): a
// FIFO, device or socket is never opened (opening one may block or act on
// the device). Lines end at CR (an LF right after it belongs to the
// line end) and at a lone LF; the byte 26 ends the file wherever it stands
// (the text before it on its line still counts); a last line without line
// end counts. Only the first kSettingsReadMax bytes are read, as if the
// file ended there (a line that crosses the bound counts with the part
// before it). NUL is an ordinary byte. A read error ends the reading there;
// the line it cut short is not given. Memory use does not grow with the
// length of a line or of the file.
SettingsReading ReadSettingsFile(const std::string& path, const SettingLineVisit& visit);

// ReadSettingsFile with each line applied at once (ApplySettingLine), and
// nothing else: what it found and any problem, for callers that report
// them (the tools).
SettingsReading ApplySettingsFile(SettingsTarget& target, const std::string& path = kSettingsFileName);

// The start-up reading, by ApplySettingsFile:
//   - no file: the window goes to left W - 251 and top H - 203;
//   - a file: its lines are applied; one that cannot be read counts as
//     empty: nothing applied, the window's place kept.
// Returns what it found; the window clears its results before, and empties
// the entry field after it when there was no file.
SettingsFound LoadSettings(SettingsTarget& target, const std::string& path = kSettingsFileName);

// The Exit writing: the file becomes exactly
//   "File=" DataFilePath (the uncut value when there is one and it begins
//   with DataFilePath, so that a cut path is not saved cut),
//   "OwnWWL=" own locator (whole, unchanged),
//   "X=" left edge, "Y=" top edge (decimal, "-" before a negative value),
//   then "Rotator=" the rotctld address only when the target has one (a
//   ROTATOR line was read), and "Follow=" the WSJT-X address only when it
//   has one (a FOLLOW line was read), so that a file without either stays
//   four lines,
// each line ended by CR LF, nothing quoted or escaped, written through
// ReplaceFile (files/file_replace.hpp), which says where it may write and
// how it fails: the old file is either replaced whole or left byte for
// byte, and a symbolic link keeps pointing at the new file.
FileResult SaveSettings(const SettingsTarget& target, const std::string& path = kSettingsFileName);

}  // namespace vistrum

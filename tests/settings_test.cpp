// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: line splitting, numbers, the four keys, reading
// VISTRUM.INI from real files and writing it back. The screen of the test
// target is 1920 x 1080, so X accepts 0..1669 (fallback 1669) and Y accepts
// 0..927 (fallback 877).

#include "settings/settings.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child.hpp"
#include "tests/support/recording_target.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;
using testing_support::kCannotDropRoot;
using testing_support::Names;
using testing_support::OpenForOthers;
using testing_support::RecordingTarget;
using testing_support::RunWatched;

constexpr std::int32_t kMaxLeft = 1920 - 251;      // 1669, also the X fallback
constexpr std::int32_t kMaxTop = 1080 - 153;       // 927
constexpr std::int32_t kTopFallback = 1080 - 203;  // 877

std::string Left(std::int32_t value) { return "left=" + std::to_string(value); }

// A target holding what a save writes.
RecordingTarget SavedTarget(const std::string& path, const std::string& own, std::int32_t left = 200,
                            std::int32_t top = 108) {
  RecordingTarget target;
  target.path = path;
  target.own = own;
  target.left = left;
  target.top = top;
  return target;
}

// A target that has loaded `bytes` as the settings file at `path`.
RecordingTarget LoadedTarget(const std::string& path, const std::string& bytes) {
  WriteBytes(path, bytes);
  RecordingTarget target;
  // Read, so the window keeps its entry field as it is.
  EXPECT_EQ(vistrum::LoadSettings(target, path), vistrum::SettingsFound::kRead);
  return target;
}
std::string Top(std::int32_t value) { return "top=" + std::to_string(value); }

TEST(IntInRange, NumberFormsAndBounds) {
  // Values worked out by hand from the number forms; the 32-bit ends are
  // INT32_MIN and INT32_MAX, and $80000000 to $FFFFFFFF the negative
  // numbers of two's complement.
  constexpr std::int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    std::string text;
    std::int32_t minimum, maximum, fallback, expected;
  };
  const Case cases[] = {
      // Decimal, with the bounds just below, at and just above.
      {"0", 0, 10, -7, 0},
      {"10", 0, 10, -7, 10},
      {"11", 0, 10, -7, -7},
      {"-1", 0, 10, -7, -7},
      {"5", 5, 5, -7, 5},
      {"4", 5, 5, -7, -7},
      {"6", 5, 5, -7, -7},
      {"5", 10, 0, -7, -7},  // an empty range accepts nothing
      {"+7", 0, 10, -7, 7},
      {"-7", -10, 10, 99, -7},
      {"-0", 0, 10, -7, 0},
      {"   7", 0, 10, -7, 7},
      {"0000000000000000000000012", 0, 100, -7, 12},
      // The 32-bit ends; longer numbers must not overflow into the range.
      {"2147483647", kMin, kMax, 42, kMax},
      {"2147483648", kMin, kMax, 42, 42},
      {"-2147483648", kMin, kMax, 42, kMin},
      {"-2147483649", kMin, kMax, 42, 42},
      {"4294967297", kMin, kMax, 42, 42},  // 2^32 + 1 would wrap to 1
      {"99999999999999999999999999999", kMin, kMax, 42, 42},
      {"-99999999999999999999999999999", kMin, kMax, 42, 42},
      // Hexadecimal: up to 32 bits as a signed value, either case.
      {"$78", 0, 1000, -7, 120},
      {"$ff", 0, 1000, -7, 255},
      {"$fF", 0, 1000, -7, 255},
      {"$0", 0, 1000, -7, 0},
      {"  $10", 0, 1000, -7, 16},
      {"$7FFFFFFF", kMin, kMax, 42, kMax},
      {"$80000000", kMin, kMax, 42, kMin},
      {"$FFFFFFFF", kMin, kMax, 42, -1},
      {"$00000000FFFFFFFF", kMin, kMax, 42, -1},  // leading zeros do not count
      {"$100000000", kMin, kMax, 42, 42},          // 9 significant digits
      {"$000000000", kMin, kMax, 42, 0},
      {"$FFFFFFFF", 0, kMax, 42, 42},  // -1 is below the minimum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
    EXPECT_EQ(vistrum::IntInRange(c.text, c.minimum, c.maximum, c.fallback), c.expected);
  }

  // Texts that are no number, each with its reason.
  struct Bad {
    std::string text;
    const char* reason;
  };
  const Bad bad[] = {
      {"", "empty"},
      {"   ", "only spaces"},
      {"\t7", "a tab is no space"},
      {"7 ", "a trailing space follows the digits"},
      {"1 2", "a space between digits"},
      {"12a", "a letter after the digits"},
      {"+", "a sign without digits"},
      {"-", "a sign without digits"},
      {"+-7", "two signs"},
      {"- 7", "a space after the sign"},
      {"$", "no hexadecimal digit"},
      {"$g", "no hexadecimal digit"},
      {"$ 10", "a space after $"},
      {"-$10", "a sign before $"},
      {"+$10", "a sign before $"},
      {"$-1", "a sign after $"},
      {"0x10", "C notation"},
      {"1.0", "a fraction"},
      {"1e3", "an exponent"},
      {std::string("7\0", 2), "a NUL after the digits"},
      {std::string("\0" "7", 2), "a NUL before the digits"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(std::string(b.reason) + ": " + b.text);
    EXPECT_EQ(vistrum::IntInRange(b.text, kMin, kMax, 42), 42);
  }
}

TEST(SplitSettingLine, KeysAndValues) {
  // Keys and values worked out by hand from the rules of the header.
  struct Case {
    std::string line, key, value;
  };
  const Case cases[] = {
      {"", "", ""},
      // "!" first: a comment.
      {"!X=10", "", ""},
      // "!" further on: it and what follows are cut off.
      {"   !X=1", "", ""},
      {"own wwl = jo65fr  ! home", "OWNWWL", "jo65fr"},
      {"k!=v", "K", ""},
      {"k=v!", "K", "v"},
      // Without "=": the whole line is the key, the value stays empty.
      {"a b c", "ABC", ""},
      {"a b c ", "ABC", ""},
      {" x ", "X", ""},
      // The first "=" splits; either side may be empty.
      {"k=a=b", "K", "a=b"},
      {"=v", "", "v"},
      {"= v", "", "v"},
      {"k=", "K", ""},
      {"k=   ", "K", ""},
      {"file = my calls.dat ", "FILE", "my calls.dat"},
      {"k = v ! c", "K", "v"},
      // Only the byte 32 is a space; only a..z change in the key; the
      // value keeps its case.
      {"k\t=\tv\t", "K\t", "\tv\t"},
      {"\xe4k=\xe4v", "\xe4K", "\xe4v"},
      {std::string("k=a\0b", 5), "K", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string key = "old", value = "old";
    vistrum::SplitSettingLine(c.line, key, value);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(value, c.value);
  }
}

TEST(SplitSettingLine, ResultsKeepTheirFirstCharacters) {
  // The cut happens when a text is stored; spaces are removed and trimmed
  // from what was kept.
  struct Case {
    std::string line;
    std::size_t keyMax, valueMax;
    std::string key, value;
  };
  const Case cases[] = {
      {"abcdef=ghijkl", 3, 4, "ABC", "ghij"},
      {"abcdef=ghijkl", 6, 6, "ABCDEF", "ghijkl"},
      {"abcdefg=ghijklm", 6, 6, "ABCDEF", "ghijkl"},
      {"abcdef", 3, 4, "ABC", ""},
      {"a b c d=x", 3, 4, "AB", "x"},
      {"k=  xyz", 3, 4, "K", "xy"},
      {"k=v", 0, 0, "", ""},
      {std::string(300, 'k') + "=" + std::string(300, 'v'), 255, 255, std::string(255, 'K'), std::string(255, 'v')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("max " + std::to_string(c.keyMax) + "/" + std::to_string(c.valueMax) + ": " + c.line);
    std::string key, value;
    vistrum::SplitSettingLine(c.line, key, value, c.keyMax, c.valueMax);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ApplySettingLine, KeysAndValues) {
  // The places from the target's 1920 x 1080 screen: X takes 0..1669 and
  // falls back to 1669, Y takes 0..927 and falls back to 877.
  const std::string path100 = "/" + std::string(99, 'p');
  struct Case {
    std::string line;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // Keys are case-free and lose their spaces; values lose comments and
      // surrounding spaces and are made capitals.
      {"x = 300", {"screen?", Left(300)}},
      {"  X  =  5", {"screen?", Left(5)}},
      {"own wwl = jo65fr  ! home", {"own=JO65FR"}},
      {"OWNWWL=jo65fr22extra", {"own=JO65FR22EXTRA"}},  // whole, untested
      {"ownwwl=\xe9t\xe9", {"own=\xe9T\xe9"}},
      {"OWNWWL=a=b", {"own=A=B"}},
      {std::string("OWNWWL=a\0b", 10), {std::string("own=A\0B", 7)}},
      // Comments, empty lines, other keys: nothing.
      {"!X=10", {}},
      {"", {}},
      {"   ", {}},
      {"=5", {}},
      {"XX=5", {}},
      {"X Y=5", {}},
      {"WIDTH=5", {}},
      {"file\t=x", {}},
      // A key without "=" has the empty value.
      {"X", {"screen?", Left(kMaxLeft)}},
      {"Y", {"screen?", Top(kTopFallback)}},
      {"FILE", {"path="}},
      {"OWNWWL", {"own="}},
      // X accepts 0..W-251 and falls back to W-251.
      {"X=0", {"screen?", Left(0)}},
      {"X=-1", {"screen?", Left(kMaxLeft)}},
      {"X=1668", {"screen?", Left(1668)}},
      {"X=1669", {"screen?", Left(kMaxLeft)}},
      {"X=1670", {"screen?", Left(kMaxLeft)}},
      {"X=+120", {"screen?", Left(120)}},
      {"X=$78", {"screen?", Left(120)}},
      {"x=$7a", {"screen?", Left(122)}},
      {"X=12a", {"screen?", Left(kMaxLeft)}},
      {"X=1 2", {"screen?", Left(kMaxLeft)}},
      {"X=\t120", {"screen?", Left(kMaxLeft)}},
      {"X==5", {"screen?", Left(kMaxLeft)}},
      {"X=$FFFFFFFF", {"screen?", Left(kMaxLeft)}},
      {"X=2147483648", {"screen?", Left(kMaxLeft)}},
      {"X=99999999999999999999", {"screen?", Left(kMaxLeft)}},
      {"X=300 ! moved by hand", {"screen?", Left(300)}},
      // Y accepts 0..H-153 and falls back to H-203.
      {"Y=0", {"screen?", Top(0)}},
      {"Y=-1", {"screen?", Top(kTopFallback)}},
      {"Y=927", {"screen?", Top(kMaxTop)}},
      {"Y=928", {"screen?", Top(kTopFallback)}},
      {"Y=$FFFFFFFF", {"screen?", Top(kTopFallback)}},
      // The path keeps its case, loses a comment and is cut to 80.
      {"File=/home/ham/Calls.dat", {"path=/home/ham/Calls.dat"}},
      {"file = /home/ham/calls!old.dat", {"path=/home/ham/calls"}},
      {"FILE =  my calls.dat  ", {"path=my calls.dat"}},
      {"F ILE=x", {"path=x"}},
      {"FILE=" + path100, {"path=" + path100.substr(0, 80)}},
      // The rotctld address keeps its case and loses a comment; unchecked.
      {"ROTATOR=shack-pi:4533", {"rotator=shack-pi:4533"}},
      {"rotator = Shack-Pi:4534  ! attic", {"rotator=Shack-Pi:4534"}},
      {"Rot Ator=[::1]:4533", {"rotator=[::1]:4533"}},
      {"ROTATOR=no address at all", {"rotator=no address at all"}},
      {"ROTATOR", {"rotator="}},
      {"ROTATOR=" + std::string(300, 'r'), {"rotator=" + std::string(255, 'r')}},
      {"ROTATORS=x", {}},
      // So does the WSJT-X address.
      {"FOLLOW=127.0.0.1:2237", {"follow=127.0.0.1:2237"}},
      {" follow = 239.255.0.1  ! multicast", {"follow=239.255.0.1"}},
      {"FOLLOW=Anything", {"follow=Anything"}},
      {"FOLLOW", {"follow="}},
      {"FOLLOWS=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RecordingTarget target;
    vistrum::ApplySettingLine(target, c.line);
    EXPECT_EQ(target.calls, c.calls);
  }
}

TEST(ClassifySettingLine, KindsKeysAndValues) {
  // What each line is, worked out by hand from the split rules: the kinds
  // ApplySettingLine acts on, and the reasons a line does nothing.
  using vistrum::SettingKind;
  const std::string p90(90, 'p');
  struct Case {
    std::string line;
    SettingKind kind;
    std::string key, value;
    bool cut;
  };
  const Case cases[] = {
      {"!X=10", SettingKind::kComment, "", "", false},
      {"", SettingKind::kEmpty, "", "", false},
      {"    ", SettingKind::kEmpty, "", "", false},
      {"   ! note", SettingKind::kEmpty, "", "", false},
      {"=", SettingKind::kEmpty, "", "", false},
      {"= 5", SettingKind::kNoKey, "", "5", false},
      {"FOO=1", SettingKind::kUnknownKey, "FOO", "1", false},
      {"own loc = jo65fr", SettingKind::kUnknownKey, "OWNLOC", "JO65FR", false},
      {"file = Calls.dat ! old", SettingKind::kFile, "FILE", "Calls.dat", false},
      {"FILE=" + p90, SettingKind::kFile, "FILE", p90.substr(0, 80), true},
      {"FILE=" + p90.substr(0, 80), SettingKind::kFile, "FILE", p90.substr(0, 80), false},
      {"own wwl = jo65fr", SettingKind::kOwnWwl, "OWNWWL", "JO65FR", false},
      {"x = $7a", SettingKind::kX, "X", "$7A", false},
      {"Y", SettingKind::kY, "Y", "", false},
      {"rotator = Shack-Pi:4533 ! attic", SettingKind::kRotator, "ROTATOR", "Shack-Pi:4533", false},
      {"Fol Low = 127.0.0.1:2237", SettingKind::kFollow, "FOLLOW", "127.0.0.1:2237", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const vistrum::SettingLine got = vistrum::ClassifySettingLine(c.line);
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.kind));
    EXPECT_EQ(got.key, c.key);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.cut, c.cut);
  }
}

TEST(ApplySettingLine, ScreenIsAskedForEachLine) {
  RecordingTarget target;
  target.screen = {800, 600};
  vistrum::ApplySettingLine(target, "X=700");
  EXPECT_EQ(target.left, 800 - 251);
  vistrum::ApplySettingLine(target, "Y=500");
  EXPECT_EQ(target.top, 600 - 203);
  target.screen = {1920, 1080};
  vistrum::ApplySettingLine(target, "X=700");
  vistrum::ApplySettingLine(target, "Y=500");
  EXPECT_EQ(target.left, 700);
  EXPECT_EQ(target.top, 500);
}

TEST(LoadSettings, ReadsLinesOfARealFile) {
  // The calls each file must give, worked out by hand from the line rules
  // and the keys, on the target's 1920 x 1080 screen.
  const std::string a248(248, 'A');  // what a 255-byte line leaves after "OWNWWL="
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"comments, blank lines, other keys", "! note\r\n\r\n   \r\nFOO=1\r\n!X=5\r\n", {}},
      {"as saved",
       "File=/home/ham/Calls.dat\r\nOwnWWL=JO65FR\r\nX=300\r\nY=400\r\n",
       {"path=/home/ham/Calls.dat", "own=JO65FR", "screen?", Left(300), "screen?", Top(400)}},
      {"two X lines, the later wins",
       "X=300\r\nX=400\r\n",
       {"screen?", Left(300), "screen?", Left(400)}},
      {"CR alone", "X=300\rY=400\rOWNWWL=jo", {"screen?", Left(300), "screen?", Top(400), "own=JO"}},
      {"lone LF", "X=300\nY=400\n", {"screen?", Left(300), "screen?", Top(400)}},
      {"LF CR", "X=1\n\rY=2", {"screen?", Left(1), "screen?", Top(2)}},
      {"last line without line end", "X=300\r\nY=400", {"screen?", Left(300), "screen?", Top(400)}},
      {"Ctrl-Z at a line start", "X=300\r\n\x1AY=5\r\n", {"screen?", Left(300)}},
      {"Ctrl-Z inside a line", "X=300\x1A\r\nY=5\r\n", {"screen?", Left(300)}},
      {"Ctrl-Z in a value", "OWNWWL=AB\x1A" "CD\r\nX=5\r\n", {"own=AB"}},
      {"NUL bytes", std::string("OWNWWL=A\0B\r\nX=5\r\n", 17), {std::string("own=A\0B", 7), "screen?", Left(5)}},
      {"line of 255 bytes", "OWNWWL=" + a248 + "\r\n", {"own=" + a248}},
      {"line of 256 bytes", "OWNWWL=" + a248 + "B\r\n", {"own=" + a248}},
      {"line of 300 bytes, then a line",
       "OWNWWL=" + a248 + std::string(45, 'B') + "\r\nX=5\r\n",
       {"own=" + a248, "screen?", Left(5)}},
      {"long line ends at LF", "OWNWWL=" + a248 + std::string(45, 'B') + "\nX=5",
       {"own=" + a248, "screen?", Left(5)}},
      {"Ctrl-Z in the skipped part of a long line",
       "OWNWWL=" + a248 + std::string(45, 'B') + "\x1A\r\nX=5\r\n",
       {"own=" + a248}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EXPECT_EQ(LoadedTarget(dir.File("VISTRUM.INI"), c.bytes).calls, c.calls);
  }
}

TEST(LoadSettings, TenMegabyteLine) {
  // The line counts with its first 255 bytes; the X line after it lies
  // beyond the first MiB, which is all that is read.
  TempDir dir;
  const std::string path = dir.File("VISTRUM.INI");
  WriteBytes(path, "OWNWWL=" + std::string(10 << 20, 'A') + "\r\nX=5\r\n");
  RecordingTarget target;
  EXPECT_EQ(vistrum::LoadSettings(target, path), vistrum::SettingsFound::kRead);
  EXPECT_EQ(target.own, std::string(248, 'A'));
  EXPECT_EQ(target.left, 200);
}

TEST(LoadSettings, NoFileGivesTheDefaultPlace) {
  // No file: the default place, and the window empties its entry field.
  const std::vector<std::string> defaults = {"screen?", Left(kMaxLeft), Top(kTopFallback)};
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  const Case cases[] = {
      {"nothing of that name", [](const std::string&) {}},
      {"a folder of that name", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }},
      {"a link to nothing", [](const std::string& path) { ASSERT_EQ(::symlink("missing", path.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    c.make(path);
    RecordingTarget target;
    EXPECT_EQ(vistrum::LoadSettings(target, path), vistrum::SettingsFound::kNoFile);
    EXPECT_EQ(target.calls, defaults);
    EXPECT_EQ(target.own, "WWL");
    EXPECT_EQ(target.path, "");
  }
}

TEST(LoadSettings, FifoCountsAsEmptyAndNeverBlocks) {
  TempDir dir;
  const std::string path = dir.File("VISTRUM.INI");
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  RecordingTarget target;
  ::alarm(10);  // a read that blocks would hang the test: end it with SIGALRM
  const vistrum::SettingsFound found = vistrum::LoadSettings(target, path);
  ::alarm(0);
  EXPECT_EQ(found, vistrum::SettingsFound::kUnreadable);  // the window keeps its place and entry
  EXPECT_EQ(target.calls, std::vector<std::string>{});
}

TEST(LoadSettings, UnreadableFileCountsAsEmpty) {
  TempDir dir;
  OpenForOthers(dir);
  const std::string path = dir.File("VISTRUM.INI");
  WriteBytes(path, "X=300\r\nOWNWWL=JO65FR\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const int status = RunWatched(
                         [&](const auto&) {
                           RecordingTarget target;
                           const vistrum::SettingsFound found = vistrum::LoadSettings(target, path);
                           return found == vistrum::SettingsFound::kUnreadable && target.calls.empty() ? 0 : 1;
                         },
                         60, true)
                         .status;
  if (status == kCannotDropRoot) GTEST_SKIP() << "cannot give up root";
  EXPECT_EQ(status, 0) << "the child found another file or saw changes";
}

// Runs in a directory for its life, for the default file name.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(Settings, DefaultFileLiesInTheCurrentDirectory) {
  TempDir dir;
  CurrentDirectory inside(dir.path());
  ASSERT_TRUE(vistrum::SaveSettings(SavedTarget("calls.dat", "JO65FR")));
  EXPECT_EQ(ReadBytes(dir.File("VISTRUM.INI")), "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=200\r\nY=108\r\n");
  RecordingTarget loaded;
  vistrum::LoadSettings(loaded);
  EXPECT_EQ(loaded.path, "calls.dat");
  EXPECT_EQ(loaded.own, "JO65FR");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"VISTRUM.INI"});
}

TEST(SaveSettings, ExactlyFourLines) {
  struct Case {
    std::string path, own;
    std::int32_t left, top;
    std::string bytes;
  };
  const Case cases[] = {
      {"/home/ham/Calls.dat", "jo65fr 12345", -20, 877,
       "File=/home/ham/Calls.dat\r\nOwnWWL=jo65fr 12345\r\nX=-20\r\nY=877\r\n"},
      {"", "", 0, 0, "File=\r\nOwnWWL=\r\nX=0\r\nY=0\r\n"},
      {"C:\\HAM\\CALLS.DAT", "JO65FR22", INT32_MIN, INT32_MAX,
       "File=C:\\HAM\\CALLS.DAT\r\nOwnWWL=JO65FR22\r\nX=-2147483648\r\nY=2147483647\r\n"},
      {"a!b=c", "  x = y ! z  ", 5, -5, "File=a!b=c\r\nOwnWWL=  x = y ! z  \r\nX=5\r\nY=-5\r\n"},
      {std::string("a\0b", 3), "\xe4\xb0", 1, 2, "File=" + std::string("a\0b", 3) + "\r\nOwnWWL=\xe4\xb0\r\nX=1\r\nY=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " / " + c.own);
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    WriteBytes(path, "! old comment\r\nFOO=1\r\nX=1\r\nX=2\r\nFile=old.dat\r\nOwnWWL=AA00AA\r\nY=3\r\n");
    EXPECT_TRUE(vistrum::SaveSettings(SavedTarget(c.path, c.own, c.left, c.top), path));
    EXPECT_EQ(ReadBytes(path), c.bytes);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"VISTRUM.INI"});
  }
}

TEST(SaveSettings, SavedFileLoadsBack) {
  struct Case {
    std::string path, own;
    std::int32_t left, top;
    std::string loadedOwn;
    std::int32_t loadedLeft, loadedTop;
  };
  const Case cases[] = {
      {"/Home/Ham/Calls.DAT", "JO65FR", 300, 400, "JO65FR", 300, 400},
      {"calls.dat", "jo65fr", 0, 927, "JO65FR", 0, 927},
      {"", "WWL", -20, 928, "WWL", kMaxLeft, kTopFallback},  // dragged off the screen
      {std::string(80, 'p'), "JO65FR22", 1669, 0, "JO65FR22", 1669, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    ASSERT_TRUE(vistrum::SaveSettings(SavedTarget(c.path, c.own, c.left, c.top), path));
    RecordingTarget loaded;
    EXPECT_EQ(vistrum::LoadSettings(loaded, path), vistrum::SettingsFound::kRead);
    EXPECT_EQ(loaded.path, c.path);
    EXPECT_EQ(loaded.own, c.loadedOwn);
    EXPECT_EQ(loaded.left, c.loadedLeft);
    EXPECT_EQ(loaded.top, c.loadedTop);
  }
}
// A FILE value over 80 characters: the path opened is its first 80, and
// Exit writes the value back as it was read, so that the setting is not
// cut for good (it was written back cut before). Values of 80 or fewer
// are written as they are.
TEST(SaveSettings, ACutFileValueIsWrittenBackWhole) {
  const std::string long100 = "/srv/ham/" + std::string(87, 'd') + "/C.DAT";  // 100 characters
  const std::string long250 = std::string(250, 'e');
  struct Case {
    std::string line;    // the FILE line read
    std::string opened;  // the path the window opens
    std::string saved;   // the File= line Exit writes
  };
  const Case cases[] = {
      {"File=" + long100, long100.substr(0, 80), "File=" + long100},
      {"file = " + long100 + "  ! old", long100.substr(0, 80), "File=" + long100},
      {"FILE=" + long250, long250.substr(0, 80), "File=" + long250},
      {"File=" + std::string(80, 'p'), std::string(80, 'p'), "File=" + std::string(80, 'p')},
      {"File=calls.dat", "calls.dat", "File=calls.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 30));
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    RecordingTarget target =
        LoadedTarget(path, c.line + "\r\nFile=" + long100 + "\r\n" + c.line + "\r\nOwnWWL=JO65FR\r\n");
    EXPECT_EQ(target.path, c.opened);
    ASSERT_TRUE(vistrum::SaveSettings(target, path));
    EXPECT_EQ(ReadBytes(path), c.saved + "\r\nOwnWWL=JO65FR\r\nX=200\r\nY=108\r\n");
  }
  // A path set otherwise than from the line (none of the window's ways)
  // is saved as it is, never with a stale uncut value.
  RecordingTarget target = SavedTarget("other.dat", "WWL");
  target.uncut = long100;
  TempDir dir;
  ASSERT_TRUE(vistrum::SaveSettings(target, dir.File("VISTRUM.INI")));
  EXPECT_EQ(ReadBytes(dir.File("VISTRUM.INI")), "File=other.dat\r\nOwnWWL=WWL\r\nX=200\r\nY=108\r\n");
}

// A ROTATOR line read is written back after the four lines, and a FOLLOW
// line after it; a file without either is written as before, four lines.
TEST(SaveSettings, RotatorAndFollowLinesOnlyWhenRead) {
  const std::string four = "File=calls.dat\r\nOwnWWL=JO65FR\r\nX=300\r\nY=400\r\n";
  struct Case {
    std::string read;
    std::string written;
  };
  const Case cases[] = {
      {"", four},
      {"ROTATORS=x\r\nROTATOR\t=x\r\n!ROTATOR=x\r\n", four},
      {"rotator = shack-pi:4533 ! attic\r\n", four + "Rotator=shack-pi:4533\r\n"},
      {"ROTATOR=\r\n", four + "Rotator=\r\n"},
      {"ROTATOR=a:1\r\nROTATOR=b:2\r\n", four + "Rotator=b:2\r\n"},
      {"ROTATOR=" + std::string(300, 'r') + "\r\n", four + "Rotator=" + std::string(247, 'r') + "\r\n"},
      {"FOLLOWS=x\r\n!FOLLOW=x\r\n", four},
      {"follow = 239.255.0.1:2237 ! logger\r\n", four + "Follow=239.255.0.1:2237\r\n"},
      {"FOLLOW=\r\n", four + "Follow=\r\n"},
      {"FOLLOW=127.0.0.1:2237\r\nROTATOR=pi\r\nFOLLOW=127.0.0.1:2238\r\n",
       four + "Rotator=pi\r\nFollow=127.0.0.1:2238\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    TempDir dir;
    const std::string path = dir.File("VISTRUM.INI");
    RecordingTarget target = LoadedTarget(path, "File=calls.dat\r\nOwnWWL=jo65fr\r\nX=300\r\nY=400\r\n" + c.read);
    ASSERT_TRUE(vistrum::SaveSettings(target, path));
    EXPECT_EQ(ReadBytes(path), c.written);
  }
}

}  // namespace

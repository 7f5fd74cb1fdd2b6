// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli settings. The lines are read by ReadSettingsFile and each
// one described from ClassifySettingLine, the reading and the reading of a
// line that the window's LoadSettings and ApplySettingLine are made of, so
// that this report and the window cannot differ.

#include "app/cli_settings.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_common.hpp"
#include "app/cli_notes.hpp"
#include "calldb/call_file.hpp"
#include "files/byte_source.hpp"
#include "files/file_replace.hpp"
#include "radio/radio.hpp"
#include "rotator/rotator.hpp"
#include "wsjtx_udp/listener.hpp"
#include "settings/settings.hpp"
#include "stations/station_format.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

// Lines described one by one; the rest are counted.
constexpr std::uint64_t kLinesShown = 100;

std::string Shown(std::string_view cp1252) { return "\"" + ShownText(cp1252) + "\""; }

// Where a value of an X or Y line puts the window: at the value on a
// screen at least value + `limit` pixels in that direction, else at the
// screen's size less `fallback`. No screen is asked: a terminal has none.
std::string PlaceRule(const vistrum::SettingLine& setting, const char* edge, const char* size, std::int32_t limit,
                      std::int32_t fallback) {
  const std::string otherwise = std::string("screen ") + size + " - " + std::to_string(fallback);
  const std::optional<std::int32_t> number = vistrum::SettingNumber(setting.value);
  if (!number) return std::string(edge) + " " + otherwise + " (" + Shown(setting.value) + " is no number)";
  if (*number < 0) return std::string(edge) + " " + otherwise + " (a negative value is never taken)";
  const std::int64_t least = std::int64_t{*number} + limit;
  return std::string(edge) + " " + std::to_string(*number) + " on a screen at least " + std::to_string(least) +
         " pixels " + (size[0] == 'w' ? "wide" : "high") + ", else " + otherwise;
}

std::string LeftRule(const vistrum::SettingLine& s) {
  return PlaceRule(s, "left edge", "width", vistrum::kWindowRightMargin, vistrum::kWindowRightMargin);
}
std::string TopRule(const vistrum::SettingLine& s) {
  return PlaceRule(s, "top edge", "height", vistrum::kWindowBottomLimit, vistrum::kWindowBottomMargin);
}

// Where F5 and F6 of the window send the bearing, or why they cannot.
std::string RotatorRule(const vistrum::SettingLine& s) {
  const auto address = rotator::SettingAddress(s.value);
  if (!address) return ShownText(address.reason()) + ": the window turns no antenna";
  return "the window turns the antenna through rotctld at " + ShownText(address.value().Text()) +
         (s.value.empty() ? " (the default)" : "");
}

// Where the window listens for WSJT-X, or why it cannot.
std::string FollowRule(const vistrum::SettingLine& s) {
  const auto address = wsjtx_udp::ParseListenAddress(s.value);
  if (!address) {
    return Shown(s.value) + " is not " + wsjtx_udp::kListenAddressForm + ": the window follows nothing";
  }
  return "the window follows WSJT-X's UDP messages to " + address->Text();
}

// What one line does, or why it does nothing.
std::string Effect(const vistrum::SettingLine& s) {
  using vistrum::SettingKind;
  switch (s.kind) {
    case SettingKind::kComment: return "ignored: a comment";
    case SettingKind::kEmpty: return "ignored: nothing but spaces or a comment";
    case SettingKind::kNoKey: return "ignored: no key before \"=\"";
    case SettingKind::kUnknownKey: return "ignored: " + Shown(s.key) + " is none of the keys FILE, OWNWWL, X, Y, ROTATOR, FOLLOW";
    case SettingKind::kFile:
      return "call database path " + Shown(s.value) +
             (s.cut ? " (its first " + std::to_string(vistrum::kDataFilePathMax) +
                          " characters: the window opens that path, and Exit writes the whole value back)"
                    : "");
    case SettingKind::kOwnWwl: return "own locator " + Shown(s.value);
    case SettingKind::kX: return LeftRule(s);
    case SettingKind::kY: return TopRule(s);
    case SettingKind::kRotator: return RotatorRule(s);
    case SettingKind::kFollow: return FollowRule(s);
  }
  return {};
}

bool IsSetting(vistrum::SettingKind kind) {
  using vistrum::SettingKind;
  return kind == SettingKind::kFile || kind == SettingKind::kOwnWwl || kind == SettingKind::kX ||
         kind == SettingKind::kY || kind == SettingKind::kRotator || kind == SettingKind::kFollow;
}

// A line as it will be reported.
struct Reported {
  std::uint64_t number;
  std::string text;  // the line's first 255 bytes
  bool longLine;
  vistrum::SettingLine setting;
};

std::string CurrentFolder() {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return ".";
  std::string folder = cwd;
  ::free(cwd);
  return folder;
}

// The path the window opens, as an absolute path with every link
// followed when it exists, else as the current folder joins it.
std::string Resolved(const std::string& path) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    ::free(real);
    return resolved;
  }
  return path[0] == '/' ? path : CurrentFolder() + "/" + path;
}

// A word for a shell line: as it is when it holds only characters no
// shell treats specially, else in single quotes.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789._/+-=:,@%") == std::string::npos;
  if (plain && word[0] != '-') return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What the file at `path`, which opened as a database of at least one
// station, holds when it is no call database (DetectStationFormat, by its
// header or its shape, as vistrum-calldb build tells it): "a call list",
// "an ADIF log"; nothing when it is a database or cannot be read again.
std::optional<std::string> NotADatabase(const std::string& path) {
  std::unique_ptr<vistrum::FdSource> source;
  if (!vistrum::OpenRegularFile(path, source)) return std::nullopt;
  struct stat st;
  if (::fstat(source->Fd(), &st) != 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  vistrum::StationInput in(*source);
  if (!in.Peek(size)) return std::nullopt;
  switch (vistrum::DetectStationFormat(in.Head(), in.Decoding() ? vistrum::kUnknownSize : size)) {
    case vistrum::StationFormat::kHistory: return "a call history";
    case vistrum::StationFormat::kAdif: return "an ADIF log";
    case vistrum::StationFormat::kAdx: return "an ADX log";
    case vistrum::StationFormat::kEdi: return "an EDI log";
    case vistrum::StationFormat::kDatabase: return std::nullopt;
    case vistrum::StationFormat::kList: break;
  }
  return "a call list";
}

// Why Exit will not save the settings file, or nothing when it would try.
std::optional<std::string> SaveRefusal(const std::string& file) {
  const vistrum::FileResult check = vistrum::CheckReplaceable(file);
  if (check) return std::nullopt;
  std::string why = check.reason();
  const std::string prefix = "cannot write " + file + ": ";
  if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
  if (why.compare(0, 6, "it is ") == 0) why.erase(0, 6);
  return why;
}

constexpr char kSettingsUsage[] =
    "  vistrum-cli settings\n"
    "                        what the window makes of VISTRUM.INI in this folder:\n"
    "                        each line, the own locator, the database, the place;\n"
    "                        exit 1 when the window would find no call\n";

struct SettingsOptions {
  std::vector<std::string> words;
};

// VISTRUM.INI as read: the lines to describe, and what the window takes
// from them.
struct SettingsRead {
  vistrum::SettingsReading reading;
  std::vector<Reported> shown;
  std::map<vistrum::SettingKind, std::uint64_t> lastLine;  // of each key, the line that decides
  std::uint64_t blank = 0, unshown = 0;
  std::string own = vistrum::kInitialOwnWwl, path;
  std::optional<vistrum::SettingLine> x, y;
};

SettingsRead ReadLines(const std::string& file) {
  SettingsRead r;
  r.reading = vistrum::ReadSettingsFile(file, [&r](std::string_view line, std::uint64_t number, bool longLine) {
    vistrum::SettingLine s = vistrum::ClassifySettingLine(line);
    switch (s.kind) {
      case vistrum::SettingKind::kFile: r.path = s.value; break;
      case vistrum::SettingKind::kOwnWwl: r.own = s.value; break;
      case vistrum::SettingKind::kX: r.x = s; break;
      case vistrum::SettingKind::kY: r.y = s; break;
      default: break;
    }
    if (IsSetting(s.kind)) r.lastLine[s.kind] = number;
    // Empty lines are counted only: a file of line ends must not
    // become pages of "ignored".
    if (s.kind == vistrum::SettingKind::kEmpty && vistrum::TrimBlanks(line, " ").empty()) {
      ++r.blank;
    } else if (r.shown.size() == kLinesShown) {
      ++r.unshown;
    } else {
      r.shown.push_back({number, std::string(line), longLine, std::move(s)});
    }
  });
  return r;
}

// The file found or not, each line described, and where the reading ended.
void WriteLines(const SettingsRead& r, const std::string& file) {
  const vistrum::SettingsReading& reading = r.reading;
  const std::string where = file + " in " + vistrum::EscapedText(CurrentFolder());
  switch (reading.found) {
    case vistrum::SettingsFound::kNoFile:
      Out::Write(where + ": none" + (reading.problem ? "" : " (" + ShownText(reading.problem.reason()) + ")") +
                 "; the window starts with its defaults\n");
      break;
    case vistrum::SettingsFound::kUnreadable:
      Out::Write(where + ": cannot be read, so the window applies nothing of it: " +
                 ShownText(reading.problem.reason()) + "\n");
      break;
    case vistrum::SettingsFound::kRead:
      Out::Write(where + ": " + vistrum::Counted(reading.lines, "line") + "\n");
      break;
  }
  for (const Reported& line : r.shown) {
    std::string effect = Effect(line.setting);
    const auto last = r.lastLine.find(line.setting.kind);
    if (IsSetting(line.setting.kind) && last != r.lastLine.end() && last->second != line.number) {
      effect += "; line " + std::to_string(last->second) + " sets it again";
    }
    Out::Write("  line " + std::to_string(line.number) + ": " + Shown(line.text) +
               (line.longLine ? " (only its first " + std::to_string(vistrum::kSettingLineMax) + " bytes count)" : "") +
               ": " + effect + "\n");
  }
  if (r.unshown != 0) {
    Out::Write("  and " + vistrum::Counted(r.unshown, "more line") +
               ", not shown one by one (the settings below count them)\n");
  }
  if (r.blank != 0) Out::Write("  and " + vistrum::Counted(r.blank, "empty line") + ", ignored\n");
  if (reading.found == vistrum::SettingsFound::kRead) {
    if (!reading.problem) Out::Write("  reading stopped: " + ShownText(reading.problem.reason()) + "\n");
    if (reading.endedAtCtrlZ) Out::Write("  a Ctrl-Z byte (26) ends the file: what follows it is not read\n");
    if (reading.endedAtReadMax) {
      Out::Write("  only the first " + std::to_string(vistrum::kSettingsReadMax) + " bytes are read; the rest is not\n");
    }
  }
}

// The own locator, as the query command tests it.
void WriteOwnLocator(const SettingsRead& r) {
  const std::string ownProblem = LocatorProblem(r.own, {6, 8});
  std::string ownLine = "own locator: " + Shown(r.own);
  if (r.lastLine.count(vistrum::SettingKind::kOwnWwl) == 0) ownLine += " (no OWNWWL line: the field's initial text)";
  if (radio::IsLocator('N', r.own)) {
    ownLine += ", a locator: distances and bearings are shown\n";
  } else {
    ownLine += ", not a 6- or 8-character locator";
    if (!ownProblem.empty()) ownLine += " (" + ownProblem + ")";
    ownLine += ": no distance or bearing is shown, and a locator entry shows nothing\n";
  }
  Out::Write(ownLine);
}

// The database, opened as the window opens it; returns whether the window
// finds calls in it.
bool WriteDatabase(const SettingsRead& r) {
  const std::string& path = r.path;
  bool findsCalls = false;
  std::string dbLine = "call database: ";
  if (path.empty()) {
    dbLine += r.lastLine.count(vistrum::SettingKind::kFile) == 0 ? "none (no FILE line)" : "none (the FILE line is empty)";
    dbLine += ": every call is \"Call not found\"\n";
  } else {
    vistrum::CallDatabase db;
    db.OpenCallFile(path);
    dbLine += Shown(path) + ", that is " + ShownText(Resolved(path)) + ": ";
    if (!db.CallFileOpen()) {
      dbLine += "does not open (" + db.OpenFailure() + "): every call is \"Call not found\"\n";
    } else {
      const std::int32_t stations = db.CallCount() > 1 ? db.CallCount() - 1 : 0;
      const std::optional<std::string> text = stations == 0 ? std::nullopt : NotADatabase(path);
      findsCalls = stations > 0 && !text;
      if (text) {
        dbLine += "opens, but is not a Vistrum database (it holds " + *text +
                  "): every call is \"Call not found\"; make one with \"vistrum-calldb build -o calls.dat " +
                  ShownText(ShellWord(path)) + "\" and set File=calls.dat\n";
      } else if (stations == 0) {
        dbLine += "opens, but holds no station (a database is a header record and one 38-byte record a station): "
                  "every call is \"Call not found\"\n";
      } else {
        dbLine += "opens, " + vistrum::Counted(static_cast<std::uint64_t>(stations), "station") +
                  "; the window reads it when it starts, so a database built later is seen at its next start\n";
      }
    }
  }
  Out::Write(dbLine);
  return findsCalls;
}

// The place: without a file the default place, else the window's initial
// place changed by the X and Y lines that decide.
void WritePlace(const SettingsRead& r, const std::string& file) {
  std::string place = "window place: ";
  if (r.reading.found == vistrum::SettingsFound::kNoFile) {
    place += "left edge screen width - " + std::to_string(vistrum::kWindowRightMargin) + ", top edge screen height - " +
             std::to_string(vistrum::kWindowBottomMargin) + " (the place without " + file + ")";
  } else {
    place += r.x ? LeftRule(*r.x) : "left edge " + std::to_string(vistrum::kInitialWindowLeft) + " (no X line read)";
    place += "; ";
    place += r.y ? TopRule(*r.y) : "top edge " + std::to_string(vistrum::kInitialWindowTop) + " (no Y line read)";
  }
  Out::Write(place + "; a terminal has no screen: the window takes the sizes of the screen it opens on\n");
}

int RunSettings(const SettingsOptions& a) {
  if (!a.words.empty()) return UsageError("settings: takes no arguments, not " + Shown(a.words[0]));
  const std::string file = vistrum::kSettingsFileName;
  const SettingsRead read = ReadLines(file);
  WriteLines(read, file);
  if (const std::optional<std::string> refusal = SaveRefusal(file)) {
    Out::Write(file + ": " + ShownText(*refusal) + ": Exit will not save\n");
  }
  WriteOwnLocator(read);
  const bool findsCalls = WriteDatabase(read);
  WritePlace(read, file);
  return findsCalls ? 0 : 1;
}

}  // namespace

Command SettingsCommand() {
  return MakeCommand<SettingsOptions>(
      {"settings", "what the window makes of VISTRUM.INI in this folder", kSettingsUsage, {kCliExitNote}, true}, {},
      RunSettings);
}

}  // namespace cli

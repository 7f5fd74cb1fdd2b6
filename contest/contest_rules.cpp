// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/contest_rules.hpp"

#include <algorithm>

#include "edi/edi_log.hpp"
#include "files/line_reader.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// The line without its comment: from a ";" or "#" at its start or after a
// blank.
std::string_view DropComment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((line[i] == ';' || line[i] == '#') && (i == 0 || IsBlank(line[i - 1]))) return line.substr(0, i);
  }
  return line;
}

// The section the reader stands in, which decides how a "key = value" line is taken. kSection
// serves both [section NAME] and [check logs], since both take the one key psect; current_ tells
// them apart.
enum class Section { kNone, kContest, kBand, kSection };

// A PSect text as rules compare it: capitals, no blanks around.
std::string PsectKey(std::string_view text) { return UpperCaseText(TrimBlanks(text)); }

// "[check logs]": the two words with blanks between, in any case.
bool IsCheckLogsSection(std::string_view inside) {
  // The size test comes before inside[5] is read, and the blank is required: "[check logs]"
  // passes, "[checklogs]" does not.
  if (!StartsWithNoCase(inside, "check") || inside.size() <= 5 || !IsBlank(inside[5])) return false;
  return EqualsNoCase(TrimBlanks(inside.substr(5)), "logs");
}

// A small state machine over the lines: Line must get them in file order, because a key belongs to
// the section opened last, and Finish comes once after the last line. Errors from Line carry no
// place, so the caller puts Place before them; those from Finish already have one. After an error
// the reader must not be used further, as the rules may be half changed.
class RulesReader {
 public:
  RulesReader(ByteSource& source, ContestRules& rules) : name_(source.Name()), rules_(rules) {}

  // The error of one line, or an empty text.
  std::string Line(std::string_view raw, std::uint64_t number, bool tooLong) {
    if (tooLong) return "line longer than " + std::to_string(kRulesMaxLine) + " bytes";
    // With a byte order mark left in front, a first line "[contest]" would not begin with "[" and
    // would be refused.
    if (number == 1) raw = DropByteOrderMark(raw);
    // The comment goes first, so that the blanks that stood before it are trimmed as well.
    const std::string_view line = TrimBlanks(DropComment(raw));
    if (line.empty()) return {};
    if (line.front() == '[') return SectionLine(line, number);
    // The first "=" splits the line, so a value may hold others. An empty value gets through here:
    // name accepts it, the other keys refuse it.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return Quoted(line) + " is not a [section] or a key = value line";
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    if (key.empty()) return "a value without a key";
    switch (section_) {
      case Section::kNone: return "key " + Quoted(key) + " before any [contest] or [band ...] section";
      case Section::kContest: return ContestKey(key, value, number);
      case Section::kBand: return BandKey(key, value);
      case Section::kSection: return SectionKey(key, value);
    }
    return {};
  }

  // What can only be judged with the whole file read: start and end may come in either order, and
  // a PSect text may clash with a later section. A line of 0 means the key never came. Since end
  // is excluded, an end equal to start would leave an empty period and is refused too.
  std::string Finish() {
    // More than a check: this also fills in the text of each section that has no psect, so the
    // rules are not complete without it.
    if (std::string p = SectionTexts(); !p.empty()) return p;
    if (startLine_ != 0 && endLine_ == 0) return Place(startLine_) + "start without end";
    if (endLine_ != 0 && startLine_ == 0) return Place(endLine_) + "end without start";
    if (startLine_ != 0) {
      if (rules_.end <= rules_.start) return Place(endLine_) + "end is not after start";
      rules_.hasPeriod = true;
    }
    return {};
  }

  std::string Place(std::uint64_t line) const { return name_ + ":" + std::to_string(line) + ": "; }

 private:
  std::string SectionLine(std::string_view line, std::uint64_t number) {
    // A lone "[" fails here as well, so the line has at least two characters below and size() - 2
    // cannot wrap around.
    if (line.back() != ']') return Quoted(line) + " does not end in ]";
    const std::string_view inside = TrimBlanks(line.substr(1, line.size() - 2));
    if (EqualsNoCase(inside, "contest")) {
      if (contestLine_ != 0) return "[contest] given again (first on line " + std::to_string(contestLine_) + ")";
      contestLine_ = number;
      section_ = Section::kContest;
      return {};
    }
    // The text inside is trimmed, so a blank after the word means that a name follows. "[band]"
    // and "[bands 2m]" fall through to the unknown sections.
    if (StartsWithNoCase(inside, "band") && inside.size() > 4 && IsBlank(inside[4])) {
      const std::string_view written = TrimBlanks(inside.substr(4));
      const std::string band = EdiBandName(written);
      if (!EdiIsRegion1Band(band)) return Quoted(written) + " is not a Region 1 band";
      // The names compared are those EdiBandName gives, not the words written, so one band in two
      // spellings counts as given twice.
      for (const ContestBand& b : rules_.bands) {
        if (b.name == band) return "[band " + band + "] given again (first on line " + std::to_string(b.line) + ")";
      }
      // The multiplier 1 stands unless a multiplier key follows.
      rules_.bands.push_back({band, 1, number});
      multiplierGiven_ = false;
      section_ = Section::kBand;
      return {};
    }
    if (IsCheckLogsSection(inside)) {
      if (rules_.hasCheckLogs) {
        return "[check logs] given again (first on line " + std::to_string(rules_.checkLogs.line) + ")";
      }
      rules_.hasCheckLogs = true;
      rules_.checkLogs.line = number;
      return OpenSection(rules_.checkLogs);
    }
    if (StartsWithNoCase(inside, "section") && inside.size() > 7 && IsBlank(inside[7])) {
      const std::string_view name = TrimBlanks(inside.substr(7));
      // Names that differ only in case are one section; the name kept is the one written first.
      for (const ContestSection& s : rules_.sections) {
        if (EqualsNoCase(s.name, name)) {
          return "[section " + std::string(name) + "] given again (first on line " + std::to_string(s.line) + ")";
        }
      }
      rules_.sections.push_back({std::string(name), {}, number});
      return OpenSection(rules_.sections.back());
    }
    return "unknown section " + Quoted(line) +
           ": sections are [contest], [band NAME], [section NAME] and [check logs]";
  }

  // Makes `section` the target of the psect key. Adding to rules_.sections may move its elements,
  // so the pointer is taken after the push_back and replaced at each new section; it must not be
  // used across one.
  std::string OpenSection(ContestSection& section) {
    section_ = Section::kSection;
    current_ = &section;
    psectGiven_ = false;
    return {};
  }

  // The one key of [section NAME] and [check logs]: psect.
  std::string SectionKey(std::string_view key, std::string_view value) {
    // An empty name marks [check logs]; SectionLine lets no [section] through without a name.
    const std::string where = current_->name.empty() ? "[check logs]" : "[section " + current_->name + "]";
    if (!EqualsNoCase(key, "psect")) return "unknown key " + Quoted(key) + " in " + where + ": its key is psect";
    if (psectGiven_) return "psect given again in " + where;
    psectGiven_ = true;
    // Cuts the value at its commas. "SINGLE, SO" has its comma at 6: the first text is "SINGLE",
    // the next starts at 7 and is trimmed to "SO", and with no comma left the loop ends. A comma
    // at the end leaves an empty text, which is refused, as is an empty value.
    for (std::size_t start = 0;;) {
      const std::size_t comma = value.find(',', start);
      const std::string text = PsectKey(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
      if (text.empty()) return "psect " + Quoted(value) + " holds an empty text";
      current_->psects.push_back(text);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    return {};
  }

  // Each section's texts (NAME when psect is not given), none in two
  // sections.
  std::string SectionTexts() {
    // The check logs come last, so a text they share with a section is reported at the line of
    // [check logs]. The pointers hold because no section is added here.
    std::vector<ContestSection*> all;
    for (ContestSection& s : rules_.sections) all.push_back(&s);
    if (rules_.hasCheckLogs) all.push_back(&rules_.checkLogs);
    std::vector<std::pair<std::string, const ContestSection*>> seen;
    for (ContestSection* s : all) {
      // SectionKey refuses empty texts, so an empty list means that psect was not given.
      if (s->psects.empty()) {
        if (s->name.empty()) return Place(s->line) + "[check logs] without psect";
        // Added before the comparison below, so a name standing in for psect can clash too:
        // [section SO] without psect against another section that lists SO. A comma in the name
        // does not split it.
        s->psects.push_back(PsectKey(s->name));
      }
      for (const std::string& text : s->psects) {
        for (const auto& [other, in] : seen) {
          if (other != text) continue;
          const auto named = [](const ContestSection* x) {
            return x->name.empty() ? std::string("[check logs]") : "[section " + x->name + "]";
          };
          // The same section on both sides means its own list repeats the text.
          if (in == s) return Place(s->line) + "PSect " + Quoted(text) + " given twice in " + named(s);
          return Place(s->line) + "PSect " + Quoted(text) + " is in " + named(s) + " and in " + named(in) +
                 " (line " + std::to_string(in->line) + ")";
        }
        seen.emplace_back(text, s);
      }
    }
    return {};
  }

  // Each key goes through `once` before its value is looked at. The line it stores marks the key
  // as seen, lets a repeat name the first one, and gives Finish the place for errors about the
  // period.
  std::string ContestKey(std::string_view key, std::string_view value, std::uint64_t number) {
    const auto once = [&](std::uint64_t& line) -> std::string {
      if (line != 0) return std::string(key) + " given again (first on line " + std::to_string(line) + ")";
      line = number;
      return {};
    };
    std::string problem;
    if (EqualsNoCase(key, "name")) {
      if (!(problem = once(nameLine_)).empty()) return problem;
      rules_.name.assign(value);
    } else if (EqualsNoCase(key, "start") || EqualsNoCase(key, "end")) {
      const bool start = EqualsNoCase(key, "start");
      if (!(problem = once(start ? startLine_ : endLine_)).empty()) return problem;
      const std::int64_t minute = ParseRulesTime(value);
      if (minute < 0) return std::string(key) + " " + Quoted(value) + " is not a time YYYY-MM-DD HH:MM (UTC)";
      (start ? rules_.start : rules_.end) = minute;
    } else if (EqualsNoCase(key, "time-tolerance")) {
      if (!(problem = once(toleranceLine_)).empty()) return problem;
      // WholeNumberIn gives a negative number for a value it refuses. It is stored before the
      // test, which does no harm, since the rules are unspecified after a failure.
      rules_.timeTolerance = WholeNumberIn(value, 0, kMaxTimeTolerance);
      if (rules_.timeTolerance < 0) {
        return "time-tolerance " + Quoted(value) + " is not a whole number of minutes 0 to " +
               std::to_string(kMaxTimeTolerance);
      }
    } else if (EqualsNoCase(key, "no-log") || EqualsNoCase(key, "unique")) {
      const bool noLog = EqualsNoCase(key, "no-log");
      if (!(problem = once(noLog ? noLogLine_ : uniqueLine_)).empty()) return problem;
      // The value must be one of two words, so anything but "count" is checked against "zero"
      // rather than taken as it.
      const bool count = EqualsNoCase(value, "count");
      if (!count && !EqualsNoCase(value, "zero")) return std::string(key) + " " + Quoted(value) + " is not count or zero";
      (noLog ? rules_.noLogCounts : rules_.uniqueCounts) = count;
    } else if (EqualsNoCase(key, "portable")) {
      if (!(problem = once(portableLine_)).empty()) return problem;
      rules_.portableLenient = EqualsNoCase(value, "lenient");
      if (!rules_.portableLenient && !EqualsNoCase(value, "strict")) {
        return "portable " + Quoted(value) + " is not strict or lenient";
      }
    } else if (EqualsNoCase(key, "penalty") || EqualsNoCase(key, "dupe-penalty")) {
      const bool dupe = EqualsNoCase(key, "dupe-penalty");
      if (!(problem = once(dupe ? dupePenaltyLine_ : penaltyLine_)).empty()) return problem;
      std::int64_t& factor = dupe ? rules_.dupePenalty : rules_.penalty;
      factor = WholeNumberIn(value, 0, kMaxPenalty);
      if (factor < 0) {
        return std::string(key) + " " + Quoted(value) + " is not a whole number 0 to " + std::to_string(kMaxPenalty);
      }
    } else {
      return "unknown key " + Quoted(key) +
             " in [contest]: its keys are name, start, end, time-tolerance, no-log, unique, portable, penalty and "
             "dupe-penalty";
    }
    return {};
  }

  std::string BandKey(std::string_view key, std::string_view value) {
    // The open band is the last one: kBand is set only right after a band is added.
    ContestBand& band = rules_.bands.back();
    if (!EqualsNoCase(key, "multiplier")) {
      return "unknown key " + Quoted(key) + " in [band " + band.name + "]: its key is multiplier";
    }
    if (multiplierGiven_) return "multiplier given again in [band " + band.name + "]";
    multiplierGiven_ = true;
    band.multiplier = WholeNumberIn(value, 1, kMaxBandMultiplier);
    if (band.multiplier < 0) {
      return "multiplier " + Quoted(value) + " is not a whole number 1 to " + std::to_string(kMaxBandMultiplier);
    }
    return {};
  }

  std::string name_;
  ContestRules& rules_;
  Section section_ = Section::kNone;
  // The line each [contest] key, or the section itself, was first given on; 0 until then, which
  // works because lines count from 1.
  std::uint64_t contestLine_ = 0, nameLine_ = 0, startLine_ = 0, endLine_ = 0, toleranceLine_ = 0;
  std::uint64_t noLogLine_ = 0, uniqueLine_ = 0, portableLine_ = 0, penaltyLine_ = 0, dupePenaltyLine_ = 0;
  bool multiplierGiven_ = false;  // in the current [band] section
  ContestSection* current_ = nullptr;  // the current [section] or [check logs]
  bool psectGiven_ = false;            // in it
};

}  // namespace

// The pointer goes into `bands` and holds only while that list is unchanged.
const ContestBand* ContestRules::Band(std::string_view bandName) const {
  for (const ContestBand& b : bands) {
    if (b.name == bandName) return &b;
  }
  return nullptr;
}

// The declared texts are compared by PsectKey, not folded: "single-op" is found under "SINGLE-OP"
// but not under "SINGLE OP", though both fold to the same name.
SectionOf ContestRules::Section(std::string_view psect) const {
  SectionOf of;
  of.name = FoldedSection(psect);
  const std::string key = PsectKey(psect);
  const auto holds = [&](const ContestSection& s) {
    return std::find(s.psects.begin(), s.psects.end(), key) != s.psects.end();
  };
  // Asked before the sections, so a check log never gets a declared section's name; it keeps its
  // folded one. Without [check logs], "check-log" folds to "CHECK LOG" and is taken as a check
  // log.
  of.checkLog = hasCheckLogs ? holds(checkLogs) : of.name.find("CHECK") != std::string::npos;
  if (of.checkLog || sections.empty()) return of;
  for (const ContestSection& s : sections) {
    if (holds(s)) {
      of.name = s.name;
      return of;
    }
  }
  // Reached only when sections are declared and none holds the text; the folded name set above
  // remains.
  of.declared = false;
  return of;
}

std::string FoldedSection(std::string_view psect) {
  std::string folded;
  bool blank = false;
  for (const char c : psect) {
    if (IsBlank(c) || c == '-' || c == '_') {
      blank = true;
      continue;
    }
    // A blank is written only once a further character follows, and not before the first one. So
    // "_so - ssb " becomes "SO SSB": the run gives one space, and the blanks at the ends give
    // none.
    if (blank && !folded.empty()) folded += ' ';
    blank = false;
    folded += UpperCaseChar(c);
  }
  return folded;
}

FileResult ReadContestRules(ByteSource& source, ContestRules& rules) {
  rules = ContestRules{};
  RulesReader reader(source, rules);
  std::string problem;
  // After the first error the remaining lines are still read but no longer interpreted, so
  // `problem` keeps the first error.
  const FileResult read = ForEachLine(source, kRulesMaxLine, [&](std::string_view line, std::uint64_t n, bool long_) {
    if (problem.empty()) {
      std::string p = reader.Line(line, n, long_);
      if (!p.empty()) problem = reader.Place(n) + p;
    }
  });
  // The order matters: an error in a line comes before a failed read, and Finish runs only on a
  // file read to its end, since half a file could seem to have a start without an end.
  if (!problem.empty()) return FileResult::Failure(problem);
  if (!read) return read;
  if (std::string p = reader.Finish(); !p.empty()) return FileResult::Failure(p);
  return {};
}

std::int64_t ParseRulesTime(std::string_view text) {
  // "YYYY-MM-DD", blanks, "HH:MM".
  if (text.size() < 16 || text[4] != '-' || text[7] != '-' || !IsBlank(text[10])) return -1;
  // Trimming takes up extra blanks: "2016-05-07  14:00" leaves "14:00". Text after the time makes
  // the size differ from 5 and is refused.
  const std::string_view time = TrimBlanks(text.substr(10));
  if (time.size() != 5 || time[2] != ':') return -1;
  const long year = ReadDigits(text, 4), month = ReadDigits(text.substr(5), 2), day = ReadDigits(text.substr(8), 2);
  const long hour = ReadDigits(time, 2), minute = ReadDigits(time.substr(3), 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0) return -1;
  // Only the form has been checked so far; whether the date and time exist is left to UtcMinute.
  return UtcMinute(year, month, day, hour, minute);
}

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
#include "edi/edi_log.hpp"

#include <cstring>
#include <iterator>

#include "files/line_reader.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

// The record split reads eight bytes as one word, the first byte lowest.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian machines only");

namespace vistrum {
namespace {

constexpr bool IsKeyChar(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

// Splits a "Key=Value" line; false when the part before the first "=" is
// not a key (letters and digits, at most 16 of them, spaces around).
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(line.substr(0, eq));
  if (key.empty() || key.size() > 16) return false;
  for (const char c : key) {
    if (!IsKeyChar(c)) return false;
  }
  value = TrimBlanks(line.substr(eq + 1));
  return true;
}

enum class Section { kBefore, kHeader, kOther, kRecords };

class Reader {
 public:
  Reader(ByteSource& source, EdiVisitor& visitor) : source_(source), visitor_(visitor), lines_(source, kEdiMaxLine) {}

  FileResult Run() {
    std::string_view line;
    for (;;) {
      const LineReader::Status status = lines_.Next(line);
      if (status == LineReader::Status::kEnd) break;
      if (status == LineReader::Status::kError) return lines_.Error();
      const std::uint64_t number = lines_.LineNumber();
      if (status == LineReader::Status::kLongLine) {
        if (!ended_) {
          visitor_.Problem(number, "line longer than " + GroupedNumber(kEdiMaxLine) + " bytes: not read");
        }
        continue;
      }
      if (number == 1) line = DropByteOrderMark(line);
      if (!Line(number, TrimBlanks(line))) break;
    }
    if (noOwnLocator_) {
      return FileResult::Failure(source_.Name() + " is not an EDI log: it has no PWWLo line before [QSORecords");
    }
    if (!records_) {
      return FileResult::Failure(source_.Name() + " is not an EDI log: it has no [QSORecords line");
    }
    return {};
  }

 private:
  // One line without its line end and the blanks around it; false to stop
  // reading.
  bool Line(std::uint64_t number, std::string_view line) {
    if (ended_) {
      bool misspelt = false;
      if (IsEdiStartLine(line, &misspelt)) {
        visitor_.Problem(number, "another log begins after [END;: only the first log of a file is read");
        return false;
      }
      return true;
    }
    if (line.empty()) return true;
    if (line.front() == '[') return SectionLine(number, line);
    switch (section_) {
      case Section::kBefore:
      case Section::kHeader: {
        std::string_view key, value;
        if (KeyValue(line, key, value)) {
          if (EdiKeyIs(key, "PWWLo") && !value.empty()) ownLocator_ = true;
          visitor_.Header(number, key, value);
        } else if (section_ == Section::kHeader) {
          visitor_.Problem(number, Quoted(line) + " is not a Key=Value line: ignored");
        }
        return true;
      }
      case Section::kOther:
        return true;
      case Section::kRecords:
        Record(number, line);
        return true;
    }
    return true;
  }

  bool SectionLine(std::uint64_t number, std::string_view line) {
    bool misspelt = false;
    if (IsEdiStartLine(line, &misspelt)) {
      if (section_ == Section::kRecords) {
        // A log that begins where the last one's [END; line was lost.
        visitor_.Problem(number, "another log begins inside the QSO records: only the first log of a file is read");
        return false;
      }
      if (started_) {
        visitor_.Problem(number, "a second [REG1TEST line: ignored");
        return true;
      }
      if (misspelt) visitor_.Problem(number, Quoted(line, kEdiMaxLine) + " is misspelt: read as [REG1TEST");
      started_ = true;
      section_ = Section::kHeader;
      return true;
    }
    if (StartsWithNoCase(line, "[QSORECORDS")) {
      if (section_ == Section::kRecords) return true;
      if (!ownLocator_) {
        noOwnLocator_ = true;
        return false;
      }
      if (!started_) visitor_.Problem(0, "no [REG1TEST;1] line before the header");
      section_ = Section::kRecords;
      records_ = true;
      std::string_view count = line.substr(std::strlen("[QSORECORDS"));
      if (!count.empty() && count.back() == ']') count.remove_suffix(1);
      if (!count.empty() && count.front() == ';') count.remove_prefix(1);
      visitor_.RecordsBegin(number, TrimBlanks(count));
      return true;
    }
    if (StartsWithNoCase(line, "[END")) {
      if (section_ != Section::kRecords) return false;
      ended_ = true;
      return true;
    }
    // [Remarks] or a section the format does not know: its lines are not
    // header lines. Inside the records it ends them.
    if (section_ == Section::kRecords) {
      visitor_.Problem(number, Quoted(line) + " inside the QSO records: ignored");
      return true;
    }
    section_ = Section::kOther;
    return true;
  }

  void Record(std::uint64_t number, std::string_view line) {
    EdiQso& qso = qso_;
    qso.line = number;
    std::size_t count = 0, start = 0;
    std::string_view last;  // the last field, trimmed
    qso.padded = 0;
    const auto field = [&](std::size_t stop) {
      const std::size_t size = stop - start;
      last = TrimBlanks(line.substr(start, size));
      if (count < kEdiFieldCount) {
        qso.fields[count] = last;
        if (last.size() != size && !last.empty()) qso.padded |= std::uint32_t{1} << count;
      }
      ++count;
      start = stop + 1;
    };
    // The separators found eight bytes at a time: a record holds a field
    // every four bytes or so, and a branch per byte would mispredict at each.
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, line.data() + i, sizeof word);
      const std::uint64_t x = word ^ (kOnes * ';');  // a zero byte where a ';' is
      // The high bit of each byte that is zero, exactly (no borrow between bytes).
      std::uint64_t zeros = ~(((x & kLow7) + kLow7) | x | kLow7);
      while (zeros != 0) {
        field(i + static_cast<std::size_t>(__builtin_ctzll(zeros)) / 8);
        zeros &= zeros - 1;
      }
    }
    for (; i < line.size(); ++i) {
      if (line[i] == ';') field(i);
    }
    field(line.size());
    for (std::size_t f = count; f < kEdiFieldCount; ++f) qso.fields[f] = {};
    // A ";" after the 15th field closes it instead of opening a 16th.
    if (count == kEdiFieldCount + 1 && last.empty()) --count;
    qso.fieldCount = count;
    if (count != kEdiFieldCount) {
      visitor_.Problem(number, "QSO record of " + std::to_string(count) + " fields, not 15: " +
                                   (count < kEdiFieldCount ? "the missing ones taken as empty"
                                                           : "the fields after the 15th ignored"));
    }
    visitor_.Qso(qso);
  }

  ByteSource& source_;
  EdiVisitor& visitor_;
  LineReader lines_;
  Section section_ = Section::kBefore;
  bool started_ = false;       // the [REG1TEST line has been read
  bool ownLocator_ = false;    // a PWWLo line with a value has been read
  bool noOwnLocator_ = false;  // [QSORecords came without one
  bool records_ = false;       // the records have begun
  bool ended_ = false;
  EdiQso qso_;  // the record being handed on, reused
};

}  // namespace

FileResult ReadEdiLog(ByteSource& source, EdiVisitor& visitor) { return Reader(source, visitor).Run(); }

bool IsEdiStartLine(std::string_view line, bool* misspelt) {
  if (!StartsWithNoCase(line, "[REG") || line.size() < 9 || !StartsWithNoCase(line.substr(5), "TEST")) return false;
  const char c = UpperCaseChar(line[4]);
  if (c != '1' && c != 'I' && c != 'L') return false;
  if (misspelt) *misspelt = c != '1';
  return true;
}

bool EdiKeyIs(std::string_view key, std::string_view name) { return EqualsNoCase(key, name); }

std::string_view EdiSubfield(std::string_view value, std::size_t index) {
  const char separator = value.find(';') != std::string_view::npos ? ';' : ',';
  for (std::size_t i = 0;; ++i) {
    const std::size_t stop = value.find(separator);
    if (i == index) return TrimBlanks(value.substr(0, stop));
    if (stop == std::string_view::npos) return {};
    value.remove_prefix(stop + 1);
  }
}

namespace {

// A band by the lowest and highest frequency of its allocation, in kHz.
struct Band {
  std::uint64_t low, high;
  const char* name;
};
constexpr Band kBands[] = {
    {50000, 54000, "50 MHz"},
    {69900, 71500, "70 MHz"},
    {144000, 148000, "144 MHz"},
    {430000, 440000, "432 MHz"},
    {1200000, 1300000, "1,3 GHz"},
    {2300000, 2450000, "2,3 GHz"},
    {3300000, 3500000, "3,4 GHz"},
    {5650000, 5850000, "5,7 GHz"},
    {10000000, 10500000, "10 GHz"},
    {24000000, 24250000, "24 GHz"},
    {47000000, 47200000, "47 GHz"},
    {75500000, 81500000, "76 GHz"},
    {122000000, 123000000, "122 GHz"},
    {134000000, 141000000, "134 GHz"},
    {241000000, 250000000, "241 GHz"},
};

// Wavelength names, in capitals without spaces, and the index of their band.
struct Wavelength {
  const char* text;
  std::size_t band;
};
constexpr Wavelength kWavelengths[] = {
    {"6M", 0}, {"4M", 1}, {"2M", 2}, {"70CM", 3}, {"23CM", 4},
    {"13CM", 5}, {"9CM", 6}, {"6CM", 7}, {"3CM", 8},
    // The millimetre bands by ADIF's band names.
    {"1.25CM", 9}, {"6MM", 10}, {"4MM", 11}, {"2.5MM", 12}, {"2MM", 13}, {"1MM", 14},
};

// Reads the frequency of `text` (capitals, no spaces): digits, an optional
// "," or "." and more digits, then "MHZ", "GHZ" or nothing (MHz). False for
// anything else.
bool FrequencyKhz(std::string_view text, std::uint64_t& khz) {
  std::uint64_t whole = 0, fraction = 0;
  std::size_t i = 0, wholeDigits = 0, fractionDigits = 0;
  for (; i < text.size() && IsAsciiDigit(text[i]); ++i, ++wholeDigits) {
    if (wholeDigits == 9) return false;
    whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (wholeDigits == 0) return false;
  if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
    for (++i; i < text.size() && IsAsciiDigit(text[i]); ++i, ++fractionDigits) {
      // Digits beyond the sixth (below 1 kHz in GHz) do not change the band.
      if (fractionDigits < 6) fraction = fraction * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (fractionDigits == 0) return false;
  }
  for (std::size_t d = fractionDigits; d < 6; ++d) fraction *= 10;  // now in millionths
  const std::string_view unit = text.substr(i);
  if (unit == "GHZ") {
    khz = whole * 1000000 + fraction;
  } else if (unit == "MHZ" || unit.empty()) {
    khz = whole * 1000 + fraction / 1000;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string EdiBandName(std::string_view pband) {
  const std::string_view trimmed = TrimBlanks(pband);
  std::string compact;
  for (const char c : trimmed) {
    if (!IsBlank(c)) compact += UpperCaseChar(c);
  }
  std::uint64_t khz = 0;
  if (FrequencyKhz(compact, khz)) {
    for (const Band& band : kBands) {
      if (khz >= band.low && khz <= band.high) return band.name;
    }
  }
  for (const Wavelength& w : kWavelengths) {
    if (compact == w.text) return kBands[w.band].name;
  }
  return std::string(trimmed);
}

std::size_t EdiBandRank(std::string_view name) {
  std::size_t rank = 0;
  while (rank < std::size(kBands) && name != kBands[rank].name) ++rank;
  return rank;
}

bool EdiIsRegion1Band(std::string_view name) {
  for (const Band& band : kBands) {
    if (name == band.name) return true;
  }
  return false;
}

std::int64_t EdiQsoDay(std::string_view date, const EdiPeriod* period) {
  if (date.size() != 6 && date.size() != 8) return -1;
  const long digits = ReadDigits(date, date.size());
  if (digits < 0) return -1;
  const int month = static_cast<int>(digits / 100 % 100), day = static_cast<int>(digits % 100);
  if (date.size() == 8) return UtcMinute(static_cast<int>(digits / 10000), month, day, 0, 0);
  const int yy = static_cast<int>(digits / 10000);
  const std::int64_t late = UtcMinute(2000 + yy, month, day, 0, 0), early = UtcMinute(1900 + yy, month, day, 0, 0);
  if (period == nullptr) return yy >= 70 ? early : late;
  if (early < 0 || late < 0) return early < 0 ? late : early;
  // Minutes from the day to the period; 0 when the day lies in it.
  const auto off = [period](std::int64_t minute) {
    return minute + 24 * 60 <= period->start ? period->start - minute : minute >= period->end ? minute - period->end : 0;
  };
  return off(early) < off(late) ? early : late;
}

bool EdiTDatePeriod(std::string_view tdate, EdiPeriod& period) {
  const auto day = [](std::string_view text) { return text.size() == 8 ? EdiQsoDay(text) : std::int64_t{-1}; };
  const std::string_view first = EdiSubfield(tdate, 0), second = EdiSubfield(tdate, 1);
  const std::int64_t start = day(first), last = second.empty() ? start : day(second);
  if (start < 0 || last < start) return false;
  period.start = start;
  period.end = last + 24 * 60;
  return true;
}

std::uint64_t EdiQsoWhen(std::string_view date, std::string_view time, const EdiPeriod* period) {
  const std::int64_t day = EdiQsoDay(date, period);
  const long hhmm = time.size() == 4 ? ReadDigits(time, 4) : -1;
  if (day < 0 || hhmm < 0) return 0;
  const std::string ymd = UtcDayText(day);
  return SightingWhen(static_cast<unsigned>(ReadDigits(ymd, 4)), static_cast<unsigned>(ReadDigits(ymd.substr(4), 2)),
                      static_cast<unsigned>(ReadDigits(ymd.substr(6), 2)), static_cast<unsigned>(hhmm / 100),
                      static_cast<unsigned>(hhmm % 100));
}

}  // namespace vistrum

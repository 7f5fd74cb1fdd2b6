// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small text helpers shared by every module: ASCII capitals, trimming, and
// the forms in which texts and counts reach a person: escaped, quoted,
// grouped, counted. Texts are byte strings; only the bytes named here are
// ever changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vistrum {

// The text with each of a..z replaced by its capital; every other byte,
// accented letters included, stays. The length never changes.
std::string UpperCaseText(std::string_view text);
void UpperCaseInPlace(std::string& text);
constexpr char UpperCaseChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `a` is `b`, or `text` begins with `prefix`, up to the case of
// ASCII letters ("pwwlo" is "PWWLo").
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Classes of ASCII bytes, the same in every locale (unlike <cctype>):
// space or tab, the blanks of the line formats (TrimBlanks' default);
// 0-9; A-Z and a-z.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when `text` is one or more ASCII digits 0-9 and nothing else: no
// sign, no blank.
bool IsDigits(std::string_view text);

// The value of `text` when it is 1 to 9 ASCII digits (nothing else) and
// lies in low ... high; -1 otherwise. Leading zeros are allowed ("007").
// `low` must be 0 or more, so that -1 is never a value.
std::int64_t WholeNumberIn(std::string_view text, std::int64_t low, std::int64_t high);

// `text` with every blank (IsBlank) left out: a band's name as one word
// ("144 MHz" is "144MHz"), as file names and scripts take it.
std::string WithoutBlanks(std::string_view text);

// `text` without a UTF-8 byte-order mark at its start (the first line of a
// text input).
std::string_view DropByteOrderMark(std::string_view text);

// `text` without the bytes of `blanks` at its start and its end. Space and
// tab are the blanks of the line formats; VISTRUM.INI and the window's
// texts trim spaces only (" "). Inline: every field of every record of a
// log is trimmed, most with nothing to trim.
inline std::string_view TrimBlanks(std::string_view text, std::string_view blanks = " \t") {
  const auto blank = [blanks](char c) {
    for (const char b : blanks) {
      if (c == b) return true;
    }
    return false;
  };
  std::size_t start = 0, end = text.size();
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// True when `a` becomes `b` by changing, adding or leaving out exactly one
// byte: the calls a busted call may stand for, and the partial calls one
// edit away from a fragment.
bool OneEditApart(std::string_view a, std::string_view b);

// ---- Texts for people

// How EscapedText writes what it escapes.
enum class EscapeForm {
  // For messages and tables a person reads: every control character and
  // every ill-formed byte as \xNN (capital hex digits).
  kShown,
  // A field of a tab-separated row: tab, LF, CR and backslash as \t, \n,
  // \r and \\; the rest as kShown.
  kTsv,
  // The inside of a JSON string: quote, backslash, LF, CR and tab as \",
  // \\, \n, \r and \t; the other control characters as \u00NN; an
  // ill-formed byte as U+FFFD, since JSON holds characters only.
  kJson,
};

// `utf8` with its control characters escaped, so that no text spans lines
// or sends a command to a terminal: the C0 controls (U+0000-U+001F), DEL
// (U+007F) and the C1 controls (U+0080-U+009F), NN being the code point;
// and each byte of an ill-formed UTF-8 sequence (overlong forms, surrogates
// and values above U+10FFFF included), NN being the byte. Every other
// character passes unchanged.
// The text is read as UTF-8 because that is what the terminal and every
// reader of the tools' output decode: escaping in that encoding, as the
// last step before the bytes leave, leaves no conversion after it that
// could turn an escaped text back into a control. File names and words
// from the command line are passed as they are; a Windows-1252 text is
// converted first (Cp1252ToUtf8 maps its five undefined bytes to the C1
// controls of the same number, which come out as \x81 ... \x9D).
std::string EscapedText(std::string_view utf8, EscapeForm form = EscapeForm::kShown);

// Characters shown in a message before a word is cut with "...".
constexpr std::size_t kShownChars = 40;

// A word for a one-line message, as the user wrote it: in double quotes,
// its first kShownChars characters escaped as EscapedText does (each
// escape counts as one character), followed by "..." when it is longer.
std::string Quoted(std::string_view word);
// The same with `maxChars` characters shown before the cut, for a word a
// message must show whole (a header line of a bounded length).
std::string Quoted(std::string_view word, std::size_t maxChars);

// The length of the well-formed UTF-8 sequence at the start of `s` (1 to
// 4 bytes), or 0 when `s` is empty or the sequence is ill-formed (overlong
// forms, surrogates and values above U+10FFFF included).
std::size_t Utf8Length(std::string_view s);

// The characters of a well-formed UTF-8 text (such as EscapedText
// returns): its bytes that do not continue a sequence. For aligning
// columns.
std::size_t CharacterCount(std::string_view utf8);

// `n` with a comma before each group of three digits: "132,177".
std::string GroupedNumber(std::uint64_t n);
// The same for a count that may be below 0: "-2,136".
std::string GroupedSigned(std::int64_t n);

// A count for a person: "1 station", "132,177 stations" (GroupedNumber).
// `many` is the plural; when empty, `one` followed by "s".
std::string Counted(std::uint64_t n, std::string_view one, std::string_view many = {});

// The texts in their order with `separator` between them ("144 MHz,
// 432 MHz"); empty when there are none. `texts` is any range of strings.
template <typename Texts>
std::string Joined(const Texts& texts, std::string_view separator = ", ") {
  std::string out;
  bool first = true;
  for (const auto& text : texts) {
    if (!first) out += separator;
    out += text;
    first = false;
  }
  return out;
}

// True for the control bytes 0x00-0x1F and 0x7F.
constexpr bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// "the control byte 0x1B": how a message names the control byte that makes
// a field unusable (the field itself is shown through Quoted).
std::string ControlByteName(unsigned char c);

}  // namespace vistrum

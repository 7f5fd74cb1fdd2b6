// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text.hpp"

#include <cstdio>
#include <utility>

#include "text/dates.hpp"

namespace vistrum {

// Measures, compares and rewrites byte strings without any locale, and builds the forms in which
// words and counts are shown. Utf8Length decides what counts as one character, and AppendEscaped
// walks a text by its answers. EscapedText and Quoted both go through that walk and differ in the
// limit they pass and in what they do when bytes are left over. Comparisons fold only ASCII
// letters, through UpperCaseChar. No function keeps state between calls.
std::size_t Utf8Length(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    // These four limits narrow the second byte only. They refuse overlong forms after E0 and F0,
    // surrogates after ED, and values above U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is ill-formed too, and this check keeps the loop
  // below within the text.
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

namespace {

void AppendHex(std::string& out, const char* form, unsigned value) {
  char hex[8];
  std::snprintf(hex, sizeof hex, form, value);
  out += hex;
}

// Appends the characters of `text` to `out` as EscapedText writes them, at
// most `limit` of them (an escape counts as one); returns how many bytes
// of `text` they took.
std::size_t AppendEscaped(std::string& out, std::string_view text, EscapeForm form, std::size_t limit) {
  std::size_t used = 0;
  for (std::size_t chars = 0; used < text.size() && chars < limit; ++chars) {
    const std::string_view rest = text.substr(used);
    const std::size_t n = Utf8Length(rest);
    const auto b0 = static_cast<unsigned char>(rest[0]);
    if (n == 0) {
      if (form == EscapeForm::kJson) {
        out += "\xEF\xBF\xBD";
      } else {
        AppendHex(out, "\\x%02X", b0);
      }
      // Only one byte is skipped, so the next one is judged afresh: E2 followed by 41 gives \xE2
      // and then a plain A.
      ++used;
      continue;
    }
    used += n;
    const char* special = nullptr;
    // kShown has no short escapes, so a tab falls through to the control test below and comes out
    // as \x09.
    if (form != EscapeForm::kShown && n == 1) {
      switch (b0) {
        case '\t': special = "\\t"; break;
        case '\n': special = "\\n"; break;
        case '\r': special = "\\r"; break;
        case '\\': special = "\\\\"; break;
        case '"': special = form == EscapeForm::kJson ? "\\\"" : nullptr; break;
        default: break;
      }
    }
    // The C1 controls are U+0080-U+009F, C2 80 to C2 9F in UTF-8.
    const auto b1 = n == 2 ? static_cast<unsigned char>(rest[1]) : 0;
    const bool c1 = b0 == 0xC2 && b1 <= 0x9F;
    if (special != nullptr) {
      out += special;
    } else if ((n == 1 && IsControlByte(b0)) || c1) {
      AppendHex(out, form == EscapeForm::kJson ? "\\u%04X" : "\\x%02X", c1 ? b1 : b0);
    } else {
      out.append(rest.substr(0, n));
    }
  }
  return used;
}

}  // namespace

void UpperCaseInPlace(std::string& text) {
  for (char& c : text) c = UpperCaseChar(c);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::int64_t WholeNumberIn(std::string_view text, std::int64_t low, std::int64_t high) {
  // Nine digits are at most 999999999, which fits even a 32-bit long, so ReadDigits cannot
  // overflow.
  if (text.size() > 9 || !IsDigits(text)) return -1;
  const std::int64_t value = ReadDigits(text, text.size());
  return value >= low && value <= high ? value : -1;
}

std::string_view DropByteOrderMark(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

std::string UpperCaseText(std::string_view text) {
  std::string result(text);
  UpperCaseInPlace(result);
  return result;
}

bool OneEditApart(std::string_view a, std::string_view b) {
  // After the swap a is the shorter text, so an added and a left-out byte become the same case.
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  // With equal lengths the first differing byte is skipped in both and the rest must agree. Equal
  // texts leave i at the end and give false.
  if (a.size() == b.size()) return i < a.size() && a.substr(i + 1) == b.substr(i + 1);
  // The extra byte of b is skipped: for DL1AB and DL1XAB, i is 3 and both rests are AB.
  return a.substr(i) == b.substr(i + 1);
}

std::string EscapedText(std::string_view utf8, EscapeForm form) {
  std::string out;
  out.reserve(utf8.size());
  // A text never has more characters than bytes, so this limit cuts nothing.
  AppendEscaped(out, utf8, form, utf8.size());
  return out;
}

std::string Quoted(std::string_view word) { return Quoted(word, kShownChars); }

std::string Quoted(std::string_view word, std::size_t maxChars) {
  std::string shown = "\"";
  const std::size_t used = AppendEscaped(shown, word, EscapeForm::kShown, maxChars);
  // The count is in bytes of the word, so a word of exactly maxChars characters is used up and
  // gets no dots.
  if (used < word.size()) shown += "...";
  return shown + "\"";
}

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so C3 A9 counts once.
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string ControlByteName(unsigned char c) {
  std::string name = "the control byte ";
  AppendHex(name, "0x%02X", c);
  return name;
}

std::string GroupedNumber(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
  // then 1,234,567.
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

std::string GroupedSigned(std::int64_t n) {
  // -n as unsigned arithmetic, so that the lowest int64 is no overflow.
  return n < 0 ? "-" + GroupedNumber(0 - static_cast<std::uint64_t>(n)) : GroupedNumber(static_cast<std::uint64_t>(n));
}

std::string Counted(std::uint64_t n, std::string_view one, std::string_view many) {
  std::string text = GroupedNumber(n) + " ";
  if (n == 1) return text.append(one);
  // Zero takes the plural as well: "0 stations".
  if (many.empty()) return text.append(one).append("s");
  return text.append(many);
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (!IsBlank(c)) out += c;
  }
  return out;
}

}  // namespace vistrum

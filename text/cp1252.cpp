// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/cp1252.hpp"

#include "text/text.hpp"

namespace vistrum {
namespace {

// 0x80 ... 0x9F; every other byte is the Unicode character of its own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes reach only up to U+FFFF, which is enough for Cp1252ToUnicode, whose largest value is
// U+2122. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

bool UnicodeToCp1252(char32_t ch, unsigned char& byte) {
  // 0x80 to 0x9F must go through the table, because those bytes mostly stand for other characters:
  // U+0081 finds itself at index 1, while U+0080 is not found. On false, `byte` keeps its old
  // value.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
    byte = static_cast<unsigned char>(ch);
    return true;
  }
  for (unsigned i = 0; i < 32; ++i) {
    if (kHigh[i] == ch) {
      byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1252(std::string_view text, bool& lossy) {
  // The whole text is checked before anything is converted, so one ill-formed sequence returns all
  // of it unchanged instead of half converted, and `lossy` is not touched.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8Length(text.substr(i));
    if (n == 0) return std::string(text);
    i += n;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8Length(text.substr(i));
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The mask strips the length bits from the lead byte, then each continuation byte adds six
    // bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t ch = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < n; ++k) ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    unsigned char byte = 0;
    if (UnicodeToCp1252(ch, byte)) {
      out += static_cast<char>(byte);
    } else {
      out += '?';
      // The flag is only ever raised here, so the caller must clear it beforehand.
      lossy = true;
    }
    i += n;
  }
  return out;
}

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows-1252, the code page of every text the program holds, shows and
// stores. The five bytes that the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the C1 controls of the same number, so every
// one of the 256 bytes maps to one Unicode character and back.

#include <string>
#include <string_view>

namespace vistrum {

// The Unicode character of a byte.
char32_t Cp1252ToUnicode(unsigned char byte);

// The byte of a Unicode character; false when the code page has none.
bool UnicodeToCp1252(char32_t ch, unsigned char& byte);

// A Windows-1252 text as UTF-8.
std::string Cp1252ToUtf8(std::string_view text);

// A text for a file in Windows-1252: when `text` is well-formed UTF-8 its
// characters are written in the code page, one the code page lacks as "?"
// (then `lossy` is set); any other text is taken to be Windows-1252 already
// and comes back unchanged, as logs written by older programs are.
std::string Utf8ToCp1252(std::string_view text, bool& lossy);

}  // namespace vistrum

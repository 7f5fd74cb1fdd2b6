// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small text helpers shared by every module: ASCII capitals, trimming, and
// the quoting of a user's word in a one-line message. Texts are byte
// strings; only the bytes named here are ever changed.

#include <cstddef>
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

// `text` without a UTF-8 byte-order mark at its start (the first line of a
// text input).
std::string_view DropByteOrderMark(std::string_view text);

// The text without the spaces (byte 32 only; a tab stays) at its start and
// its end.
std::string_view TrimSpaces(std::string_view text);

// Characters of a word shown in a message before it is cut with "...".
constexpr std::size_t kShownChars = 40;

// A word for a one-line message, as the user wrote it: in double quotes,
// its first kShownChars characters followed by "..." when it is longer.
// The bytes are read as UTF-8; a well-formed character passes unchanged,
// while a control byte (0x00-0x1F, 0x7F) and each byte of an ill-formed
// sequence are written as \xNN (capital hex digits), so that no message
// spans lines or sends escape sequences to a terminal. Each escape counts as
// one character.
std::string Quoted(std::string_view word);

// The length of the well-formed UTF-8 sequence at the start of `s` (1 to
// 4 bytes), or 0 when `s` is empty or the sequence is ill-formed (overlong
// forms, surrogates and values above U+10FFFF included).
std::size_t Utf8Length(std::string_view s);

// True for the control bytes 0x00-0x1F and 0x7F.
constexpr bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
// The pure settings routines on arbitrary lines: UpperCaseText,
// SplitSettingLine in all three modes (and with small result capacities),
// and IntInRange with bounds and fallback taken from the input.
//
// Input: 12 bytes of minimum, maximum and fallback (little-endian int32),
// two bytes of key and value capacity, then the line; shorter inputs use
// what is there.
//
// Checked on every input:
//   - UpperCaseText keeps the length, leaves no small letter, changes no
//     other byte;
//   - the key holds no space and no small letter, and is the same in all
//     modes; key and value fit their capacities;
//   - in modes 1 and 2 the value has no space at either end and holds no
//     "!", and the mode-2 value is the mode-1 value in capitals;
//   - in mode 0 the value is the text after the first "=" as it stands;
//   - IntInRange returns the fallback or a number inside the bounds, and
//     the same as a plain reading of the number forms.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "settings/settings.hpp"
#include "text/text.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

// The number forms read plainly: spaces, then [+-]digits in the 32-bit
// range, or "$" and hexadecimal digits with at most 8 after leading zeros.
bool ReferenceNumber(const std::string& text, std::int64_t& number) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  std::string rest = text.substr(i);
  if (rest[0] == '$') {
    std::string digits = rest.substr(1);
    if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 8) return false;
    std::uint32_t bits = 0;
    if (!digits.empty()) std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
    number = static_cast<std::int32_t>(bits);
    return true;
  }
  bool negative = false;
  if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.erase(0, 1);
  }
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return false;
  rest.erase(0, std::min(rest.find_first_not_of('0'), rest.size() - 1));
  if (rest.size() > 10) return false;  // beyond 32 bits whatever the digits
  std::int64_t magnitude = 0;
  std::from_chars(rest.data(), rest.data() + rest.size(), magnitude);
  number = negative ? -magnitude : magnitude;
  return number >= INT32_MIN && number <= INT32_MAX;
}

std::int32_t ReadInt32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int32_t minimum = 0, maximum = 1669, fallback = 1669;
  std::size_t keyMax = 255, valueMax = 255;
  if (size >= 12) {
    minimum = ReadInt32(data);
    maximum = ReadInt32(data + 4);
    fallback = ReadInt32(data + 8);
    data += 12;
    size -= 12;
  }
  if (size >= 2) {
    // Mostly the program's 255; now and then a small capacity.
    if (data[0] < 32) keyMax = data[0];
    if (data[1] < 32) valueMax = data[1];
    data += 2;
    size -= 2;
  }
  const std::string line(reinterpret_cast<const char*>(data), size);

  const std::string upper = vistrum::UpperCaseText(line);
  FUZZ_CHECK(upper.size() == line.size(), fuzz::Escape(line));
  FUZZ_CHECK(!fuzz::HasSmallLetter(upper), fuzz::Escape(upper));
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    FUZZ_CHECK(upper[i] == ((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c), fuzz::Escape(line));
  }

  std::string key[3], value[3];
  for (std::uint8_t mode = 0; mode < 3; ++mode) {
    vistrum::SplitSettingLine(mode, line, key[mode], value[mode], keyMax, valueMax);
    const std::string& k = key[mode];
    const std::string& v = value[mode];
    const std::string where = "mode " + std::to_string(mode) + ": " + fuzz::Escape(line);
    FUZZ_CHECK(k.size() <= keyMax && v.size() <= valueMax, where);
    FUZZ_CHECK(k.find(' ') == std::string::npos && !fuzz::HasSmallLetter(k), where);
    if (mode > 0) {
      FUZZ_CHECK(v.empty() || (v.front() != ' ' && v.back() != ' '), where);
      FUZZ_CHECK(k.find('!') == std::string::npos && v.find('!') == std::string::npos, where);
    }
    if (mode == 2) FUZZ_CHECK(!fuzz::HasSmallLetter(v), where);
  }
  FUZZ_CHECK(key[0] == key[1] || line.find('!') != std::string::npos, fuzz::Escape(line));
  FUZZ_CHECK(key[1] == key[2], fuzz::Escape(line));
  FUZZ_CHECK(value[2] == vistrum::UpperCaseText(value[1]), fuzz::Escape(line));
  // Mode 0: the value is cut from the line as it stands (a leading "!"
  // makes the whole line a comment).
  const std::size_t equals = line.find('=');
  if (!line.empty() && line[0] != '!' && equals != std::string::npos) {
    FUZZ_CHECK(value[0] == line.substr(equals + 1, valueMax), fuzz::Escape(line));
  } else {
    FUZZ_CHECK(value[0].empty(), fuzz::Escape(line));
  }

  // The line as a number, and each split value as one, as the X and Y keys
  // would read them.
  for (const std::string& text : {line, value[0], value[2]}) {
    const std::int32_t got = vistrum::IntInRange(text, minimum, maximum, fallback);
    FUZZ_CHECK(got == fallback || (got >= minimum && got <= maximum), fuzz::Escape(text));
    std::int64_t number = 0;
    const std::int32_t expected =
        ReferenceNumber(text, number) && number >= minimum && number <= maximum ? static_cast<std::int32_t>(number)
                                                                                : fallback;
    FUZZ_CHECK(got == expected, fuzz::Escape(text) + " gave " + std::to_string(got) + ", expected " +
                                    std::to_string(expected) + " in " + std::to_string(minimum) + ".." +
                                    std::to_string(maximum) + " else " + std::to_string(fallback));
  }
  return 0;
}

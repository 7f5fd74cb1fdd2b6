// SPDX-License-Identifier: GPL-3.0-or-later
// The pure settings routines on arbitrary lines: UpperCaseText,
// SplitSettingLine (also with small result capacities), and IntInRange
// with bounds and fallback taken from the input.
//
// Input: 12 bytes of minimum, maximum and fallback (little-endian int32),
// two bytes of key and value capacity, then the line; shorter inputs use
// what is there.
//
// Checked on every input:
//   - UpperCaseText keeps the length, leaves no small letter, changes no
//     other byte;
//   - the key holds no space and no small letter; key and value fit their
//     capacities; the value has no space at either end; neither holds "!";
//   - the value is the text after the first "=" before any "!", as it
//     stands but for the spaces at its ends, cut to its capacity;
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

  std::string key, value;
  vistrum::SplitSettingLine(line, key, value, keyMax, valueMax);
  const std::string where = fuzz::Escape(line);
  FUZZ_CHECK(key.size() <= keyMax && value.size() <= valueMax, where);
  FUZZ_CHECK(key.find(' ') == std::string::npos && !fuzz::HasSmallLetter(key), where);
  FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' '), where);
  FUZZ_CHECK(key.find('!') == std::string::npos && value.find('!') == std::string::npos, where);
  const std::string beforeBang = line.substr(0, line.find('!'));
  const std::size_t equals = beforeBang.find('=');
  if (equals != std::string::npos) {
    std::string expected = beforeBang.substr(equals + 1, valueMax);
    expected.erase(0, std::min(expected.find_first_not_of(' '), expected.size()));
    expected.erase(expected.find_last_not_of(' ') + 1);
    FUZZ_CHECK(value == expected, where);
  } else {
    FUZZ_CHECK(value.empty(), where);
  }

  // The line as a number, and each split value as one, as the X and Y keys
  // would read them.
  for (const std::string& text : {line, value, vistrum::UpperCaseText(value)}) {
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

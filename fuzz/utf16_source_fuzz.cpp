// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes through Utf16Source, in blocks of any size.
//
// Input: one byte n, then the file, read in blocks of n bytes (whole when
// n is 0) and whole. Checked on every input:
//   - both readings give the same bytes: no block boundary changes them;
//   - without a UTF-16 byte-order mark the bytes come out as they went in;
//   - with one, the output is well-formed UTF-8, and for UTF-16 that is
//     well formed (every surrogate paired, an even length) it is what
//     glibc's iconv makes of the same bytes;
//   - StationInput decodes UTF-16 that MarklessUtf16Order tells without a
//     mark, in blocks of n as whole, to well-formed UTF-8, iconv's too.

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/byte_source.hpp"
#include "files/utf16_source.hpp"
#include "stations/station_format.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

std::string ReadAll(std::string_view file, std::size_t block, bool& decoding) {
  vistrum::MemorySource inner(file, block);
  vistrum::Utf16Source source(inner);
  std::string out;
  for (;;) {
    std::string_view piece;
    FUZZ_CHECK(static_cast<bool>(source.Next(piece)), "a memory source cannot fail");
    if (piece.empty()) break;
    out.append(piece);
  }
  decoding = source.Decoding();
  return out;
}

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n = b0 < 0x80 ? 1 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? b0 : n == 2 ? b0 & 0x1F : n == 3 ? b0 & 0x0F : b0 & 0x07;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = c << 6 | (b & 0x3F);
    }
    const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// The UTF-8 iconv makes of well-formed UTF-16 after a mark (or, with
// `markless`, from the first byte in that order); false when iconv refuses
// it.
bool Iconv(std::string_view file, std::string& out, const vistrum::Utf16Order* markless = nullptr) {
  const bool big = markless != nullptr ? *markless == vistrum::Utf16Order::kBigEndian : file[0] == '\xFE';
  iconv_t cd = ::iconv_open("UTF-8", big ? "UTF-16BE" : "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) fuzz::Fail("iconv_open", "UTF-16");
  std::string in(file.substr(markless != nullptr ? 0 : 2));
  out.assign(in.size() * 2 + 4, '\0');
  char* from = in.data();
  std::size_t fromLeft = in.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  const std::size_t done = ::iconv(cd, &from, &fromLeft, &to, &toLeft);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || fromLeft != 0) return false;
  out.resize(out.size() - toLeft);
  return true;
}

// The input through StationInput in blocks of `block`, as the station
// readers get it.
std::string ReadStationInput(std::string_view file, std::size_t block, bool& decoding) {
  vistrum::MemorySource inner(file, block);
  vistrum::StationInput in(inner);
  FUZZ_CHECK(static_cast<bool>(in.Peek(file.size())), "a memory source cannot fail");
  std::string out;
  for (;;) {
    std::string_view piece;
    FUZZ_CHECK(static_cast<bool>(in.Source().Next(piece)), "a memory source cannot fail");
    if (piece.empty()) break;
    out.append(piece);
  }
  decoding = in.Decoding();
  return out;
}

// UTF-16 without a mark, as StationInput tells and decodes it.
void CheckMarkless(std::string_view file, std::size_t block) {
  const vistrum::Utf16Order order = vistrum::MarklessUtf16Order(file);
  if (order == vistrum::Utf16Order::kNone || vistrum::StartsWithUtf16Mark(file) || vistrum::LooksLikeDatabase(file, file.size())) return;
  bool decoding = false, again = false;
  const std::string cut = ReadStationInput(file, block, decoding);
  const std::string whole = ReadStationInput(file, 0, again);
  FUZZ_CHECK(decoding && again && cut == whole, "markless UTF-16 read otherwise in blocks of " + std::to_string(block));
  FUZZ_CHECK(IsUtf8(whole), fuzz::Escape(whole));
  std::string reference;
  if (file.size() % 2 == 0 && Iconv(file, reference, &order)) {
    FUZZ_CHECK(whole == reference, fuzz::Escape(whole) + " / " + fuzz::Escape(reference));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  bool decoding = false, again = false;
  const std::string cut = ReadAll(file, data[0], decoding);
  const std::string whole = ReadAll(file, 0, again);
  FUZZ_CHECK(cut == whole && decoding == again, "blocks of " + std::to_string(data[0]) + " decode otherwise");
  CheckMarkless(file, data[0]);
  if (!decoding) {
    FUZZ_CHECK(whole == file, "bytes without a mark changed");
    return 0;
  }
  FUZZ_CHECK(file.size() >= 2 && (file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF"), "no mark");
  FUZZ_CHECK(IsUtf8(whole), fuzz::Escape(whole));
  std::string reference;
  if (file.size() % 2 == 0 && Iconv(file, reference)) {
    FUZZ_CHECK(whole == reference, fuzz::Escape(whole) + " / " + fuzz::Escape(reference));
  }
  return 0;
}

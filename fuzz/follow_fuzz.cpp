// SPDX-License-Identifier: GPL-3.0-or-later
// Following's readers on any bytes: the input as a decoded message text,
// whose station is a call and a square that stand in the text; and as a
// log of worked squares, which reads or fails with one line and adds
// nothing but squares.

#include <cstddef>
#include <cstdint>
#include <string>

#include "follow/decodes.hpp"
#include "fuzz/fuzz_support.hpp"
#include "radio/radio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  if (const auto decoded = follow::StationOfDecode(bytes)) {
    FUZZ_CHECK(radio::IsSquare4(decoded->square) && decoded->square != "RR73", decoded->square);
    FUZZ_CHECK(!decoded->call.empty() && bytes.find(decoded->call) != std::string::npos, decoded->call);
    FUZZ_CHECK(bytes.find(decoded->square) != std::string::npos, decoded->square);
  }

  static fuzz::MemFile file;
  file.Write(data, size);
  follow::WorkedSquares worked;
  const vistrum::FileResult read = worked.ReadLog(file.path());
  FUZZ_CHECK(static_cast<bool>(read) == read.reason().empty(), read.reason());
  FUZZ_CHECK(read.reason().find('\n') == std::string::npos, read.reason());
  FUZZ_CHECK(worked.Size() <= size, std::to_string(worked.Size()));
  return 0;
}

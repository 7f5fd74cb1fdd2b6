// SPDX-License-Identifier: GPL-3.0-or-later
// The batch modes of vistrum-cli (qrb --batch under each model, nearest
// --batch) on arbitrary input, handed over in blocks of arbitrary size.
//
// Input: one byte choosing the mode (low 3 bits) and the block size (high
// 4 bits), then the bytes of standard input.
//
// Checked on every input:
//   - one output line for each input line, counted by the line rules
//     themselves (LF, CR LF and a lone CR end a line; a last line without
//     an end counts);
//   - output line N is "error: line N: ..." or an answer of the mode's
//     form: two whole numbers in range for qrb, a 6-character locator for
//     nearest;
//   - no output line holds a control byte or is longer than a message with
//     its quoted word can be, whatever the input line's length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/cli_qrb.hpp"
#include "files/byte_source.hpp"
#include "fuzz/fuzz_support.hpp"
#include "radio/models.hpp"
#include "radio/radio.hpp"
#include "text/text.hpp"

namespace {

// Lines of `input` by the rules the readers follow, counted plainly.
std::size_t CountLines(std::string_view input) {
  std::size_t lines = 0;
  bool open = false;  // bytes since the last line end
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\n' || input[i] == '\r') {
      ++lines;
      open = false;
      if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
    } else {
      open = true;
    }
  }
  return lines + (open ? 1 : 0);
}

bool WholeNumber(std::string_view s, long max) {
  if (s.empty() || s.size() > 6) return false;
  long n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n <= max;
}

// A quoted word is at most 40 characters of at most 4 bytes, or "..."
// after them; the rest of a message is a few dozen bytes.
constexpr std::size_t kLongestLine = 2 * 4 * vistrum::kShownChars + 120;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  // Blocks of 1 to 13 bytes cut lines and CR LF pairs anywhere; larger
  // ones, and the whole input at once (0), are the usual case.
  constexpr std::size_t kBlockSizes[16] = {0, 1, 2, 3, 5, 7, 13, 64, 256, 512, 1024, 2048, 4095, 4096, 4097, 65536};
  const std::size_t blockSize = kBlockSizes[choice >> 4];

  // Modes 0-5 qrb under each query that is not refused, 6 and 7 nearest.
  const radio::PathQuery queries[] = {
      {radio::Model::kWindow, false, radio::Unit::kKm}, {radio::Model::kWindow, true, radio::Unit::kMi},
      {radio::Model::kIaru, false, radio::Unit::kKm},   {radio::Model::kIaru, true, radio::Unit::kKm},
      {radio::Model::kGeodesic, false, radio::Unit::kKm}, {radio::Model::kGeodesic, false, radio::Unit::kMi},
  };
  const unsigned mode = choice & 7;
  const bool nearest = mode >= 6;
  const radio::PathQuery query = queries[nearest ? 0 : mode];
  FUZZ_CHECK(radio::PathQueryRefusal(query) == nullptr, "a query of the table is refused");

  vistrum::MemorySource source(input, blockSize);
  std::string output;
  const cli::BatchOutcome outcome = cli::RunBatch(
      source,
      [&](std::string_view line, std::string& answer) {
        return nearest ? cli::NearestLine(line, answer) : cli::QrbLine(line, query, answer);
      },
      [&](std::string_view s) { output.append(s); });
  FUZZ_CHECK(static_cast<bool>(outcome.read), "a memory source cannot fail");

  // The failure message, made only when a check fails.
  const auto where = [&] {
    return "mode " + std::to_string(mode) + ": " + fuzz::Escape(std::string(input.substr(0, 200)));
  };
  std::size_t lines = 0, errors = 0, pos = 0;
  while (pos < output.size()) {
    const std::size_t end = output.find('\n', pos);
    FUZZ_CHECK(end != std::string::npos, where());
    const std::string_view line(output.data() + pos, end - pos);
    pos = end + 1;
    ++lines;
    FUZZ_CHECK(line.size() <= kLongestLine, where() + " gave " + fuzz::Escape(std::string(line)));
    for (const char c : line) FUZZ_CHECK(!vistrum::IsControlByte(static_cast<unsigned char>(c)), where());
    const std::string error = "error: line " + std::to_string(lines) + ": ";
    if (line.substr(0, error.size()) == error) {
      ++errors;
      continue;
    }
    FUZZ_CHECK(line.substr(0, 6) != "error:", where() + " gave " + fuzz::Escape(std::string(line)));
    if (nearest) {
      FUZZ_CHECK(radio::IsLocator6(line), where() + " gave " + fuzz::Escape(std::string(line)));
    } else {
      const std::size_t space = line.find(' ');
      FUZZ_CHECK(space != std::string_view::npos, where());
      FUZZ_CHECK(WholeNumber(line.substr(0, space), 40100) && WholeNumber(line.substr(space + 1), 360),
                 where() + " gave " + fuzz::Escape(std::string(line)));
    }
  }
  FUZZ_CHECK(lines == CountLines(input), where() + ": " + std::to_string(lines) + " answers");
  FUZZ_CHECK(outcome.status == (errors > 0 ? 1 : 0), where());
  return 0;
}

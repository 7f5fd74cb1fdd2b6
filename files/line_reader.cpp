// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/line_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The line split reads eight bytes as one word, the first byte lowest.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian machines only");

namespace vistrum {

namespace {

// The first CR or LF of `text`, or npos. Eight bytes are tested at once
// (a byte b of the word is CR or LF exactly when b ^ 0x0D or b ^ 0x0A is
// zero; the lowest flagged byte of the zero-byte test is always a true
// one); string_view::find_first_of would call memchr on its two-byte set
// for every byte of the line.
std::size_t LineEnd(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const auto zeroBytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t hits = zeroBytes(word ^ (kOnes * '\n')) | zeroBytes(word ^ (kOnes * '\r'));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') return i;
  }
  return std::string_view::npos;
}

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t maxLine) : source_(source), maxLine_(maxLine) {}

LineReader::Status LineReader::Next(std::string_view& line) {
  line = {};
  carry_.clear();
  bool started = false;   // some byte of this line (or its end) has been seen
  std::size_t length = 0;  // bytes of the line so far, kept or not
  for (;;) {
    if (block_.empty()) {
      if (end_) break;
      if (FileResult read = source_.Next(block_); !read) {
        error_ = read;
        end_ = true;
        return Status::kError;
      }
      if (block_.empty()) {
        end_ = true;
        break;
      }
    }
    if (skipLf_) {
      skipLf_ = false;
      if (block_.front() == '\n') {
        block_.remove_prefix(1);
        continue;
      }
    }
    started = true;
    const std::size_t stop = LineEnd(block_);
    const std::string_view piece = block_.substr(0, stop);
    // A line wholly inside the block is given in place, without a copy.
    const bool inPlace = stop != std::string_view::npos && length == 0;
    if (!inPlace && carry_.size() < maxLine_) carry_.append(piece.substr(0, maxLine_ - carry_.size()));
    length += piece.size();
    if (stop == std::string_view::npos) {
      block_ = {};
      continue;
    }
    skipLf_ = block_[stop] == '\r';
    block_.remove_prefix(stop + 1);
    ++number_;
    if (inPlace) {
      line = piece.substr(0, std::min(piece.size(), maxLine_));
    } else {
      line = carry_;
    }
    return length > maxLine_ ? Status::kLongLine : Status::kLine;
  }
  // Nothing after the last line end: the input is over.
  if (!started) return Status::kEnd;
  ++number_;
  line = carry_;
  return length > maxLine_ ? Status::kLongLine : Status::kLine;
}

}  // namespace vistrum

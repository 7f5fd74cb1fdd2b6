// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/line_reader.hpp"

#include <algorithm>

namespace vistrum {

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
    const std::size_t stop = block_.find_first_of("\r\n");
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

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines of a text input in bounded memory: what the batch modes, the call
// lists, call history files and EDI logs are read with.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

class LineReader {
 public:
  enum class Status {
    kLine,      // a line, without its line end
    kLongLine,  // a line longer than the limit: its first `maxLine` bytes; the rest is skipped
    kEnd,       // the end of the input
    kError,     // a read failed: Error() says why; the lines before it were all given
  };

  // Reads `source` (which must outlive the reader) in lines of at most
  // `maxLine` bytes kept; memory stays within maxLine plus one block.
  LineReader(ByteSource& source, std::size_t maxLine);

  // The next line. Lines end at LF, at CR LF and at a lone CR; a last line
  // without a line end counts, an empty input has no line. `line` stays
  // valid until the next call.
  Status Next(std::string_view& line);

  // The number of the line given last (from 1).
  std::uint64_t LineNumber() const { return number_; }
  const FileResult& Error() const { return error_; }

 private:
  ByteSource& source_;
  std::size_t maxLine_;
  std::string_view block_;
  std::string carry_;         // the start of a line that crosses blocks
  bool skipLf_ = false;       // the last line ended in CR: an LF right after it belongs to that end
  bool end_ = false;
  std::uint64_t number_ = 0;
  FileResult error_;
};

// Calls handle(line, number, tooLong) for each line of `source` in order:
// the line as LineReader gives it, its number from 1, and whether it was
// longer than `maxLine` (then only its first maxLine bytes are there). A
// read error ends the lines: the failure, "cannot read NAME: REASON", comes
// back after every line before it was handled.
template <typename Handle>
FileResult ForEachLine(ByteSource& source, std::size_t maxLine, Handle&& handle) {
  LineReader reader(source, maxLine);
  std::string_view line;
  for (;;) {
    switch (reader.Next(line)) {
      case LineReader::Status::kLine: handle(line, reader.LineNumber(), false); break;
      case LineReader::Status::kLongLine: handle(line, reader.LineNumber(), true); break;
      case LineReader::Status::kEnd: return {};
      case LineReader::Status::kError: return reader.Error();
    }
  }
}

}  // namespace vistrum

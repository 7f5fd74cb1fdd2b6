// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text files that some loggers write in UTF-16, made UTF-8 before any
// reader sees them, so that every text reader reads UTF-8 (or the bytes as
// they are) alone.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace vistrum {

// Decodes UTF-16 in pieces cut anywhere (between the two bytes of a unit,
// between the two units of a pair) to UTF-8. An unpaired surrogate and a
// last odd byte each become U+FFFD, written EF BF BD, so that the output
// is always well-formed UTF-8; nothing else is changed (U+0000 stays a 0
// byte, a byte-order mark inside the text stays U+FEFF).
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

  // Appends the UTF-8 of `bytes` to `out`; a unit or pair cut at the end
  // is held for the next piece.
  void Feed(std::string_view bytes, std::string& out);
  // Appends U+FFFD for what is held (a lone byte, a high surrogate).
  void Finish(std::string& out);

 private:
  void Unit(unsigned unit, std::string& out);

  bool bigEndian_;
  int heldByte_ = -1;      // the first byte of a unit cut by the end of a piece
  unsigned highSurrogate_ = 0;  // a high surrogate waiting for its low one, 0 for none
};

// Hands out the bytes of `inner` as they are, unless they begin with a
// UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian): then the
// rest is decoded by Utf16Decoder, the mark dropped; or unless the input
// was said to be UTF-16 without a mark (DecodeWithoutMark): then all of it
// is decoded in that order. Memory: one block of the inner source and its
// UTF-8, at most 1.5 times as long.
class Utf16Source : public ByteSource {
 public:
  // `inner` must outlive this source.
  explicit Utf16Source(ByteSource& inner) : inner_(inner) {}

  FileResult Next(std::string_view& block) override;
  const std::string& Name() const override { return inner_.Name(); }

  // The input is UTF-16 in the order given, without a byte-order mark:
  // decoded from its first byte (two bytes FF FE there are then U+FEFF,
  // kept). Called before the first Next.
  void DecodeWithoutMark(bool bigEndian) { markless_ = std::make_unique<Utf16Decoder>(bigEndian); }

  // True once the input was found to begin with a UTF-16 byte-order mark,
  // or was said to be UTF-16 (known after the first Next).
  bool Decoding() const { return decoder_ != nullptr; }

 private:
  ByteSource& inner_;
  bool started_ = false;
  bool ended_ = false;
  std::string held_;  // the first bytes, while fewer than the two of a mark
  std::unique_ptr<Utf16Decoder> decoder_;
  std::unique_ptr<Utf16Decoder> markless_;  // DecodeWithoutMark's, until the first Next
  std::string out_;
};

}  // namespace vistrum

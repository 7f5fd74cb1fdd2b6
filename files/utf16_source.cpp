// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/utf16_source.hpp"

#include <memory>

namespace vistrum {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The lead byte tells the length, and each byte after it carries six bits on top of 0x80: U+00E9
// gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. Nothing is checked here; Unit passes on neither a
// lone surrogate nor a value above U+10FFFF.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void Utf16Decoder::Unit(unsigned unit, std::string& out) {
  if (highSurrogate_ != 0) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // Each surrogate carries ten bits of the value less 0x10000: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = U+1F600.
      AppendUtf8(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00), out);
      highSurrogate_ = 0;
      return;
    }
    // The waiting high surrogate got no partner. The present unit is not used up by that: it is
    // judged afresh below and may itself be a high surrogate that starts to wait.
    out += kReplacement;
    highSurrogate_ = 0;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    out += kReplacement;
  } else {
    AppendUtf8(unit, out);
  }
}

void Utf16Decoder::Feed(std::string_view bytes, std::string& out) {
  std::size_t i = 0;
  if (heldByte_ >= 0 && !bytes.empty()) {
    const unsigned a = static_cast<unsigned>(heldByte_), b = static_cast<unsigned char>(bytes[0]);
    Unit(bigEndian_ ? a << 8 | b : b << 8 | a, out);
    heldByte_ = -1;
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) {
    const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    Unit(bigEndian_ ? a << 8 | b : b << 8 | a, out);
  }
  if (i < bytes.size()) heldByte_ = static_cast<unsigned char>(bytes[i]);
}

void Utf16Decoder::Finish(std::string& out) {
  // Both can be held at once: input that ends in a high surrogate and one odd byte gives two
  // replacement characters.
  if (highSurrogate_ != 0) out += kReplacement;
  if (heldByte_ >= 0) out += kReplacement;
  highSurrogate_ = 0;
  heldByte_ = -1;
}

FileResult Utf16Source::Next(std::string_view& block) {
  block = {};
  if (ended_) return {};
  if (!started_ && markless_ != nullptr) {
    started_ = true;
    decoder_ = std::move(markless_);
  }
  for (;;) {
    std::string_view in;
    if (FileResult read = inner_.Next(in); !read) {
      ended_ = true;
      return read;
    }
    const bool atEnd = in.empty();
    if (!started_) {
      // The mark is looked for in the first two bytes, which may come in
      // blocks of one.
      if (!atEnd && held_.size() + in.size() < 2) {
        held_.append(in);
        continue;
      }
      started_ = true;
      std::string_view first = in;
      // A mark cut between two blocks is joined in held_, which is not changed afterwards, so the
      // views into it stay valid for the decoding below.
      if (!held_.empty()) {
        held_.append(in);
        first = held_;
      }
      if (first.substr(0, 2) == "\xFF\xFE" || first.substr(0, 2) == "\xFE\xFF") {
        decoder_ = std::make_unique<Utf16Decoder>(first[0] == '\xFE');
        in = first.substr(2);
      } else {
        if (!held_.empty()) out_ = held_;
        block = held_.empty() ? in : std::string_view(out_);
        if (block.empty()) ended_ = true;
        return {};
      }
    } else if (decoder_ == nullptr) {
      block = in;
      if (atEnd) ended_ = true;
      return {};
    }
    out_.clear();
    decoder_->Feed(in, out_);
    if (atEnd) {
      decoder_->Finish(out_);
      ended_ = true;
    }
    // An empty block means the end to the caller, so a piece that gave no text yet, such as the
    // mark alone or half a unit, makes the loop read on instead of returning.
    if (!out_.empty() || ended_) {
      block = out_;
      return {};
    }
  }
}

}  // namespace vistrum

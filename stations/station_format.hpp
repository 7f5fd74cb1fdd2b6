// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which format an input of station data is in, told by its content, and a
// source that lets the content be looked at before it is read (standard
// input cannot be opened twice); each format's reader, and how the merge
// takes an input of it.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"
#include "files/utf16_source.hpp"
#include "stations/builder.hpp"
#include "stations/station_source.hpp"

namespace vistrum {

enum class StationFormat { kList, kHistory, kAdif, kEdi, kDatabase, kAdx };

// "call list", "call history", "ADIF", "EDI", "Vistrum database", "ADX":
// the name of the format in the summary line of an input.
const char* StationFormatName(StationFormat format);

// What the format's items are called in the summary line ("1,234 QSOs"):
// "lines", "rows", "QSOs", "QSOs", "stations", "QSOs".
const char* StationItemsName(StationFormat format);

// True for the formats of logs (ADIF, ADX, EDI), whose items are QSOs.
bool IsLogFormat(StationFormat format);

// The format named by `word` as --format takes it: "list", "history",
// "adif", "adx", "edi", "db". False for any other word, `format` left
// alone.
bool ParseStationFormat(std::string_view word, StationFormat& format);

// How much of an input the detection looks at: the markers of every
// format are looked for this far (a long mail header before an EDI log, a
// long ADIF header), but ADX's within kXmlDetectBytes.
constexpr std::size_t kDetectBytes = std::size_t{1} << 20;
constexpr std::size_t kXmlDetectBytes = std::size_t{64} << 10;

// An input's size when it is not known (standard input).
constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

// True when `head` (the first bytes of an input of `size` bytes) is a call
// database by its header (ReadCallDbHeader on record 0) or by its shape,
// for databases of other builders, whose record 0 is free (zeros, text):
// the size (when known, and the head's own when it is shorter than
// kDetectBytes) is a multiple of 38, there are at least two whole records,
// records 1 to 64 (as many as the head holds) hold a 0 byte among them,
// and each of them has length bytes in range (call sign 0 to 14, each
// locator 0 to 8) and no 0 byte within its call sign. Text never holds a 0
// byte; UTF-16 text fails the length bytes.
bool LooksLikeDatabase(std::string_view head, std::uint64_t size = kUnknownSize);

// True when `head` begins with a UTF-16 byte-order mark (FF FE or FE FF).
bool StartsWithUtf16Mark(std::string_view head);

// The byte order of UTF-16 text that begins without a byte-order mark, as
// one logger writes its ADIF and ADX exports: told by its first bytes when
// each of its first kUtf16LookedUnits units (as many as `head` holds, at
// least 2) is a character U+0001 ... U+00FF, so that every other byte is
// 0, in one order, and the text so decoded begins with an XML declaration
// "<?xml" or reads as an ADIF or ADX log (DetectStationFormat); or, with
// `anyText` (a text format given by the user), whatever the text holds.
// kNone for anything else: text in one byte a character never holds a 0
// byte, and a binary file stays one.
enum class Utf16Order { kNone, kLittleEndian, kBigEndian };
constexpr std::size_t kUtf16LookedUnits = 256;
Utf16Order MarklessUtf16Order(std::string_view head, bool anyText = false);

// True when `head` holds a 0 byte, which no text of a known format does
// (after UTF-16 is decoded): a binary file.
bool LooksBinary(std::string_view head);

// The format of an input whose first bytes are `head` (all of it when it is
// shorter than kDetectBytes) and whose size is `size`, in this order:
//  1. LooksLikeDatabase: a database;
//  2. the first line that is neither blank (spaces and tabs) nor a "#"
//     comment, a UTF-8 byte-order mark dropped, begins "!!Order!!" (any
//     case): a call history;
//  3. that line begins "[REG1TEST", or "[REGITEST" or "[REGLTEST" as logs
//     misspell it (any case): an EDI log;
//  4. the text after a UTF-8 byte-order mark and white space begins
//     "<?xml", or "<ADX>" in any case stands in its first kXmlDetectBytes:
//     an ADX log;
//  5. the first character that is not white space (space, tab, CR, LF) is
//     "<", or "<EOH>" in any case stands anywhere in `head`: an ADIF log
//     (its header is free text and may hold commas);
//  6. a line of `head` begins "[REG1TEST" (or as misspelt) after other
//     lines (the mail headers of a log sent in): an EDI log;
//  7. anything else: a call list.
StationFormat DetectStationFormat(std::string_view head, std::uint64_t size = kUnknownSize);

// A source that reads the first kDetectBytes of another (or less, at its
// end) into memory when asked, then hands those bytes and the rest of the
// other source out as one input.
class PeekedSource : public ByteSource {
 public:
  // `inner` must outlive this source.
  explicit PeekedSource(ByteSource& inner);

  // Reads the head, once; a read failure is returned here and again by
  // Next after the head has been handed out.
  FileResult Peek();
  // The first kDetectBytes bytes read (fewer at the end of the input).
  std::string_view Head() const { return std::string_view(head_).substr(0, kDetectBytes); }

  FileResult Next(std::string_view& block) override;
  const std::string& Name() const override { return inner_.Name(); }

 private:
  ByteSource& inner_;
  std::string head_;
  bool peeked_ = false;
  bool headGiven_ = false;
  bool innerEnded_ = false;
  FileResult failure_;
};

// An input as the station readers take it: its head peeked to tell its
// format, and UTF-16 text (after its byte-order mark) decoded to UTF-8
// before any reader sees it. `inner` must outlive the object.
class StationInput {
 public:
  explicit StationInput(ByteSource& inner) : raw_(inner), utf16_(raw_), decoded_(utf16_) {}

  // Peeks the head of the input as its bytes are.
  FileResult PeekRaw() { return raw_.Peek(); }
  std::string_view RawHead() const { return raw_.Head(); }
  // After PeekRaw: the input is read decoded from here on, and the head of
  // the decoded text is peeked.
  FileResult Decode() {
    decoding_ = true;
    return decoded_.Peek();
  }
  // The same, for UTF-16 without a byte-order mark in the order given.
  FileResult DecodeWithoutMark(Utf16Order order) {
    utf16_.DecodeWithoutMark(order == Utf16Order::kBigEndian);
    return Decode();
  }
  // PeekRaw, then Decode when the input is UTF-16 text (it begins with a
  // byte-order mark, or MarklessUtf16Order tells its order) and is no
  // database by its shape (`size` as LooksLikeDatabase takes it): a
  // database is never decoded, whatever its free record 0 holds. With
  // `forced`, the format the user gave: a database is never decoded, and
  // text of any other is decoded whenever it is UTF-16 (MarklessUtf16Order
  // with anyText).
  FileResult Peek(std::uint64_t size = kUnknownSize, const StationFormat* forced = nullptr) {
    if (FileResult head = PeekRaw(); !head) return head;
    if (forced != nullptr ? *forced == StationFormat::kDatabase : LooksLikeDatabase(RawHead(), size)) return {};
    if (StartsWithUtf16Mark(RawHead())) return Decode();
    const Utf16Order order = MarklessUtf16Order(RawHead(), forced != nullptr);
    if (order != Utf16Order::kNone) return DecodeWithoutMark(order);
    return {};
  }

  bool Decoding() const { return decoding_; }
  // The head and the input a reader reads: decoded, or as they are.
  std::string_view Head() const { return decoding_ ? decoded_.Head() : raw_.Head(); }
  ByteSource& Source() { return decoding_ ? static_cast<ByteSource&>(decoded_) : raw_; }

 private:
  PeekedSource raw_;
  Utf16Source utf16_;
  PeekedSource decoded_;
  bool decoding_ = false;
};

// Reads `source` with the reader of `format` (ReadCallList,
// ReadCallHistory, ReadAdifLog, ReadAdxLog, ReadEdiStations,
// ReadCallDatabase).
ReaderSummary ReadStations(StationFormat format, ByteSource& source, StationSink& sink);

// How the merge takes an input of `format`: of a call list a call's first
// line only; a call without locators gets a record from a call list, a call
// history or a database, not from a log.
InputKind InputKindOf(StationFormat format);

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/adx_reader.hpp"

#include <expat.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "calldb/problem_list.hpp"
#include "text/cp1252.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Bytes looked at for the XML declaration before expat is made.
constexpr std::size_t kDeclarationBytes = 512;

bool IsWindows1252(std::string_view name) {
  return EqualsNoCase(name, "windows-1252") || EqualsNoCase(name, "cp1252") || EqualsNoCase(name, "x-cp1252");
}

// Expat calls this for an encoding it has no decoder for. Each Windows-1252 byte is one character,
// so the map alone is enough and no convert function is needed; for another name the error status
// makes the parse fail, and Parse reports it.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  if (!IsWindows1252(name)) return XML_STATUS_ERROR;
  for (int b = 0; b < 256; ++b) info->map[b] = static_cast<int>(Cp1252ToUnicode(static_cast<unsigned char>(b)));
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// True when the XML declaration at the start of `head` names UTF-16 (or
// UCS-2) while `head` holds no 0 byte: text decoded to UTF-8 already.
bool DeclaresUtf16ButIsNot(std::string_view head) {
  // Markup really in UTF-16 has a 0 byte in each ASCII character, so one found here leaves the
  // decoding to expat.
  if (head.find('\0') != std::string_view::npos) return false;
  head = DropByteOrderMark(head);
  if (!StartsWithNoCase(head, "<?xml")) return false;
  const std::string_view declaration = head.substr(0, head.find("?>"));
  const std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return false;
  // The 8 is the length of "encoding": from encoding="UTF-16" the rest is ="UTF-16", and the text
  // after the first quote is compared by its start, so UTF-16LE matches too.
  std::string_view rest = declaration.substr(at + 8);
  const std::size_t quote = rest.find_first_of("\"'");
  if (quote == std::string_view::npos) return false;
  rest = rest.substr(quote + 1);
  return StartsWithNoCase(rest, "UTF-16") || StartsWithNoCase(rest, "UTF16") || StartsWithNoCase(rest, "UCS-2");
}

// One pass over one document: Run feeds blocks to expat through Parse, and expat calls back into
// Element, Text and End, which keep the stack of open elements and fill the values of the current
// record. Once stopped_ is set, the handlers do nothing more than note the event's place, so one
// fatal problem is reported and no further record is given.
class AdxReader {
 public:
  AdxReader(ByteSource& source, const AdifFieldSet& fields, AdifRecordSink& sink)
      : source_(source), fields_(fields), sink_(sink) {
    values_.resize(fields.size());
    // A plain array, since AdifRecord::given points to bool and std::vector<bool> has no such
    // storage.
    given_.reset(new bool[fields.size()]());
    for (std::string& value : values_) value.reserve(kAdifMaxValue);
  }
  ~AdxReader() {
    // The parser is still null when the source failed before the declaration bytes were gathered.
    if (parser_ != nullptr) XML_ParserFree(parser_);
  }
  AdxReader(const AdxReader&) = delete;
  AdxReader& operator=(const AdxReader&) = delete;

  // The first blocks are gathered before the parser is made, because its encoding must be chosen
  // before any byte is parsed. When the source fails, the input is not closed with a final parse,
  // so the failure is not also reported as broken XML.
  AdifReadSummary Run() {
    std::string head;
    bool ended = false;
    while (!ended && head.size() < kDeclarationBytes) {
      std::string_view block;
      if (FileResult read = source_.Next(block); !read) {
        summary_.read = read;
        return summary_;
      }
      if (block.empty()) {
        ended = true;
      } else {
        head.append(block);
      }
    }
    // A document shorter than kDeclarationBytes is complete in head; ended then makes this the
    // final parse, and the loop below is not entered.
    if (!MakeParser(DeclaresUtf16ButIsNot(head)) || !Parse(head, ended)) return summary_;
    while (!ended) {
      std::string_view block;
      if (FileResult read = source_.Next(block); !read) {
        summary_.read = read;
        return summary_;
      }
      // The empty block at the end is still parsed, as the final one, so that expat can report
      // elements left open.
      ended = block.empty();
      if (!Parse(block, ended)) break;
    }
    return summary_;
  }

 private:
  enum class Kind : std::uint8_t { kOther, kRecord, kField, kSkipped };
  struct Open {
    Kind kind;
    std::size_t field;  // of fields_, for kField
  };

  bool MakeParser(bool utf8) {
    // A name given here overrides the document's declaration; with nullptr expat goes by the
    // byte-order mark and the declaration.
    parser_ = XML_ParserCreate(utf8 ? "UTF-8" : nullptr);
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &AdxReader::OnStart, &AdxReader::OnEnd);
    XML_SetCharacterDataHandler(parser_, &AdxReader::OnText);
    // Comments, processing instructions and the like have no handler of their own; taking them
    // here moves eventEnd_ past them, so they do not count towards the token limit in Parse.
    XML_SetDefaultHandlerExpand(parser_, &AdxReader::OnOther);
    XML_SetEntityDeclHandler(parser_, &AdxReader::OnEntity);
    XML_SetUnknownEncodingHandler(parser_, &UnknownEncoding, nullptr);
    return true;
  }

  // Feeds `bytes` to expat; false once reading has stopped.
  bool Parse(std::string_view bytes, bool final) {
    if (stopped_) return false;
    const XML_Status status = XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), final ? 1 : 0);
    fed_ += bytes.size();
    if (status == XML_STATUS_ERROR) {
      // A handler that stopped the parser also makes XML_Parse return an error, but its problem
      // has been given already.
      if (!stopped_) {
        const XML_Error code = XML_GetErrorCode(parser_);
        // Expat counts columns from 0.
        Stop(XML_GetCurrentLineNumber(parser_), XML_GetCurrentColumnNumber(parser_) + 1,
             std::string("not well-formed XML (") + XML_ErrorString(code) + ")");
      }
      return false;
    }
    // Bytes fed beyond the last event belong to a token expat is still holding. With 3,000,000 fed
    // and the last event ending at 1,900,000, the 1,100,000 pending exceed the 1,048,576 allowed.
    if (fed_ - eventEnd_ > kAdxMaxToken) {
      Stop(eventLine_, 0, "an XML token longer than " + GroupedNumber(kAdxMaxToken) + " bytes");
      return false;
    }
    return !final;
  }

  // Reading ends at `line` (and `column` from 1, 0 when not known) for `why`.
  void Stop(std::uint64_t line, std::uint64_t column, const std::string& why) {
    stopped_ = true;
    InputPlace where;
    where.line = line;
    std::string message = why;
    if (column != 0) message += " at column " + std::to_string(column);
    message += "; nothing after it is read";
    // An open record is never handed out, as only End calls Record, though summary_.records has
    // counted it.
    if (recordDepth_ != 0) message += ", the record open there skipped";
    sink_.Problem(where, true, message);
  }

  void Event() {
    eventEnd_ = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_)) +
                static_cast<std::uint64_t>(XML_GetCurrentByteCount(parser_));
    eventLine_ = XML_GetCurrentLineNumber(parser_);
  }

  // Stop comes first so that stopped_ is set when Parse sees the error status, and for callbacks
  // expat may still make after XML_StopParser.
  void StopInHandler(const std::string& why) {
    Stop(XML_GetCurrentLineNumber(parser_), 0, why);
    XML_StopParser(parser_, XML_FALSE);
  }

  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char**) {
    static_cast<AdxReader*>(self)->Element(name);
  }
  static void XMLCALL OnEnd(void* self, const XML_Char*) { static_cast<AdxReader*>(self)->End(); }
  static void XMLCALL OnText(void* self, const XML_Char* text, int size) {
    static_cast<AdxReader*>(self)->Text(std::string_view(text, static_cast<std::size_t>(size)));
  }
  static void XMLCALL OnOther(void* self, const XML_Char*, int) { static_cast<AdxReader*>(self)->Event(); }
  static void XMLCALL OnEntity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) {
    AdxReader& reader = *static_cast<AdxReader*>(self);
    if (!reader.stopped_) reader.StopInHandler("the document declares an entity, which ADX never needs");
  }

  void Element(std::string_view name) {
    Event();
    if (stopped_) return;
    if (open_.size() >= kAdxMaxDepth) {
      StopInHandler("elements nested deeper than " + std::to_string(kAdxMaxDepth));
      return;
    }
    Open element{Kind::kOther, 0};
    if (recordDepth_ == 0) {
      if (EqualsNoCase(name, "RECORD")) {
        element.kind = Kind::kRecord;
        // The size open_ will have once this element is pushed. Inside ADX and RECORDS it is 2
        // here, so recordDepth_ becomes 3; a child of the record then finds open_.size() equal to
        // 3, while deeper elements find 4 or more and stay kOther.
        recordDepth_ = open_.size() + 1;
        recordLine_ = XML_GetCurrentLineNumber(parser_);
        ++summary_.records;
        for (std::size_t f = 0; f < fields_.size(); ++f) {
          given_[f] = false;
          values_[f].clear();
        }
      }
    } else if (open_.size() == recordDepth_) {
      for (std::size_t f = 0; f < fields_.size(); ++f) {
        if (!EqualsNoCase(name, fields_[f])) continue;
        // An empty element counts as given too. The repeated one is marked kSkipped so that its
        // text is not appended to the first value.
        if (given_[f]) {
          element.kind = Kind::kSkipped;
          sink_.Problem(RecordPlace(), false, std::string(fields_[f]) + " given again in the record; the first kept");
        } else {
          given_[f] = true;
          element = {Kind::kField, f};
        }
        break;
      }
    }
    // Ignored elements are pushed as well, since End pops one entry for each end tag.
    open_.push_back(element);
  }

  void End() {
    Event();
    if (stopped_ || open_.empty()) return;
    const Open element = open_.back();
    open_.pop_back();
    if (element.kind == Kind::kRecord) {
      recordDepth_ = 0;
      AdifRecord record;
      record.where = RecordPlace();
      record.values = values_.data();
      record.given = given_.get();
      sink_.Record(record);
    }
  }

  // Expat may deliver the text of one element in several pieces, so it is appended. Only text
  // directly inside the field counts; that of an element nested in it is dropped.
  void Text(std::string_view text) {
    Event();
    if (stopped_ || open_.empty()) return;
    const Open& element = open_.back();
    if (element.kind != Kind::kField) return;
    std::string& value = values_[element.field];
    // With 60 bytes held and 10 arriving, 4 are appended, which keeps the value within its
    // reserved room.
    if (value.size() < kAdifMaxValue) value.append(text.substr(0, kAdifMaxValue - value.size()));
  }

  InputPlace RecordPlace() const {
    InputPlace where;
    where.line = recordLine_;
    return where;
  }

  ByteSource& source_;
  const AdifFieldSet& fields_;
  AdifRecordSink& sink_;
  AdifReadSummary summary_;
  std::vector<std::string> values_;
  std::unique_ptr<bool[]> given_;
  XML_Parser parser_ = nullptr;
  bool stopped_ = false;
  std::uint64_t fed_ = 0;        // bytes given to expat
  std::uint64_t eventEnd_ = 0;   // the byte after the last event expat reported
  std::uint64_t eventLine_ = 1;  // the line of that event
  std::vector<Open> open_;       // the elements open, outermost first
  std::size_t recordDepth_ = 0;  // open_.size() inside the record being read, 0 outside any
  // Set at the start tag and kept until the next record, so End can still place the record after
  // clearing recordDepth_.
  std::uint64_t recordLine_ = 0;
};

}  // namespace

AdifReadSummary ReadAdxRecords(ByteSource& source, const AdifFieldSet& fields, AdifRecordSink& sink) {
  return AdxReader(source, fields, sink).Run();
}

ReaderSummary ReadAdxLog(ByteSource& source, StationSink& sink) { return ReadAdifStations(source, ReadAdxRecords, sink); }

}  // namespace vistrum

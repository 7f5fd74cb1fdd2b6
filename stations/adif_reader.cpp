// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/adif_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "stations/station_rules.hpp"
#include "text/dates.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// The fields the station reader reads, in the order of kStationFields.
enum StationField_ : std::size_t { kCall, kGrid, kGridExt, kDate, kTime, kVucc, kStationFieldCount };
constexpr std::string_view kStationFields[kStationFieldCount] = {"CALL",    "GRIDSQUARE", "GRIDSQUARE_EXT",
                                                                  "QSO_DATE", "TIME_ON",    "VUCC_GRIDS"};
constexpr std::size_t kOther = kAdifMaxFields;

// Characters of a name kept for matching and messages; a longer name is
// one the reader does not know.
constexpr std::size_t kNameKept = 32;
// Bytes of a specifier kept for a message about it.
constexpr std::size_t kTagKept = 48;
// Digits of a LENGTH: more would not fit 64 bits.
constexpr std::size_t kMaxDigits = 18;
constexpr std::size_t kMaxTypeChars = 4;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Bytes a field name may hold: printable ASCII but for , : < > { }.
struct NameTable {
  bool allowed[256] = {};
  constexpr NameTable() {
    for (int c = 0x21; c <= 0x7E; ++c) allowed[c] = true;
    for (const char c : std::string_view(",:<>{}")) allowed[static_cast<unsigned char>(c)] = false;
  }
};
constexpr NameTable kNameChars;

bool IsNameChar(char c) { return kNameChars.allowed[static_cast<unsigned char>(c)]; }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class AdifReader {
 public:
  AdifReader(ByteSource& source, const AdifFieldSet& fields, AdifRecordSink& sink)
      : source_(source), fields_wanted_(fields), sink_(sink) {
    for (std::size_t f = 0; f < fields.size(); ++f) {
      values_[f].reserve(kAdifMaxValue);
      const std::size_t size = fields[f].size();
      if (size < byLength_.size()) byLength_[size].push_back(static_cast<std::uint8_t>(f));
    }
    text_.reserve(kTagKept);
  }

  AdifReadSummary Run() {
    for (;;) {
      std::string_view block;
      if (FileResult read = source_.Next(block); !read) {
        summary_.read = read;
        return summary_;
      }
      if (block.empty()) break;
      Feed(block);
      base_ += block.size();
    }
    Finish();
    return summary_;
  }

 private:
  enum class State { kStart, kText, kName, kLength, kType, kValue };

  // One block through the states; each state reads from `p` and returns
  // where it stopped (the block's end, or the byte that changes the state).
  void Feed(std::string_view b) {
    const char* const data = b.data();
    const std::size_t n = b.size();
    std::size_t p = 0;
    while (p < n) {
      switch (state_) {
        case State::kStart: p = Start(data, p); break;
        case State::kText: p = BetweenFields(data, p, n); break;
        case State::kName: p = FieldName(data, p, n); break;
        case State::kLength: p = FieldLength(data, p, n); break;
        case State::kType: p = FieldType(data, p, n); break;
        case State::kValue: p = FieldValue(data, p, n); break;
      }
    }
  }

  // Before the first byte that is no byte-order mark and no white space:
  // a "<" there begins the records, anything else a header.
  std::size_t Start(const char* data, std::size_t p) {
    const char c = data[p];
    const std::uint64_t at = base_ + p;
    if (bomMatch_ && at < kByteOrderMark.size() && c == kByteOrderMark[at]) return p + 1;
    bomMatch_ = false;
    if (IsWhite(c)) return p + 1;
    inHeader_ = c != '<';
    state_ = State::kText;
    return p;
  }

  // The text between fields, up to the next "<".
  std::size_t BetweenFields(const char* data, std::size_t p, std::size_t n) {
    // Most text between fields is a space or a line end: look at a few
    // bytes before asking memchr.
    std::size_t end = p;
    const std::size_t quick = std::min(n, p + 8);
    while (end < quick && data[end] != '<') ++end;
    if (end == quick && end < n) {
      const void* lt = std::memchr(data + end, '<', n - end);
      end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - data) : n;
    }
    if (!inHeader_ && !textWarned_ && end > p) Text(std::string_view(data + p, end - p), base_ + p);
    if (end == n) return n;
    p = end;
    if (!text_.empty()) EndText();
    if (const std::size_t next = WholeField(data, p, n); next != p) return next;
    BeginSpecifier(base_ + p);
    state_ = State::kName;
    return p + 1;
  }

  // A specifier's NAME, then ":" or ">".
  std::size_t FieldName(const char* data, std::size_t p, std::size_t n) {
    // Locals, so that the stores into name_ need not be read back.
    const std::size_t start = p;
    std::size_t size = nameSize_;
    for (; p < n && IsNameChar(data[p]); ++p, ++size) {
      if (size < kNameKept) name_[size] = UpperCaseChar(data[p]);
    }
    nameSize_ = size;
    KeepTag(data + start, p - start);
    if (p == n) return p;
    if (data[p] == ':' && nameSize_ != 0) {
      KeepTag(data + p++, 1);
      state_ = State::kLength;
    } else if (data[p] == '>' && nameSize_ != 0) {
      KeepTag(data + p++, 1);
      EndSpecifier(false);
    } else {
      Malformed(data[p], "is not a field specifier <NAME:LENGTH>");
    }
    return p;
  }

  // A specifier's LENGTH, then ":" or ">".
  std::size_t FieldLength(const char* data, std::size_t p, std::size_t n) {
    const std::size_t start = p;
    std::uint64_t length = length_;
    std::size_t digits = digits_;
    for (; p < n && IsAsciiDigit(data[p]) && digits < kMaxDigits; ++p, ++digits) {
      length = length * 10 + static_cast<std::uint64_t>(data[p] - '0');
    }
    length_ = length;
    digits_ = digits;
    KeepTag(data + start, p - start);
    if (p == n) return p;
    if (digits_ == 0) {
      Malformed(data[p], "is not a field specifier: no length after \":\"");
    } else if (IsAsciiDigit(data[p])) {
      Malformed(data[p], "is not a field specifier: a length of more than 18 digits");
    } else if (data[p] == ':') {
      KeepTag(data + p++, 1);
      typeChars_ = 0;
      state_ = State::kType;
    } else if (data[p] == '>') {
      KeepTag(data + p++, 1);
      EndSpecifier(true);
    } else {
      Malformed(data[p], "is not a field specifier <NAME:LENGTH>");
    }
    return p;
  }

  // A specifier's TYPE, then ">".
  std::size_t FieldType(const char* data, std::size_t p, std::size_t n) {
    const std::size_t start = p;
    while (p < n && IsAsciiLetter(data[p]) && typeChars_ < kMaxTypeChars) {
      ++typeChars_;
      ++p;
    }
    KeepTag(data + start, p - start);
    if (p == n) return p;
    if (data[p] == '>') {
      KeepTag(data + p++, 1);
      EndSpecifier(true);
    } else {
      Malformed(data[p], "is not a field specifier <NAME:LENGTH:TYPE>");
    }
    return p;
  }

  // The LENGTH bytes of a value, kept up to kAdifMaxValue for a wanted field.
  std::size_t FieldValue(const char* data, std::size_t p, std::size_t n) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, n - p));
    if (target_ != nullptr && target_->size() < kAdifMaxValue) {
      target_->append(data + p, std::min(take, kAdifMaxValue - target_->size()));
    }
    remaining_ -= take;
    if (remaining_ == 0) state_ = State::kText;
    return p + take;
  }

  // The common case at a "<" (data[at]): a whole, well-formed specifier,
  // and its value, inside the block. Reads them as the states of Feed would
  // and returns the position after them; returns `at` when they are cut by
  // the end of the block or not well formed, for the states to read.
  std::size_t WholeField(const char* data, std::size_t at, std::size_t n) {
    // The name goes into name_ as it is scanned; the slow path writes it
    // again when this one gives up.
    std::size_t q = at + 1;
    std::size_t size = 0;
    for (; q < n && IsNameChar(data[q]); ++q, ++size) {
      if (size < kNameKept) name_[size] = UpperCaseChar(data[q]);
    }
    if (q == n || size == 0) return at;
    std::uint64_t length = 0;
    std::size_t digits = 0;
    const bool hasLength = data[q] == ':';
    if (hasLength) {
      for (++q; q < n && IsAsciiDigit(data[q]) && digits < kMaxDigits; ++q, ++digits) {
        length = length * 10 + static_cast<std::uint64_t>(data[q] - '0');
      }
      if (q == n || digits == 0) return at;
      if (data[q] == ':') {
        std::size_t type = 0;
        for (++q; q < n && IsAsciiLetter(data[q]) && type < kMaxTypeChars; ++q, ++type) {
        }
        if (q == n) return at;
      }
    }
    if (data[q] != '>') return at;
    ++q;
    if (hasLength && length > n - q) return at;

    BeginSpecifier(base_ + at);
    nameSize_ = size;
    KeepTag(data + at + 1, q - at - 1);
    length_ = length;
    digits_ = digits;
    EndSpecifier(hasLength);
    if (state_ == State::kValue) {
      const auto take = static_cast<std::size_t>(remaining_);
      if (target_ != nullptr && target_->size() < kAdifMaxValue) {
        target_->append(data + q, std::min(take, kAdifMaxValue - target_->size()));
      }
      remaining_ = 0;
      state_ = State::kText;
      q += take;
    }
    return q;
  }

  InputPlace RecordPlace() const {
    InputPlace where;
    where.record = records_ + 1;
    where.byte = recordStart_;
    return where;
  }
  InputPlace HeaderPlace() const {
    InputPlace where;
    where.byte = tagStart_;
    return where;
  }

  std::string_view Name() const { return {name_, nameSize_ < kNameKept ? nameSize_ : kNameKept}; }

  // Bytes of the specifier being read, kept for a message about it.
  void KeepTag(const char* bytes, std::size_t size) {
    const std::size_t room = kTagKept - tagSize_;
    if (size > room) size = room;
    std::memcpy(tag_ + tagSize_, bytes, size);
    tagSize_ += size;
  }
  std::string_view Tag() const { return {tag_, tagSize_}; }

  void BeginSpecifier(std::uint64_t at) {
    tagStart_ = at;
    if (!inHeader_ && !recordOpen_) {
      recordOpen_ = true;
      recordStart_ = at;
    }
    nameSize_ = 0;
    length_ = 0;
    digits_ = 0;
    tag_[0] = '<';
    tagSize_ = 1;
  }

  // A piece of the text between the specifiers of a record (or before its
  // first one), beginning at byte `at`: its first bytes from the first one
  // that is not white space are kept for a message, in case it holds ">".
  void Text(std::string_view piece, std::uint64_t at) {
    if (text_.empty()) {
      std::size_t start = 0;
      while (start < piece.size() && IsWhite(piece[start])) ++start;
      if (start == piece.size()) return;
      piece.remove_prefix(start);
      textStart_ = at + start;
    }
    if (text_.size() < kTagKept) text_.append(piece.substr(0, kTagKept - text_.size()));
    if (piece.find('>') != std::string_view::npos) textHasGt_ = true;
  }

  // The end of a text between specifiers: a warning, once a record, when it
  // held ">".
  void EndText() {
    if (text_.empty()) return;
    if (textHasGt_ && !textWarned_) {
      if (!recordOpen_) {
        recordOpen_ = true;
        recordStart_ = textStart_;
      }
      textWarned_ = true;
      const std::string_view shown = TrimBlanks(text_, " \t\r\n");
      Warning(RecordPlace(), "text " + Quoted(shown) +
                                      " between fields ignored (a field specifier without its \"<\"?)");
    }
    text_.clear();
    textHasGt_ = false;
  }

  // The byte `c` does not continue the specifier begun: report it and read
  // on from `c` as text between fields.
  void Malformed(char c, const char* what) {
    std::string shown(Tag());
    if (shown.size() < kTagKept) shown += c;
    Broken(Quoted(shown) + " " + what + "; ignored");
    state_ = State::kText;
  }

  // A specifier that is none: in the header, whose text is free, a
  // warning; in a record an error.
  void Broken(const std::string& message) {
    if (inHeader_) {
      Warning(HeaderPlace(), message);
    } else {
      Error(RecordPlace(), message);
    }
  }

  // The wanted field a name names, by its length first: most names read
  // are of no wanted length.
  std::size_t Lookup() const {
    if (nameSize_ >= byLength_.size()) return kOther;
    const std::string_view name(name_, nameSize_);
    for (const std::uint8_t f : byLength_[nameSize_]) {
      if (name == fields_wanted_[f]) return f;
    }
    return kOther;
  }

  void Error(const InputPlace& where, std::string message) { sink_.Problem(where, true, std::move(message)); }
  void Warning(const InputPlace& where, std::string message) { sink_.Problem(where, false, std::move(message)); }

  void EndSpecifier(bool hasLength) {
    state_ = State::kText;
    const std::string_view name = Name();
    if (name == "EOR") {
      EndRecord();
      return;
    }
    if (name == "EOH") {
      EndHeader();
      return;
    }
    if (!hasLength) {
      Broken(Quoted(Tag()) + " is not a field specifier: it has no length; ignored");
      return;
    }
    target_ = nullptr;
    remaining_ = length_;
    if (remaining_ != 0) state_ = State::kValue;
    if (inHeader_) return;
    ++fields_;
    const std::size_t f = Lookup();
    if (f == kOther) return;
    if (have_[f]) {
      Warning(RecordPlace(), std::string(fields_wanted_[f]) + " given again in the record; the first kept");
      return;
    }
    have_[f] = true;
    target_ = &values_[f];
  }

  void EndHeader() {
    if (inHeader_) {
      inHeader_ = false;
    } else if (!sawEoh_ && records_ == 0) {
      // A file that begins with "<": what came before was a header of
      // specifiers only.
      ClearRecord();
    } else {
      Warning(RecordPlace(), "<EOH> after the header ignored");
      if (fields_ == 0) recordOpen_ = false;
    }
    sawEoh_ = true;
  }

  void ClearRecord() {
    recordOpen_ = false;
    textWarned_ = false;
    fields_ = 0;
    for (std::size_t f = 0; f < fields_wanted_.size(); ++f) {
      have_[f] = false;
      values_[f].clear();
    }
  }

  void EndRecord() {
    if (inHeader_) {
      if (!eorInHeaderWarned_) {
        eorInHeaderWarned_ = true;
        Warning(HeaderPlace(), "<EOR> in the header, before any <EOH>; ignored");
      }
      return;
    }
    const InputPlace where = RecordPlace();
    ++records_;
    ++summary_.records;
    AdifRecord record;
    record.where = where;
    record.values = values_.data();
    record.given = have_.data();
    sink_.Record(record);
    ClearRecord();
  }

  void Finish() {
    if (state_ == State::kText) EndText();
    std::string cut;
    if (state_ == State::kName || state_ == State::kLength || state_ == State::kType) {
      cut = "field specifier " + Quoted(Tag()) + " cut off by the end of the file";
    } else if (state_ == State::kValue) {
      cut = "the value of " + Quoted(Name()) + " (" + Counted(length_, "byte") + ") runs past the end of the file";
    }
    if (inHeader_) {
      if (!cut.empty()) Warning(HeaderPlace(), cut);
      InputPlace start;
      Error(start, "no <EOH> ends the header the file begins with; no records read");
      return;
    }
    if (!recordOpen_) return;
    if (fields_ == 0 && cut.empty()) return;  // only a stray marker or a broken specifier, reported already
    ++summary_.records;
    Error(RecordPlace(), (cut.empty() ? std::string("no <EOR> after the last record") : cut) + "; record skipped");
  }

  ByteSource& source_;
  const AdifFieldSet& fields_wanted_;
  AdifRecordSink& sink_;
  AdifReadSummary summary_;
  // For each name length, the wanted fields of that length.
  std::array<std::vector<std::uint8_t>, kNameKept + 1> byLength_;

  State state_ = State::kStart;
  std::uint64_t base_ = 0;  // offset of the block being read
  bool bomMatch_ = true;
  bool inHeader_ = false;
  bool sawEoh_ = false;
  bool eorInHeaderWarned_ = false;

  // The specifier being read.
  std::uint64_t tagStart_ = 0;
  char name_[kNameKept] = {};
  std::size_t nameSize_ = 0;
  std::uint64_t length_ = 0;
  std::size_t digits_ = 0;
  std::size_t typeChars_ = 0;
  char tag_[kTagKept] = {};
  std::size_t tagSize_ = 0;
  // The value being read, and how much of it is left.
  std::string* target_ = nullptr;
  std::uint64_t remaining_ = 0;

  // The record being read.
  std::uint64_t records_ = 0;  // records ended
  bool recordOpen_ = false;
  std::uint64_t recordStart_ = 0;
  std::uint64_t fields_ = 0;
  bool textWarned_ = false;
  // The text between specifiers being read: its first bytes, where they
  // begin, and whether it holds ">".
  std::string text_;
  std::uint64_t textStart_ = 0;
  bool textHasGt_ = false;
  std::array<bool, kAdifMaxFields> have_{};
  std::array<std::string, kAdifMaxFields> values_;
};

// The station reader over the records: one sighting per record with a
// sound call sign.
class AdifStations final : public AdifRecordSink {
 public:
  explicit AdifStations(StationSink& sink) : out_(sink, summary_, "record") {}

  ReaderSummary Run(ByteSource& source, AdifRecordReader reader) {
    static const AdifFieldSet kFields(std::begin(kStationFields), std::end(kStationFields));
    const AdifReadSummary read = reader(source, kFields, *this);
    summary_.items = read.records;
    summary_.read = read.read;
    return summary_;
  }

  void Problem(const InputPlace& where, bool error, std::string message) override {
    if (error) {
      out_.Error(where, std::move(message));
    } else {
      out_.Warning(where, std::move(message));
    }
  }

  void Record(const AdifRecord& record) override {
    if (!record.given[kCall]) {
      out_.Error(record.where, "no CALL; record skipped");
      return;
    }
    StationField grid{kStationFields[kGrid], Grid(record)};
    // A rover on a grid line gives VUCC_GRIDS instead: its first square
    // stands for the QSO, as a square.
    if (grid.text.empty() && record.given[kVucc]) {
      const std::string_view squares = TrimBlanks(record.values[kVucc], " ");
      grid = {kStationFields[kVucc], TrimBlanks(squares.substr(0, squares.find(',')), " ").substr(0, 4)};
    }
    const std::uint64_t when = When(record);
    out_.Offer(record.where, {kStationFields[kCall], TrimBlanks(record.values[kCall], " ")}, grid, {}, when,
               Evidence::kSeen);
  }

 private:
  // GRIDSQUARE, made longer by a GRIDSQUARE_EXT that fits it.
  std::string_view Grid(const AdifRecord& record) {
    const std::string_view grid = TrimBlanks(record.values[kGrid], " ");
    const std::string_view ext = TrimBlanks(record.values[kGridExt], " ");
    if (ext.empty()) return grid;
    CheckedLocator checked;
    if (grid.size() == 8) {
      combined_.assign(grid);
      combined_.append(ext);
      if (CheckLocator(combined_, checked) || !CheckLocator(grid, checked)) return combined_;
    }
    out_.Warning(record.where, "GRIDSQUARE_EXT " + Quoted(ext) + " does not make GRIDSQUARE " + Quoted(grid) +
                                   " a 10- or 12-character locator; ignored");
    return grid;
  }

  std::uint64_t When(const AdifRecord& record) {
    if (!record.given[kDate]) return 0;
    const std::string_view date = TrimBlanks(record.values[kDate], " ");
    const std::uint64_t when = AdifWhen(date, record.given[kTime] ? TrimBlanks(record.values[kTime], " ") : "");
    if (when == 0) {
      out_.Warning(record.where, "QSO_DATE " + Quoted(date) + " is not a date YYYYMMDD; the QSO is undated");
      return 0;
    }
    if (record.given[kTime] && !AdifTimeIsSound(TrimBlanks(record.values[kTime], " "))) {
      out_.Warning(record.where, "TIME_ON " + Quoted(TrimBlanks(record.values[kTime], " ")) +
                                     " is not a time HHMM or HHMMSS; the QSO is dated by its day");
    }
    return when;
  }

  ReaderSummary summary_;
  StationOutput out_;
  std::string combined_;
};

}  // namespace

AdifReadSummary ReadAdifRecords(ByteSource& source, const AdifFieldSet& fields, AdifRecordSink& sink) {
  return AdifReader(source, fields, sink).Run();
}

ReaderSummary ReadAdifLog(ByteSource& source, StationSink& sink) {
  return AdifStations(sink).Run(source, ReadAdifRecords);
}

ReaderSummary ReadAdifStations(ByteSource& source, const AdifRecordReader& read, StationSink& sink) {
  return AdifStations(sink).Run(source, read);
}

bool AdifTimeIsSound(std::string_view time) {
  const long hh = time.size() == 4 || time.size() == 6 ? ReadDigits(time, 2) : -1;
  const long mm = ReadDigits(time.substr(std::min<std::size_t>(2, time.size())), 2);
  const long ss = time.size() == 6 ? ReadDigits(time.substr(4), 2) : 0;
  return hh >= 0 && hh <= 23 && mm >= 0 && mm <= 59 && ss >= 0 && ss <= 59;
}

std::uint64_t AdifWhen(std::string_view date, std::string_view time) {
  const std::uint64_t day = DayWhen(date);
  if (day == 0 || time.empty() || !AdifTimeIsSound(time)) return day;
  return day + static_cast<std::uint64_t>(ReadDigits(time, 2) * 100 + ReadDigits(time.substr(2), 2));
}

}  // namespace vistrum

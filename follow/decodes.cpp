// SPDX-License-Identifier: GPL-3.0-or-later
#include "follow/decodes.hpp"

#include <memory>
#include <vector>

#include "edi/edi_log.hpp"
#include "files/byte_source.hpp"
#include "radio/radio.hpp"
#include "stations/adif_reader.hpp"
#include "stations/adx_reader.hpp"
#include "stations/station_format.hpp"
#include "text/text.hpp"

namespace follow {
namespace {

using vistrum::FileResult;

// The last word of `text` (no trailing blanks) and the text before it.
std::pair<std::string_view, std::string_view> LastWord(std::string_view text) {
  const std::size_t blank = text.find_last_of(' ');
  if (blank == std::string_view::npos) return {text, std::string_view()};
  return {text.substr(blank + 1), vistrum::TrimBlanks(text.substr(0, blank), " ")};
}

// True for "?", "a1" to "a9" and "q0" to "q9", the words StationOfDecode drops from the end of a
// message before it looks for the square.
bool IsDecodingMark(std::string_view word) {
  if (word == "?") return true;
  if (word.size() != 2 || !vistrum::IsAsciiDigit(word[1])) return false;
  return (word[0] == 'a' && word[1] != '0') || word[0] == 'q';
}

// Letters, digits and '/' only, with at least one letter and one digit: "K1ABC/P" passes, while
// "CQ" (no digit), "73" (no letter) and an empty word fail.
bool LooksLikeCall(std::string_view word) {
  bool letter = false, digit = false;
  for (const char c : word) {
    if (vistrum::IsAsciiLetter(c)) {
      letter = true;
    } else if (vistrum::IsAsciiDigit(c)) {
      digit = true;
    } else if (c != '/') {
      return false;
    }
  }
  return letter && digit;
}

// A band name as EdiBandName gives it, or "" for every other.
std::string Region1Band(const std::string& name) { return vistrum::EdiIsRegion1Band(name) ? name : std::string(); }

// The squares of one ADIF or ADX record.
class AdifSquares : public vistrum::AdifRecordSink {
 public:
  // Record reads the values by their position in this list, so a change of the order here must be
  // made there too.
  static const vistrum::AdifFieldSet& Fields() {
    static const vistrum::AdifFieldSet kFields = {"GRIDSQUARE", "VUCC_GRIDS", "BAND", "FREQ"};
    return kFields;
  }
  explicit AdifSquares(WorkedSquares& worked) : worked_(worked) {}

  void Record(const vistrum::AdifRecord& record) override {
    const std::string band(vistrum::TrimBlanks(record.values[2]));
    const std::string freq(vistrum::TrimBlanks(record.values[3]));
    std::string name = vistrum::EdiBandName(band.empty() ? freq : band);
    // BAND goes first; FREQ decides only where BAND gave no Region 1 band. If neither does, the
    // name is empty and the square still counts for a question about any band.
    if (!vistrum::EdiIsRegion1Band(name) && !freq.empty()) name = vistrum::EdiBandName(freq);
    name = Region1Band(name);
    worked_.Add(name, vistrum::TrimBlanks(record.values[0]));
    std::string_view grids = record.values[1];
    // VUCC_GRIDS holds several squares parted by commas: "FN42,FN43" adds FN42, drops five
    // characters, then adds FN43. Add passes over a piece that is no square.
    while (!grids.empty()) {
      const std::size_t comma = grids.find(',');
      worked_.Add(name, vistrum::TrimBlanks(grids.substr(0, comma)));
      grids.remove_prefix(comma == std::string_view::npos ? grids.size() : comma + 1);
    }
  }
  void Problem(const vistrum::InputPlace&, bool, std::string) override {}

 private:
  WorkedSquares& worked_;
};

// The squares of an EDI log's QSOs, on its PBand.
class EdiSquares : public vistrum::EdiVisitor {
 public:
  explicit EdiSquares(WorkedSquares& worked) : worked_(worked) {}
  void Header(std::uint64_t, std::string_view key, std::string_view value) override {
    // The band stays in force for the QSOs that come after this header line; until a PBand is seen
    // it is empty.
    if (vistrum::EdiKeyIs(key, "PBand")) band_ = Region1Band(vistrum::EdiBandName(value));
  }
  void Qso(const vistrum::EdiQso& qso) override { worked_.Add(band_, qso[vistrum::kEdiReceivedWwl]); }
  void Problem(std::uint64_t, std::string) override {}

 private:
  WorkedSquares& worked_;
  std::string band_;
};

}  // namespace

// Works from the end of the message: "W9XYZ K1ABC R FN42 a1" loses the mark "a1", gives the square
// FN42, steps over the "R" and ends with the sender K1ABC. A message that does not fit this shape
// gives nullopt.
std::optional<Decoded> StationOfDecode(std::string_view message) {
  std::string_view text = vistrum::TrimBlanks(message, " ");
  auto [square, before] = LastWord(text);
  if (IsDecodingMark(square)) std::tie(square, before) = LastWord(before);
  // RR73 has the shape of a square but is the usual sign-off, so it must not count as a place.
  if (!radio::IsSquare4(square) || square == "RR73" || before.empty()) return std::nullopt;
  auto [sender, rest] = LastWord(before);
  if (sender == "R") sender = LastWord(rest).first;
  // The angle brackets around a hashed call are taken off; "<...>" leaves "...", which
  // LooksLikeCall then refuses.
  if (sender.size() > 2 && sender.front() == '<' && sender.back() == '>') sender = sender.substr(1, sender.size() - 2);
  if (!LooksLikeCall(sender)) return std::nullopt;
  return Decoded{std::string(sender), std::string(square)};
}

std::string BandOfHz(std::uint64_t hz) {
  std::string fraction = std::to_string(hz % 1000000);
  // The remainder is padded to six digits, or the zeros after the point would be lost: 1296065000
  // Hz leaves 65000, which becomes "065000" and so "1296.065000 MHz".
  fraction.insert(0, 6 - fraction.size(), '0');
  return Region1Band(vistrum::EdiBandName(std::to_string(hz / 1000000) + "." + fraction + " MHz"));
}

void WorkedSquares::Add(const std::string& band, std::string_view locator) {
  // Only the first four characters count, in upper case: "jo62qm" is kept as JO62. A shorter or
  // empty locator fails the test below and adds nothing.
  const std::string square = vistrum::UpperCaseText(locator.substr(0, 4));
  if (!radio::IsSquare4(square)) return;
  worked_.emplace(band, square);
  anyBand_.insert(square);
}

// Without a band, a square worked on any band counts. The square is compared as given, so it must
// be four characters in upper case, as Add stores it.
bool WorkedSquares::Worked(const std::optional<std::string>& band, std::string_view square) const {
  if (!band) return anyBand_.count(std::string(square)) != 0;
  return worked_.count({*band, std::string(square)}) != 0;
}

// Squares go straight into this object and nothing is cleared first, so several logs add up, and
// those added before a read failure stay.
FileResult WorkedSquares::ReadLog(const std::string& path) {
  std::unique_ptr<vistrum::FdSource> file;
  if (FileResult opened = vistrum::OpenInput(path, file); !opened) return opened;
  vistrum::StationInput in(*file);
  // The format is judged from the head of the content, not from the file's name, so Peek has to
  // come before Head.
  if (FileResult head = in.Peek(); !head) return head;
  const vistrum::StationFormat format = vistrum::DetectStationFormat(in.Head());
  switch (format) {
    case vistrum::StationFormat::kAdif: {
      AdifSquares sink(*this);
      return vistrum::ReadAdifRecords(in.Source(), AdifSquares::Fields(), sink).read;
    }
    case vistrum::StationFormat::kAdx: {
      AdifSquares sink(*this);
      return vistrum::ReadAdxRecords(in.Source(), AdifSquares::Fields(), sink).read;
    }
    case vistrum::StationFormat::kEdi: {
      EdiSquares visitor(*this);
      return vistrum::ReadEdiLog(in.Source(), visitor);
    }
    default: break;
  }
  return FileResult::Failure(in.Source().Name() + " is a " + vistrum::StationFormatName(format) +
                             ", not an ADIF, ADX or EDI log");
}

}  // namespace follow

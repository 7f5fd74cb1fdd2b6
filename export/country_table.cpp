// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/country_table.hpp"

#include <cstddef>

#include "files/line_reader.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// The longest line read: the longest entity lists some thousand calls.
constexpr std::size_t kMaxTableLine = 1 << 20;

// The n-th comma-separated field of `line` (from 0), or an empty view.
std::string_view CsvField(std::string_view line, std::size_t n) {
  // Too few commas give an empty field, so a short line fails the number test in Read.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return {};
    line.remove_prefix(comma + 1);
  }
  return line.substr(0, line.find(','));
}

// The prefix or call of an entry, without the overrides written after it.
std::string_view EntryName(std::string_view entry) {
  const std::size_t cut = entry.find_first_of("([<{~");
  return entry.substr(0, cut);
}

}  // namespace

// Clears the old table before reading, so a failed read leaves none of the earlier entries.
FileResult CountryTable::Read(ByteSource& source) {
  prefixes_.clear();
  calls_.clear();
  longestPrefix_ = 0;
  const FileResult read = ForEachLine(source, kMaxTableLine, [&](std::string_view line, std::uint64_t, bool tooLong) {
    if (tooLong) return;
    const std::string_view number = CsvField(line, 2);
    // Three digits at most keep std::stoi far inside the range of int.
    if (!IsDigits(number) || number.size() > 3) return;
    const int dxcc = std::stoi(std::string(number));
    if (dxcc <= 0) return;
    std::string_view list = TrimBlanks(CsvField(line, 9), "; \r");
    while (!list.empty()) {
      const std::size_t space = list.find(' ');
      const std::string_view entry = list.substr(0, space);
      list.remove_prefix(space == std::string_view::npos ? list.size() : space + 1);
      // Two spaces in a row give an empty entry, on which front() below must not be called.
      if (entry.empty()) continue;
      if (entry.front() == '=') {
        const std::string_view call = EntryName(entry.substr(1));
        // emplace keeps the number already there when a call or prefix is listed twice.
        if (!call.empty()) calls_.emplace(UpperCaseText(call), dxcc);
      } else {
        const std::string_view prefix = EntryName(entry);
        if (prefix.empty()) continue;
        prefixes_.emplace(UpperCaseText(prefix), dxcc);
        // Dxcc starts its search at this length, so a prefix longer than it would not be found.
        if (prefix.size() > longestPrefix_) longestPrefix_ = prefix.size();
      }
    }
  });
  if (!read) return read;
  // Exact calls alone do not make a table: one without a prefix fails too.
  if (prefixes_.empty()) return FileResult::Failure(source.Name() + " holds no country prefixes");
  return {};
}

int CountryTable::Dxcc(std::string_view call) const {
  // Looked up whole, before the split, so an entry such as DA0BHV/LH is found with its slash.
  if (const auto exact = calls_.find(std::string(call)); exact != calls_.end()) return exact->second;
  std::string_view part = call;
  if (const std::size_t slash = call.find('/'); slash != std::string_view::npos) {
    const std::string_view before = call.substr(0, slash);
    std::string_view after = call.substr(slash + 1);
    // Of several suffixes the first alone is judged: DL9XYZ/OZ/P gives OZ.
    after = after.substr(0, after.find('/'));
    const bool operating = after.size() <= 1 || after == "MM" || after == "AM" || after == "QRP";
    if (!before.empty() && before.size() < after.size()) {
      part = before;  // OZ/DL9XYZ: worked from OZ
    } else if (!operating && !IsDigits(after)) {
      part = after;  // DL9XYZ/OZ: worked from OZ
    } else {
      part = before;  // DL9XYZ/P, DL9XYZ/4: the call's own country
    }
  }
  // Tries the longest start first and drops one character at a time: with prefixes of up to 4
  // characters, DL9XYZ is looked up as DL9X, DL9, DL and D, and the first hit wins.
  for (std::size_t n = part.size() < longestPrefix_ ? part.size() : longestPrefix_; n > 0; --n) {
    if (const auto it = prefixes_.find(std::string(part.substr(0, n))); it != prefixes_.end()) return it->second;
  }
  return 0;
}

}  // namespace vistrum

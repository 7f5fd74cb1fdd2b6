// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/scp_reader.hpp"

#include "calldb/call_file.hpp"
#include "files/line_reader.hpp"
#include "stations/call_bytes.hpp"
#include "stations/station_rules.hpp"
#include "text/text.hpp"

namespace vistrum {

FileResult ReadScpCalls(ByteSource& source, const std::function<void(std::string_view call)>& take,
                        ScpSummary& summary) {
  summary = {};
  return ForEachLine(source, kMaxScpLine, [&](std::string_view line, std::uint64_t number, bool tooLong) {
    // Most lines are a call in capitals alone, given as they are.
    if (!tooLong && !line.empty() && line.size() <= kCallMax && number > 1 &&
        AreCallCharacters(CallBytesOf(line), line.size())) {
      ++summary.calls;
      return take(line);
    }
    const std::string_view whole = line;
    if (number == 1) line = DropByteOrderMark(line);
    line = TrimBlanks(line.substr(0, line.find('#')));
    if (line.empty() && !tooLong) return;
    // A call in capitals is given in place (a list is read at every
    // lookup); one with small letters from a copy in capitals.
    bool isCall = !tooLong && line.size() <= kCallMax, small = false;
    for (std::size_t i = 0; isCall && i < line.size(); ++i) {
      const char upper = UpperCaseChar(line[i]);
      small = small || upper != line[i];
      isCall = IsCallCharacter(upper);
    }
    char call[kCallMax];
    if (isCall && small) {
      for (std::size_t i = 0; i < line.size(); ++i) call[i] = UpperCaseChar(line[i]);
      line = std::string_view(call, line.size());
    }
    if (isCall) {
      ++summary.calls;
      take(line);
    } else if (summary.skipped++ == 0) {
      summary.firstSkippedLine = number;
      summary.firstSkipped = std::string(whole);
    }
  });
}

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// vistrum-cli qrb and nearest: distance and bearing between locators, and
// the narrowing of a square to a sub-square, for locators given as
// arguments or one pair a line on standard input (the batch modes).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.hpp"
#include "files/byte_source.hpp"
#include "files/file_result.hpp"
#include "radio/models.hpp"

namespace cli {

// The answer to one batch line, without its line end: true with the answer
// in `answer`, false with the problem there (a one-line text without the
// line number).
//  - qrb: "OWN OTHER" (two words between spaces or tabs, small letters
//    counting as capitals; OTHER may be a 4-character square, narrowed as
//    the window narrows it) -> "DISTANCE BEARING", the whole numbers of
//    radio::MeasurePath under `query`, which must not be refused.
//  - nearest: "SQUARE OWN" -> the narrowed 6-character locator.
bool QrbLine(std::string_view line, const radio::PathQuery& query, std::string& answer);
bool NearestLine(std::string_view line, std::string& answer);

// The outcome of a batch: status 0 when every line was answered, 1 when
// some line was an error; `read` fails when the input could not be read to
// its end (every line before the failure was answered).
struct BatchOutcome {
  int status = 0;
  vistrum::FileResult read;
};

// Answers each line of `source` in order, one output line for each input
// line through `emit`: the answer, or "error: line N: PROBLEM" (a line
// longer than kMaxLine is "line too long" whatever it holds, and costs no
// more memory than kMaxLine).
BatchOutcome RunBatch(vistrum::ByteSource& source, const std::function<bool(std::string_view, std::string&)>& answer,
                      const std::function<void(std::string_view)>& emit);

// The rows of qrb (--batch, --model, --long, --unit) and nearest
// (--batch) in vistrum-cli's table.
Command QrbCommand();
Command NearestCommand();

}  // namespace cli

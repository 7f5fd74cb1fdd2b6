// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON lines a tool writes (--json: one object a line), read by a real
// parser, nlohmann's (Debian's nlohmann-json3-dev): a test that sees JSON
// output passes it through here, so that no command can print JSON that a
// parser refuses, whatever the test compares byte for byte besides.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testing_support {

// Every line of `out` (a line end after each) as a JSON value, in order;
// a line that does not parse whole, or a last line without its line end,
// fails the test where it is called, naming the line.
inline std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> values;
  std::size_t from = 0;
  while (from < out.size()) {
    const std::size_t end = out.find('\n', from);
    if (end == std::string::npos) {
      ADD_FAILURE() << "JSON output ends without a line end: " << out.substr(from);
      break;
    }
    const std::string line = out.substr(from, end - from);
    nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_discarded()) {
      ADD_FAILURE() << "not JSON: " << line;
    } else {
      values.push_back(std::move(value));
    }
    from = end + 1;
  }
  return values;
}

}  // namespace testing_support

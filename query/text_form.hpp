// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The query form over plain strings.

#include <array>
#include <cstddef>
#include <string>

#include "query/query.hpp"

namespace vistrum {

// The nine texts held as plain strings: the form of the command-line tools,
// the tests and the fuzz targets.
struct TextForm : QueryForm {
  std::string entry;
  std::string own;
  std::array<std::string, 7> results;

  std::string EntryText() const override { return entry; }
  void SetEntryText(const std::string& text) override { entry = text; }
  std::string OwnWwlText() const override { return own; }
  void SetResultText(ResultLabel label, const std::string& text) override {
    results[static_cast<std::size_t>(label)] = text;
  }
  const std::string& Result(ResultLabel label) const { return results[static_cast<std::size_t>(label)]; }
};

}  // namespace vistrum

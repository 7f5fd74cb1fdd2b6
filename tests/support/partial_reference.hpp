// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The partial-call rules worked out the slow way, for the tests and the
// fuzz target to hold vistrum::MatchPartial against: every fragment one
// edit away is written out (each byte value in each place) and looked for
// in the call. Header only, so that the fuzz target can use it.

#include <optional>
#include <string>
#include <string_view>

#include "query/partial.hpp"

namespace testing_support {

inline std::optional<vistrum::PartialMatch> ReferencePartialMatch(std::string_view fragment, std::string_view call) {
  using vistrum::PartialMatch;
  if (fragment.size() < vistrum::kMinFragment) return std::nullopt;
  if (call.substr(0, fragment.size()) == fragment) return PartialMatch::kPrefix;
  if (call.find(fragment) != std::string_view::npos) return PartialMatch::kContains;
  if (fragment.size() < vistrum::kMinOneEditFragment) return std::nullopt;
  const std::string f(fragment);
  for (std::size_t i = 0; i <= f.size(); ++i) {
    // With one character left out, the whole call.
    if (i < f.size() && call == std::string(f).erase(i, 1)) return PartialMatch::kOneEdit;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      // With one character changed, somewhere in the call.
      if (i < f.size() && c != f[i]) {
        std::string changed = f;
        changed[i] = c;
        if (call.find(changed) != std::string_view::npos) return PartialMatch::kOneEdit;
      }
      // With one character more, somewhere in the call.
      if (call.find(std::string(f).insert(i, 1, c)) != std::string_view::npos) return PartialMatch::kOneEdit;
    }
  }
  return std::nullopt;
}

}  // namespace testing_support

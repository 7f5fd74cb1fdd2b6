// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The partial-call rules worked out the slow way, for the tests and the
// fuzz target to hold vistrum::MatchPartial against: every fragment one
// edit away is written out (each byte value in each place) and looked for
// in the call, a "?" of the fragment (or of one written out) standing for
// any byte. Header only, so that the fuzz target can use it.

#include <optional>
#include <string>
#include <string_view>

#include "query/partial.hpp"

namespace testing_support {

// Where `pattern` stands in `text` ("?" any byte), or npos.
inline std::size_t ReferenceFind(std::string_view text, std::string_view pattern) {
  for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    bool fits = true;
    for (std::size_t i = 0; fits && i < pattern.size(); ++i) fits = pattern[i] == '?' || pattern[i] == text[at + i];
    if (fits) return at;
  }
  return std::string_view::npos;
}

inline bool ReferenceEquals(std::string_view text, std::string_view pattern) {
  return text.size() == pattern.size() && ReferenceFind(text, pattern) == 0;
}

inline std::optional<vistrum::PartialMatch> ReferencePartialMatch(std::string_view fragment, std::string_view call) {
  using vistrum::PartialMatch;
  if (fragment.size() < vistrum::kMinFragment) return std::nullopt;
  const std::size_t at = ReferenceFind(call, fragment);
  if (at == 0) return PartialMatch::kPrefix;
  if (at != std::string_view::npos) return PartialMatch::kContains;
  if (fragment.size() < vistrum::kMinOneEditFragment) return std::nullopt;
  const std::string f(fragment);
  for (std::size_t i = 0; i <= f.size(); ++i) {
    // With one character left out, the whole call.
    if (i < f.size() && ReferenceEquals(call, std::string(f).erase(i, 1))) return PartialMatch::kOneEdit;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      // With one character changed, somewhere in the call.
      if (i < f.size() && c != f[i]) {
        std::string changed = f;
        changed[i] = c;
        if (ReferenceFind(call, changed) != std::string_view::npos) return PartialMatch::kOneEdit;
      }
      // With one character more, somewhere in the call.
      if (ReferenceFind(call, std::string(f).insert(i, 1, c)) != std::string_view::npos) return PartialMatch::kOneEdit;
    }
  }
  return std::nullopt;
}

}  // namespace testing_support

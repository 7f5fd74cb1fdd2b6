// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/near_calls.hpp"

#include "contest/cross_tables.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// The hash of `s` without its byte at `skip` (npos: none left out), of a
// group and a kind of key; never ~0.
std::uint64_t KeyHash(std::string_view s, std::size_t skip, std::uint32_t group, std::uint64_t kind) {
  const std::uint64_t h = cross_tables::Mix(cross_tables::Hash(s, skip, group) ^ kind);
  return h == ~std::uint64_t{0} ? 0 : h;
}

// True when `a` becomes `b` by swapping two neighbouring characters.
bool Swapped(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (i + 1 >= a.size() || a[i] != b[i + 1] || a[i + 1] != b[i]) return false;
  return a.substr(i + 2) == b.substr(i + 2);
}

}  // namespace

std::size_t CallSuffix(std::string_view call) {
  const auto is = [&](std::string_view suffix) {
    return call.size() > suffix.size() && call.substr(call.size() - suffix.size()) == suffix;
  };
  for (const std::string_view s : {"/MM", "/AM"}) {
    if (is(s)) return 3;
  }
  for (const std::string_view s : {"/P", "/M", "/A"}) {
    if (is(s)) return 2;
  }
  if (call.size() > 2 && call[call.size() - 2] == '/' && IsAsciiDigit(call.back())) return 2;
  return 0;
}

std::string_view CallBase(std::string_view call) { return call.substr(0, call.size() - CallSuffix(call)); }

bool NearCalls(std::string_view a, std::string_view b) {
  if (a == b) return false;
  return OneEditApart(a, b) || Swapped(a, b) || CallBase(a) == CallBase(b);
}

void NearKeys(std::string_view call, std::uint32_t group, std::vector<std::uint64_t>& keys) {
  keys.clear();
  for (std::size_t skip = 0; skip < call.size(); ++skip) keys.push_back(KeyHash(call, skip, group, 0));
  keys.push_back(KeyHash(call, std::string_view::npos, group, 0));
  keys.push_back(KeyHash(CallBase(call), std::string_view::npos, group, 1));
}

}  // namespace vistrum

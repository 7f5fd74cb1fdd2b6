// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pseudo-random call signs for benchmarks, header only. The generator
// takes the std::mt19937 it draws from, so a seed gives the same calls on
// every machine; the draws per call are part of the contract.

#include <cstdint>
#include <random>
#include <string>

namespace testing_support {

// Call signs of the common shapes: a prefix of one or two letters or a digit
// and a letter, a digit, a suffix of one to three letters, now and then
// "/P". Draws: the shape, its one or two characters, the digit, the suffix's
// length and letters, then the "/P" draw.
inline std::string RandomCall(std::mt19937& rng) {
  const auto letter = [&] { return static_cast<char>('A' + rng() % 26); };
  std::string call;
  switch (rng() % 3) {
    case 0:
      call += letter();
      break;
    case 1:
      call += letter();
      call += letter();
      break;
    default:
      call += static_cast<char>('1' + rng() % 9);
      call += letter();
      break;
  }
  call += static_cast<char>('0' + rng() % 10);
  for (std::uint32_t n = 1 + rng() % 3; n > 0; --n) call += letter();
  if (rng() % 16 == 0) call += "/P";
  return call;
}

}  // namespace testing_support

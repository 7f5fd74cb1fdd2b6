// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A call sign of at most 14 bytes as one 16-byte word, for readers that
// look at every call of a file at every lookup (MASTER.SCP lists, the
// scan of partial calls): each test of a whole call is a few instructions
// without a branch on its length, where a loop over its bytes would
// mispredict its end at almost every call. Header only, inline: the point
// is to leave no call behind.
//
// Lanes: a word holds 16 bytes; the call's bytes stand in the lanes its
// loader states, every other lane is 0. Compiled with GCC's vector
// extensions (GCC and Clang, on every target).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "calldb/call_file.hpp"

namespace vistrum {

typedef unsigned char CallBytes __attribute__((vector_size(16)));

namespace call_bytes_detail {

template <typename T>
T Load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// For each length 0..14, all ones in the lanes from `first` on for that many lanes.
template <std::size_t first>
const std::array<CallBytes, kCallMax + 1>& LaneMasks() {
  static const std::array<CallBytes, kCallMax + 1> masks = [] {
    std::array<CallBytes, kCallMax + 1> m{};
    for (std::size_t length = 0; length <= kCallMax; ++length) {
      for (std::size_t lane = first; lane < first + length; ++lane) m[length][lane] = 0xFF;
    }
    return m;
  }();
  return masks;
}

}  // namespace call_bytes_detail

// The first min(size, 14) bytes of `call` in lanes 0.., loaded from inside
// the view only (a view may end where readable memory ends), put together
// in registers: bytes written one by one and read back as one word would
// wait for the stores to drain. At most four lengths take their own loads.
inline CallBytes CallBytesOf(std::string_view call) {
  using call_bytes_detail::Load;
  const auto* p = reinterpret_cast<const unsigned char*>(call.data());
  const std::size_t n = call.size() < kCallMax ? call.size() : kCallMax;
  typedef std::uint64_t Words __attribute__((vector_size(16)));
  if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) {
    CallBytes bytes{};
    std::memcpy(&bytes, p, n);
    return bytes;
  }
  std::uint64_t low = 0, high = 0;
  if (n >= 8) {
    low = Load<std::uint64_t>(p);
    if (n > 8) high = Load<std::uint64_t>(p + n - 8) >> (8 * (16 - n));
  } else if (n >= 4) {
    low = Load<std::uint32_t>(p) | (std::uint64_t{Load<std::uint32_t>(p + n - 4)} >> (8 * (8 - n)) << 32);
  } else if (n > 0) {
    low = std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << (8 * (n / 2)) | std::uint64_t{p[n - 1]} << (8 * (n - 1));
  }
  return reinterpret_cast<CallBytes>(Words{low, high});
}

// A record's call, its min(length, 14) bytes in lanes 1.. (lane 0 is the
// length byte's place), loaded as one word from the record: the call field
// and the field after it are 16 bytes and more.
inline CallBytes CallBytesOf(const CallRecord& record) {
  static_assert(sizeof record.Call + sizeof record.WWL1 >= sizeof(CallBytes), "16 bytes from the call field");
  CallBytes bytes;
  std::memcpy(&bytes, record.Call, sizeof bytes);
  const std::size_t n = record.Call[0] < kCallMax ? record.Call[0] : kCallMax;
  return bytes & call_bytes_detail::LaneMasks<1>()[n];
}

// Whether any lane of `bytes` is `c` (not 0: the empty lanes are 0).
inline bool HoldsByte(CallBytes bytes, unsigned char c) {
  typedef std::uint64_t Words __attribute__((vector_size(16)));
  const Words same = reinterpret_cast<Words>(bytes == c);
  return (same[0] | same[1]) != 0;
}

// Whether lanes 0..n-1 (n at most 14) are each a call character
// (IsCallCharacter, station_rules.hpp: "A"-"Z", "/" and "0"-"9", the 11
// bytes 0x2F-0x39).
inline bool AreCallCharacters(CallBytes bytes, std::size_t n) {
  typedef std::uint64_t Words __attribute__((vector_size(16)));
  const CallBytes letter = reinterpret_cast<CallBytes>((bytes - static_cast<unsigned char>('A')) < 26);
  const CallBytes other = reinterpret_cast<CallBytes>((bytes - static_cast<unsigned char>('/')) < 11);
  const CallBytes lanes = call_bytes_detail::LaneMasks<0>()[n < kCallMax ? n : kCallMax];
  const Words missing = reinterpret_cast<Words>(~(letter | other) & lanes);
  return (missing[0] | missing[1]) == 0;
}

}  // namespace vistrum

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hash tables of the cross-check (contest/cross_check.cpp): calls
// interned as small ids, and 64-bit keys mapped to 32-bit values. Not a
// module interface: only the cross-check includes it.

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrum {
namespace cross_tables {

// Ids of calls fit in 24 bits, so that a band and two calls make one key.
constexpr std::uint32_t kIdBits = 24;
constexpr std::uint32_t kMaxIds = std::uint32_t{1} << kIdBits;

inline std::uint64_t Mix(std::uint64_t h) {
  h *= 0x9E3779B97F4A7C15u;
  return h ^ (h >> 29);
}

// FNV-1a over `s` without its byte at `skip` (npos: every byte), then
// `seed` folded in, mixed.
inline std::uint64_t Hash(std::string_view s, std::size_t skip, std::uint64_t seed) {
  std::uint64_t h = 14695981039346656037u;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != skip) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211u;
  }
  return Mix(h ^ (seed << 40));
}

// Open addressing from 64-bit keys (never kEmpty) to 32-bit values; grows
// at three quarters full.
class KeyMap {
 public:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  // The value for `key`, or nullptr.
  const std::uint32_t* Find(std::uint64_t key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (slots_[i].key == kEmpty) return nullptr;
    }
  }
  // The value for `key`, or `none`.
  std::uint32_t Get(std::uint64_t key, std::uint32_t none) const {
    const std::uint32_t* v = Find(key);
    return v == nullptr ? none : *v;
  }
  // The value for `key`, inserted as `value` when the key is new.
  std::uint32_t& Insert(std::uint64_t key, std::uint32_t value) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i].key == key) return slots_[i].value;
      if (slots_[i].key == kEmpty) {
        slots_[i] = {key, value};
        ++used_;
        return slots_[i].value;
      }
    }
  }
  void Reserve(std::size_t n) {
    while (slots_.size() * 3 < n * 4 + 4) Grow();
  }

 private:
  struct Slot {
    std::uint64_t key;
    std::uint32_t value;
  };
  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size(), Slot{kEmpty, 0});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.key == kEmpty) continue;
      std::size_t i = Mix(s.key) & mask;
      while (slots_[i].key != kEmpty) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Several 32-bit values per 64-bit key, the last added first.
class KeyChains {
 public:
  void Add(std::uint64_t key, std::uint32_t value) {
    if (entries_.size() >= kEnd) throw std::bad_alloc();
    std::uint32_t& head = heads_.Insert(key, kEnd);
    entries_.push_back({value, head});
    head = static_cast<std::uint32_t>(entries_.size() - 1);
  }
  // Calls f(value) for each value of `key`.
  template <typename F>
  void ForEach(std::uint64_t key, F&& f) const {
    for (std::uint32_t e = heads_.Get(key, kEnd); e != kEnd; e = entries_[e].next) f(entries_[e].value);
  }
  bool Empty() const { return entries_.empty(); }

 private:
  static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
  struct Entry {
    std::uint32_t value, next;
  };
  KeyMap heads_;
  std::vector<Entry> entries_;
};

// Texts given ids 0, 1, ... in order of first sight, kept in one arena.
class Interner {
 public:
  std::uint32_t Id(std::string_view s) {
    if ((ids_.size() + 1) * 4 > slots_.size() * 3) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(s, std::string_view::npos, 0) & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) {
        if (ids_.size() == limit_) throw std::bad_alloc();
        const auto id = static_cast<std::uint32_t>(ids_.size());
        ids_.push_back({arena_.size(), s.size()});
        arena_.append(s);
        slots_[i] = id + 1;
        return id;
      }
      if (Text(slot - 1) == s) return slot - 1;
    }
  }
  std::string_view Text(std::uint32_t id) const {
    return std::string_view(arena_).substr(ids_[id].first, ids_[id].second);
  }
  std::size_t Size() const { return ids_.size(); }
  void Limit(std::size_t n) { limit_ = n; }

 private:
  void Grow() {
    std::vector<std::uint32_t> old(slots_.empty() ? 64 : 2 * slots_.size(), 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint32_t slot : old) {
      if (slot == 0) continue;
      std::size_t i = Hash(Text(slot - 1), std::string_view::npos, 0) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }
  std::vector<std::uint32_t> slots_;  // id + 1, 0: empty
  std::vector<std::pair<std::size_t, std::size_t>> ids_;  // place and length in the arena
  std::string arena_;
  std::size_t limit_ = kMaxIds;
};

}  // namespace cross_tables
}  // namespace vistrum

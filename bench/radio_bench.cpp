// QrbQtf and NearestSubsquare on one fixed set of pseudo-random locators.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "radio/radio.hpp"

namespace {

std::string Locator(std::mt19937& rng) {
  std::string s(6, ' ');
  s[0] = static_cast<char>('A' + rng() % 18);
  s[1] = static_cast<char>('A' + rng() % 18);
  s[2] = static_cast<char>('0' + rng() % 10);
  s[3] = static_cast<char>('0' + rng() % 10);
  s[4] = static_cast<char>('A' + rng() % 24);
  s[5] = static_cast<char>('A' + rng() % 24);
  return s;
}

const std::vector<std::string>& Locators() {
  static const std::vector<std::string> all = [] {
    std::mt19937 rng(4096);
    std::vector<std::string> v;
    for (int i = 0; i < 8192; ++i) v.push_back(Locator(rng));
    return v;
  }();
  return all;
}

void BM_QrbQtf(benchmark::State& state) {
  const auto& l = Locators();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(radio::QrbQtf(l[i], l[i + 1]));
    i = (i + 2) % l.size();
  }
}
BENCHMARK(BM_QrbQtf);

void BM_NearestSubsquare(benchmark::State& state) {
  const auto& l = Locators();
  std::size_t i = 0;
  for (auto _ : state) {
    const radio::GeoPoint own = radio::LocatorToLatLon(l[i]);
    benchmark::DoNotOptimize(radio::NearestSubsquare(std::string_view(l[i + 1]).substr(0, 4), own));
    i = (i + 2) % l.size();
  }
}
BENCHMARK(BM_NearestSubsquare);

void BM_LocatorToLatLon(benchmark::State& state) {
  const auto& l = Locators();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(radio::LocatorToLatLon(l[i]));
    i = (i + 1) % l.size();
  }
}
BENCHMARK(BM_LocatorToLatLon);

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Distance and bearing, and the nearest sub-square search, side by side with
// their peers on one fixed set of 4,096 pseudo-random 6-character locator
// pairs (std::mt19937, seed 4096, the same on every machine).
//
// Rows are named "operation/implementation"; scripts/bench prints each
// row's median against the "Vistrum" row of its operation. A peer that was
// not found when building reports itself as skipped.
//
//   QrbQtf/Vistrum            radio::QrbQtf on the locator texts
//   QrbQtf/Vistrum reference  the same steps with one library sine or cosine
//                             per use (detail::QrbQtfReference), the former
//                             implementation
//   QrbQtf/Hamlib             locator2longlat twice and qrb, on the texts
//   QrbQtf/GeographicLib      Geodesic::Inverse on the International 1924
//                             ellipsoid (a = 6378388 m, f = 1/297), from the
//                             same centres in degrees
//   QrbQtf/haversine          a haversine with its bearing in double from the
//                             same centres in radians: the floor
//   Geodesic/Vistrum          radio::MeasurePath with the geodesic model on the
//                             locator texts: centres, Inverse, rounding
//   Geodesic/GeographicLib Inverse
//                             Geodesic::WGS84().Inverse alone, on the same
//                             centres in degrees, decoded beforehand
//   Iaru/Vistrum              radio::MeasurePath with the contest rule
//   NearestSubsquare/...      Vistrum, its reference, and a brute force over
//                             all 576 sub-squares with DistanceFromPoint; the
//                             own position is the centre of a pair's first
//                             locator, the square the first 4 characters of
//                             its second

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "radio/models.hpp"
#include "radio/radio.hpp"
#include "radio/radio_internal.hpp"
#include "tests/support/random_locators.hpp"

#ifdef VISTRUM_BENCH_HAMLIB
#include <hamlib/rig.h>
#include <hamlib/rotator.h>
#endif
#include <GeographicLib/Geodesic.hpp>

namespace {

constexpr std::size_t kPairs = 4096;

struct Pair {
  std::string own, other;
  radio::GeoPoint ownCentre, otherCentre;
  radio::detail::DegreePoint ownDegrees, otherDegrees;  // the geodesic's centres
};

const std::vector<Pair>& Pairs() {
  static const std::vector<Pair> all = [] {
    std::mt19937 rng(4096);
    std::vector<Pair> v;
    for (std::size_t i = 0; i < kPairs; ++i) {
      Pair p;
      p.own = testing_support::RandomLocator(rng);
      p.other = testing_support::RandomLocator(rng);
      p.ownCentre = radio::LocatorToLatLon(p.own);
      p.otherCentre = radio::LocatorToLatLon(p.other);
      p.ownDegrees = radio::detail::CentreDegrees(p.own);
      p.otherDegrees = radio::detail::CentreDegrees(p.other);
      v.push_back(p);
    }
    return v;
  }();
  return all;
}

// Runs `one` on the pairs in turn, one pair per iteration.
template <typename One>
void OverPairs(benchmark::State& state, One one) {
  const std::vector<Pair>& pairs = Pairs();
  std::size_t i = 0;
  for (auto _ : state) {
    one(pairs[i]);
    i = (i + 1) % pairs.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void QrbQtfVistrum(benchmark::State& state) {
  OverPairs(state, [](const Pair& p) { benchmark::DoNotOptimize(radio::QrbQtf(p.own, p.other)); });
}

void QrbQtfVistrumReference(benchmark::State& state) {
  OverPairs(state, [](const Pair& p) { benchmark::DoNotOptimize(radio::detail::QrbQtfReference(p.own, p.other)); });
}

void QrbQtfHamlib(benchmark::State& state) {
#ifdef VISTRUM_BENCH_HAMLIB
  rig_set_debug(RIG_DEBUG_NONE);  // its trace lines would cost more than the arithmetic
  OverPairs(state, [](const Pair& p) {
    double lon1, lat1, lon2, lat2, distance, azimuth;
    locator2longlat(&lon1, &lat1, p.own.c_str());
    locator2longlat(&lon2, &lat2, p.other.c_str());
    qrb(lon1, lat1, lon2, lat2, &distance, &azimuth);
    benchmark::DoNotOptimize(distance);
    benchmark::DoNotOptimize(azimuth);
  });
#else
  state.SkipWithError("skipped: Hamlib (pkg-config hamlib) was not found when building");
#endif
}

constexpr double kDegrees = 180 / M_PI;

// GeographicLib's Inverse with `geodesic` on each pair's centres in degrees,
// as `centres(pair, lat1, lon1, lat2, lon2)` gives them.
template <typename Centres>
void InverseOverPairs(benchmark::State& state, double a, double f, Centres centres) {
  const GeographicLib::Geodesic geodesic(a, f);
  OverPairs(state, [&](const Pair& p) {
    double lat1, lon1, lat2, lon2, s12, azi1, azi2;
    centres(p, lat1, lon1, lat2, lon2);
    geodesic.Inverse(lat1, lon1, lat2, lon2, s12, azi1, azi2);
    benchmark::DoNotOptimize(s12);
    benchmark::DoNotOptimize(azi1);
  });
}

void QrbQtfGeographicLib(benchmark::State& state) {
  InverseOverPairs(state, 6378388, 1 / 297.0, [](const Pair& p, double& lat1, double& lon1, double& lat2, double& lon2) {
    lat1 = p.ownCentre.lat * kDegrees;
    lon1 = p.ownCentre.lon * kDegrees;
    lat2 = p.otherCentre.lat * kDegrees;
    lon2 = p.otherCentre.lon * kDegrees;
  });
}

void QrbQtfHaversine(benchmark::State& state) {
  OverPairs(state, [](const Pair& p) {
    const double lat1 = p.ownCentre.lat, lon1 = p.ownCentre.lon;
    const double lat2 = p.otherCentre.lat, lon2 = p.otherCentre.lon;
    const double sinHalfDLat = std::sin((lat2 - lat1) / 2), sinHalfDLon = std::sin((lon2 - lon1) / 2);
    const double h = sinHalfDLat * sinHalfDLat + std::cos(lat1) * std::cos(lat2) * sinHalfDLon * sinHalfDLon;
    const double km = 2 * 6371.0 * std::asin(std::sqrt(std::fmin(h, 1.0)));
    const double y = std::sin(lon2 - lon1) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(lon2 - lon1);
    const double deg = std::fmod(std::atan2(y, x) * kDegrees + 360, 360);
    benchmark::DoNotOptimize(km);
    benchmark::DoNotOptimize(deg);
  });
}

void GeodesicVistrum(benchmark::State& state) {
  const radio::PathQuery query{radio::Model::kGeodesic, false, radio::Unit::kKm};
  OverPairs(state, [&](const Pair& p) { benchmark::DoNotOptimize(radio::MeasurePath(p.own, p.other, query)); });
}

// WGS84 (a = 6378137 m, f = 1/298.257223563), as Geodesic::WGS84() has it.
void GeodesicInverse(benchmark::State& state) {
  InverseOverPairs(state, 6378137, 1 / 298.257223563,
                   [](const Pair& p, double& lat1, double& lon1, double& lat2, double& lon2) {
                     lat1 = p.ownDegrees.lat;
                     lon1 = p.ownDegrees.lon;
                     lat2 = p.otherDegrees.lat;
                     lon2 = p.otherDegrees.lon;
                   });
}

void IaruVistrum(benchmark::State& state) {
  const radio::PathQuery query{radio::Model::kIaru, false, radio::Unit::kKm};
  OverPairs(state, [&](const Pair& p) { benchmark::DoNotOptimize(radio::MeasurePath(p.own, p.other, query)); });
}

void NearestSubsquareVistrum(benchmark::State& state) {
  OverPairs(state, [](const Pair& p) {
    benchmark::DoNotOptimize(radio::NearestSubsquare(std::string_view(p.other).substr(0, 4), p.ownCentre));
  });
}

void NearestSubsquareVistrumReference(benchmark::State& state) {
  OverPairs(state, [](const Pair& p) {
    benchmark::DoNotOptimize(
        radio::detail::NearestSubsquareReference(std::string_view(p.other).substr(0, 4), p.ownCentre));
  });
}

// The least DistanceFromPoint over all 576 sub-squares, the first of equal
// ones.
void NearestSubsquareBruteForce(benchmark::State& state) {
  OverPairs(state, [](const Pair& p) {
    std::string candidate = p.other.substr(0, 4) + "AA";
    std::string best;
    float least = INFINITY;
    for (char lonLetter = 'A'; lonLetter <= 'X'; ++lonLetter) {
      for (char latLetter = 'A'; latLetter <= 'X'; ++latLetter) {
        candidate[4] = lonLetter;
        candidate[5] = latLetter;
        const float d = radio::detail::DistanceFromPoint(candidate, p.ownCentre);
        if (d < least) {
          least = d;
          best = candidate;
        }
      }
    }
    benchmark::DoNotOptimize(best);
  });
}

void LocatorToLatLonVistrum(benchmark::State& state) {
  OverPairs(state, [](const Pair& p) { benchmark::DoNotOptimize(radio::LocatorToLatLon(p.other)); });
}

BENCHMARK(QrbQtfVistrum)->Name("QrbQtf/Vistrum");
BENCHMARK(QrbQtfVistrumReference)->Name("QrbQtf/Vistrum reference");
BENCHMARK(QrbQtfHamlib)->Name("QrbQtf/Hamlib");
BENCHMARK(QrbQtfGeographicLib)->Name("QrbQtf/GeographicLib");
BENCHMARK(QrbQtfHaversine)->Name("QrbQtf/haversine");
BENCHMARK(GeodesicVistrum)->Name("Geodesic/Vistrum");
BENCHMARK(GeodesicInverse)->Name("Geodesic/GeographicLib Inverse");
BENCHMARK(IaruVistrum)->Name("Iaru/Vistrum");
BENCHMARK(NearestSubsquareVistrum)->Name("NearestSubsquare/Vistrum");
BENCHMARK(NearestSubsquareVistrumReference)->Name("NearestSubsquare/Vistrum reference");
BENCHMARK(NearestSubsquareBruteForce)->Name("NearestSubsquare/brute force 576");
BENCHMARK(LocatorToLatLonVistrum)->Name("LocatorToLatLon/Vistrum");

}  // namespace

BENCHMARK_MAIN();

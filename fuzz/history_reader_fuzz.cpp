// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read as a call history file, in blocks of any size; the checks
// are those of fuzz/station_fuzz.hpp.

#include "fuzz/station_fuzz.hpp"
#include "stations/history_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzStationReader(vistrum::ReadCallHistory, data, size);
}

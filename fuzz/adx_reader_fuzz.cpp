// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read as an ADX log, in blocks of any size; the checks
// are those of fuzz/station_fuzz.hpp.

#include "stations/adx_reader.hpp"
#include "fuzz/station_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzStationReader(vistrum::ReadAdxLog, data, size);
}

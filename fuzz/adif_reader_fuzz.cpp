// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read as an ADIF log, in blocks of any size; the checks
// are those of fuzz/station_fuzz.hpp.

#include "fuzz/station_fuzz.hpp"
#include "stations/adif_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzStationReader(vistrum::ReadAdifLog, data, size);
}

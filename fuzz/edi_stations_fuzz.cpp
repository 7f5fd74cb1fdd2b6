// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read as the stations of an EDI log, in blocks of any size; the checks
// are those of fuzz/station_fuzz.hpp.

#include "fuzz/station_fuzz.hpp"
#include "stations/edi_stations.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzStationReader(vistrum::ReadEdiStations, data, size);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read as a country prefix table, in blocks of any size,
// then asked for the country of calls of every form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "export/country_table.hpp"
#include "files/byte_source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vistrum::CountryTable table;
  vistrum::MemorySource source(bytes, 1 + size % 37, "cty.csv");
  if (!table.Read(source)) return 0;
  for (const char* call : {"DL1ABC", "OZ/DL9XYZ", "DL9XYZ/P", "DL9XYZ/OZ", "/", "A/", "/B", "X"}) {
    const int dxcc = table.Dxcc(call);
    if (dxcc < 0 || dxcc > 999) std::abort();
  }
  // The input's own words as calls.
  for (std::size_t at = 0; at < bytes.size() && at < 4096; at += 7) {
    const int dxcc = table.Dxcc(std::string_view(bytes).substr(at, 9));
    if (dxcc < 0 || dxcc > 999) std::abort();
  }
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read as an ADIF log and written as EDI logs: either a
// clear failure, or logs whose every claim the contest check agrees with
// and whose lines hold no control byte (no value can add a line).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "contest/edi_score.hpp"
#include "export/edi_export.hpp"
#include "files/byte_source.hpp"

namespace {

class Quiet final : public vistrum::ExportSink {
 public:
  void Qso(const std::string&, const vistrum::InputPlace&, std::string) override {}
  void Format(const std::string&, const vistrum::InputPlace&, bool, std::string) override {}
  void Note(std::string) override {}
};

class Ignore final : public vistrum::ScoreSink {
 public:
  void Qso(const vistrum::QsoScore&) override {}
  void Problem(std::uint64_t, std::string) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vistrum::EdiExportRequest request;
  vistrum::EdiExport exporter(request);
  Quiet quiet;
  vistrum::MemorySource source(bytes, 1 + size % 61, "fuzz.adi");
  if (!exporter.AddLog(source, false, quiet)) std::abort();  // memory never fails to be read
  std::vector<vistrum::EdiBandLog> logs;
  if (vistrum::FileResult built = exporter.Build(logs, quiet); !built) {
    if (built.reason().empty() || built.reason().find('\n') != std::string::npos) std::abort();
    return 0;
  }
  for (const vistrum::EdiBandLog& log : logs) {
    Ignore ignore;
    vistrum::LogScore score;
    vistrum::MemorySource written(log.bytes, 0, "out.edi");
    if (!vistrum::ScoreEdiLog(written, ignore, score)) std::abort();
    if (score.disagreements != 0 || score.records != log.qsos) std::abort();
    for (std::size_t at = 0; at < log.bytes.size();) {
      const std::size_t end = log.bytes.find("\r\n", at);
      if (end == std::string::npos) std::abort();  // every line ends in CR LF
      for (std::size_t i = at; i < end; ++i) {
        const auto c = static_cast<unsigned char>(log.bytes[i]);
        if (c < 0x20 || c == 0x7F) std::abort();
      }
      at = end + 2;
    }
  }
  return 0;
}

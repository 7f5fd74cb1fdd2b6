// SPDX-License-Identifier: GPL-3.0-or-later
// WSJT-X's datagram reader on any bytes: a datagram is read or malformed
// with one line saying why; no text read is longer than the bound; bytes
// after a datagram's fields change nothing read; and a Status, Decode or
// Close written again by the tests' writer reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "tests/support/wsjtx_sender.hpp"
#include "wsjtx_udp/datagram.hpp"

namespace {

using wsjtx_udp::Datagram;
using Kind = wsjtx_udp::Datagram::Kind;

void CheckTexts(const Datagram& d) {
  for (const std::string* text : {&d.id, &d.status.mode, &d.status.dxCall, &d.status.report, &d.status.txMode,
                                  &d.status.deCall, &d.status.deGrid, &d.status.dxGrid, &d.decode.mode,
                                  &d.decode.message, &d.logged.dxCall, &d.logged.dxGrid, &d.heartbeat.version,
                                  &d.heartbeat.revision}) {
    FUZZ_CHECK(text->size() <= wsjtx_udp::kTextMax, fuzz::Escape(*text));
  }
}

bool SameStatus(const wsjtx_udp::Status& a, const wsjtx_udp::Status& b) {
  return a.dialHz == b.dialHz && a.mode == b.mode && a.dxCall == b.dxCall && a.report == b.report &&
         a.txMode == b.txMode && a.txEnabled == b.txEnabled && a.transmitting == b.transmitting &&
         a.decoding == b.decoding && a.rxDf == b.rxDf && a.txDf == b.txDf && a.deCall == b.deCall &&
         a.deGrid == b.deGrid && a.dxGrid == b.dxGrid;
}

// The datagram written again from what was read.
std::string Rewritten(const Datagram& d) {
  if (d.kind == Kind::kStatus) {
    testing_support::StatusFields f;
    f.schema = d.schema;
    f.id = d.id;
    f.dialHz = d.status.dialHz;
    f.mode = d.status.mode, f.dxCall = d.status.dxCall, f.report = d.status.report, f.txMode = d.status.txMode;
    f.txEnabled = d.status.txEnabled, f.transmitting = d.status.transmitting, f.decoding = d.status.decoding;
    f.rxDf = d.status.rxDf, f.txDf = d.status.txDf;
    f.deCall = d.status.deCall, f.deGrid = d.status.deGrid, f.dxGrid = d.status.dxGrid;
    return testing_support::StatusDatagram(f);
  }
  if (d.kind == Kind::kDecode) {
    testing_support::DecodeFields f;
    f.schema = d.schema;
    f.id = d.id;
    f.isNew = d.decode.isNew, f.timeMs = d.decode.timeMs, f.snr = d.decode.snr, f.deltaTime = d.decode.deltaTime;
    f.deltaHz = d.decode.deltaHz, f.mode = d.decode.mode, f.message = d.decode.message;
    f.lowConfidence = d.decode.lowConfidence, f.offAir = d.decode.offAir;
    return testing_support::DecodeDatagram(f);
  }
  return testing_support::CloseDatagram(d.id, d.schema);
}

void CheckRewritten(const Datagram& d) {
  if (d.kind != Kind::kStatus && d.kind != Kind::kDecode && d.kind != Kind::kClose) return;
  const Datagram again = wsjtx_udp::ReadDatagram(Rewritten(d));
  FUZZ_CHECK(again.kind == d.kind && again.schema == d.schema && again.id == d.id, again.fault);
  FUZZ_CHECK(SameStatus(again.status, d.status), d.status.dxCall);
  // Compared bit for bit: a NaN delta time is sent as it came.
  FUZZ_CHECK(again.decode.message == d.decode.message && again.decode.snr == d.decode.snr &&
                 again.decode.timeMs == d.decode.timeMs &&
                 std::memcmp(&again.decode.deltaTime, &d.decode.deltaTime, sizeof(double)) == 0,
             d.decode.message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Datagram d = wsjtx_udp::ReadDatagram(bytes);
  FUZZ_CHECK((d.kind == Kind::kMalformed) == !d.fault.empty(), d.fault);
  FUZZ_CHECK(d.fault.find('\n') == std::string::npos, d.fault);
  CheckTexts(d);
  if (d.kind == Kind::kMalformed) return 0;
  FUZZ_CHECK(d.schema == 2 || d.schema == 3, std::to_string(d.schema));

  // Fields a later client adds after the last one read change nothing; a
  // Heartbeat reads its optional fields from what follows, so not it.
  if (d.kind != Kind::kHeartbeat) {
    const Datagram longer = wsjtx_udp::ReadDatagram(bytes + std::string("\x00\x00\x01\x00later", 9));
    FUZZ_CHECK(longer.kind == d.kind && longer.id == d.id && SameStatus(longer.status, d.status) &&
                   longer.decode.message == d.decode.message && longer.logged.dxGrid == d.logged.dxGrid,
               longer.fault);
  }
  CheckRewritten(d);
  return 0;
}

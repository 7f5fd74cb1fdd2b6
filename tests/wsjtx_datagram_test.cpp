// SPDX-License-Identifier: GPL-3.0-or-later
// WSJT-X's datagrams read from the bytes the tests' own writer makes
// (tests/support/wsjtx_sender), field by field as NetworkMessage.hpp lays
// them out: every type read, every type skipped, every way to be malformed.

#include "wsjtx_udp/datagram.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/wsjtx_sender.hpp"

namespace {

using testing_support::DecodeDatagram;
using testing_support::DecodeFields;
using testing_support::StatusDatagram;
using testing_support::StatusFields;
using testing_support::WsjtxWriter;
using wsjtx_udp::Datagram;
using wsjtx_udp::ReadDatagram;
using Kind = wsjtx_udp::Datagram::Kind;

// Both schemas are read with and without the fields that follow the DX grid, and the same values
// must come back each time. A failed ASSERT leaves the whole test, so the remaining combinations
// are then not tried.
TEST(WsjtxDatagram, StatusFieldsOfBothSchemas) {
  for (const std::uint32_t schema : {2u, 3u}) {
    for (const bool later : {false, true}) {
      SCOPED_TRACE("schema " + std::to_string(schema) + (later ? " with later fields" : ""));
      StatusFields f;
      f.schema = schema;
      f.laterFields = later;
      f.id = "JTDX";
      // The low four bytes hold 432065000 and 2^40 lies above them, so a reader that drops the
      // upper half gives 432065000 and fails.
      f.dialHz = 432065000ull + (std::uint64_t{1} << 40);  // a value that needs all 8 bytes
      f.mode = "Q65";
      f.dxCall = "DL1ABC";
      f.report = "-07";
      f.txMode = "Q65";
      f.txEnabled = true;
      f.decoding = true;
      // Four different bytes show a wrong byte order: reversed, they would read 0x04030201.
      f.rxDf = 0x01020304;
      f.txDf = 1000;
      f.deCall = "OZ1OWN";
      f.deGrid = "JO65FR";
      f.dxGrid = "JO62QM";
      const Datagram d = ReadDatagram(StatusDatagram(f));
      ASSERT_EQ(d.kind, Kind::kStatus) << d.fault;
      EXPECT_EQ(d.schema, schema);
      EXPECT_EQ(d.type, 1u);
      EXPECT_EQ(d.id, "JTDX");
      EXPECT_EQ(d.status.dialHz, 432065000ull + (std::uint64_t{1} << 40));
      EXPECT_EQ(d.status.mode, "Q65");
      EXPECT_EQ(d.status.dxCall, "DL1ABC");
      EXPECT_EQ(d.status.report, "-07");
      EXPECT_EQ(d.status.txMode, "Q65");
      EXPECT_TRUE(d.status.txEnabled);
      // Left at its default between two flags that are set, so flags read one place off do not
      // match.
      EXPECT_FALSE(d.status.transmitting);
      EXPECT_TRUE(d.status.decoding);
      EXPECT_EQ(d.status.rxDf, 0x01020304u);
      EXPECT_EQ(d.status.txDf, 1000u);
      EXPECT_EQ(d.status.deCall, "OZ1OWN");
      EXPECT_EQ(d.status.deGrid, "JO65FR");
      EXPECT_EQ(d.status.dxGrid, "JO62QM");
    }
  }
}

// A null text carries the length 0xffffffff and no bytes. It must be told from a huge length and
// take up only its four length bytes, or the fields after it would be read from the wrong place.
TEST(WsjtxDatagram, NullTextsReadAsEmpty) {
  StatusFields f;
  f.id = std::nullopt;
  f.dxCall = std::nullopt;
  f.dxGrid = std::nullopt;
  const Datagram d = ReadDatagram(StatusDatagram(f));
  ASSERT_EQ(d.kind, Kind::kStatus) << d.fault;
  EXPECT_EQ(d.id, "");
  EXPECT_EQ(d.status.dxCall, "");
  EXPECT_EQ(d.status.dxGrid, "");
  EXPECT_EQ(d.status.deGrid, "JO65");  // the reading went on after the null texts
}

TEST(WsjtxDatagram, BytesAreNotChanged) {
  StatusFields f;
  f.dxCall = std::string("dl1abc\0\xC3\xA9", 8);  // small letters, a NUL and UTF-8 pass as sent
  f.dxGrid = "jo62";
  const Datagram d = ReadDatagram(StatusDatagram(f));
  ASSERT_EQ(d.kind, Kind::kStatus) << d.fault;
  // Both sides are strings of a given length, since a bare literal would be taken to end at the
  // NUL.
  EXPECT_EQ(d.status.dxCall, std::string("dl1abc\0\xC3\xA9", 8));
  EXPECT_EQ(d.status.dxGrid, "jo62");
}

// A Status that ends anywhere before the end of its DX grid is malformed;
// one that ends right after it is whole.
TEST(WsjtxDatagram, StatusCutAnywhereIsMalformed) {
  StatusFields f;
  f.dxCall = "DL1ABC";
  f.dxGrid = "JO62";
  // The DX grid must be the last field here: with later fields behind it, a cut right after the
  // grid would still be a whole Status and the loop would fail.
  f.laterFields = false;
  const std::string whole = StatusDatagram(f);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE("cut to " + std::to_string(size) + " of " + std::to_string(whole.size()) + " bytes");
    const Datagram d = ReadDatagram(whole.substr(0, size));
    EXPECT_EQ(d.kind, Kind::kMalformed);
    EXPECT_FALSE(d.fault.empty());
    // A fault stays on one line wherever the cut falls.
    EXPECT_EQ(d.fault.find('\n'), std::string::npos);
  }
  EXPECT_EQ(ReadDatagram(whole).kind, Kind::kStatus);
  // The grid is a 4-byte length and the 4 bytes of JO62, so it starts 8 bytes before the end. The
  // fault names the place of the length, not of the text, and one byte cut off leaves 3 of the 4.
  EXPECT_EQ(ReadDatagram(whole.substr(0, whole.size() - 1)).fault,
            "the DX grid at byte " + std::to_string(whole.size() - 8) + " is 4 bytes, more than the 3 left");
}

TEST(WsjtxDatagram, TextLengths) {
  // Text lengths at the bound: 256 bytes read, 257 malformed even when the
  // bytes are there; a count past the end malformed whatever its size.
  StatusFields at;
  at.dxGrid = std::string(256, 'A');
  at.laterFields = false;
  StatusFields over = at;
  over.dxGrid = std::string(257, 'A');
  // The grid ends the datagram, as the copy keeps laterFields false, so taking off its 257 bytes
  // and its 4-byte length gives where the field starts.
  const std::size_t gridAt = StatusDatagram(over).size() - 257 - 4;
  struct Case {
    std::string what;
    std::string datagram;
    Kind kind;
    std::string fault;
  };
  // Magic, schema and type take 4 bytes each, so the id's length is at byte 12 and its text would
  // start at 16. 0xfffffffe is one below the null mark and so a real length. Added to 16 in 32
  // bits it would wrap to 14 and seem to fit, so a length has to be held against the bytes left.
  const Case cases[] = {
      {"256 bytes", StatusDatagram(at), Kind::kStatus, ""},
      {"257 bytes", StatusDatagram(over), Kind::kMalformed,
       "the DX grid at byte " + std::to_string(gridAt) + " is 257 bytes, more than 256"},
      {"an id of nearly 4 GiB", WsjtxWriter().U32(wsjtx_udp::kMagic).U32(3).U32(1).U32(0xfffffffe).bytes(),
       Kind::kMalformed, "the id at byte 12 is 4294967294 bytes, more than the 0 left"},
      {"an id of 2 bytes, 1 there", WsjtxWriter().U32(wsjtx_udp::kMagic).U32(3).U32(1).U32(2).U8('W').bytes(),
       Kind::kMalformed, "the id at byte 12 is 2 bytes, more than the 1 left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Datagram d = ReadDatagram(c.datagram);
    EXPECT_EQ(d.kind, c.kind);
    // For the datagram that reads well this also checks that the fault stays empty.
    EXPECT_EQ(d.fault, c.fault);
  }
}

TEST(WsjtxDatagram, HeaderFaults) {
  struct Case {
    std::string what;
    std::string datagram;
    std::string fault;
  };
  // Each row breaks one thing and has what comes before it right, so the fault shows which check
  // stopped the reading. The rows with a wrong schema carry a full id, which leaves the schema as
  // their only fault. Too few bytes for the magic number count as an early end, not as a wrong
  // magic.
  const Case cases[] = {
      {"empty", "", "it ends inside the magic number at byte 0"},
      {"no type", WsjtxWriter().U32(wsjtx_udp::kMagic).U32(3).bytes(), "it ends inside the message type at byte 8"},
      {"another magic", WsjtxWriter().U32(0xadbccbdb).U32(3).U32(1).bytes(),
       "it does not begin with WSJT-X's magic number 0xadbccbda"},
      {"little-endian magic", WsjtxWriter().U32(0xdacbbcad).U32(3).U32(1).bytes(),
       "it does not begin with WSJT-X's magic number 0xadbccbda"},
      {"schema 1", WsjtxWriter().Header(1, 1, "WSJT-X").bytes(), "its schema is 1, not 2 or 3"},
      {"schema 4", WsjtxWriter().Header(4, 6, "WSJT-X").bytes(), "its schema is 4, not 2 or 3"},
      {"a Close without its id", WsjtxWriter().U32(wsjtx_udp::kMagic).U32(3).U32(6).bytes(),
       "it ends inside the id at byte 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Datagram d = ReadDatagram(c.datagram);
    EXPECT_EQ(d.kind, Kind::kMalformed);
    EXPECT_EQ(d.fault, c.fault);
  }
}

TEST(WsjtxDatagram, OtherTypesAreSkippedUnread) {
  // Clear, Reply, Replay, WSPR Decode, Logged ADIF, a type not yet defined:
  // skipped whatever follows the type, even a garbled id.
  for (const std::uint32_t type : {3u, 4u, 7u, 10u, 12u, 18u, 0xffffffffu}) {
    SCOPED_TRACE("type " + std::to_string(type));
    for (const std::string& rest : {std::string(), std::string("\xff\xff\xff\x00", 4), std::string(5000, 'x')}) {
      // The header is written by hand because Header() adds an id. The second ending would be an
      // id length of 0xffffff00, far past the end, so reading the id before looking at the type
      // would give kMalformed.
      const Datagram d = ReadDatagram(WsjtxWriter().U32(wsjtx_udp::kMagic).U32(2).U32(type).bytes() + rest);
      EXPECT_EQ(d.kind, Kind::kSkipped) << d.fault;
      // The type is kept even though the datagram is skipped.
      EXPECT_EQ(d.type, type);
      EXPECT_EQ(d.id, "");
    }
  }
}

TEST(WsjtxDatagram, Heartbeat) {
  struct Case {
    std::string what;
    std::string datagram;
    Kind kind;
    std::uint32_t maxSchema;
    std::string version;
  };
  // A field missing altogether is allowed: without the schema number 2 is assumed, and without the
  // version it is empty. A field begun but not finished is malformed, as with one byte of the
  // schema's four, or a version length of 5 with nothing behind it. The first row is sent in
  // schema 2 yet announces 3, so the two numbers are kept apart.
  const Case cases[] = {
      {"as 2.6.1 sends it", testing_support::HeartbeatDatagram("WSJT-X", 2), Kind::kHeartbeat, 3, "2.6.1"},
      {"the id alone (before schema 3)", WsjtxWriter().Header(2, 0, "WSJT-X").bytes(), Kind::kHeartbeat, 2, ""},
      {"id and schema", WsjtxWriter().Header(2, 0, "WSJT-X").U32(3).bytes(), Kind::kHeartbeat, 3, ""},
      {"cut inside the schema", WsjtxWriter().Header(2, 0, "WSJT-X").U8(0).bytes(), Kind::kMalformed, 2, ""},
      {"cut inside the version", WsjtxWriter().Header(2, 0, "WSJT-X").U32(3).U32(5).bytes(), Kind::kMalformed, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Datagram d = ReadDatagram(c.datagram);
    ASSERT_EQ(d.kind, c.kind) << d.fault;
    // For malformed rows only the kind is checked; their maxSchema and version are fillers.
    if (c.kind != Kind::kHeartbeat) continue;
    EXPECT_EQ(d.id, "WSJT-X");
    EXPECT_EQ(d.heartbeat.maxSchema, c.maxSchema);
    EXPECT_EQ(d.heartbeat.version, c.version);
  }
}

TEST(WsjtxDatagram, Decode) {
  DecodeFields f;
  f.schema = 2;
  // The last millisecond of a day: 24 * 3600 * 1000 - 1.
  f.timeMs = 86399999;
  // A negative value shows that the field is read as signed; unsigned it would be 4294967272.
  f.snr = -24;
  f.deltaTime = -0.5;
  f.deltaHz = 2150;
  f.mode = "&";
  f.message = "CQ DL1ABC JO62";
  f.lowConfidence = true;
  f.offAir = true;
  const std::string whole = DecodeDatagram(f);
  const Datagram d = ReadDatagram(whole);
  ASSERT_EQ(d.kind, Kind::kDecode) << d.fault;
  EXPECT_TRUE(d.decode.isNew);
  EXPECT_EQ(d.decode.timeMs, 86399999u);
  EXPECT_EQ(d.decode.snr, -24);
  // -0.5 is exact in binary, so it can be compared without a tolerance.
  EXPECT_EQ(d.decode.deltaTime, -0.5);
  EXPECT_EQ(d.decode.deltaHz, 2150u);
  EXPECT_EQ(d.decode.mode, "&");
  EXPECT_EQ(d.decode.message, "CQ DL1ABC JO62");
  EXPECT_TRUE(d.decode.lowConfidence);
  EXPECT_TRUE(d.decode.offAir);
  // The flag is the single last byte, so without it the reading ends at size - 1. Unlike the
  // Heartbeat's last fields, it may not be missing.
  EXPECT_EQ(ReadDatagram(whole.substr(0, whole.size() - 1)).fault,
            "it ends inside the off air flag at byte " + std::to_string(whole.size() - 1));
}

TEST(WsjtxDatagram, QsoLoggedAndItsTimeZones) {
  const Datagram logged = ReadDatagram(testing_support::QsoLoggedDatagram("DL1ABC", "JO62", 144174000));
  ASSERT_EQ(logged.kind, Kind::kQsoLogged) << logged.fault;
  EXPECT_EQ(logged.logged.dxCall, "DL1ABC");
  EXPECT_EQ(logged.logged.dxGrid, "JO62");
  EXPECT_EQ(logged.logged.txHz, 144174000u);

  // Local time and UTC carry no more; an offset carries its seconds; a time
  // zone cannot be read past.
  for (const std::uint8_t zone : {0, 1, 2, 3, 255}) {
    SCOPED_TRACE("time zone kind " + std::to_string(zone));
    WsjtxWriter w;
    // The date and time off is a 64-bit day number, 32-bit milliseconds and the time zone kind in
    // one byte.
    w.Header(3, 5, "WSJT-X").U64(2460463).U32(0).U8(zone);
    // These four bytes must be stepped over: taken for the length of the call, -3600 would be
    // 4294963696 and the datagram malformed.
    if (zone == 2) w.I32(-3600);
    // Nothing follows the frequency, so the reading must be content to end there.
    w.Utf8("SM5XYZ").Utf8("JO89").U64(50313000);
    const Datagram d = ReadDatagram(w.bytes());
    if (zone >= 3) {
      // The kind decides how many bytes come next, so with an unknown one the start of the call
      // cannot be found and the reading has to stop.
      EXPECT_EQ(d.kind, Kind::kMalformed);
      EXPECT_EQ(d.fault, "the date and time off has time zone kind " + std::to_string(zone) + ", not 0, 1 or 2");
    } else {
      ASSERT_EQ(d.kind, Kind::kQsoLogged) << d.fault;
      EXPECT_EQ(d.logged.dxGrid, "JO89");
      EXPECT_EQ(d.logged.txHz, 50313000u);
    }
  }
}

TEST(WsjtxDatagram, Close) {
  const Datagram d = ReadDatagram(testing_support::CloseDatagram("WSJT-X - rig2", 2));
  ASSERT_EQ(d.kind, Kind::kClose) << d.fault;
  // The id comes back whole, with its spaces and the part after the dash.
  EXPECT_EQ(d.id, "WSJT-X - rig2");
  // Fields a later version might add are never read.
  EXPECT_EQ(ReadDatagram(testing_support::CloseDatagram() + "extra").kind, Kind::kClose);
}

}  // namespace

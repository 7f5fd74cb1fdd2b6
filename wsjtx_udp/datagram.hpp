// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One UDP datagram of WSJT-X's message protocol, read into what Vistrum
// uses of it. WSJT-X, and JTDX and MSHV, which share its protocol, send
// these as WSJT-X's Network/NetworkMessage.hpp documents them:
//   header  quint32 magic 0xadbccbda, quint32 schema number, quint32
//           message type, utf8 the client's id ("WSJT-X")
//   then the fields of the type, in the order below. A later version of a
//   client may add fields after the last one documented, which are never
//   read.
//
// Conventions:
//  - Every number is big-endian. quint32/qint32 are 4 bytes, quint64 8;
//    bool is one byte (0 false, any other byte true); double is 8 bytes,
//    IEEE 754 binary64. utf8 is a quint32 byte count, then that many bytes
//    of UTF-8 (the count 0xffffffff is a null text, read here as the empty
//    one: no field Vistrum reads tells the two apart). QTime is a quint32 of
//    milliseconds since midnight; QDateTime a qint64 Julian day, a QTime and
//    a quint8 time zone kind (0 local, 1 UTC, 2 an offset from UTC, which a qint32
//    of seconds follows, 3 a time zone).
//  - Schemas 2 (Qt 5.2's encoding) and 3 (Qt 5.4's) are read; they encode
//    every field read here alike.
//  - Texts are the bytes sent, not checked as UTF-8 and not changed; the
//    caller converts them at its edge.
//  - No function here holds state, allocates beyond the texts it returns
//    (each at most kTextMax bytes) or fails in any way but a Malformed
//    datagram: any bytes at all give a Datagram.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wsjtx_udp {

constexpr std::uint32_t kMagic = 0xadbccbda;
// The longest text of a field read: a text field with a longer byte count
// makes its datagram malformed. Calls, grids, modes and decoded messages
// are far shorter; the bound keeps a garbled count from meaning anything.
constexpr std::size_t kTextMax = 256;

// The message types of the protocol that Vistrum reads (their numbers on
// the wire); every other type is skipped whole.
enum class MessageType : std::uint32_t {
  kHeartbeat = 0,
  kStatus = 1,
  kDecode = 2,
  kQsoLogged = 5,
  kClose = 6,
};

// Heartbeat: Id, Maximum schema number (quint32), version, revision (utf8).
// A client older than schema 3 sends the Id alone, or the Id and not all
// of the rest: each field is read when the datagram holds it whole.
struct Heartbeat {
  std::uint32_t maxSchema = 2;  // 2 when the field is absent, as the protocol says to assume
  std::string version, revision;
};

// Status: Id, Dial Frequency (Hz, quint64), Mode, DX call, Report, Tx Mode
// (utf8), Tx Enabled, Transmitting, Decoding (bool), Rx DF, Tx DF (Hz,
// quint32), DE call, DE grid, DX grid (utf8); fields after DX grid are not
// read. Every field up to DX grid must be there.
struct Status {
  std::uint64_t dialHz = 0;
  std::string mode, dxCall, report, txMode;
  bool txEnabled = false, transmitting = false, decoding = false;
  std::uint32_t rxDf = 0, txDf = 0;
  std::string deCall, deGrid, dxGrid;
};

// Decode: Id, New (bool), Time (QTime), SNR (dB, qint32), Delta time (s,
// double), Delta frequency (Hz, quint32), Mode, Message (utf8), Low
// confidence, Off air (bool). Every field must be there.
struct Decode {
  bool isNew = false;
  std::uint32_t timeMs = 0;  // since midnight UTC; 0xffffffff is a null QTime, and any value may come
  std::int32_t snr = 0;
  double deltaTime = 0;  // any double, NaN included, as sent
  std::uint32_t deltaHz = 0;
  std::string mode, message;
  bool lowConfidence = false, offAir = false;
};

// QSO Logged: Id, Date & Time Off (QDateTime), DX call, DX grid (utf8), Tx
// frequency (Hz, quint64); the fields after it are not read. A time zone kind
// of 3 (a time zone, which WSJT-X never sends: it logs in UTC) or above
// makes the datagram malformed, as nothing after it could be found.
struct QsoLogged {
  std::string dxCall, dxGrid;
  std::uint64_t txHz = 0;
};

// What one datagram holds.
struct Datagram {
  enum class Kind {
    kMalformed,  // not read: `fault` says why; nothing else is set
    kSkipped,    // a message of a type not read: `schema` and `type` set, `id` not read
    kHeartbeat,
    kStatus,
    kDecode,
    kQsoLogged,
    kClose,
  };
  Kind kind = Kind::kMalformed;
  std::uint32_t schema = 0;
  std::uint32_t type = 0;  // the type number as sent
  std::string id;          // the client's id (the program's name, or its --rig-name)
  Heartbeat heartbeat;     // kHeartbeat
  Status status;           // kStatus
  Decode decode;           // kDecode
  QsoLogged logged;        // kQsoLogged
  // kMalformed: one line without a line end, saying what is wrong and at
  // which byte offset ("the DX grid at byte 83 is 300 bytes, more than 256").
  std::string fault;
};

// Reads one datagram, the bytes of a single UDP payload. Malformed when:
//   - it is shorter than the 12 bytes of magic, schema and type, or the
//     magic is not kMagic, or the schema is neither 2 nor 3;
//   - it ends inside a field that is read (for a Heartbeat: inside the Id,
//     or inside a later field begun);
//   - a text's byte count, other than 0xffffffff, is more than the bytes
//     left, or more than kTextMax;
//   - a QSO Logged's time zone kind is 3 or more.
// A datagram of a type not read (Clear, Reply, WSPR Decode, any number not
// yet defined) is kSkipped after its type: its Id and fields are never
// read, whatever they hold.
Datagram ReadDatagram(std::string_view bytes);

}  // namespace wsjtx_udp

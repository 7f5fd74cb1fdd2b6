// SPDX-License-Identifier: GPL-3.0-or-later
#include "wsjtx_udp/datagram.hpp"

#include <cstring>

namespace wsjtx_udp {
namespace {

// Turns the bytes of one UDP payload into a Datagram. ReadDatagram makes one FieldReader and
// passes it by reference to the function for the message's kind, so each read starts where the
// last one stopped and the order of the calls is the layout on the wire. Those functions mostly do
// not look for faults between reads, because a reader that has failed hands out zeros and empty
// texts. ReadDatagram checks the reader after the header and once more at the end, where a fault
// replaces the half-filled Datagram with a Malformed one.
constexpr std::uint32_t kNullText = 0xffffffff;

// The fields of one datagram read in order. The first fault stops the
// reading: every later read fails at once and the fault stays the first.
class FieldReader {
 public:
  // Keeps a view, not a copy: the bytes must outlive the reader. Texts read from it are copies.
  explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

  // An empty fault_ is what marks the reader as good, so every call of Fail needs a text that is
  // not empty.
  bool ok() const { return fault_.empty(); }
  const std::string& fault() const { return fault_; }
  bool AtEnd() const { return at_ == bytes_.size(); }

  // Most significant byte first: 00 00 01 2C gives 300. `size` may be at most 8, or the leading
  // bytes would be shifted out. A failed read returns 0 and leaves at_ where it was.
  std::uint64_t Unsigned(std::size_t size, const char* what) {
    if (!Have(size, what)) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes_[at_ + i]);
    at_ += size;
    return value;
  }
  std::uint32_t U32(const char* what) { return static_cast<std::uint32_t>(Unsigned(4, what)); }
  std::uint64_t U64(const char* what) { return Unsigned(8, what); }
  // Two's complement, as Qt writes a qint32.
  std::int32_t I32(const char* what) {
    const std::uint32_t bits = U32(what);
    std::int32_t value;
    // Copies the bits unchanged, so 0xFFFFFFF6 becomes -10.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  bool Bool(const char* what) { return Unsigned(1, what) != 0; }
  double Double(const char* what) {
    const std::uint64_t bits = U64(what);
    double value;
    static_assert(sizeof value == sizeof bits, "a double is 64 bits");
    // Unsigned has already put the bytes into host order, so the bits can be taken as they are:
    // 0x3FF0000000000000 is 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::string Text(const char* what) {
    // Taken before the count is read, so that a fault names the byte where the whole field begins,
    // not the first byte of its characters.
    const std::size_t start = at_;
    const std::uint32_t size = U32(what);
    // The null count must be caught before the length checks, which would otherwise refuse it as
    // 4294967295 bytes.
    if (!ok() || size == kNullText) return std::string();
    // at_ never passes the end, so the subtraction cannot wrap. A count of 300 with 40 bytes left
    // is reported here; with 300 or more left it passes and fails the kTextMax check below.
    if (size > bytes_.size() - at_) {
      Fail(std::string("the ") + what + " at byte " + std::to_string(start) + " is " + std::to_string(size) +
           " bytes, more than the " + std::to_string(bytes_.size() - at_) + " left");
      return std::string();
    }
    if (size > kTextMax) {
      Fail(std::string("the ") + what + " at byte " + std::to_string(start) + " is " + std::to_string(size) +
           " bytes, more than " + std::to_string(kTextMax));
      return std::string();
    }
    std::string text(bytes_.substr(at_, size));
    at_ += size;
    return text;
  }
  void Fail(std::string fault) {
    // Only the first fault is kept, since the ones after it would merely follow from it.
    if (ok()) fault_ = std::move(fault);
  }

 private:
  bool Have(std::size_t size, const char* what) {
    if (!ok()) return false;
    // Every move of at_ comes after a check of this kind, which keeps at_ at or below the size and
    // this subtraction from wrapping.
    if (size <= bytes_.size() - at_) return true;
    Fail(std::string("it ends inside the ") + what + " at byte " + std::to_string(at_));
    return false;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  std::string fault_;
};

void ReadHeartbeat(FieldReader& in, Heartbeat& heartbeat) {
  // The end is accepted only between fields: with nothing left the remaining members keep their
  // defaults, while 1 to 3 bytes left make the U32 below fail.
  if (in.AtEnd()) return;
  heartbeat.maxSchema = in.U32("maximum schema number");
  if (in.AtEnd()) return;
  heartbeat.version = in.Text("version");
  if (in.AtEnd()) return;
  heartbeat.revision = in.Text("revision");
}

// No AtEnd checks here, unlike ReadHeartbeat: a datagram that stops early, even exactly between
// two fields, becomes a fault.
void ReadStatus(FieldReader& in, Status& status) {
  status.dialHz = in.U64("dial frequency");
  status.mode = in.Text("mode");
  status.dxCall = in.Text("DX call");
  status.report = in.Text("report");
  status.txMode = in.Text("Tx mode");
  status.txEnabled = in.Bool("Tx enabled flag");
  status.transmitting = in.Bool("transmitting flag");
  status.decoding = in.Bool("decoding flag");
  status.rxDf = in.U32("Rx DF");
  status.txDf = in.U32("Tx DF");
  status.deCall = in.Text("DE call");
  status.deGrid = in.Text("DE grid");
  status.dxGrid = in.Text("DX grid");
}

void ReadDecode(FieldReader& in, Decode& decode) {
  decode.isNew = in.Bool("new flag");
  decode.timeMs = in.U32("time");
  decode.snr = in.I32("SNR");
  decode.deltaTime = in.Double("delta time");
  decode.deltaHz = in.U32("delta frequency");
  decode.mode = in.Text("mode");
  decode.message = in.Text("message");
  decode.lowConfidence = in.Bool("low confidence flag");
  decode.offAir = in.Bool("off air flag");
}

// A QDateTime, read past: only the fields after it are used.
void SkipDateTime(FieldReader& in, const char* what) {
  in.U64(what);  // the Julian day
  in.U32(what);  // milliseconds since midnight
  // The kind decides the length: 13 bytes in all for 0 and 1, 17 for 2. A wrong length here would
  // shift every field after it.
  const std::uint64_t zone = in.Unsigned(1, what);
  if (!in.ok()) return;
  if (zone == 2) {
    in.U32(what);  // the offset from UTC in seconds
  } else if (zone > 2) {
    in.Fail(std::string("the ") + what + " has time zone kind " + std::to_string(zone) + ", not 0, 1 or 2");
  }
}

void ReadQsoLogged(FieldReader& in, QsoLogged& logged) {
  SkipDateTime(in, "date and time off");
  logged.dxCall = in.Text("DX call");
  logged.dxGrid = in.Text("DX grid");
  logged.txHz = in.U64("Tx frequency");
}

Datagram::Kind KindOf(std::uint32_t type) {
  // MessageType has a fixed underlying type, so casting a number with no enumerator is well
  // defined; it matches no case and falls through to kSkipped.
  switch (static_cast<MessageType>(type)) {
    case MessageType::kHeartbeat: return Datagram::Kind::kHeartbeat;
    case MessageType::kStatus: return Datagram::Kind::kStatus;
    case MessageType::kDecode: return Datagram::Kind::kDecode;
    case MessageType::kQsoLogged: return Datagram::Kind::kQsoLogged;
    case MessageType::kClose: return Datagram::Kind::kClose;
  }
  return Datagram::Kind::kSkipped;
}

// Starts from a fresh Datagram, whose kind is kMalformed by default, so no partly read fields
// reach the caller.
Datagram Malformed(std::string fault) {
  Datagram datagram;
  datagram.fault = std::move(fault);
  return datagram;
}

}  // namespace

Datagram ReadDatagram(std::string_view bytes) {
  FieldReader in(bytes);
  const std::uint32_t magic = in.U32("magic number");
  const std::uint32_t schema = in.U32("schema number");
  const std::uint32_t type = in.U32("message type");
  // One check covers the three reads above. It comes before the magic is compared, so a short
  // datagram is reported as ending early and not as having the wrong magic.
  if (!in.ok()) return Malformed(in.fault());
  if (magic != kMagic) return Malformed("it does not begin with WSJT-X's magic number 0xadbccbda");
  if (schema != 2 && schema != 3) return Malformed("its schema is " + std::to_string(schema) + ", not 2 or 3");

  Datagram datagram;
  datagram.schema = schema;
  datagram.type = type;
  datagram.kind = KindOf(type);
  // Must come before the id is read, or a bad id in a type that is not read would make the
  // datagram malformed instead of skipped.
  if (datagram.kind == Datagram::Kind::kSkipped) return datagram;
  datagram.id = in.Text("id");
  switch (datagram.kind) {
    case Datagram::Kind::kHeartbeat: ReadHeartbeat(in, datagram.heartbeat); break;
    case Datagram::Kind::kStatus: ReadStatus(in, datagram.status); break;
    case Datagram::Kind::kDecode: ReadDecode(in, datagram.decode); break;
    case Datagram::Kind::kQsoLogged: ReadQsoLogged(in, datagram.logged); break;
    // Reached by kClose, which has nothing to read after the id.
    default: break;
  }
  // Also catches a fault in the id. Bytes left over after the last field are not a fault.
  if (!in.ok()) return Malformed(in.fault());
  return datagram;
}

}  // namespace wsjtx_udp

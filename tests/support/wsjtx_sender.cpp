// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/wsjtx_sender.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

// Builds WSJT-X messages byte by byte and sends them over IPv4 UDP. The writer's methods append to
// one buffer and return the writer, so the order of the chained calls is the order of the fields
// on the wire. Each datagram function starts with Header and returns the finished bytes, which
// SendDatagram passes on unchanged. FreeUdpPort finds a port for a receiver, and WaitForUdpPort
// tells when one is bound there, as a datagram sent earlier would be lost.
WsjtxWriter& WsjtxWriter::U8(std::uint8_t value) {
  bytes_ += static_cast<char>(value);
  return *this;
}

WsjtxWriter& WsjtxWriter::U32(std::uint32_t value) {
  // The highest byte goes first whatever the host's byte order: 0x01020304 becomes 01 02 03 04.
  // `shift` has to be signed, since the loop ends when it reaches -8.
  for (int shift = 24; shift >= 0; shift -= 8) U8(static_cast<std::uint8_t>(value >> shift));
  return *this;
}

WsjtxWriter& WsjtxWriter::U64(std::uint64_t value) {
  U32(static_cast<std::uint32_t>(value >> 32));
  return U32(static_cast<std::uint32_t>(value));
}

WsjtxWriter& WsjtxWriter::Double(double value) {
  std::uint64_t bits;
  // Copies the bit pattern, not the numeric value: 1.0 goes out as 3F F0 and six zero bytes.
  std::memcpy(&bits, &value, sizeof bits);
  return U64(bits);
}

WsjtxWriter& WsjtxWriter::Utf8(const std::optional<std::string>& text) {
  // A missing text is this length with no bytes after it, distinct from an empty text, whose
  // length is 0.
  if (!text) return U32(0xffffffff);
  // The length counts bytes, not characters, so a two-byte UTF-8 letter adds 2.
  U32(static_cast<std::uint32_t>(text->size()));
  bytes_ += *text;
  return *this;
}

WsjtxWriter& WsjtxWriter::Header(std::uint32_t schema, std::uint32_t type, const std::optional<std::string>& id) {
  return U32(0xadbccbda).U32(schema).U32(type).Utf8(id);
}

std::string StatusDatagram(const StatusFields& f) {
  WsjtxWriter w;
  w.Header(f.schema, 1, f.id).U64(f.dialHz).Utf8(f.mode).Utf8(f.dxCall).Utf8(f.report).Utf8(f.txMode);
  w.Bool(f.txEnabled).Bool(f.transmitting).Bool(f.decoding).U32(f.rxDf).U32(f.txDf);
  w.Utf8(f.deCall).Utf8(f.deGrid).Utf8(f.dxGrid);
  // Without these fields the datagram ends right after dxGrid.
  if (f.laterFields) {
    // Tx watchdog, sub-mode, fast mode, special operation (EU VHF),
    // frequency tolerance and T/R period (not applicable), configuration
    // name, Tx message.
    w.Bool(false).Utf8("").Bool(false).U8(2).U32(0xffffffff).U32(0xffffffff).Utf8("Default").Utf8("");
  }
  return w.bytes();
}

std::string DecodeDatagram(const DecodeFields& f) {
  WsjtxWriter w;
  w.Header(f.schema, 2, f.id).Bool(f.isNew).U32(f.timeMs).I32(f.snr).Double(f.deltaTime).U32(f.deltaHz);
  w.Utf8(f.mode).Utf8(f.message).Bool(f.lowConfidence).Bool(f.offAir);
  return w.bytes();
}

std::string HeartbeatDatagram(const std::string& id, std::uint32_t schema) {
  return WsjtxWriter().Header(schema, 0, id).U32(3).Utf8("2.6.1").Utf8("").bytes();
}

std::string QsoLoggedDatagram(const std::string& dxCall, const std::string& dxGrid, std::uint64_t txHz,
                              const std::string& id) {
  // 2024-06-01 is Julian day 2460463; 12:00 is 43200000 ms; time zone kind 1 is UTC.
  constexpr std::uint64_t kDay = 2460463;
  WsjtxWriter w;
  w.Header(3, 5, id).U64(kDay).U32(43200000).U8(1).Utf8(dxCall).Utf8(dxGrid).U64(txHz);
  w.Utf8("FT8").Utf8("-10").Utf8("-12").Utf8("100").Utf8("").Utf8("");
  // The start of the QSO, one minute before its end: 43200000 - 60000 ms is 11:59.
  w.U64(kDay).U32(43140000).U8(1).Utf8("").Utf8("OZ1OWN").Utf8("JO65").Utf8("").Utf8("").Utf8("");
  return w.bytes();
}

std::string CloseDatagram(const std::string& id, std::uint32_t schema) {
  return WsjtxWriter().Header(schema, 6, id).bytes();
}

namespace {

sockaddr_in Ipv4(const std::string& host, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // inet_pton takes dotted numbers only, so a name such as "localhost" throws.
  if (::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) throw std::runtime_error("no IPv4 address: " + host);
  return to;
}

}  // namespace

void SendDatagram(std::string_view bytes, std::uint16_t port, const std::string& host) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  const sockaddr_in to = Ipv4(host, port);
  // Multicast stays on this machine, as WSJT-X's default TTL of 1 would
  // keep it on the network; the loopback gets a copy.
  const unsigned char ttl = 0, loop = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  const in_addr loopback{htonl(INADDR_LOOPBACK)};
  // IN_MULTICAST expects host byte order, hence the ntohl.
  if (IN_MULTICAST(ntohl(to.sin_addr.s_addr))) ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
  const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // Saved at once, because close may change errno.
  const int error = errno;
  ::close(fd);
  if (sent != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("sendto: " + std::string(std::strerror(error)));
}

bool WaitForUdpPort(std::uint16_t port, double seconds) {
  char local[16];
  // Port 2237 gives ":08BD ", the six characters compared below.
  std::snprintf(local, sizeof local, ":%04X ", port);  // the local address column, "0100007F:08BD "
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      // The first colon ends the row number; skipping the eight address digits after `start` lets
      // any local address match.
      const std::size_t start = line.find(':') + 2;  // after "  12: "
      if (line.compare(start + 8, 6, local) == 0) return true;
    }
    // Tested after a scan, so the table is read at least once even with `seconds` 0.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::uint16_t FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system choose; getsockname then reads the choice back into `at`.
  sockaddr_in at = Ipv4("127.0.0.1", 0);
  socklen_t size = sizeof at;
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    throw std::runtime_error("no free UDP port");
  }
  ::close(fd);
  return ntohs(at.sin_port);
}

}  // namespace testing_support

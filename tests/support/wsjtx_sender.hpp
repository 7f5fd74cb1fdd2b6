// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WSJT-X's UDP messages written byte for byte, as WSJT-X's
// NetworkMessage.hpp gives their layout, by the tests' own writer (not the
// reader under test), and sent as UDP datagrams. Defaults are what WSJT-X
// 2.6.1 sends: schema 3, the id "WSJT-X", FT8 on 144.174 MHz, and the
// Status fields that follow DX grid.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// Fields appended in order, big-endian.
class WsjtxWriter {
 public:
  WsjtxWriter& U8(std::uint8_t value);
  WsjtxWriter& U32(std::uint32_t value);
  WsjtxWriter& U64(std::uint64_t value);
  WsjtxWriter& I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }
  WsjtxWriter& Bool(bool value) { return U8(value ? 1 : 0); }
  WsjtxWriter& Double(double value);
  // utf8: the byte count and the bytes; nothing is the null text (count 0xffffffff).
  WsjtxWriter& Utf8(const std::optional<std::string>& text);
  // The header: magic, schema, type, id.
  WsjtxWriter& Header(std::uint32_t schema, std::uint32_t type, const std::optional<std::string>& id);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

struct StatusFields {
  std::uint32_t schema = 3;
  std::optional<std::string> id = "WSJT-X";
  std::uint64_t dialHz = 144174000;
  std::optional<std::string> mode = "FT8", dxCall = "", report = "", txMode = "FT8";
  bool txEnabled = false, transmitting = false, decoding = false;
  std::uint32_t rxDf = 1500, txDf = 1500;
  std::optional<std::string> deCall = "OZ1OWN", deGrid = "JO65", dxGrid = "";
  bool laterFields = true;  // Tx watchdog up to Tx message, as 2.6.1 adds them
};
std::string StatusDatagram(const StatusFields& f);

struct DecodeFields {
  std::uint32_t schema = 3;
  std::string id = "WSJT-X";
  bool isNew = true;
  std::uint32_t timeMs = 0;
  std::int32_t snr = -10;
  double deltaTime = 0.1;
  std::uint32_t deltaHz = 1200;
  std::string mode = "~", message;
  bool lowConfidence = false, offAir = false;
};
std::string DecodeDatagram(const DecodeFields& f);

std::string HeartbeatDatagram(const std::string& id = "WSJT-X", std::uint32_t schema = 3);
// A QSO Logged of a QSO at 12:00 UTC on 2024-06-01, with `txHz` as its
// frequency and the fields after it as WSJT-X sends them.
std::string QsoLoggedDatagram(const std::string& dxCall, const std::string& dxGrid, std::uint64_t txHz,
                              const std::string& id = "WSJT-X");
std::string CloseDatagram(const std::string& id = "WSJT-X", std::uint32_t schema = 3);

// Sends `bytes` as one UDP datagram to HOST:PORT (an IPv4 address). Throws
// std::runtime_error when it cannot.
void SendDatagram(std::string_view bytes, std::uint16_t port, const std::string& host = "127.0.0.1");

// Waits, at most `seconds`, until some socket of this machine is bound to
// UDP port `port` (by /proc/net/udp): a listener started in the
// background is then ready. False when none is by then.
bool WaitForUdpPort(std::uint16_t port, double seconds = 10);

// A UDP port of 127.0.0.1 that is free at this moment (one the system just
// gave out and took back).
std::uint16_t FreeUdpPort();

}  // namespace testing_support

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A client of Hamlib's rotctld, the TCP daemon in front of almost every
// antenna rotator, speaking its default protocol (one command a line, LF
// ended, as the rotctld(1) manual gives it):
//   \dump_state  the rotator's state: the azimuth range min_az..max_az
//   p            the position: two lines, azimuth and elevation
//   P AZ EL      turn to a position: "RPRT 0", or "RPRT -N" (a Hamlib error)
//   S            stop: "RPRT 0" or "RPRT -N"
// A get command that fails answers one line "RPRT -N" in place of its values.
//
// Conventions:
//  - Angles are degrees: azimuth clockwise from north, elevation up from the
//    horizon. A bearing is a whole number of degrees 0..360 inclusive, as the
//    query shows it; what is sent is a whole number of degrees too.
//  - Time: every operation opens its own connection and closes it before it
//    returns. Looking up the host name and connecting take at most
//    kConnectMs together; each answer, from the first byte of its command
//    sent to its last line read, at most kAnswerMs. An operation of n
//    commands therefore returns within kConnectMs + n * kAnswerMs, whatever
//    the peer does (silent, slow, trickling, garbled, closing).
//  - Memory: an answer line holds at most kAnswerLineMax bytes and an answer
//    at most kAnswerLinesMax lines; more is garbled, never buffered.
//  - Failures come back as a RotatorResult: success with a value, or a
//    RotatorFault and one line naming the rotctld and what went wrong
//    ("rotctld at 127.0.0.1:4533 did not answer p within 2 s"), printable
//    as it is (the peer's bytes quoted through text's Quoted).
//  - No signal: a peer that closes never raises SIGPIPE. Functions are safe
//    to call from any thread; they share no state.
//  - Files: the socket session and the operations in rotator.cpp; the pure
//    part, which opens no socket, in address.cpp (ParseAddress,
//    SettingAddress) and azimuths.cpp (AzimuthsFor, NearestAzimuth,
//    DegreesText).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/owned_fd.hpp"

namespace rotator {

// rotctld's own default port, and the host it is looked for on.
constexpr std::uint16_t kDefaultPort = 4533;
inline constexpr char kDefaultHost[] = "localhost";

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 2000;
constexpr std::size_t kAnswerLineMax = 256;
constexpr std::size_t kAnswerLinesMax = 64;

// Why an operation failed, grouped by what a caller does about it.
enum class RotatorFault {
  kNone,
  kBadAddress,   // the HOST[:PORT] text is no address
  kUnreachable,  // the name does not resolve, the connection is refused, or takes longer than kConnectMs
  kNoAnswer,     // connected, but an answer did not come whole within kAnswerMs, or the peer closed
  kGarbled,      // an answer the protocol does not allow
  kRefused,      // rotctld answered the command with RPRT -N
  kOutOfRange,   // no azimuth inside the rotator's range points at the bearing
};

// The value types without a value of their own.
struct Done {};

// Success with a T, or a fault and a one-line reason (no line end).
template <typename T = Done>
class [[nodiscard]] RotatorResult {
 public:
  RotatorResult(T value) : value_(std::move(value)) {}  // NOLINT: success converts implicitly
  static RotatorResult Failure(RotatorFault fault, std::string reason) {
    RotatorResult result;
    result.fault_ = fault;
    result.reason_ = std::move(reason);
    return result;
  }
  // The failure of another operation, passed on.
  template <typename U>
  static RotatorResult FailureOf(const RotatorResult<U>& failed) {
    return Failure(failed.fault(), failed.reason());
  }

  explicit operator bool() const { return fault_ == RotatorFault::kNone; }
  RotatorFault fault() const { return fault_; }
  const std::string& reason() const { return reason_; }  // empty on success
  const T& value() const { return *value_; }             // only on success
  T& value() { return *value_; }

 private:
  RotatorResult() = default;
  std::optional<T> value_;
  RotatorFault fault_ = RotatorFault::kNone;
  std::string reason_;
};

// Where rotctld listens.
struct Address {
  std::string host;  // a name, an IPv4 address or an IPv6 address (without brackets)
  std::uint16_t port = kDefaultPort;

  // "HOST:PORT", an IPv6 address in brackets ("[::1]:4533").
  std::string Text() const;
};

// Reads "HOST", "HOST:PORT", "[IPV6]", "[IPV6]:PORT" or a bare IPv6 address
// (two colons or more: all host, no port). PORT is 1..65535 in decimal
// digits; without it kDefaultPort. The host is any text of 1..253 bytes
// without spaces, control bytes, "[", "]" or "/"; whether it resolves is
// found only when connecting. Fails with kBadAddress: "HOST:PORT" with an
// empty host, a port out of range or not all digits, an unclosed "[".
RotatorResult<Address> ParseAddress(std::string_view text);

// The address a setting gives (VISTRUM.INI's ROTATOR line): ParseAddress,
// except that nothing or the empty text is localhost:4533.
RotatorResult<Address> SettingAddress(const std::optional<std::string>& text);

// The azimuths the rotator can turn to, in degrees, min <= max (from
// min_az and max_az of \dump_state): 0..360, -180..180, 0..450 (overlap:
// some directions can be reached two ways) or anything else rotctld gives.
struct AzimuthRange {
  double min = 0, max = 360;
};

struct Position {
  double azimuth = 0, elevation = 0;
};

// Degrees as rotctld gives them, for messages and output: the shortest
// text that reads back as the same double ("-180", "359.5", "183.6").
std::string DegreesText(double value);

// The whole-degree azimuths inside `range` (both ends included) that point
// the way of `bearing` (0..360): bearing + k * 360 for k = -2..2, which
// reaches every azimuth of a range inside -720..1080, ascending. Empty when
// none lies inside (a range narrower than a turn, or one beyond those).
std::vector<std::int32_t> AzimuthsFor(std::int32_t bearing, AzimuthRange range);

// Of `azimuths` (not empty), the azimuth nearest to `position` (degrees, as `p`
// reports it): the shorter turn. Where two are equally near, the azimuth
// inside 0..360; where that leaves two (0 and 360), the first given.
std::int32_t NearestAzimuth(const std::vector<std::int32_t>& azimuths, double position);

// A turn that rotctld took: the bearing asked for, the azimuth sent in its
// place (the bearing itself, or it a whole number of turns away to lie
// inside the range: AzimuthsFor), and the range it was chosen in.
struct Turn {
  std::int32_t bearing = 0;
  std::int32_t sent = 0;
  AzimuthRange range;
};

// One connection to rotctld, for the operations below and their tests.
// Movable, not copyable; the destructor closes it.
class Session {
 public:
  // Looks up the host and connects, trying each address it resolves to
  // (IPv6 and IPv4) within kConnectMs in all. kUnreachable when none answers.
  static RotatorResult<Session> Open(const Address& address);
  // A session over a stream socket the caller has connected already (one
  // end of a socketpair, for the fuzz target), which it now owns; `name`
  // begins its messages ("rotctld at HOST:PORT"). Made non-blocking here.
  static Session Over(int fd, std::string name);

  Session(Session&& other) noexcept = default;
  Session& operator=(Session&& other) noexcept = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() = default;

  // \dump_state: protocol 0 (the version, the model, then min_az, max_az,
  // min_el, max_el, one a line) and protocol 1 and later (the version, the
  // model, then key=value lines up to "done"). kGarbled without both of
  // min_az and max_az, with one that is no finite number, or min > max.
  RotatorResult<AzimuthRange> ReadRange();
  // p: kGarbled unless two finite numbers come.
  RotatorResult<Position> ReadPosition();
  // P AZ EL with whole degrees: kRefused for RPRT -N (rotctld's range check
  // answers RPRT -1 to an azimuth outside it).
  RotatorResult<> SetPosition(std::int32_t azimuth, std::int32_t elevation);
  // S.
  RotatorResult<> Stop();

 private:
  explicit Session(int fd, std::string name);
  // Sends `command` and a LF, then reads lines up to the line `last` accepts
  // (or the first "RPRT" line, or kAnswerLinesMax lines), all within
  // kAnswerMs.
  RotatorResult<std::vector<std::string>> Ask(const std::string& command,
                                              bool (*last)(const std::vector<std::string>& lines));
  // The reply of a command answered by RPRT alone.
  RotatorResult<> AskReport(const std::string& command);

  vistrum::OwnedFd fd_;
  std::string name_;     // "rotctld at HOST:PORT", to begin messages with
  std::string pending_;  // bytes read past the last line
};

// The operations a user asks for, each on a connection of its own.
//
// TurnTo: \dump_state, then (only when two azimuths inside the range point
// the way of `bearing`) p for the shorter turn, then P with the chosen
// azimuth and elevation 0. kOutOfRange when no azimuth inside the range
// points that way, with nothing sent but \dump_state. `bearing` is 0..360.
RotatorResult<Turn> TurnTo(const Address& address, std::int32_t bearing);
// p.
RotatorResult<Position> ReadPosition(const Address& address);
// S.
RotatorResult<> StopRotator(const Address& address);

}  // namespace rotator

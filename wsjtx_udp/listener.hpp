// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listening for WSJT-X's datagrams on a UDP port, with POSIX sockets.
//
// WSJT-X sends to the "UDP Server" of its Reporting settings, 127.0.0.1
// port 2237 unless the user changes it. Two ways:
//  - a unicast address (127.0.0.1, or an address of this machine): the
//    port is bound alone, never shared (no SO_REUSEADDR): a second program
//    on it would take the datagrams in turns with the first, each seeing
//    only some. A port already taken is a failure that says how to listen
//    beside the program that has it: the multicast way.
//  - a multicast group (224.0.0.0/4, such as 239.255.0.1, set as WSJT-X's
//    UDP Server): the port is bound with SO_REUSEADDR, so that any number of
//    programs (a logger, GridTracker, Vistrum) each get every datagram, and
//    the group is joined on the loopback interface and on every interface
//    that is up and can take multicast (WSJT-X sends its multicast on the
//    interfaces its settings tick, the loopback by default).
// The socket is IPv4, non-blocking and closed on exec; reading it never
// waits, so that a caller polls it (poll(), or a QSocketNotifier) with
// whatever else it waits for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/owned_fd.hpp"

namespace wsjtx_udp {

// WSJT-X's default UDP Server.
constexpr std::uint16_t kDefaultPort = 2237;
inline constexpr char kDefaultAddress[] = "127.0.0.1:2237";

// The largest UDP payload over IPv4 (65535 minus the IP and UDP headers):
// every datagram fits the buffer a Receive reads into.
constexpr std::size_t kDatagramMax = 65507;

// Where to listen: an IPv4 address and a port.
struct ListenAddress {
  std::uint32_t address = 0;  // in host byte order: 0x7f000001 is 127.0.0.1
  std::uint16_t port = kDefaultPort;

  bool Multicast() const { return (address >> 28) == 0xE; }  // 224.0.0.0/4
  // "A.B.C.D:PORT".
  std::string Text() const;
};

// Reads "A.B.C.D:PORT" or "A.B.C.D" (port kDefaultPort): four decimal
// numbers 0..255 without leading zeros (so that none is read as octal) and
// a port 1..65535 in decimal digits. Nothing for any other text: a name, an
// IPv6 address, spaces.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// What ParseListenAddress takes, for messages: "A.B.C.D:PORT, an IPv4
// address (such as 127.0.0.1, or a multicast group such as 239.255.0.1)
// and a port 1..65535".
extern const char kListenAddressForm[];

// The socket listening at one address. Movable, not copyable; the
// destructor closes it (leaving its groups).
class Listener {
 public:
  // Binds the socket and, for a group, joins it. Never fails for a group
  // joined on at least one interface. On failure the listener is closed and
  // Failure() is one line naming the address and the cause:
  //   "cannot listen on 127.0.0.1:2237: Address already in use (another
  //   program has it; to listen beside it, set WSJT-X's UDP Server to a
  //   multicast group such as 239.255.0.1 and follow that)",
  //   "cannot listen on 192.0.2.9:2237: Cannot assign requested address",
  //   "cannot join 239.255.0.1 on any interface: No such device".
  static Listener Open(const ListenAddress& address);
  // A listener that is closed, listening nowhere.
  Listener() = default;

  Listener(Listener&& other) noexcept = default;
  Listener& operator=(Listener&& other) noexcept = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() = default;

  explicit operator bool() const { return fd_.Get() >= 0; }
  const std::string& Failure() const { return failure_; }
  // The socket, for poll() or a notifier; -1 when closed.
  int Fd() const { return fd_.Get(); }
  // The names of the interfaces a group was joined on ("lo", "eth0"), in
  // the system's order; empty for a unicast address.
  const std::vector<std::string>& Joined() const { return joined_; }

  // The next datagram waiting, its payload whole; nothing when none waits
  // (or the socket is closed). Never waits. A read error other than
  // "nothing waits" (which a datagram socket does not give in practice)
  // is taken as nothing waiting.
  std::optional<std::string> Receive();

 private:
  void Fail(std::string reason);
  // Joins the group on the loopback and on every interface that is up and
  // takes multicast; fails when it joins on none.
  void JoinEverywhere(const ListenAddress& address);

  vistrum::OwnedFd fd_;
  std::string failure_;
  std::vector<std::string> joined_;
  std::string buffer_;
};

}  // namespace wsjtx_udp

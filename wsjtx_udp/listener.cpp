// SPDX-License-Identifier: GPL-3.0-or-later
#include "wsjtx_udp/listener.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace wsjtx_udp {
namespace {

// A decimal number of 1..`digits` digits without a leading zero (but "0"
// itself), at most `max`; nothing otherwise.
std::optional<std::uint32_t> Decimal(std::string_view text, std::size_t digits, std::uint32_t max) {
  // The limit on digits also keeps the sum below from overflowing: the callers pass 3 or 5, so it
  // reaches 99999 at most before it is compared with `max`.
  if (text.empty() || text.size() > digits || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> Ipv4(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    // The last part takes all that remains, so "1.2.3.4.5" leaves "4.5", which Decimal refuses at
    // the dot.
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint32_t> byte = Decimal(text.substr(0, dot), 3, 255);
    if (!byte) return std::nullopt;
    address = address << 8 | *byte;
    // After the last part dot + 1 is one past the text, and remove_prefix must not be given more
    // than the size.
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  return address;
}

sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(address);
  at.sin_port = htons(port);
  return at;
}

std::string Errno(int error) { return std::strerror(error); }

// The address without its port: "239.255.0.1".
std::string GroupText(const ListenAddress& address) {
  const std::string text = address.Text();
  return text.substr(0, text.rfind(':'));
}

}  // namespace

const char kListenAddressForm[] =
    "A.B.C.D:PORT, an IPv4 address (such as 127.0.0.1, or a multicast group such as 239.255.0.1) and a port "
    "1..65535";

std::string ListenAddress::Text() const {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF) + ":" + std::to_string(port);
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Without a colon the position is npos, and substr then takes the whole text.
  const std::optional<std::uint32_t> address = Ipv4(text.substr(0, colon));
  if (!address) return std::nullopt;
  ListenAddress result;
  result.address = *address;
  if (colon != std::string_view::npos) {
    const std::optional<std::uint32_t> port = Decimal(text.substr(colon + 1), 5, 65535);
    if (!port || *port == 0) return std::nullopt;
    result.port = static_cast<std::uint16_t>(*port);
  }
  return result;
}

void Listener::Fail(std::string reason) {
  // Closing the socket is what makes the listener test false. Callers build the reason from errno
  // before they call this, so the close cannot change it.
  fd_.Reset();
  joined_.clear();
  failure_ = std::move(reason);
}

Listener Listener::Open(const ListenAddress& address) {
  Listener listener;
  const std::string where = address.Text();
  listener.fd_.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (listener.fd_.Get() < 0) {
    listener.Fail("cannot listen on " + where + ": " + Errno(errno));
    return listener;
  }
  const bool group = address.Multicast();
  const int on = 1;
  // The option has to be set before bind to have any effect on it.
  if (group && ::setsockopt(listener.fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    listener.Fail("cannot listen on " + where + ": " + Errno(errno));
    return listener;
  }
  // Bound to the group itself, the socket takes only that group's
  // datagrams, not those of other groups or unicast ones to the port.
  const sockaddr_in at = SocketAddress(address.address, address.port);
  if (::bind(listener.fd_.Get(), reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    // Saved at once, because building the text below may change errno and the value is tested
    // again afterwards.
    const int error = errno;
    std::string reason = "cannot listen on " + where + ": " + Errno(error);
    if (error == EADDRINUSE && !group) {
      reason += " (another program has it; to listen beside it, set WSJT-X's UDP Server to a multicast group "
                "such as 239.255.0.1 and follow that)";
    }
    listener.Fail(std::move(reason));
    return listener;
  }
  // This may fail and close the socket; the listener is returned either way, with its Failure set.
  if (group) listener.JoinEverywhere(address);
  // Receive passes the buffer's size to recv, so it must be sized before the first call. It is
  // larger than any payload, so none is cut short.
  listener.buffer_.resize(kDatagramMax + 1);
  return listener;
}

void Listener::JoinEverywhere(const ListenAddress& address) {
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) {
    Fail("cannot join " + GroupText(address) + " on any interface: " + Errno(errno));
    return;
  }
  std::vector<unsigned> done;
  // The error reported when no interface qualifies and so no join is tried.
  int lastError = ENODEV;
  for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    // getifaddrs gives one entry per address, and an entry may have no address at all, so the null
    // test must come first.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0) continue;
    // The loopback is let through on its own flag, as it often lacks IFF_MULTICAST.
    if ((i->ifa_flags & (IFF_MULTICAST | IFF_LOOPBACK)) == 0) continue;
    const unsigned index = ::if_nametoindex(i->ifa_name);
    // An interface with two IPv4 addresses appears twice, and joining it again would fail. Index 0
    // means the name no longer exists.
    if (index == 0 || std::find(done.begin(), done.end(), index) != done.end()) continue;
    done.push_back(index);
    ip_mreqn join{};
    join.imr_multiaddr.s_addr = htonl(address.address);
    // Chooses the interface by index, so its addresses do not matter.
    join.imr_ifindex = static_cast<int>(index);
    if (::setsockopt(fd_.Get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0) {
      joined_.emplace_back(i->ifa_name);
    } else {
      // One refusal does not stop the loop; the last error is used only if every join fails.
      lastError = errno;
    }
  }
  ::freeifaddrs(interfaces);
  if (joined_.empty()) {
    Fail("cannot join " + GroupText(address) + " on any interface: " + Errno(lastError));
  }
}

std::optional<std::string> Listener::Receive() {
  if (fd_.Get() < 0) return std::nullopt;
  for (;;) {
    const ssize_t n = ::recv(fd_.Get(), buffer_.data(), buffer_.size(), 0);
    // A length of 0 is an empty datagram, not the end of a stream, and is returned as an empty
    // text, distinct from nothing. substr copies, so the next call may overwrite the buffer.
    if (n >= 0) return buffer_.substr(0, static_cast<std::size_t>(n));
    // A signal that interrupts the call is retried; EAGAIN, when nothing waits, ends here.
    if (errno != EINTR) return std::nullopt;
  }
}

}  // namespace wsjtx_udp

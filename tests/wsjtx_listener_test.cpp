// SPDX-License-Identifier: GPL-3.0-or-later
// The UDP listener: addresses, a unicast port bound alone, a multicast
// group joined beside another listener, datagrams received whole.

#include "wsjtx_udp/listener.hpp"

#include <poll.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/wsjtx_sender.hpp"

namespace {

using testing_support::FreeUdpPort;
using testing_support::SendDatagram;
using wsjtx_udp::Listener;
using wsjtx_udp::ListenAddress;
using wsjtx_udp::ParseListenAddress;

// The next datagram, waiting at most 5 s for it.
std::optional<std::string> Next(Listener& listener) {
  // The wait is on the listener's own descriptor, which shows that a caller may put Fd() into its
  // own poll loop.
  pollfd p{listener.Fd(), POLLIN, 0};
  // A timeout gives 0 and an error -1, so both end as no datagram and the caller's EXPECT_EQ fails
  // instead of hanging the test.
  if (::poll(&p, 1, 5000) != 1) return std::nullopt;
  return listener.Receive();
}

// The table checks parsing and Text() together: a text without a port comes back with 2237, and
// port 0, port 65536, host names and IPv6 texts are refused.
TEST(ListenAddress, Texts) {
  struct Case {
    std::string text;
    std::string read;  // Text() of the address, or empty for none
  };
  const Case cases[] = {
      {"127.0.0.1:2237", "127.0.0.1:2237"},
      {"127.0.0.1", "127.0.0.1:2237"},
      {"239.255.0.1:2238", "239.255.0.1:2238"},
      {"0.0.0.0:1", "0.0.0.0:1"},
      {"255.255.255.255:65535", "255.255.255.255:65535"},
      {"127.0.0.1:0", ""},
      {"127.0.0.1:65536", ""},
      {"127.0.0.1:", ""},
      {"127.0.0.1:22a", ""},
      {"127.0.0.01:2237", ""},  // no leading zeros, which some read as octal
      {"256.0.0.1:2237", ""},
      {"127.0.1:2237", ""},
      {"127.0.0.1.1:2237", ""},
      {"localhost:2237", ""},
      {"[::1]:2237", ""},
      {" 127.0.0.1:2237", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The quotes make an empty text or a leading space visible in a failure message.
    SCOPED_TRACE("\"" + c.text + "\"");
    const std::optional<ListenAddress> address = ParseListenAddress(c.text);
    // A refused address is compared as an empty text, the mark the table uses for it.
    EXPECT_EQ(address ? address->Text() : "", c.read);
  }
  // The four lines after this one probe both ends of the multicast range, whose first number runs
  // from 224 to 239: 223 and 240 lie just outside.
  EXPECT_FALSE(ParseListenAddress("127.0.0.1:2237")->Multicast());
  EXPECT_TRUE(ParseListenAddress("224.0.0.1")->Multicast());
  EXPECT_TRUE(ParseListenAddress("239.255.255.255")->Multicast());
  EXPECT_FALSE(ParseListenAddress("240.0.0.1")->Multicast());
  EXPECT_FALSE(ParseListenAddress("223.255.255.255")->Multicast());
}

// One socket serves the whole test, so a datagram cut short or left over in one step would show up
// in the next.
TEST(Listener, UnicastReceivesWholeDatagramsAndNeverWaits) {
  const ListenAddress address = *ParseListenAddress("127.0.0.1:" + std::to_string(FreeUdpPort()));
  Listener listener = Listener::Open(address);
  ASSERT_TRUE(listener) << listener.Failure();
  EXPECT_TRUE(listener.Joined().empty());
  EXPECT_FALSE(listener.Receive());  // nothing waits: at once, no datagram
  const std::string big(wsjtx_udp::kDatagramMax, 'x');
  // The empty string matters: a datagram of no bytes must arrive as a present but empty text, not
  // as nullopt. The largest size shows that nothing is cut off.
  for (const std::string& bytes : {std::string("one"), std::string(), big}) {
    SendDatagram(bytes, address.port);
    EXPECT_EQ(Next(listener), std::optional<std::string>(bytes));
  }
  // Moved, it keeps its socket.
  Listener moved = std::move(listener);
  // The port is the same as before the move, so this arrives only if the moved listener still
  // holds the bound socket.
  SendDatagram("two", address.port);
  EXPECT_EQ(Next(moved), std::optional<std::string>("two"));
}

// The first listener has to stay alive while the second one opens, since its socket is what keeps
// the port taken.
TEST(Listener, UnicastPortIsNeverShared) {
  const ListenAddress address = *ParseListenAddress("127.0.0.1:" + std::to_string(FreeUdpPort()));
  Listener first = Listener::Open(address);
  ASSERT_TRUE(first) << first.Failure();
  const Listener second = Listener::Open(address);
  EXPECT_FALSE(second);
  EXPECT_EQ(second.Fd(), -1);
  // The whole message is compared, the system's error text and the advice in brackets included, so
  // rewording either side means changing both.
  EXPECT_EQ(second.Failure(), "cannot listen on " + address.Text() +
                                  ": Address already in use (another program has it; to listen beside it, set "
                                  "WSJT-X's UDP Server to a multicast group such as 239.255.0.1 and follow that)");
  // An address of no interface here.
  const Listener foreign = Listener::Open(*ParseListenAddress("192.0.2.254:2237"));
  // That address belongs to a block reserved for documentation, so no interface should carry it.
  // The advice about multicast is absent here because the port is not what failed.
  EXPECT_EQ(foreign.Failure(), "cannot listen on 192.0.2.254:2237: Cannot assign requested address");
}

TEST(Listener, MulticastGroupIsSharedAndJoinedOnTheLoopback) {
  const std::uint16_t port = FreeUdpPort();
  const ListenAddress group = *ParseListenAddress("239.255.0.1:" + std::to_string(port));
  Listener logger = Listener::Open(group);
  Listener vistrum = Listener::Open(group);
  ASSERT_TRUE(logger) << logger.Failure();
  ASSERT_TRUE(vistrum) << vistrum.Failure();
  // An empty list must stop the test here, because front() on the next line needs an element.
  ASSERT_FALSE(vistrum.Joined().empty());
  EXPECT_EQ(vistrum.Joined().front(), "lo");
  // One datagram is sent and both listeners must get their own copy of it, which is what sharing
  // the group means.
  SendDatagram("status", port, "239.255.0.1");
  EXPECT_EQ(Next(logger), std::optional<std::string>("status"));
  EXPECT_EQ(Next(vistrum), std::optional<std::string>("status"));
  // Another group's datagrams on the same port are not this group's.
  Listener other = Listener::Open(*ParseListenAddress("239.255.0.2:" + std::to_string(port)));
  ASSERT_TRUE(other) << other.Failure();
  SendDatagram("other", port, "239.255.0.2");
  EXPECT_EQ(Next(other), std::optional<std::string>("other"));
  // This is asked only after the other listener has its datagram, so a stray copy has had its
  // chance to arrive.
  EXPECT_FALSE(vistrum.Receive());
}

}  // namespace

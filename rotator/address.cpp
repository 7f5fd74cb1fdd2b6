// SPDX-License-Identifier: GPL-3.0-or-later
// Where rotctld listens: the HOST[:PORT] texts of the command line and of
// VISTRUM.INI's ROTATOR line. Pure: no socket, no name lookup.
#include <charconv>

#include "rotator/rotator.hpp"
#include "text/text.hpp"

namespace rotator {

// Brackets keep the colons of an IPv6 host apart from the colon before the port, so ParseAddress
// reads the result back: host "::1" with port 4533 gives "[::1]:4533".
std::string Address::Text() const {
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return shown + ":" + std::to_string(port);
}

RotatorResult<Address> ParseAddress(std::string_view text) {
  const auto bad = [&](const std::string& why) {
    return RotatorResult<Address>::Failure(RotatorFault::kBadAddress,
                                           vistrum::Quoted(text) + " is no rotctld address HOST[:PORT]: " + why);
  };
  Address address;
  std::string_view host = text, port;
  // In "[::1]:4533" the bracket closes at index 4, so the host is the three characters "::1" and
  // the rest is ":4533". A port left out stays an empty view, which is why an empty one after a
  // colon has to be refused here.
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return bad("the \"[\" is not closed");
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return bad("only \":PORT\" may follow \"]\"");
      port = rest.substr(1);
      if (port.empty()) return bad("no port after \":\"");
    }
  } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos &&
                                                       text.find(':', colon + 1) == std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) return bad("no port after \":\"");
  }
  if (host.empty()) return bad("no host");
  if (host.size() > 253) return bad("the host has more than 253 characters");
  for (const char c : host) {
    // The cast matters where char is signed: a byte of 0x80 or above would otherwise turn
    // negative.
    if (c == ' ' || c == '[' || c == ']' || c == '/' || vistrum::IsControlByte(static_cast<unsigned char>(c))) {
      return bad("the host holds " + vistrum::Quoted(std::string_view(&c, 1)));
    }
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The parse has to use up every digit, so "80x" fails; "70000" parses but is above the range,
    // and "004533" fails on its length.
    if (error != std::errc() || end != port.data() + port.size() || port.size() > 5 || value < 1 || value > 65535) {
      return bad("the port must be a number from 1 to 65535");
    }
    address.port = static_cast<std::uint16_t>(value);
  }
  address.host = std::string(host);
  return address;
}

RotatorResult<Address> SettingAddress(const std::optional<std::string>& text) {
  // Empty text has to be caught before ParseAddress, which fails on it with "no host".
  if (!text || text->empty()) return Address{kDefaultHost, kDefaultPort};
  return ParseAddress(*text);
}

}  // namespace rotator

// SPDX-License-Identifier: GPL-3.0-or-later
// The rotctld client's readers: the input as a HOST[:PORT] text, and as
// the bytes a peer sends, read as the answers of \dump_state, p, P and S
// in turn. Every failure is one line; a range read is ordered and finite,
// and the azimuths chosen in it lie inside it and point the way asked.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "rotator/rotator.hpp"

namespace {

template <typename T>
void CheckReason(const rotator::RotatorResult<T>& result) {
  FUZZ_CHECK(static_cast<bool>(result) == result.reason().empty(), result.reason());
  FUZZ_CHECK(result.reason().find('\n') == std::string::npos, result.reason());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const auto address = rotator::ParseAddress(bytes);
  CheckReason(address);
  if (address) {
    const auto again = rotator::ParseAddress(address.value().Text());
    FUZZ_CHECK(again && again.value().host == address.value().host && again.value().port == address.value().port,
               address.value().Text());
  }

  // The peer's bytes, then its end of writing: each answer ends at once,
  // never waits out the answer bound.
  if (size > 60000) return 0;  // within a socket buffer, so that one write takes it all
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fuzz::Fail("socketpair", "");
  if (size > 0 && ::send(ends[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) fuzz::Fail("send", "");
  ::shutdown(ends[1], SHUT_WR);
  rotator::Session session = rotator::Session::Over(ends[0], "rotctld at fuzz:4533");
  const auto range = session.ReadRange();
  CheckReason(range);
  if (range) {
    const rotator::AzimuthRange r = range.value();
    FUZZ_CHECK(std::isfinite(r.min) && std::isfinite(r.max) && r.min <= r.max, std::to_string(r.min));
    for (const std::int32_t bearing : {0, 184, 360}) {
      const auto azimuths = rotator::AzimuthsFor(bearing, r);
      for (const std::int32_t a : azimuths) {
        FUZZ_CHECK(a >= r.min && a <= r.max && ((a - bearing) % 360 + 360) % 360 == 0, std::to_string(a));
      }
      if (!azimuths.empty()) {
        const std::int32_t chosen = rotator::NearestAzimuth(azimuths, r.min);
        FUZZ_CHECK(chosen >= r.min && chosen <= r.max, std::to_string(chosen));
      }
    }
  }
  const auto position = session.ReadPosition();
  CheckReason(position);
  if (position) {
    FUZZ_CHECK(std::isfinite(position.value().azimuth) && std::isfinite(position.value().elevation), "position");
  }
  CheckReason(session.SetPosition(184, 0));
  CheckReason(session.Stop());
  ::close(ends[1]);
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "rotator/rotator.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "text/text.hpp"

namespace rotator {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, 0 when it has passed.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The result goes to poll as its timeout, where a negative number would mean waiting without
  // end. Less than a millisecond left also gives 0, which makes poll look once and return.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Whole seconds by integer division, which suits limits that are multiples of 1000: 2000 gives "2
// s", but 1500 would give "1 s".
std::string Seconds(int ms) { return std::to_string(ms / 1000) + " s"; }

// A text of one finite number and nothing else but spaces around it, in
// the C locale's form whatever the process's locale is (the window's
// toolkit sets the user's).
std::optional<double> Number(std::string_view text) {
  text = vistrum::TrimBlanks(text, " ");
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars also reads "inf" and "nan", hence the finite check; comparing the end refuses
  // trailing text such as "12.5x".
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The integer of a whole text of an optional "-" and 1..9 digits.
std::optional<int> SmallInteger(std::string_view text) {
  int value = 0;
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  // Nine digits are at most 999999999, which fits a 32-bit int with either sign, so neither the
  // parse nor the negation can overflow.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return negative ? -value : value;
}

constexpr std::string_view kReport = "RPRT ";

bool IsReport(std::string_view line) { return line.substr(0, kReport.size()) == kReport; }

// Hamlib's words for its error codes (rig_errcode_e), for the messages.
const char* HamlibError(int code) {
  // The index is the code with its sign turned, so the order of the words must stay: -1 gives
  // "invalid parameter" and -5 "communication timed out". A code beyond the table reads "unknown
  // error".
  static const char* const kWords[] = {
      "no error", "invalid parameter", "invalid configuration", "memory shortage",
      "function not implemented", "communication timed out", "input/output error", "internal Hamlib error",
      "protocol error", "command rejected by the rotator", "command performed, argument truncated",
      "function not available", "target not available", "error talking on the bus", "collision on the bus",
      "invalid pointer argument", "invalid VFO", "argument out of domain"};
  const int index = -code;
  return index >= 0 && index < static_cast<int>(std::size(kWords)) ? kWords[index] : "unknown error";
}

// The answer of a command that answers RPRT alone, or of a get command that
// failed: success for RPRT 0, kRefused for RPRT -N, kGarbled otherwise.
RotatorResult<> Report(const std::string& name, const std::string& command, std::string_view line) {
  // For "RPRT -1" the text after the prefix is "-1", giving -1 and so kRefused. A line without the
  // prefix leaves no code and falls into the garbled case, as does a positive code.
  const std::optional<int> code = IsReport(line) ? SmallInteger(line.substr(kReport.size())) : std::nullopt;
  if (!code || *code > 0) {
    return RotatorResult<>::Failure(RotatorFault::kGarbled, name + " answered " + vistrum::Quoted(line) + " to " +
                                                                command + ", not RPRT and a code");
  }
  if (*code == 0) return Done{};
  return RotatorResult<>::Failure(RotatorFault::kRefused, name + " refused " + command + ": RPRT " +
                                                              std::to_string(*code) + " (" + HamlibError(*code) + ")");
}

// What a get command that answered RPRT in place of its values means.
template <typename T>
RotatorResult<T> ReportInPlace(const std::string& name, const std::string& command, std::string_view line) {
  // A refusal or a malformed code is passed on as Report judged it. RPRT 0 is success to Report,
  // yet a get command still owes its values, so here that becomes kGarbled.
  const RotatorResult<> report = Report(name, command, line);
  if (!report) return RotatorResult<T>::FailureOf(report);
  return RotatorResult<T>::Failure(RotatorFault::kGarbled, name + " answered RPRT 0 to " + command + " without its values");
}

// A socket that neither blocks nor survives an exec.
int StreamSocket(int family) { return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// getaddrinfo, which can wait on a name server for many seconds, run on a
// thread of its own and waited for until `deadline`. A lookup still running
// then is left to finish by itself and free what it found.
struct Lookup {
  // Guards the three results below while the lookup thread and the waiting caller share them.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int status = 0;
  addrinfo* found = nullptr;
  // Runs when the last shared_ptr goes, in the caller or in the lookup thread, whichever lets go
  // later; that is how a result nobody waited for still gets freed.
  ~Lookup() {
    if (found) ::freeaddrinfo(found);
  }
};

// The caller must take the mutex and look at `done` first: on a timeout the returned Lookup is
// still being worked on, and its status of 0 then means nothing.
std::shared_ptr<Lookup> Resolve(const Address& address, Clock::time_point deadline) {
  auto lookup = std::make_shared<Lookup>();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  const std::string service = std::to_string(address.port);
  // Large enough for either family, since an IPv4 address needs 4 of its 16 bytes; just the return
  // values of inet_pton are used.
  in6_addr scratch;
  const bool numeric = ::inet_pton(AF_INET, address.host.c_str(), &scratch) == 1 ||
                       ::inet_pton(AF_INET6, address.host.c_str(), &scratch) == 1;
  // A literal address needs no name server, so it is converted on the calling thread, and
  // AI_NUMERICHOST makes sure that no lookup starts.
  if (numeric) {
    hints.ai_flags |= AI_NUMERICHOST;
    lookup->status = ::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &lookup->found);
    lookup->done = true;
    return lookup;
  }
  try {
    // The thread may outlive this call and the caller's Address, so it captures copies, and its
    // own shared_ptr keeps the Lookup alive.
    std::thread([lookup, host = address.host, service, hints] {
      addrinfo* found = nullptr;
      const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
      // The lock is taken after getaddrinfo has returned. Held during the lookup, it would keep
      // the waiting caller from getting the mutex back at its deadline, and the time limit would
      // be lost.
      const std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->status = status;
      lookup->found = found;
      lookup->done = true;
      lookup->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread could be started, so nobody else shares the Lookup and no lock is needed. Open
    // reports this status like any other failed lookup.
    lookup->status = EAI_AGAIN;
    lookup->done = true;
    return lookup;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  // The predicate covers a lookup that finished before the wait began, as well as spurious
  // wakeups.
  lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; });
  return lookup;
}

// Connects `fd` (non-blocking) to `to` by `deadline`: 0, or the errno.
int ConnectBy(int fd, const addrinfo& to, Clock::time_point deadline) {
  if (::connect(fd, to.ai_addr, to.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    // The time left is worked out anew on each pass, so signals that interrupt the wait can't
    // stretch the deadline.
    ready = ::poll(&p, 1, MsLeft(deadline));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return errno;
  if (ready == 0) return ETIMEDOUT;
  int error = 0;
  socklen_t size = sizeof error;
  // A socket turns writable when its connection fails too; SO_ERROR tells the two apart, with 0
  // for connected and otherwise the errno of the failure.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

bool ReportLast(const std::vector<std::string>& lines) { return !lines.empty(); }

// A single line ends the answer if it is a report. Any other first line is taken as the azimuth
// and the elevation is waited for, so ReadPosition may index a second line once it has ruled out a
// report.
bool PositionLast(const std::vector<std::string>& lines) {
  return (lines.size() == 1 && IsReport(lines[0])) || lines.size() == 2;
}

// Protocol 0 is six lines of numbers; 1 and later end at "done"; anything
// else in the first line ends the answer there.
bool StateLast(const std::vector<std::string>& lines) {
  if (lines.empty()) return false;
  // Stopping at a first line that is no version lets ReadRange report it at once, instead of
  // waiting out the time limit for lines that may not come.
  if (IsReport(lines[0]) || !SmallInteger(lines[0]) || *SmallInteger(lines[0]) < 0) return true;
  if (*SmallInteger(lines[0]) == 0) return lines.size() == 6;
  // The first two lines are the version and the model, so "done" counts from the third line on;
  // the shortest complete answer is "1", a model, "done".
  return lines.size() > 2 && lines.back() == "done";
}

}  // namespace

Session::Session(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

RotatorResult<Session> Session::Open(const Address& address) {
  const std::string name = "rotctld at " + address.Text();
  const auto unreachable = [&](const std::string& why) {
    return RotatorResult<Session>::Failure(RotatorFault::kUnreachable, "cannot reach " + name + ": " + why);
  };
  // One deadline covers the lookup and all connection attempts, so a slow lookup leaves less time
  // for connecting.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kConnectMs);
  const std::shared_ptr<Lookup> lookup = Resolve(address, deadline);
  {
    // The lookup thread may still be about to write its results. Once `done` is seen true it
    // writes no more, so the address list can be walked below without the lock.
    const std::lock_guard<std::mutex> lock(lookup->mutex);
    if (!lookup->done) return unreachable("looking up " + vistrum::Quoted(address.host) + " took longer than " + Seconds(kConnectMs));
    if (lookup->status != 0) return unreachable(::gai_strerror(lookup->status));
  }
  // Stands if the loop makes no attempt because the lookup used up the time, so that case is
  // reported as a timeout too.
  int lastError = ETIMEDOUT;
  // Each attempt may use all the time that is left, so an address that stays silent can keep later
  // ones from being tried. After a failure the last error is the one reported.
  for (const addrinfo* to = lookup->found; to && MsLeft(deadline) > 0; to = to->ai_next) {
    const int fd = StreamSocket(to->ai_family);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    lastError = ConnectBy(fd, *to, deadline);
    // From here the Session owns the descriptor. On a failed attempt it is still a bare number and
    // has to be closed by hand.
    if (lastError == 0) return Session(fd, name);
    ::close(fd);
  }
  if (lastError == ETIMEDOUT) return unreachable("no connection within " + Seconds(kConnectMs));
  return unreachable(std::strerror(lastError));
}

Session Session::Over(int fd, std::string name) {
  // Ask relies on a non-blocking socket: a blocking send or recv could hold it past its deadline.
  // The other status flags are read first so that they are kept.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return Session(fd, std::move(name));
}

// The `last` callback is asked after each complete line and decides where the answer ends, so the
// shape of each answer is in ReportLast, PositionLast or StateLast. A returned answer has at least
// one line, which callers rely on when they read the first.
RotatorResult<std::vector<std::string>> Session::Ask(const std::string& command,
                                                     bool (*last)(const std::vector<std::string>& lines)) {
  using Lines = RotatorResult<std::vector<std::string>>;
  // Set before sending, so the time spent on the command counts against the same limit as the
  // answer.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
  const auto silent = [&](const std::string& what) {
    return Lines::Failure(RotatorFault::kNoAnswer, name_ + " " + what);
  };
  const auto failed = [&](const char* doing) {
    return silent(std::string(doing) + " " + command + " failed: " + std::strerror(errno));
  };
  pending_.clear();  // nothing left over from an earlier answer may pass for this one

  const std::string line = command + "\n";
  // send may take just a part of the line; the loop goes on from the first byte not yet taken.
  for (std::size_t sent = 0; sent < line.size();) {
    const ssize_t n = ::send(fd_.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return failed("sending");
    pollfd p{fd_.Get(), POLLOUT, 0};
    // A timeout is the one outcome handled here. After anything else send is tried again, and a
    // broken connection shows up as its error.
    if (::poll(&p, 1, MsLeft(deadline)) == 0) return silent("took no command " + command + " within " + Seconds(kAnswerMs));
  }

  std::vector<std::string> lines;
  while (true) {
    // One block may bring several lines or a piece of one. Complete lines are taken off the front,
    // and an unfinished tail stays in pending_ for the next block.
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      std::string got = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!got.empty() && got.back() == '\r') got.pop_back();
      lines.push_back(std::move(got));
      if (last(lines)) return lines;
      if (lines.size() == kAnswerLinesMax) {
        return Lines::Failure(RotatorFault::kGarbled, name_ + " answered more than " +
                                                          std::to_string(kAnswerLinesMax) + " lines to " + command);
      }
    }
    // No LF is left in pending_ at this point, so its size is the length of one unfinished line.
    // This keeps a peer that sends no line end from growing the buffer until the deadline.
    if (pending_.size() > kAnswerLineMax) {
      return Lines::Failure(RotatorFault::kGarbled, name_ + " answered a line longer than " +
                                                        std::to_string(kAnswerLineMax) + " bytes to " + command +
                                                        ": " + vistrum::Quoted(pending_));
    }
    pollfd p{fd_.Get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return failed("waiting for the answer to");
    if (ready == 0) {
      return silent(std::string(lines.empty() && pending_.empty() ? "did not answer " : "did not finish its answer to ") +
                    command + " within " + Seconds(kAnswerMs));
    }
    char block[1024];
    const ssize_t n = ::recv(fd_.Get(), block, sizeof block, 0);
    // Readiness from poll is no promise that recv finds data, so these errors lead back to poll
    // with whatever time remains.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) return failed("reading the answer to");
    // Zero bytes means that the peer has closed its side. Reaching this point means `last` has not
    // accepted the answer, so lines already received are dropped and the close is a failure.
    if (n == 0) {
      return silent(std::string("closed the connection ") +
                    (lines.empty() && pending_.empty() ? "without answering " : "in the middle of its answer to ") +
                    command);
    }
    pending_.append(block, static_cast<std::size_t>(n));
  }
}

RotatorResult<> Session::AskReport(const std::string& command) {
  const auto answer = Ask(command, ReportLast);
  if (!answer) return RotatorResult<>::FailureOf(answer);
  return Report(name_, command, answer.value()[0]);
}

RotatorResult<AzimuthRange> Session::ReadRange() {
  using Range = RotatorResult<AzimuthRange>;
  const std::string command = "\\dump_state";
  const auto answer = Ask(command, StateLast);
  if (!answer) return Range::FailureOf(answer);
  const std::vector<std::string>& lines = answer.value();
  // Has to come before the version is parsed, or a refusal by rotctld would be reported as a
  // garbled version.
  if (IsReport(lines[0])) return ReportInPlace<AzimuthRange>(name_, command, lines[0]);
  const auto garbled = [&](const std::string& why) {
    return Range::Failure(RotatorFault::kGarbled, name_ + " answered " + command + " with " + why);
  };
  const std::optional<int> version = SmallInteger(lines[0]);
  if (!version || *version < 0) return garbled(vistrum::Quoted(lines[0]) + " in place of a protocol version");
  constexpr char kNotDegrees[] = ", not a number of degrees";
  std::optional<double> min, max;
  if (*version == 0) {
    // The third and fourth lines, by place.
    for (const std::size_t i : {std::size_t{2}, std::size_t{3}}) {
      // StateLast lets protocol 0 through with exactly six lines, so both indexes exist. With
      // "-180" third and "180" fourth, the range is -180..180.
      const char* key = i == 2 ? "min_az" : "max_az";
      const std::optional<double> value = Number(lines[i]);
      if (!value) return garbled(vistrum::Quoted(lines[i]) + " as " + key + " (line " + std::to_string(i + 1) + ")" + kNotDegrees);
      (i == 2 ? min : max) = value;
    }
  } else {
    // Starts after the version and the model and stops before the closing "done". Other keys are
    // skipped, and if a key comes twice the later value stands.
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
      const std::size_t equals = lines[i].find('=');
      const std::string_view key = std::string_view(lines[i]).substr(0, equals);
      // Without "=" the key view holds the whole line, so this test must come before the value is
      // cut out. "min_az=-180.000000" gives the key "min_az" and the value -180.
      if (equals == std::string::npos || (key != "min_az" && key != "max_az")) continue;
      const std::optional<double> value = Number(std::string_view(lines[i]).substr(equals + 1));
      if (!value) return garbled(vistrum::Quoted(lines[i]) + kNotDegrees);
      (key == "min_az" ? min : max) = value;
    }
  }
  if (!min || !max) return garbled(std::string("no ") + (min ? "max_az" : "min_az"));
  // Equal limits pass, as a range of a single azimuth.
  if (*min > *max) return garbled("min_az " + DegreesText(*min) + " above max_az " + DegreesText(*max));
  return AzimuthRange{*min, *max};
}

RotatorResult<Position> Session::ReadPosition() {
  const std::string command = "p";
  const auto answer = Ask(command, PositionLast);
  if (!answer) return RotatorResult<Position>::FailureOf(answer);
  const std::vector<std::string>& lines = answer.value();
  if (IsReport(lines[0])) return ReportInPlace<Position>(name_, command, lines[0]);
  const std::optional<double> azimuth = Number(lines[0]), elevation = Number(lines[1]);
  // The message quotes the first line that is no number: the elevation line if the azimuth was
  // read, otherwise the azimuth line.
  if (!azimuth || !elevation) {
    return RotatorResult<Position>::Failure(RotatorFault::kGarbled,
                                            name_ + " answered " + command + " with " +
                                                vistrum::Quoted(lines[azimuth ? 1 : 0]) + ", not a number of degrees");
  }
  return Position{*azimuth, *elevation};
}

RotatorResult<> Session::SetPosition(std::int32_t azimuth, std::int32_t elevation) {
  return AskReport("P " + std::to_string(azimuth) + " " + std::to_string(elevation));
}

RotatorResult<> Session::Stop() { return AskReport("S"); }

// The range comes first because it decides which azimuths may be sent. For bearing 10 in a range
// of 0..450 these are 10 and 370; from position 300 the turns are 290 and 70 degrees, so 370 is
// sent.
RotatorResult<Turn> TurnTo(const Address& address, std::int32_t bearing) {
  using Turned = RotatorResult<Turn>;
  auto session = Session::Open(address);
  if (!session) return Turned::FailureOf(session);
  Session& rotctld = session.value();
  const auto range = rotctld.ReadRange();
  if (!range) return Turned::FailureOf(range);
  const std::vector<std::int32_t> azimuths = AzimuthsFor(bearing, range.value());
  if (azimuths.empty()) {
    return Turned::Failure(RotatorFault::kOutOfRange, "bearing " + std::to_string(bearing) +
                                                          "\xC2\xB0 lies outside the rotator's range " +
                                                          DegreesText(range.value().min) + "\xC2\xB0 to " +
                                                          DegreesText(range.value().max) + "\xC2\xB0");
  }
  std::int32_t sent = azimuths.front();
  // A lone candidate needs no position, which saves a command. Bearing 0 in a range of 0..360 has
  // two, 0 and 360.
  if (azimuths.size() > 1) {
    const auto position = rotctld.ReadPosition();
    // Without a position there is no way to choose the shorter turn, so the operation ends before
    // P is sent and the rotator gets no order to move.
    if (!position) return Turned::FailureOf(position);
    sent = NearestAzimuth(azimuths, position.value().azimuth);
  }
  if (const auto set = rotctld.SetPosition(sent, 0); !set) return Turned::FailureOf(set);
  return Turn{bearing, sent, range.value()};
}

RotatorResult<Position> ReadPosition(const Address& address) {
  // The session is a local, so its connection is closed on return, after the answer has been read
  // or has failed.
  auto session = Session::Open(address);
  if (!session) return RotatorResult<Position>::FailureOf(session);
  return session.value().ReadPosition();
}

RotatorResult<> StopRotator(const Address& address) {
  auto session = Session::Open(address);
  if (!session) return RotatorResult<>::FailureOf(session);
  return session.value().Stop();
}

}  // namespace rotator

// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli follow. Everything it decides comes from follow/ (the station
// settled on, the locator chosen, the query's labels, when to turn, the
// stations decoded) and wsjtx_udp/ (the listener, the datagrams); this file
// waits for the socket, the clock and the signals, and writes the lines.
//
// One thread waits in poll() for the socket, a pipe written by the signal
// handler and a pipe written when a turn is done; each turn runs on a
// thread of its own (rotator's calls may take up to 7 s), so that a signal
// ends the run at once whatever rotctld does.

#include "app/cli_follow.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/cli_common.hpp"
#include "app/query_inputs.hpp"
#include "app/row_writer.hpp"
#include "calldb/call_file.hpp"
#include "follow/decodes.hpp"
#include "follow/follow.hpp"
#include "query/query.hpp"
#include "query/text_form.hpp"
#include "radio/radio.hpp"
#include "rotator/rotator.hpp"
#include "text/cp1252.hpp"
#include "text/text.hpp"
#include "wsjtx_udp/datagram.hpp"
#include "wsjtx_udp/listener.hpp"

namespace cli {
namespace {

using follow::Clock;
using vistrum::ResultLabel;

constexpr char kFollowUsage[] =
    "  vistrum-cli follow [--udp ADDR:PORT] [--id ID] [--settle S] [--rotate [--hold S]\n"
    "                     [--rotctld HOST[:PORT]]] [--count N] [--own LOCATOR] [--db FILE]\n"
    "                     [--decodes [--worked LOG...]] [--tsv | --json]\n"
    "                        follow the station WSJT-X (or JTDX, MSHV) works: one\n"
    "                        line each time its DX call and grid change, with the\n"
    "                        distance and bearing the query shows\n";

constexpr char kFollowNote[] =
    "follow options:\n"
    "  --udp ADDR:PORT   where WSJT-X sends (its UDP Server); default 127.0.0.1:2237.\n"
    "                    A multicast group (224.0.0.0/4, such as 239.255.0.1) is\n"
    "                    shared with other programs; a unicast port never is\n"
    "  --id ID           follow the client of that id; else the first one heard\n"
    "  --settle S        a DX call and grid count once they have held S seconds\n"
    "                    (default 0.5; 0 takes every change at once)\n"
    "  --rotate          turn the antenna through rotctld (--rotctld, else the\n"
    "                    ROTATOR line of VISTRUM.INI, else localhost:4533) once the\n"
    "                    station has held --hold S seconds (default 2) and the\n"
    "                    bearing differs from the last one sent by more than 2\xC2\xB0;\n"
    "                    to the station, never to the Moon: not for EME tracking\n"
    "  --count N         end after N changes (a turn due for the last made first)\n"
    "  --decodes         also a line for each decode calling with a grid; 'new'\n"
    "                    when its square is in no --worked LOG (ADIF, ADX, EDI) on\n"
    "                    the band of the dial frequency, nor logged since\n"
    "The locator: a DX grid of 6 or 8 characters as sent; a 4-character one\n"
    "refined by the database's 6-character locator of the call in that square,\n"
    "else narrowed as the window narrows a square; no DX grid, or one kept from\n"
    "the call before: the call's first locator in the database. A square that is\n"
    "the own square or one beside it is never turned to, and the line says why\n"
    "(as for rotate). --tsv rows:\n"
    "ID, CALL, LOCATOR, QRB (km), QTF (degrees), SOURCE (dx-grid, database,\n"
    "square, none); decode rows: decode, HHMMSS, SNR, CALL, LOCATOR, QRB, QTF,\n"
    "new or empty; turn rows: turn, BEARING, SENT. Ends with status 0 at a Close\n"
    "of the client followed, at SIGINT or SIGTERM, or after --count changes;\n"
    "malformed datagrams are counted on stderr at the end.\n";

struct FollowOptions {
  std::optional<std::string> udp, id, settle, hold, rotctld, count, own, db;
  bool rotate = false, decodes = false, tsv = false, json = false;
  std::vector<std::string> worked, words;
};

int FollowUsage(const std::string& message) { return UsageError("follow: " + message); }
void Warn(const std::string& message) { Error("follow: " + message, 0); }

// Seconds as given: 0 to 3600, at most three decimals ("0.5", "2", "0.25");
// in milliseconds.
std::optional<std::chrono::milliseconds> Seconds(const std::string& text) {
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  if (whole.empty() || !vistrum::IsDigits(whole) || whole.size() > 4) return std::nullopt;
  if (point != std::string::npos && (fraction.empty() || fraction.size() > 3 || !vistrum::IsDigits(fraction))) {
    return std::nullopt;
  }
  const long ms = std::stol(whole) * 1000 + (fraction.empty() ? 0 : std::stol((fraction + "00").substr(0, 3)));
  if (ms > 3600 * 1000) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

// What the options make of themselves, checked.
struct FollowPlan {
  wsjtx_udp::ListenAddress address;
  std::chrono::milliseconds settle{500}, hold{2000};
  std::optional<std::int64_t> count;
  std::optional<rotator::Address> rotctld;
  OutputForm form = OutputForm::kText;
};

// Checks the options; an empty text, or the usage problem. The words are
// further logs of --worked ("--worked a.adi b.edi"), and only that.
std::string PlanOf(const FollowOptions& o, FollowPlan& plan) {
  if (!o.words.empty() && o.worked.empty()) return "takes no words, not " + vistrum::Quoted(o.words[0]);
  if (o.tsv && o.json) return "--tsv and --json cannot both be given";
  plan.form = OutputFormOf(o.tsv, o.json);
  if (!o.rotate && (o.hold || o.rotctld)) return std::string(o.hold ? "--hold" : "--rotctld") + " goes with --rotate";
  if (!o.decodes && !o.worked.empty()) return "--worked goes with --decodes";
  const std::optional<wsjtx_udp::ListenAddress> address = wsjtx_udp::ParseListenAddress(o.udp.value_or(wsjtx_udp::kDefaultAddress));
  if (!address) return "--udp: " + vistrum::Quoted(*o.udp) + " is not " + wsjtx_udp::kListenAddressForm;
  plan.address = *address;
  for (const auto& [given, name, into] : {std::make_tuple(o.settle, "--settle", &plan.settle),
                                          std::make_tuple(o.hold, "--hold", &plan.hold)}) {
    if (!given) continue;
    const auto seconds = Seconds(*given);
    if (!seconds) return std::string(name) + ": " + vistrum::Quoted(*given) + " is not 0 to 3600 seconds (such as 0.5)";
    *into = *seconds;
  }
  if (o.count) {
    const std::int64_t n = vistrum::WholeNumberIn(*o.count, 1, 999999999);
    if (n < 0) return "--count: " + vistrum::Quoted(*o.count) + " is not a number 1..999999999";
    plan.count = n;
  }
  if (o.rotctld) {
    const auto parsed = rotator::ParseAddress(*o.rotctld);
    if (!parsed) return "--rotctld: " + parsed.reason();
    plan.rotctld = parsed.value();
  }
  return {};
}

// ---- Signals and turns ---------------------------------------------------

int gStopWrite = -1;  // the pipe the handler of SIGINT and SIGTERM writes a byte to

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 's';
  [[maybe_unused]] const ssize_t n = ::write(gStopWrite, &byte, 1);
  errno = saved;
}

// A pipe, both ends non-blocking and closed on exec.
bool MakePipe(int (&ends)[2]) { return ::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0; }

// SIGINT and SIGTERM write to a pipe from now on; its reading end, or -1.
int CatchStopSignals() {
  static int ends[2] = {-1, -1};
  if (ends[0] < 0 && !MakePipe(ends)) return -1;
  gStopWrite = ends[1];
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  return ends[0];
}

// One turn at a time on a thread of its own. The thread holds the state it
// shares with the caller, so that a caller that ends while rotctld keeps it
// waiting leaves nothing behind the thread could reach.
class TurnWorker {
 public:
  TurnWorker() {
    if (!MakePipe(state_->done)) state_->done[0] = state_->done[1] = -1;
  }
  bool Busy() const { return busy_; }
  // Polled for readable: the turn is done.
  int DoneFd() const { return state_->done[0]; }

  void Start(const rotator::Address& address, std::int32_t bearing) {
    busy_ = true;
    std::thread([state = state_, address, bearing] {
      auto result = rotator::TurnTo(address, bearing);
      {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->result = std::make_unique<rotator::RotatorResult<rotator::Turn>>(std::move(result));
      }
      const char byte = 'd';
      [[maybe_unused]] const ssize_t n = ::write(state->done[1], &byte, 1);
    }).detach();
  }

  // The result of the turn started last, once it is done; nothing before.
  std::unique_ptr<rotator::RotatorResult<rotator::Turn>> Take() {
    char byte;
    while (::read(state_->done[0], &byte, 1) == 1) {
    }
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->result) busy_ = false;
    return std::move(state_->result);
  }

 private:
  struct State {
    std::mutex mutex;
    std::unique_ptr<rotator::RotatorResult<rotator::Turn>> result;
    int done[2] = {-1, -1};
    ~State() {
      for (const int fd : done) {
        if (fd >= 0) ::close(fd);
      }
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  bool busy_ = false;
};

// ---- The lines ------------------------------------------------------------

// The figures the labels show, as numbers: the km and degrees of QrbQtf
// between the own locator and the first locator label (what the labels
// show), the bearing nothing for "~".
struct Figures {
  bool shown = false;
  std::int32_t qrb = 0;
  std::optional<std::int32_t> qtf;
};

Figures FiguresOf(const vistrum::TextForm& form) {
  Figures f;
  if (form.Result(ResultLabel::lb_QRB1).empty()) return f;
  const radio::QrbQtfResult r = radio::QrbQtf(form.own, form.Result(ResultLabel::lb_WWL1));
  f.shown = true;
  f.qrb = r.qrb;
  f.qtf = vistrum::QtfFromText(form.Result(ResultLabel::lb_QTF1));
  return f;
}

// The locator followed as the labels show it (a square narrowed), or as
// chosen when the query showed none (no own locator).
std::string LocatorShown(const follow::Choice& choice, const vistrum::TextForm& form) {
  const std::string& shown = form.Result(ResultLabel::lb_WWL1);
  return shown.empty() ? choice.locator : shown;
}

// "  362 km  170°", the labels' texts, or nothing when they are empty.
std::string FiguresText(const vistrum::TextForm& form) {
  if (form.Result(ResultLabel::lb_QRB1).empty()) return {};
  return "  " + ShownText(form.Result(ResultLabel::lb_QRB1)) + "  " + ShownText(form.Result(ResultLabel::lb_QTF1));
}

// What a line shows of the locator followed: the labels' locator and
// figures, as the window shows them when it follows the same change. A
// square at the own square or beside it (follow::NoBearing) keeps them too:
// the line says why it is never turned to.
struct Shown {
  std::string locator;
  Figures figures;
  std::string figuresText;  // "  362 km  170°", or nothing
};

Shown ShownOf(const follow::Choice& choice, const vistrum::TextForm& form) {
  return {LocatorShown(choice, form), FiguresOf(form), FiguresText(form)};
}

void AddFigures(Record& record, const std::string& locator, const Figures& f) {
  record.Text("locator", locator).NumberOrNull("qrb", f.shown, f.qrb).NumberOrNull("qtf", f.qtf.has_value(), f.qtf.value_or(0));
}

// `noBearing`: follow::NoBearing's reason, ending the line, or empty.
Record ChangeRecord(const follow::Change& change, const follow::Choice& choice, const vistrum::TextForm& form,
                    const std::string& noBearing) {
  bool lossy = false;
  const Shown shown = ShownOf(choice, form);
  const std::string locator = choice.source == follow::Source::kNone ? std::string() : shown.locator;
  Record record;
  record.Text("id", vistrum::Utf8ToCp1252(change.id, lossy)).Text("call", choice.call);
  AddFigures(record, locator, shown.figures);
  record.Text("source", follow::SourceWord(choice.source));
  std::string line = ShownText(choice.call);
  const std::string figures = "  " + ShownText(locator) + shown.figuresText;
  switch (choice.source) {
    case follow::Source::kNone: return record.SetLine(line + "  (no locator)");
    case follow::Source::kDxGrid: line += figures + "  (DX grid)"; break;
    case follow::Source::kDatabase: line += figures + "  (database)"; break;
    case follow::Source::kSquare:
      // Without an own locator the query narrows nothing: the square stays.
      if (!noBearing.empty()) {
        line += figures + "  (" + ShownText(choice.locator) + " narrowed; never turned to: " + ShownText(noBearing) + ")";
      } else {
        line += figures + (locator == choice.locator ? "  (square)" : "  (" + ShownText(choice.locator) + " narrowed)");
      }
      break;
  }
  return record.SetLine(line);
}

// HHMMSS of milliseconds since midnight; nothing for a null time.
std::optional<std::string> ClockText(std::uint32_t ms) {
  if (ms >= 86400000u) return std::nullopt;
  const std::uint32_t s = ms / 1000;
  char text[8];
  std::snprintf(text, sizeof text, "%02u%02u%02u", s / 3600, s / 60 % 60, s % 60);
  return std::string(text);
}

Record DecodeRecord(const wsjtx_udp::Decode& decode, const follow::Choice& choice, const vistrum::TextForm& form,
                    bool isNew) {
  const std::optional<std::string> time = ClockText(decode.timeMs);
  const Shown shown = ShownOf(choice, form);
  Record record;
  record.Text("kind", "decode").TextOrNull("time", time.has_value(), time.value_or(""));
  record.Number("snr", decode.snr).Text("call", choice.call);
  AddFigures(record, shown.locator, shown.figures);
  record.Bool("new", isNew, In::kJson).Text("new", isNew ? "new" : "", In::kTsv);
  return record.SetLine(time.value_or("------") + "  " + std::to_string(decode.snr) + "  " + ShownText(choice.call) +
                        "  " + ShownText(shown.locator) + shown.figuresText + (isNew ? "  new" : ""));
}

Record TurnRecord(const rotator::Turn& turn) {
  Record record;
  record.Text("kind", "turn").Number("bearing", turn.bearing).Number("sent", turn.sent);
  std::string line = "turning to " + std::to_string(turn.bearing) + "\xC2\xB0";
  if (turn.sent != turn.bearing) line += " (sent " + std::to_string(turn.sent) + ")";
  return record.SetLine(line);
}

// ---- The run ------------------------------------------------------------

class FollowRun {
 public:
  FollowRun(const FollowOptions& o, const FollowPlan& plan, const QueryInputs& inputs)
      : o_(o),
        plan_(plan),
        own_(inputs.own),
        writer_(plan.form),
        follower_(o.id, plan.settle),
        turns_(plan.hold) {}

  vistrum::CallDatabase& Calls() { return calls_; }
  follow::WorkedSquares& Worked() { return worked_; }
  void SetRotctld(const rotator::Address& address) { rotctld_ = address; }

  // Follows until the run ends; the exit status.
  int Loop(wsjtx_udp::Listener& listener, int stopFd) {
    while (!ended_) {
      pollfd waits[3] = {{listener.Fd(), POLLIN, 0}, {stopFd, POLLIN, 0}, {turner_.DoneFd(), POLLIN, 0}};
      const int ready = ::poll(waits, 3, TimeoutMs());
      if (ready < 0 && errno != EINTR) return Error("follow: poll: " + std::string(std::strerror(errno)), 2);
      if (stopFd >= 0 && (waits[1].revents & POLLIN)) break;
      if (waits[2].revents & POLLIN) TurnDone();
      if (waits[0].revents & POLLIN) {
        // Each datagram's change is made before the next is read: with
        // --settle 0 every Status counts.
        while (!ended_) {
          const std::optional<std::string> bytes = listener.Receive();
          if (!bytes) break;
          Take(*bytes);
          MakeChanges();
        }
      }
      MakeChanges();
      StartTurn(Clock::now());
      if (ended_ && turner_.Busy()) FinishTurn();
    }
    Out::Flush();
    if (follower_.Malformed() != 0) {
      Warn(vistrum::Counted(follower_.Malformed(), "malformed datagram") + " passed over");
    }
    return 0;
  }

 private:
  // Milliseconds to the next deadline (a candidate settling, a turn due),
  // -1 for none.
  int TimeoutMs() const {
    std::optional<Clock::time_point> next = follower_.Deadline();
    if (o_.rotate && !turner_.Busy()) {
      if (const auto turn = turns_.Deadline(); turn && (!next || *turn < *next)) next = turn;
    }
    if (!next) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 3600 * 1000));
  }

  void Take(const std::string& bytes) {
    const wsjtx_udp::Datagram d = wsjtx_udp::ReadDatagram(bytes);
    if (!follower_.Take(d, Clock::now())) return;
    using Kind = wsjtx_udp::Datagram::Kind;
    if (d.kind == Kind::kClose) ended_ = true;
    if (!o_.decodes) return;
    if (d.kind == Kind::kQsoLogged) worked_.Add(follow::BandOfHz(d.logged.txHz), d.logged.dxGrid);
    if (d.kind == Kind::kDecode) ShowDecode(d.decode);
  }

  void ShowDecode(const wsjtx_udp::Decode& decode) {
    bool lossy = false;
    const auto station = follow::StationOfDecode(vistrum::Utf8ToCp1252(decode.message, lossy));
    if (!station) return;
    const follow::Choice choice = follow::ChooseLocator(station->call, station->square, calls_);
    vistrum::TextForm form;
    follow::ShowChoice(choice, own_, calls_, form);
    const auto dial = follower_.DialHz();
    const std::optional<std::string> band = dial ? std::optional<std::string>(follow::BandOfHz(*dial)) : std::nullopt;
    writer_.Write(DecodeRecord(decode, choice, form, !worked_.Worked(band, station->square)));
    Out::Flush();
  }

  void MakeChanges() {
    if (ended_) return;
    while (const std::optional<follow::Change> change = follower_.Due(Clock::now())) {
      const follow::Choice choice = follow::ChooseLocator(change->call, change->grid, calls_);
      vistrum::TextForm form;
      follow::ShowChoice(choice, own_, calls_, form);
      const std::string noBearing = follow::NoBearing(choice, own_);
      writer_.Write(ChangeRecord(*change, choice, form, noBearing));
      Out::Flush();
      if (o_.rotate) {
        // No turn to a square at the own square, as rotate makes none.
        const auto bearing = noBearing.empty() ? vistrum::QtfFromText(form.Result(ResultLabel::lb_QTF1)) : std::nullopt;
        turns_.Changed(bearing, Clock::now());
      }
      if (plan_.count && ++changes_ >= *plan_.count) {
        ended_ = true;
        // The turn the last change calls for is made without its hold.
        StartTurn(Clock::time_point::max());
        return;
      }
    }
  }

  void StartTurn(Clock::time_point now) {
    if (!o_.rotate || turner_.Busy()) return;
    if (const std::optional<std::int32_t> bearing = turns_.Due(now)) turner_.Start(rotctld_, *bearing);
  }

  void TurnDone() {
    const auto result = turner_.Take();
    if (!result) return;
    if (!*result) {
      Warn(result->reason());
      return;
    }
    turns_.Sent(result->value().bearing);
    writer_.Write(TurnRecord(result->value()));
    Out::Flush();
  }

  // Waits for the turn under way (at most rotator's bound).
  void FinishTurn() {
    pollfd done{turner_.DoneFd(), POLLIN, 0};
    while (turner_.Busy()) {
      ::poll(&done, 1, 1000);
      TurnDone();
    }
  }

  const FollowOptions& o_;
  const FollowPlan& plan_;
  std::string own_;
  RowWriter writer_;
  vistrum::CallDatabase calls_;
  follow::WorkedSquares worked_;
  follow::Follower follower_;
  follow::TurnSchedule turns_;
  TurnWorker turner_;
  rotator::Address rotctld_;
  std::int64_t changes_ = 0;
  bool ended_ = false;
};

// The rotctld of --rotate: --rotctld, else VISTRUM.INI's ROTATOR line, else
// localhost:4533; a failure's reason.
rotator::RotatorResult<rotator::Address> RotctldOf(const FollowPlan& plan, const QueryInputs& inputs) {
  if (plan.rotctld) return *plan.rotctld;
  return inputs.Rotctld();
}

// What the run reads before it listens: the database, the logs, the own
// locator's warnings, the rotctld. The exit status of a failure, or 0.
int Prepare(const FollowOptions& o, const FollowPlan& plan, const QueryInputs& inputs, FollowRun& run) {
  if (!inputs.iniProblem) {
    Warn("VISTRUM.INI could not be read, so no own locator or database comes from it: " +
         ShownText(inputs.iniProblem.reason()));
  }
  if (const vistrum::FileResult opened = inputs.OpenDatabase(run.Calls()); !opened) {
    if (inputs.dbGiven) return Error("follow: " + opened.reason(), 2);
    Warn(opened.reason());
  }
  if (!inputs.hasOwn) {
    Warn("no own locator (give --own LOCATOR or an OwnWWL line in VISTRUM.INI); no distances");
  } else if (!radio::IsLocator('N', inputs.own)) {
    Warn("own locator " + LocatorProblem(inputs.ownWritten, {6, 8}) + "; no distances");
  }
  std::vector<std::string> logs = o.worked;
  logs.insert(logs.end(), o.words.begin(), o.words.end());
  for (const std::string& log : logs) {
    if (const vistrum::FileResult read = run.Worked().ReadLog(log); !read) {
      return Error("follow: " + ShownText(read.reason()), 2);
    }
  }
  if (o.rotate) {
    const auto address = RotctldOf(plan, inputs);
    if (!address) return Error("follow: " + address.reason(), 2);
    run.SetRotctld(address.value());
  }
  return 0;
}

int RunFollow(const FollowOptions& o) {
  FollowPlan plan;
  if (const std::string problem = PlanOf(o, plan); !problem.empty()) return FollowUsage(problem);
  const QueryInputs inputs(o.own, o.db, o.rotate && !o.rotctld);
  FollowRun run(o, plan, inputs);
  if (const int status = Prepare(o, plan, inputs, run); status != 0) return status;
  wsjtx_udp::Listener listener = wsjtx_udp::Listener::Open(plan.address);
  if (!listener) return Error("follow: " + listener.Failure(), 2);
  return run.Loop(listener, CatchStopSignals());
}

}  // namespace

Command FollowCommand() {
  using O = FollowOptions;
  return MakeCommand<O>(
      {"follow", "the station WSJT-X works, with its distance and bearing; the antenna turned", kFollowUsage,
       {kFollowNote}, true},
      {Value("udp", &O::udp), Value("id", &O::id), Value("settle", &O::settle), Flag("rotate", &O::rotate),
       Value("hold", &O::hold), Value("rotctld", &O::rotctld), Value("count", &O::count), Value("own", &O::own),
       Value("db", &O::db), Flag("decodes", &O::decodes), Values("worked", &O::worked), Flag("tsv", &O::tsv),
       Flag("json", &O::json)},
      RunFollow);
}

}  // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli rotate. The target is aimed at as the window's F5 aims
// (vistrum::AimAtEntry, query/aim.hpp) with the own locator and database
// `query` uses (QueryInputs), so that the bearing sent is the bearing the
// query shows for the same locator, and a square, typed or a record's, is
// narrowed as the query narrows a typed square.

#include "app/cli_rotate.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli_common.hpp"
#include "app/query_inputs.hpp"
#include "calldb/call_file.hpp"
#include "query/aim.hpp"
#include "radio/models.hpp"
#include "radio/radio.hpp"
#include "rotator/rotator.hpp"
#include "text/text.hpp"

namespace cli {
namespace {

constexpr char kRotateUsage[] =
    "  vistrum-cli rotate [--own LOCATOR] [--db FILE] [--long] [--rotctld HOST[:PORT]] [--] TARGET\n"
    "                        turn the antenna through Hamlib's rotctld to the\n"
    "                        bearing the query shows for TARGET (a locator, a\n"
    "                        square, or a call: its first locator)\n"
    "  vistrum-cli rotate --stop [--rotctld HOST[:PORT]]\n"
    "                        stop the rotator\n"
    "  vistrum-cli rotate --where [--rotctld HOST[:PORT]]\n"
    "                        the azimuth rotctld reports, in degrees\n";

// This text restates behaviour that is coded elsewhere: the exit statuses come from FaultStatus
// and RunRotate, the default address from the lookup behind RotctldAddress. A change there has to
// be carried over here by hand. The doubled backslash before dump_state prints as one.
constexpr char kRotateNote[] =
    "rotate options:\n"
    "  --long            the long path: the bearing + 180, modulo 360\n"
    "  --rotctld H[:P]   where rotctld listens; else the ROTATOR line of\n"
    "                    VISTRUM.INI in this folder, else localhost:4533\n"
    "Own locator and database default to VISTRUM.INI, as for query. The bearing\n"
    "is sent inside the rotator's azimuth range (\\dump_state's min_az..max_az,\n"
    "as -176 for 184 on a -180..180 rotator); where the range overlaps (0..450)\n"
    "the way of the shorter turn from where p says it points, and of two\n"
    "equally short the azimuth inside 0..360. Elevation is sent as 0. Connecting\n"
    "takes at most 1 s, each answer at most 2 s. A square, typed or a call's\n"
    "(JO43), is narrowed as the query narrows a typed square, and said so\n"
    "(JO43, narrowed to JO43XX); the own square and its eight neighbours give\n"
    "no bearing (the sub-square narrowed from them lies at the own square's\n"
    "edge).\n"
    "rotate exits 0 when rotctld took the command; 1 when there is no bearing\n"
    "to turn to (a call not found, no locator, a point closer than about\n"
    "1.5 km, a square at the own square), it lies outside the rotator's range,\n"
    "or rotctld refused it\n"
    "(RPRT -N); 2 for bad usage, or a rotctld that cannot be reached, does not\n"
    "answer in time or answers what its protocol does not allow.\n";

// The options as given. The optionals keep "not given" apart from an empty value, which RunRotate
// needs to refuse --own and --db beside --stop or --where, and to tell whether a bad address came
// from the command line.
struct RotateOptions {
  std::optional<std::string> own, db, rotctld;
  bool longPath = false, stop = false, where = false;
  std::vector<std::string> words;
};

int RotateUsage(const std::string& message) { return UsageError("rotate: " + message); }
// Hands `status` back so that a caller can report and return in one statement. Status 0 serves for
// a warning after which the run goes on.
int RotateError(const std::string& message, int status) { return Error("rotate: " + message, status); }

// What a fault of the rotator means for the exit status: 1 where rotctld
// answered (a refusal) or the bearing does not fit; 2 where it could not be
// talked to.
int FaultStatus(rotator::RotatorFault fault) {
  // A fault not named here, including one added to the enum later, counts as a failure to talk to
  // rotctld and gives 2.
  switch (fault) {
    case rotator::RotatorFault::kRefused:
    case rotator::RotatorFault::kOutOfRange: return 1;
    default: return 2;
  }
}

// For a failed result only, since it reads the reason and the fault. The template lets results
// with different values share the one mapping to an exit status.
template <typename T>
int Failed(const rotator::RotatorResult<T>& result) {
  return RotateError(result.reason(), FaultStatus(result.fault()));
}

// Where rotctld listens: --rotctld, else VISTRUM.INI's ROTATOR line, else
// localhost:4533.
rotator::RotatorResult<rotator::Address> RotctldAddress(const RotateOptions& a, const QueryInputs& inputs) {
  // A malformed address is not reported here: it travels back in the result, because only
  // RunRotate decides between a usage error and a plain one.
  if (a.rotctld) return rotator::ParseAddress(*a.rotctld);
  return inputs.Rotctld();
}

// Why the own locator is none to aim from, in the words query uses.
std::string OwnProblem(const QueryInputs& inputs) {
  // Asked only once the aim has failed with kBadOwn. The text names the locator as it was written,
  // not the form in capitals that was tested.
  if (!inputs.hasOwn) return "no own locator (give --own LOCATOR or an OwnWWL line in VISTRUM.INI)";
  return "own locator " + LocatorProblem(inputs.ownWritten, {6, 8});
}

int Stop(const rotator::Address& address) {
  const auto stopped = rotator::StopRotator(address);
  if (!stopped) return Failed(stopped);
  Out::Write("stopped\n");
  return 0;
}

int Where(const rotator::Address& address) {
  const auto position = rotator::ReadPosition(address);
  if (!position) return Failed(position);
  Out::Write(rotator::DegreesText(position.value().azimuth) + "\n");
  return 0;
}

// Usage is checked in full before VISTRUM.INI, the database or rotctld is touched, so a mistyped
// command never moves the antenna.
int RunRotate(const RotateOptions& a) {
  const bool stop = a.stop, where = a.where;
  if (stop && where) return RotateUsage("--stop and --where cannot both be given");
  if (stop || where) {
    const char* mode = stop ? "--stop" : "--where";
    // The order of the pairs decides which option is named when several are wrong: --stop with
    // --long and --db complains of --db.
    const std::pair<bool, const char*> others[] = {{a.own.has_value(), "--own"}, {a.db.has_value(), "--db"},
                                                   {a.longPath, "--long"}};
    for (const auto& [given, other] : others) {
      if (given) return RotateUsage(std::string(mode) + " takes no " + other);
    }
    if (!a.words.empty()) return RotateUsage(std::string(mode) + " takes no TARGET, not " + vistrum::Quoted(a.words[0]));
  } else if (a.words.size() != 1) {
    // The count is 0 or at least 2 here, so words[1] exists whenever the list is not empty.
    return RotateUsage(a.words.empty() ? "no TARGET given (a locator, a square or a call)"
                                       : "one TARGET only, not also " + vistrum::Quoted(a.words[1]));
  }

  // The last argument is true only without --rotctld, the one case in which RotctldAddress turns
  // to the inputs for an address.
  const QueryInputs inputs(a.own, a.db, !a.rotctld);
  const auto address = RotctldAddress(a, inputs);
  // A bad --rotctld is a usage error; a bad address from the inputs is reported plainly, with
  // status 2.
  if (!address) return a.rotctld ? RotateUsage(address.reason()) : RotateError(address.reason(), 2);
  // Both modes leave before the database is opened and the own locator is looked at, so they work
  // without either.
  if (stop) return Stop(address.value());
  if (where) return Where(address.value());

  vistrum::CallDatabase calls;
  if (const vistrum::FileResult opened = inputs.OpenDatabase(calls); !opened) {
    // Only a database named with --db is fatal. Otherwise the problem is reported with status 0
    // and the aim goes ahead without an open call file.
    if (inputs.dbGiven) return RotateError(opened.reason(), 2);
    RotateError(opened.reason(), 0);
  }
  const std::string entry = vistrum::UpperCaseText(a.words[0]);
  const vistrum::Aim aim = vistrum::AimAtEntry(inputs.own, entry, calls, 0);
  // Tested ahead of the general failure below, which would otherwise print the aim's own reason
  // instead of the wording shared with query.
  if (aim.fault == vistrum::AimFault::kBadOwn) return RotateError(OwnProblem(inputs), 1);
  if (!aim) return RotateError(ShownText(aim.reason), 1);

  const bool longPath = a.longPath;
  // By the rule in kRotateNote a bearing of 184 becomes 4 on the long path: 184 + 180 = 364, less
  // 360.
  const std::int32_t bearing = longPath ? radio::LongPathBearing(aim.figures.qtf) : aim.figures.qtf;
  // The azimuth sent can differ from the bearing, as -176 for 184 on a -180..180 rotator, so the
  // message below gives both.
  const auto turn = rotator::TurnTo(address.value(), bearing);
  if (!turn) return Failed(turn);
  // The call (when the target was one) and the locator the bearing points
  // to: "DL1ABC JO43, narrowed to JO43XX".
  Out::Write("turning to " + std::to_string(bearing) + "\xC2\xB0 (sent " + std::to_string(turn.value().sent) +
             ") for " + ShownText(aim.Text()) + (longPath ? ", the long path" : "") + "\n");
  return 0;
}

}  // namespace

Command RotateCommand() {
  using O = RotateOptions;
  return MakeCommand<O>({"rotate", "the antenna turned through rotctld to the bearing the query shows", kRotateUsage,
                         {kRotateNote}, true},
                        {Value("own", &O::own), Value("db", &O::db), Flag("long", &O::longPath),
                         Value("rotctld", &O::rotctld), Flag("stop", &O::stop), Flag("where", &O::where)},
                        RunRotate);
}

}  // namespace cli

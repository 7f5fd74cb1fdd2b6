// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/why_command.hpp"

#include <cstdio>

#include "app/calldb_progress.hpp"
#include "app/cli_common.hpp"
#include "app/cli_notes.hpp"
#include "calldb/problem_list.hpp"
#include "stations/builder.hpp"
#include "text/text.hpp"

namespace cli {

using namespace vistrum;

namespace {

// Help text for the command's row. It states the argument order that WhyWord enforces: the calls
// come first as one word, then the inputs.
constexpr char kWhyUsage[] =
    "  vistrum-calldb why CALL[,CALL...] [--format F] INPUT...\n"
    "                        tell which locators build gives each CALL from\n"
    "                        the INPUTs, and why; nothing is written\n";

// Keep these numbers in step with kWhyAllFound, kWhyNotFound and kWhyUnreadable, which RunWhy
// returns as the exit status.
constexpr char kWhyExitNote[] =
    "Exit status of why: 0 every CALL is in the inputs, 1 one is in none, 2 bad\n"
    "usage or an input that cannot be read. The problems of the inputs are shown\n"
    "on standard error as build shows them.\n";

// "160508 1102": a `when` YYYYMMDDHHMM as the date and time of an EDI log.
std::string WhenText(std::uint64_t when) {
  // The longest result is 6 digits, a blank, 4 digits and the terminator: 12 bytes.
  char text[16];
  // 201605081102 / 10000 is 20160508, and % 1000000 drops the century to leave 160508; % 10000
  // leaves 1102. The zero padding keeps a time such as 0905 four digits wide.
  std::snprintf(text, sizeof text, "%06llu %04llu", static_cast<unsigned long long>(when / 10000 % 1000000),
                static_cast<unsigned long long>(when % 10000));
  return text;
}

// "40 QSOs, newest 160508 1102 (log.edi:52), asserted (calls.txt:3)".
std::string Sightings(const LocatorEvidence& e, const std::vector<std::string>& names) {
  // Input numbers start at 1 and 0 means none, hence the `- 1`. A number outside `names` gives no
  // place instead of reading past the end.
  const auto place = [&](std::uint32_t input, const InputPlace& where) {
    return input == 0 || input > names.size() ? std::string() : " (" + PlaceText(names[input - 1], where) + ")";
  };
  std::string text;
  if (e.qsos != 0) {
    text = Counted(e.qsos, "QSO");
    // The time is shown only where there are several QSOs to be newest among and at least one is
    // dated; a single QSO shows just its place.
    if (e.qsos >= 2 && e.newestWhen != 0) text += ", newest " + WhenText(e.newestWhen);
    text += place(e.newestInput, e.newestPlace);
  }
  if (e.assertedInput != 0) text += (text.empty() ? "asserted" : ", asserted") + place(e.assertedInput, e.assertedPlace);
  return text;
}

// "seen once", "seen 3 times".
std::string Seen(std::uint64_t qsos) { return qsos == 1 ? "seen once" : "seen " + GroupedNumber(qsos) + " times"; }

// What the database makes of locator `i` of `call`, and why.
std::string Decision(const CallEvidence& call, std::size_t i) {
  const LocatorEvidence& e = call.locators[i];
  // The fate is already settled in the evidence; this only puts it into words. Only kUnconfirmed
  // leaves the switch, as its reason depends on the call's other locators.
  switch (e.fate) {
    case LocatorFate::kFirst:
      return e.confirmed ? "first locator" : "first locator (none is confirmed: the first in order)";
    case LocatorFate::kSecond:
      return "second locator";
    case LocatorFate::kUnderSquare:
      for (const LocatorEvidence& o : call.locators) {
        // Matches when `e.loc` equals the first four characters: KN16 is under KN16NH. The first
        // such locator in order is named.
        if (o.confirmed && o.loc.size() == 6 && o.loc.compare(0, 4, e.loc) == 0) {
          return "left out, a square under the confirmed " + o.loc;
        }
      }
      return "left out, a square under a confirmed locator";
    case LocatorFate::kSpare:
      return "left out, confirmed, but a record holds two and two came before it";
    case LocatorFate::kUnconfirmed:
      break;
  }
  const LocatorEvidence* most = nullptr;
  for (const LocatorEvidence& o : call.locators) {
    // Strictly greater, so the earlier locator wins a tie.
    if (most == nullptr || o.qsos > most->qsos) most = &o;
  }
  // Compares addresses, so both loops must take the elements by reference: a copy would never
  // equal `e`. The minimum of 2 keeps a rival seen once from being given as the reason.
  if (most != nullptr && most != &e && most->qsos >= 2) {
    return "left out, " + Seen(e.qsos) + " where " + most->loc + " was seen " + GroupedNumber(most->qsos) + " times";
  }
  return "left out, " + Seen(e.qsos) + " and never listed (a locator needs 2 QSOs, or a list, to count)";
}

}  // namespace

// Works in three passes: hand every call to the builder, read every input, then explain each call.
// Explaining waits for the last input because any of them may add evidence.
int RunWhy(const WhyRequest& request, const std::function<void(const std::string&)>& say,
           const std::function<void(std::string_view)>& write, const CallDbProgress& progress) {
  if (!InputsCanBeOpened(request.inputs, say)) return kWhyUnreadable;
  DatabaseBuilder builder;
  std::vector<std::string> calls;
  for (const std::string& call : request.calls) {
    calls.push_back(UpperCaseText(call));
    builder.Watch(calls.back());
  }
  std::vector<std::string> names;
  // Each input's problems are said as build says them: a line skipped or
  // a QSO undated is part of why a call gets what it gets.
  const InputPlan plan;
  for (const BuildInput& input : request.inputs) {
    InputOutcome outcome;
    if (ReadStationInput(input, plan, builder, say, progress, outcome) != kBuildClean) {
      if (outcome.notStationData) say(outcome.summary);
      return kWhyUnreadable;
    }
    // Added once per input read, in order, so that input number n finds its name at n - 1 in
    // Sightings.
    names.push_back(outcome.name);
  }
  int status = kWhyAllFound;
  for (const std::string& call : calls) {
    CallEvidence evidence;
    if (!builder.Explain(call, evidence)) {
      write(EscapedText(call) + ": in no input\n");
      // One missing call sets the status for the whole run, but the remaining calls are still
      // answered.
      status = kWhyNotFound;
      continue;
    }
    std::string first, second;
    for (std::size_t i = 0; i < evidence.locators.size(); ++i) {
      const LocatorEvidence& e = evidence.locators[i];
      // The whole line is escaped at once, names from the inputs included; the line end is added
      // afterwards so that it stays a real one.
      write(EscapedText(call + " " + e.loc + ": " + Sightings(e, names) + ": " + Decision(evidence, i)) + "\n");
      if (e.fate == LocatorFate::kFirst) first = e.loc;
      if (e.fate == LocatorFate::kSecond) second = e.loc;
    }
    // With KN16NH first and KN17NH second this gives "KN16NH and KN17NH". Without a first locator,
    // a listed call still gets a record, while one known only from QSOs gets none.
    const std::string gets = !first.empty()    ? first + (second.empty() ? "" : " and " + second)
                             : evidence.listed ? "no locator"
                                               : "no record (its QSOs gave no locator)";
    write(EscapedText(call + ": the database gets " + gets) + "\n");
  }
  return status;
}

namespace {

// The options of why as given, in order: the first word names the calls
// (a comma is in no call sign), the rest are inputs as for build.
struct WhyOptions : InputsAsGiven {
  std::vector<std::string> calls;
  bool haveCalls = false;
};

void WhyWord(WhyOptions& o, const std::string& word) {
  // The first problem stands; later words cannot replace it.
  if (!o.problem.empty()) return;
  if (o.haveCalls) {
    o.Input(word);
    return;
  }
  // Set before the word is split, so a word such as "," is reported as having no call and the next
  // word is not taken for the calls.
  o.haveCalls = true;
  std::string_view calls = word;
  while (!calls.empty()) {
    const std::size_t comma = calls.find(',');
    // Without a comma, `substr` takes the rest. "G4XYZ,,YO5KDX/P," gives two calls, as empty
    // pieces are dropped.
    const std::string_view call = TrimBlanks(calls.substr(0, comma));
    if (!call.empty()) o.calls.emplace_back(call);
    calls = comma == std::string_view::npos ? std::string_view() : calls.substr(comma + 1);
  }
  if (o.calls.empty()) o.problem = "why needs a CALL";
}

int RunWhyCommand(const WhyOptions& o) {
  if (!o.problem.empty()) return UsageError(o.problem);
  if (!o.haveCalls) return UsageError("why needs a CALL and at least one INPUT");
  if (o.inputs.empty()) return UsageError("why needs at least one INPUT after the CALL");
  WhyRequest request;
  request.calls = o.calls;
  request.inputs = o.inputs;
  ProgressLine progress;
  // Messages go through the progress line and results through Out, which keeps the two apart.
  const int status = RunWhy(
      request, [&](const std::string& line) { progress.Say(line); },
      [](std::string_view text) { Out::Write(text); }, progress.Callback());
  progress.Clear();
  return status;
}

}  // namespace

Command WhyCommand() {
  // `--format` is handled in its place among the words, so it affects the inputs after it and not
  // those before.
  return MakeCommand<WhyOptions>({"why", "tell which locators build gives a call, and why", kWhyUsage,
                                  {kMergeNote, kWhyExitNote}, false},
                                 {InOrder<WhyOptions>("format", true, [](WhyOptions& o, const std::string& v) { o.Format(v); })}, RunWhyCommand, WhyWord);
}

}  // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/station_rules.hpp"

#include "radio/radio.hpp"
#include "text/text.hpp"

namespace vistrum {
namespace {

// Turns raw call-sign and locator fields into checked capitals in fixed buffers, or into a worded
// problem, and passes both to a sink. Offer drives the path: CheckCallSign decides whether the
// item survives, CheckLocator whether each locator does, FieldProblem words a failure, and Give
// hands on what is left. Both checks clear their output first and fill it only after the whole
// field has passed. The summary's counters are raised beside the sink calls they count.
constexpr char kNotLocator[] = "is not a locator";

// The first control byte of `text`, for a kControl check; kNone without one.
FieldCheck ControlCheck(std::string_view text) {
  for (const char c : text) {
    if (IsControlByte(static_cast<unsigned char>(c))) return {FieldFault::kControl, static_cast<unsigned char>(c)};
  }
  return {};
}

FieldCheck Invalid(const char* reason) { return {FieldFault::kInvalid, 0, reason}; }

// Position i (from 0) of a locator of up to 12 characters, in capitals,
// by radio's table of the first 8; positions 8 to 11 repeat the ranges of
// 4 to 7 (sub-square letters, then digits).
bool LocatorCharFits(std::size_t i, char c) {
  const radio::LocatorChars range = radio::LocatorCharsAt(i < 8 ? i : i - 4);
  return c >= range.first && c <= range.last;
}

}  // namespace

FieldCheck CheckCallSign(std::string_view field, CheckedCall& call) {
  call.size = 0;
  // A FieldCheck is true when the field passed, so !control means a control byte was found.
  if (FieldCheck control = ControlCheck(field); !control) return control;
  if (field.empty()) return Invalid("");
  if (field.size() > kCallMax) return Invalid("is longer than 14 characters");
  // Needs its own test, since the loop below accepts "/" at any position.
  if (field.substr(0, 2) == "//") return Invalid("begins as a comment does (\"//\")");
  bool letter = false, digit = false;
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned cast matters: where char is signed, a byte such as 0xC3 would be negative and
    // pass this comparison.
    if (byte > 0x7E) return Invalid("holds a character that is not ASCII");
    if (c == ' ') return Invalid("holds a space");
    if (c == ',') return Invalid("holds a comma");
    letter = letter || IsAsciiLetter(c);
    digit = digit || IsAsciiDigit(c);
    if (!IsCallCharacter(UpperCaseChar(c))) {
      return Invalid("holds a character other than letters, digits and \"/\"");
    }
  }
  if (!digit) return Invalid("has no digit");
  if (!letter) return Invalid("has no letter");
  for (std::size_t i = 0; i < field.size(); ++i) call.text[i] = UpperCaseChar(field[i]);
  call.size = static_cast<std::uint8_t>(field.size());
  return {};
}

FieldCheck CheckLocator(std::string_view field, CheckedLocator& locator) {
  locator.size = 0;
  if (FieldCheck control = ControlCheck(field); !control) return control;
  if (field.empty()) return {};
  const std::size_t n = field.size();
  // Besides the form, this bounds i below 12, so LocatorCharFits asks radio's table for positions
  // 0 to 7 only.
  if (n != 4 && n != 6 && n != 8 && n != 10 && n != 12) return Invalid(kNotLocator);
  for (std::size_t i = 0; i < n; ++i) {
    if (!LocatorCharFits(i, UpperCaseChar(field[i]))) return Invalid(kNotLocator);
  }
  // All n characters were checked above, so a bad tail rejects the whole field, while a good one
  // is dropped: "jo65fr22" is stored as "JO65FR".
  const std::size_t kept = n == 4 ? 4 : 6;
  for (std::size_t i = 0; i < kept; ++i) locator.text[i] = UpperCaseChar(field[i]);
  locator.size = static_cast<std::uint8_t>(kept);
  return {};
}

std::string FieldProblem(std::string_view name, std::string_view field, const FieldCheck& check) {
  if (check.fault == FieldFault::kControl) return std::string(name) + " " + Quoted(field) + " holds " + ControlByteName(check.control);
  // Tested before the reason is used, so the one CheckCallSign gives for an empty field never
  // reaches a message.
  if (field.empty()) return "empty " + std::string(name);
  return std::string(name) + " " + Quoted(field) + " " + (check.reason ? check.reason : kNotLocator);
}

// The text of item is not copied, so it must outlive the object as the two references do.
StationOutput::StationOutput(StationSink& sink, ReaderSummary& summary, const char* item)
    : sink_(sink), summary_(summary), item_(item) {}

void StationOutput::Error(const InputPlace& where, std::string message) {
  ++summary_.errors;
  sink_.Problem(where, true, std::move(message));
}

void StationOutput::Warning(const InputPlace& where, std::string message) {
  ++summary_.warnings;
  sink_.Problem(where, false, std::move(message));
}

bool StationOutput::Offer(const InputPlace& where, StationField call, StationField loc1, StationField loc2,
                          std::uint64_t when, Evidence evidence) {
  CheckedCall checkedCall;
  if (const FieldCheck callCheck = CheckCallSign(call.text, checkedCall); !callCheck) {
    ++summary_.nonCalls;
    Error(where, FieldProblem(call.name, call.text, callCheck) + "; " + item_ + " skipped");
    return false;
  }
  CheckedLocator locators[2];
  const StationField* fields[2] = {&loc1, &loc2};
  for (int i = 0; i < 2; ++i) {
    if (const FieldCheck check = CheckLocator(fields[i]->text, locators[i]); !check) {
      ++summary_.leftOut;
      Error(where, FieldProblem(fields[i]->name, fields[i]->text, check) + "; left out");
    }
  }
  // With loc1 failed and loc2 "JO65FR", first becomes "JO65FR" and second is empty; with neither
  // usable, both are empty and the sighting is still given.
  const std::string_view first = locators[0].size != 0 ? locators[0].view() : locators[1].view();
  const std::string_view second = locators[0].size != 0 ? locators[1].view() : std::string_view();
  // The views point into this call's locals, so a sink that keeps the texts must copy them.
  Give(where, checkedCall.view(), first, second, when, evidence);
  return true;
}

void StationOutput::Give(const InputPlace& where, std::string_view call, std::string_view loc1,
                         std::string_view loc2, std::uint64_t when, Evidence evidence) {
  // Counts asserted stations as well as seen ones.
  ++summary_.sightings;
  sink_.Place(where);
  if (evidence == Evidence::kAsserted) {
    sink_.Asserted(call, loc1, loc2, when);
  } else {
    sink_.Sighting(call, loc1, loc2, when);
  }
}

}  // namespace vistrum

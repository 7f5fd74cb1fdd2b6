// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one writer of results for every command that writes them in more
// than one form: a record of named fields, written as a text line, a TSV
// row or a JSON object, one line each.
//
// Contract:
//  - Fields keep the order they are added in, in every form; keys are
//    written as given (ASCII words such as "claimed_points").
//  - A text field is a Windows-1252 text (as the logs and the database
//    hold them): in JSON a string in UTF-8 with ", \ and the control
//    characters escaped as JSON does (JsonString); in TSV a field with tab,
//    LF, CR and backslash escaped (TsvField). Both through the one
//    vistrum::EscapedText.
//  - A number is an integer of any width, written in decimal; a real is a
//    double written in the shortest form that reads back to the same
//    double (std::to_chars), or null when it is not finite.
//  - A null is JSON's null and an empty TSV field. An object or array is
//    nested in JSON; in TSV its fields stand in place, one after another
//    (an array: each element's fields in turn), so that a TSV row stays
//    flat. An object that may be null (ObjectOrNull) keeps its place in
//    TSV when it is: one empty field for each TSV field it would have.
//  - A field may stand in one form only (`In::kJson`, `In::kTsv`), for
//    the few places where the forms differ ("cross_log" / "cross-log").
//  - The text form is the line the command composes for people (SetLine,
//    already escaped for a terminal, ShownText): the writer adds the line
//    end. Tables aligned over several rows are the command's own; such a
//    command writes only its TSV and JSON through the writer.
// To add a form or a field kind, extend Record::Kind and the two writers in
// row_writer.cpp; a command never joins JSON or TSV text by hand.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace cli {

// The forms a command writes its results in: text for people (the
// default), --tsv, --json.
enum class OutputForm { kText, kTsv, kJson };

// The form given by --tsv and --json (at most one of them is true).
OutputForm OutputFormOf(bool tsv, bool json);

// The forms a field stands in.
enum class In : unsigned char { kAll, kJson, kTsv };

class Record {
 public:
  Record& Text(std::string key, std::string_view cp1252, In in = In::kAll);
  // The text, or null when `present` is false.
  Record& TextOrNull(std::string key, bool present, std::string_view cp1252, In in = In::kAll);
  template <typename N, typename = std::enable_if_t<std::is_integral_v<N> && !std::is_same_v<N, bool>>>
  Record& Number(std::string key, N n, In in = In::kAll) {
    return Add(std::move(key), Kind::kRaw, std::to_string(n), in);
  }
  // The number, or null when `present` is false.
  template <typename N, typename = std::enable_if_t<std::is_integral_v<N> && !std::is_same_v<N, bool>>>
  Record& NumberOrNull(std::string key, bool present, N n, In in = In::kAll) {
    return present ? Number(std::move(key), n, in) : Null(std::move(key), in);
  }
  Record& Real(std::string key, double x, In in = In::kAll);
  Record& Bool(std::string key, bool value, In in = In::kAll);
  Record& Null(std::string key, In in = In::kAll);
  Record& Object(std::string key, Record object, In in = In::kAll);
  // `object`, or null when `present` is false (its fields then empty in TSV).
  Record& ObjectOrNull(std::string key, bool present, Record object, In in = In::kAll);
  Record& Array(std::string key, std::vector<Record> elements, In in = In::kAll);

  // The text line for people (without its line end).
  Record& SetLine(std::string line);
  const std::string& Line() const { return line_; }

  // {"key":value,...} without a line end.
  std::string Json() const;
  // The TSV fields joined by tabs, without a line end.
  std::string Tsv() const;

 private:
  enum class Kind { kText, kRaw, kNull, kObject, kNullObject, kArray };
  struct Field {
    std::string key;
    Kind kind;
    std::string value;            // kText: the Windows-1252 text; kRaw: the JSON number or word
    std::vector<Record> nested;   // kObject, kNullObject: one; kArray: the elements
    In in;
  };
  Record& Add(std::string key, Kind kind, std::string value, In in, std::vector<Record> nested = {});
  void AppendJson(std::string& out) const;
  void AppendTsv(std::string& out, bool& first, bool empty) const;

  std::vector<Field> fields_;
  std::string line_;
};

// Writes records to standard output (Out) in one form, a line each.
class RowWriter {
 public:
  explicit RowWriter(OutputForm form) : form_(form) {}
  OutputForm Form() const { return form_; }
  // The record's line, TSV row or JSON object, with a line end.
  void Write(const Record& record) const;
  // A line only people read (a heading, a folded count): written in the
  // text form, nothing in the others.
  void TextOnly(std::string_view line) const;

 private:
  OutputForm form_;
};

}  // namespace cli

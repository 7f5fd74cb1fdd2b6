// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/row_writer.hpp"

#include <charconv>
#include <cmath>

#include "app/cli_common.hpp"

namespace cli {

// Turns named fields into one line of text, TSV or JSON and writes it to standard output. The
// adders of a record all end in Add, which stores each field with its kind and the forms it stands
// in. Nothing is formatted for a form until RowWriter::Write picks one; Json and Tsv then walk the
// same field list recursively, each skipping the fields meant for the other. The text form ignores
// the fields and uses only the line set by SetLine.
OutputForm OutputFormOf(bool tsv, bool json) {
  return tsv ? OutputForm::kTsv : json ? OutputForm::kJson : OutputForm::kText;
}

Record& Record::Add(std::string key, Kind kind, std::string value, In in, std::vector<Record> nested) {
  fields_.push_back({std::move(key), kind, std::move(value), std::move(nested), in});
  return *this;
}

Record& Record::Text(std::string key, std::string_view cp1252, In in) {
  return Add(std::move(key), Kind::kText, std::string(cp1252), in);
}

Record& Record::TextOrNull(std::string key, bool present, std::string_view cp1252, In in) {
  return present ? Text(std::move(key), cp1252, in) : Null(std::move(key), in);
}

Record& Record::Real(std::string key, double x, In in) {
  // JSON has no number for NaN or infinity, so these become null before to_chars could spell them
  // as words.
  if (!std::isfinite(x)) return Null(std::move(key), in);
  char text[32];
  // to_chars writes no terminating zero, so the returned end pointer bounds the string. The
  // shortest form of a double takes at most 24 characters, which fits the buffer.
  const auto end = std::to_chars(text, text + sizeof text, x).ptr;
  return Add(std::move(key), Kind::kRaw, std::string(text, end), in);
}

Record& Record::Bool(std::string key, bool value, In in) {
  return Add(std::move(key), Kind::kRaw, value ? "true" : "false", in);
}

Record& Record::Null(std::string key, In in) { return Add(std::move(key), Kind::kNull, {}, in); }

Record& Record::Object(std::string key, Record object, In in) {
  std::vector<Record> one;
  one.push_back(std::move(object));
  return Add(std::move(key), Kind::kObject, {}, in, std::move(one));
}

// The object is stored even when absent, because AppendTsv counts its fields to keep the columns.
// Callers must therefore pass a record with the usual fields, whatever their values.
Record& Record::ObjectOrNull(std::string key, bool present, Record object, In in) {
  std::vector<Record> one;
  one.push_back(std::move(object));
  return Add(std::move(key), present ? Kind::kObject : Kind::kNullObject, {}, in, std::move(one));
}

Record& Record::Array(std::string key, std::vector<Record> elements, In in) {
  return Add(std::move(key), Kind::kArray, {}, in, std::move(elements));
}

Record& Record::SetLine(std::string line) {
  line_ = std::move(line);
  return *this;
}

void Record::AppendJson(std::string& out) const {
  out += '{';
  bool first = true;
  for (const Field& f : fields_) {
    // Skipped fields leave before the comma logic, so a field left out at the start or in the
    // middle leaves no stray comma.
    if (f.in == In::kTsv) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    // Keys go out without escaping, so a key must hold no quote, backslash or control character.
    out += f.key;
    out += "\":";
    switch (f.kind) {
      case Kind::kText: out += JsonString(f.value); break;
      case Kind::kRaw: out += f.value; break;
      case Kind::kNull:
      case Kind::kNullObject: out += "null"; break;
      case Kind::kObject: f.nested.front().AppendJson(out); break;
      case Kind::kArray:
        out += '[';
        for (std::size_t i = 0; i < f.nested.size(); ++i) {
          if (i > 0) out += ',';
          f.nested[i].AppendJson(out);
        }
        out += ']';
        break;
    }
  }
  out += '}';
}

// `empty`: every field written empty (the fields of a null object).
void Record::AppendTsv(std::string& out, bool& first, bool empty) const {
  // `first` is shared by reference through the recursion, so tabs fall correctly across nested
  // records. A field a=1, a null object with two fields and b=2 give "1", three tabs and "2".
  for (const Field& f : fields_) {
    if (f.in == In::kJson) continue;
    if (f.kind == Kind::kObject || f.kind == Kind::kNullObject || f.kind == Kind::kArray) {
      // Once set, `empty` holds for everything nested deeper. An array without elements adds no
      // column at all.
      for (const Record& r : f.nested) r.AppendTsv(out, first, empty || f.kind == Kind::kNullObject);
      continue;
    }
    if (!first) out += '\t';
    first = false;
    // The tab is already written here, so an empty field still keeps its column.
    if (empty) continue;
    if (f.kind == Kind::kText) {
      out += TsvField(f.value);
    } else if (f.kind == Kind::kRaw) {
      out += f.value;
    }
  }
}

std::string Record::Json() const {
  std::string out;
  AppendJson(out);
  return out;
}

std::string Record::Tsv() const {
  std::string out;
  bool first = true;
  AppendTsv(out, first, false);
  return out;
}

void RowWriter::Write(const Record& record) const {
  switch (form_) {
    case OutputForm::kText: TextOnly(record.Line()); return;
    case OutputForm::kTsv: Out::Write(record.Tsv() + "\n"); return;
    case OutputForm::kJson: Out::Write(record.Json() + "\n"); return;
  }
}

void RowWriter::TextOnly(std::string_view line) const {
  if (form_ != OutputForm::kText) return;
  std::string out(line);
  out += '\n';
  Out::Write(out);
}

}  // namespace cli

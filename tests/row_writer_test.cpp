// SPDX-License-Identifier: GPL-3.0-or-later
// The one writer of the commands' results: a record of named fields as a
// TSV row and a JSON object, every JSON object read back by a real parser.

#include "app/row_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/json_lines.hpp"

namespace {

using cli::In;
using cli::Record;

// A record with every kind of field: nested where JSON nests.
Record Station() {
  Record locator;
  locator.Text("wwl", "JO62QM").Number("km", 362, In::kJson);
  Record odx;
  odx.Text("call", "YO5KLD").Number("km", std::uint64_t{533}).Number("line", 19, In::kJson);
  Record r;
  r.Text("type", "cross_log", In::kJson).Text("type", "cross-log", In::kTsv);
  r.Text("call", "DL\x1B\t\"\\").Number("points", std::int64_t{-3}).Bool("ok", true, In::kJson);
  r.Null("claimed").ObjectOrNull("odx", true, odx).ObjectOrNull("none", false, odx);
  r.Array("locators", {locator, locator}).Real("x", 0.1);
  return r;
}

TEST(RowWriter, JsonObjectInOrderThatAParserReads) {
  const std::string json = Station().Json();
  EXPECT_EQ(json,
            "{\"type\":\"cross_log\",\"call\":\"DL\\u001B\\t\\\"\\\\\",\"points\":-3,\"ok\":true,\"claimed\":null,"
            "\"odx\":{\"call\":\"YO5KLD\",\"km\":533,\"line\":19},\"none\":null,"
            "\"locators\":[{\"wwl\":\"JO62QM\",\"km\":362},{\"wwl\":\"JO62QM\",\"km\":362}],\"x\":0.1}");
  const auto parsed = testing_support::JsonLines(json + "\n");
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0]["call"], "DL\x1B\t\"\\");
  EXPECT_EQ(parsed[0]["x"], 0.1);  // the shortest text that reads back to the same double
  EXPECT_EQ(parsed[0]["odx"]["line"], 19);
}

TEST(RowWriter, TsvRowFlatWithNullsEmpty) {
  // The nested fields stand in place; a null object keeps its place with
  // one empty field for each of its TSV fields.
  EXPECT_EQ(Station().Tsv(), "cross-log\tDL\\x1B\\t\"\\\\\t-3\t\tYO5KLD\t533\t\t\tJO62QM\tJO62QM\t0.1");
}

TEST(RowWriter, EdgesOfTheNumbers) {
  Record r;
  r.Number("most", std::numeric_limits<std::uint64_t>::max()).Number("least", std::numeric_limits<std::int64_t>::min());
  r.Real("nan", std::numeric_limits<double>::quiet_NaN()).Real("big", 1e300).NumberOrNull("none", false, 0);
  EXPECT_EQ(r.Json(), "{\"most\":18446744073709551615,\"least\":-9223372036854775808,\"nan\":null,\"big\":1e+300,"
                      "\"none\":null}");
  EXPECT_EQ(testing_support::JsonLines(r.Json() + "\n").size(), 1u);
  EXPECT_EQ(Record().Json(), "{}");
  EXPECT_EQ(Record().Tsv(), "");
}

}  // namespace

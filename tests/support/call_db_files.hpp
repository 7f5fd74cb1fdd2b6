// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Call databases for the tests: built record by record, read back as
// texts, and invented call signs to fill them.

#include <cstddef>
#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "calldb/problem_list.hpp"
#include "tests/support/test_files.hpp"

namespace testing_files {

// A database file: record 0 is a filler of 38 bytes of 0xEE, then the given
// records in the given order (nothing is sorted here).
std::string DatabaseBytes(const std::vector<vistrum::CallRecord>& records);
// The 38 bytes of one record.
std::string RecordBytes(const vistrum::CallRecord& record);
// A database as build writes it: its header counting `stations`, then
// those records as given.
std::string OurDatabaseBytes(const std::vector<vistrum::CallRecord>& stations);
void WriteDatabase(const std::string& path, const std::vector<vistrum::CallRecord>& records);

// "CALL|WWL1|WWL2" of a record, for readable comparisons.
std::string Texts(const vistrum::CallRecord& r);
// Texts of records 1 on (record 0, the header, left out).
std::vector<std::string> StationTexts(const std::vector<vistrum::CallRecord>& records);
// The stations of a database file, "CALL|WWL1|WWL2" each.
std::vector<std::string> FileStations(const std::string& path);

// A problem as vistrum-calldb shows it after the file name: "record 2:
// ..." for a record, the message alone otherwise.
std::string Shown(const vistrum::Problem& p);

// `count` distinct call signs over the characters of real ones, "/"
// included, each with a letter and a digit, in a scrambled order; fixed, so that every run tests the same
// list.
std::vector<std::string> ManyCalls(std::size_t count);

}  // namespace testing_files

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small EDI contest log with the warts of real submitted logs, invented
// calls, for the tests of the contest check and of vistrum-cli score.
//
// Own locator KN12PQ, band multiplier 2 (from "CQSOs=5,2"). Distances from
// KN12PQ by the contest formula evaluated independently (Python 3 floats,
// the same expression in double): KN22TK 193.112 km, KN17UL 533.834 km,
// KN04FR 321.542 km, KN22AA 96.406 km; so points 194, 534, 322, 97, times 2.
//
// The lines that matter:
//    4  "[REGITEST;1]", misspelt, after a mail header and a blank line
//   10  CQSOs=5,2       claims 5 valid QSOs; 4 count          -> disagrees
//   11  CQSOP=2294      388 + 1068 + 644 + 194                -> agrees
//   12  CWWLs=3;0;1     KN22, KN17, KN04                      -> agrees
//   13  CODXC=YO5KLD;KN17UL;534  floor(d) 533, km points 534  -> agrees
//   18  LZ2XYZ KN22TK 388, new KN22                            -> agrees
//   19  YO5KLD KN17UL claims 1070, rule gives 1068            -> disagrees
//   20  ERROR, 0                                              -> agrees
//   21  LZ2XYZ again, unflagged, claims 388; a ";" after field 15 -> disagrees (duplicate of 18)
//   22  SV1AAA KM18, a 4-character square, 0                  -> agrees
//   23  yu1bb kn04fr in small letters, 644, new KN04          -> agrees
//   24  YO5KLD again flagged D, 0                             -> agrees
//   25  LZ3CC KN22AA 194 flagged N, but KN22 is not new       -> disagrees
// CR LF line ends, no [END; line.

#include <string>

namespace testing_files {

inline std::string WartyEdiLog() {
  const char* const lines[] = {
      "From: lz1abc@example.org",
      "Subject: contest log",
      "",
      "[REGITEST;1]",
      "TName=Invented Contest",
      "TDate=20240302;20240303",
      "PCall=LZ1ABC",
      "PWWLo=KN12PQ",
      "PBand=145 MHz",
      "CQSOs=5,2",
      "CQSOP=2294",
      "CWWLs=3;0;1",
      "CODXC=YO5KLD;KN17UL;534",
      "CDXCs=3;0;1",
      "[Remarks]",
      "invented test log",
      "[QSORecords;8]",
      "240302;1412;LZ2XYZ;1;59;001;59;003;;KN22TK;388;;N;N;",
      "240302;1415;YO5KLD;1;59;002;59;017;;KN17UL;1070;;N;N;",
      "240302;1420;ERROR;1;59;003;;;;;0;;;;",
      "240302;1422;LZ2XYZ;1;59;004;59;005;;KN22TK;388;;;;;",
      "240302;1425;SV1AAA;1;59;005;59;009;;KM18;0;;;N;",
      "240302;1430;yu1bb;1;59;006;59;011;; kn04fr ;644;;N;N;",
      "240302;1431;YO5KLD;1;59;007;59;018;;KN17UL;0;;;;D",
      "240302;1440;LZ3CC;1;59;008;59;002;;KN22AA;194;;N;;",
  };
  std::string log;
  for (const char* line : lines) log.append(line).append("\r\n");
  return log;
}

}  // namespace testing_files

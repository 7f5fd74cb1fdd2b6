// SPDX-License-Identifier: GPL-3.0-or-later
// EDI logs written from ADIF logs: the contest check agrees with every
// claim written, over logs with the warts loggers write; what is named,
// left out and noted; the country prefix table; the command's statuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "contest/edi_score.hpp"
#include "edi/edi_log.hpp"
#include "export/country_table.hpp"
#include "export/edi_export.hpp"
#include "files/byte_source.hpp"
#include "text/text.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/edi_fixture.hpp"
#include "tests/support/test_files.hpp"

namespace {

using vistrum::EdiBandLog;
using vistrum::EdiExportRequest;

// An ADIF record of a QSO from JO65FR by OZ1XY, with the fields given
// ("BAND:2m" style) after the common ones.
std::string Qso(const std::string& call, const std::string& time, const std::string& grid,
                const std::vector<std::string>& more = {}) {
  // An ADIF field states its length in bytes, taken here from value.size(), so a value holding CR,
  // LF, NUL or ESC goes into the record whole. BAND with 2m gets the length 2; the space after it
  // is outside the count and only separates the fields.
  auto field = [](const std::string& name, const std::string& value) {
    return "<" + name + ":" + std::to_string(value.size()) + ">" + value + " ";
  };
  std::string r = field("CALL", call) + field("QSO_DATE", "20240302") + field("TIME_ON", time);
  // An empty grid leaves the field out altogether instead of writing one of length 0, which is how
  // a test gets a QSO without a locator.
  if (!grid.empty()) r += field("GRIDSQUARE", grid);
  // Each flag records that the caller supplied that field, so the default below is not added as a
  // second value for it.
  bool own = false, band = false, mode = false, station = false;
  for (const std::string& m : more) {
    // The split is at the first colon, so the value may hold further colons. An entry must have
    // one: without it, npos + 1 wraps to 0 and the whole entry would serve as both name and value.
    const std::size_t colon = m.find(':');
    const std::string name = m.substr(0, colon);
    own = own || name == "MY_GRIDSQUARE";
    // OPERATOR also suppresses the default STATION_CALLSIGN. A test can so make OPERATOR the only
    // place the station's own call can come from.
    station = station || name == "STATION_CALLSIGN" || name == "OPERATOR";
    mode = mode || name == "MODE";
    // FREQ stands in for BAND, so a record given only FREQ:432.200 makes the exporter find the
    // band from the frequency.
    band = band || name == "BAND" || name == "FREQ";
    r += field(name, m.substr(colon + 1));
  }
  if (!own) r += field("MY_GRIDSQUARE", "JO65FR");
  if (!band) r += field("BAND", "2m");
  if (!mode) r += field("MODE", "SSB");
  return r + (station ? "" : field("STATION_CALLSIGN", "OZ1XY")) + "<EOR>\n";
}

// Keeps what the exporter reports, in the order reported, so tests can compare texts and counts.
// QSO and format findings share one list, and named.size() therefore counts both kinds; notes are
// kept apart.
struct Findings : vistrum::ExportSink {
  std::vector<std::string> named, notes;
  // The record number goes in front of the message so that a test can tell which QSO was meant, as
  // in "1: MY_GRIDSQUARE ...".
  void Qso(const std::string&, const vistrum::InputPlace& where, std::string message) override {
    named.push_back(std::to_string(where.record) + ": " + message);
  }
  void Format(const std::string&, const vistrum::InputPlace&, bool, std::string message) override {
    named.push_back(message);
  }
  void Note(std::string message) override { notes.push_back(message); }
};

// What one export gave. An empty failure means that Build succeeded; tests assert that, or the
// number of logs, before they index into logs.
struct Exported {
  std::vector<EdiBandLog> logs;
  Findings findings;
  std::string failure;
};

// Runs one ADIF text through the exporter as a log named log.adi, the name the expected messages
// carry. AddLog is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value.
Exported Export(const std::string& adif, const EdiExportRequest& request = {}) {
  Exported out;
  vistrum::EdiExport exporter(request);
  // The header end takes 6 bytes, so the first record starts at byte 6. The expected messages with
  // "record 1 (byte 6)" depend on this prefix.
  const std::string bytes = "<EOH>\n" + adif;
  vistrum::MemorySource source(bytes, 0, "log.adi");
  EXPECT_TRUE(exporter.AddLog(source, false, out.findings));
  // A refusal is stored rather than reported as a test failure, since several tests expect one and
  // compare its exact text.
  if (vistrum::FileResult built = exporter.Build(out.logs, out.findings); !built) out.failure = built.reason();
  return out;
}

// What the contest check says of a written log.
struct Checked {
  vistrum::LogScore score;
  std::vector<std::string> records;  // the record lines as written
};
// ScoreEdiLog needs a sink, but these tests use only the totals in LogScore and the raw record
// lines, so whatever it reports per QSO or problem is dropped.
class Lines : public vistrum::ScoreSink {
 public:
  void Qso(const vistrum::QsoScore&) override {}
  void Problem(std::uint64_t, std::string) override {}
};
// Scores the written bytes as an independent reader would, then cuts out the record lines for
// comparison as text. The log must have a [QSORecords] section whose lines end in CR LF.
Checked Check(const EdiBandLog& log) {
  Checked c;
  Lines lines;
  vistrum::MemorySource source(log.bytes, 0, "out.edi");
  EXPECT_TRUE(vistrum::ScoreEdiLog(source, lines, c.score));
  // The search for the closing bracket starts at the section name, so the bracket of an earlier
  // section line cannot match. Adding 3 steps over the bracket, CR and LF to the first record.
  const std::size_t records = log.bytes.find("]\r\n", log.bytes.find("[QSORecords")) + 3;
  // Everything from here to the end of the bytes is taken as records. That holds because the
  // exporter writes no [END; section, which RecordsAsTheFormatWritesThem checks.
  for (std::size_t at = records; at < log.bytes.size();) {
    const std::size_t end = log.bytes.find("\r\n", at);
    c.records.push_back(log.bytes.substr(at, end - at));
    at = end + 2;
  }
  return c;
}

// The logs of a table of warty ADIF logs: every claim agrees with the check
// of the written file, and the figures are what the QSOs give. Points
// from JO65FR by the contest rule (`vistrum-cli qrb --model iaru`, floor(d)
// + 1): JO62QM 362, JO65NO 45, JO66AA 42, JO55XX 42.
TEST(EdiExport, EveryClaimAgreesWithTheCheck) {
  struct Case {
    const char* name;
    std::string adif;
    std::vector<std::string> bands;  // the logs written
    std::uint64_t counting;          // of the first log
    std::int64_t points;
    std::uint64_t named;             // QSOs named
  };
  // Two counting QSOs of 362 and 45 points make the 407 of the rover and time order cases. In the
  // case of the bad locators and call, only SM7ABC scores, which leaves 45. The 23cm QSO is given
  // first on purpose: its log must still come last, after 144 and 432 MHz.
  const Case cases[] = {
      {"repeats: the second scores 0 and is flagged D",
       Qso("DL1ABC", "1412", "JO62QM", {"SRX:1"}) + Qso("DL1ABC", "1430", "JO62QM", {"SRX:2"}),
       {"144 MHz"}, 1, 362, 0},
      {"FREQ without BAND, in MHz with decimals",
       Qso("SM7ABC", "1420", "JO65NO12", {"FREQ:432.200", "SRX:3"}), {"432 MHz"}, 1, 45, 0},
      {"several bands, each a log in band order",
       Qso("G4ABC", "1500", "JO55XX", {"BAND:23cm", "SRX:1"}) + Qso("DL1ABC", "1412", "JO62QM", {"SRX:1"}) +
           Qso("DL1ABC", "1440", "JO62QM", {"BAND:70CM", "SRX:1"}),
       {"144 MHz", "432 MHz", "1,3 GHz"}, 1, 362, 0},
      {"no received serial: named, scored",
       Qso("DL1ABC", "1412", "JO62QM"), {"144 MHz"}, 1, 362, 1},
      {"a square, no locator, a call that is none: named, 0 points",
       Qso("DL1ABC", "1412", "JO62", {"SRX:1"}) + Qso("DL2ABC", "1413", "", {"SRX:1"}) +
           Qso("DL 3ABC", "1414", "JO62QM", {"SRX:1"}) + Qso("SM7ABC", "1420", "JO65NO", {"SRX:3"}),
       {"144 MHz"}, 1, 45, 3},
      {"a rover's QSOs from elsewhere left out",
       Qso("DL1ABC", "1412", "JO62QM", {"SRX:1"}) + Qso("SM7ABC", "1420", "JO65NO", {"SRX:3"}) +
           Qso("OZ9AB", "1425", "JO65FR", {"MY_GRIDSQUARE:JO66AA", "SRX:4"}),
       {"144 MHz"}, 2, 407, 0},
      {"out of time order in the file: written by time",
       Qso("SM7ABC", "1420", "JO65NO", {"SRX:3"}) + Qso("DL1ABC", "1412", "JO62QM", {"SRX:1"}),
       {"144 MHz"}, 2, 407, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exported e = Export(c.adif);
    ASSERT_EQ(e.failure, "");
    // Stops the case when the number of logs differs, because the loop below and the checks of
    // logs[0] index by the expected bands.
    ASSERT_EQ(e.logs.size(), c.bands.size());
    for (std::size_t i = 0; i < c.bands.size(); ++i) {
      SCOPED_TRACE(c.bands[i]);
      EXPECT_EQ(e.logs[i].band, c.bands[i]);
      const Checked checked = Check(e.logs[i]);
      EXPECT_EQ(checked.score.disagreements, 0u);
      // No disagreements would say little about a log without claims, so the three claims must
      // also be there to be compared.
      EXPECT_TRUE(checked.score.claimedQsos.present && checked.score.claimedPoints.present &&
                  checked.score.claimedSquares.present);
    }
    // Only the first log's figures are in the table. For the case with three bands that is 144
    // MHz, with 1 QSO and 362 points; the other logs are covered by the check inside the loop.
    EXPECT_EQ(e.logs[0].counting, c.counting);
    EXPECT_EQ(e.logs[0].points, c.points);
    // Being named is not the same as losing points: the QSO without a received serial is named
    // once and still gives its 362. QSOs left out because they were made elsewhere add nothing
    // here.
    EXPECT_EQ(e.findings.named.size(), c.named);
  }
}

// An EDI log's QSOs written as ADIF (as a general logger would have kept
// them) and exported again give the figures the contest check gives the
// log itself: the warty fixture's 4 counting QSOs of 8, 2294 points, 3
// squares and its ODX, with its multiplier of 2 from the contest's rules.
TEST(EdiExport, AnEdiLogThroughAdifAgain) {
  // Writes an ADIF record for each QSO the EDI reader delivers. The own locator and call stand
  // once in an EDI header but in every ADIF record, so Header keeps them for the Qso calls that
  // follow.
  class ToAdif : public vistrum::EdiVisitor {
   public:
    std::string adif = "<EOH>\n", own, call;
    void Header(std::uint64_t, std::string_view key, std::string_view value) override {
      if (vistrum::EdiKeyIs(key, "PWWLo")) own = std::string(value);
      if (vistrum::EdiKeyIs(key, "PCall")) call = std::string(value);
    }
    void Qso(const vistrum::EdiQso& q) override {
      // Code 2 becomes CW and anything else SSB. The figures compared below do not include the
      // mode, so this coarse mapping is enough.
      const std::string mode = q[vistrum::kEdiMode] == "2" ? "CW" : "SSB";
      // EDI's six-digit date becomes ADIF's eight-digit one by putting 20 in front, so 240302
      // gives 20240302. This holds only for logs dated from 2000 on with YYMMDD dates.
      adif += Field("CALL", q[vistrum::kEdiCall]) + Field("QSO_DATE", "20" + std::string(q[vistrum::kEdiDate])) +
              Field("TIME_ON", q[vistrum::kEdiTime]) + Field("BAND", "2m") + Field("MODE", mode) +
              Field("RST_SENT", q[vistrum::kEdiSentRst]) + Field("STX", q[vistrum::kEdiSentNumber]) +
              Field("RST_RCVD", q[vistrum::kEdiReceivedRst]) + Field("SRX", q[vistrum::kEdiReceivedNumber]) +
              Field("GRIDSQUARE", q[vistrum::kEdiReceivedWwl]) + Field("MY_GRIDSQUARE", own) +
              Field("STATION_CALLSIGN", call) + "<EOR>\n";
    }
    // The fixture has faulty records on purpose, so problems are expected while reading and are
    // not failures of this test.
    void Problem(std::uint64_t, std::string) override {}

   private:
    // An empty EDI field gives no ADIF field, so a value missing in the log stays missing after
    // the round trip instead of turning into an empty one.
    static std::string Field(const char* name, std::string_view value) {
      return value.empty() ? "" : "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" +
                                      std::string(value) + " ";
    }
  };
  const std::string edi = testing_files::WartyEdiLog();
  ToAdif toAdif;
  vistrum::MemorySource source(edi, 0, "LZ1ABC_144.edi");
  ASSERT_TRUE(vistrum::ReadEdiLog(source, toAdif));

  // The request holds a pointer to the rules, so they are a local of the test and live until the
  // export is done.
  vistrum::ContestRules rules;
  rules.bands.push_back({"144 MHz", 2, 1});
  EdiExportRequest request;
  request.rules = &rules;
  // Export puts its own header end in front, so the 6 bytes that toAdif.adif starts with are cut
  // off here.
  const Exported e = Export(toAdif.adif.substr(6), request);
  ASSERT_EQ(e.failure, "");
  ASSERT_EQ(e.logs.size(), 1u);
  const Checked exported = Check(e.logs[0]);
  EXPECT_EQ(exported.score.disagreements, 0u);
  EXPECT_EQ(exported.score.valid, 4u);
  EXPECT_EQ(exported.score.points, 2294);
  EXPECT_EQ(exported.score.squares, 3u);
  // The ODX shows the whole kilometres, 533, while the point rule floor(d) + 1 gives the same
  // contact 534 before the multiplier.
  EXPECT_EQ(e.logs[0].odx, "YO5KLD KN17UL 533 km");
  // The claims are searched for as neighbouring lines, which pins their order as well as their
  // values. CQSOs carries the 4 counting QSOs and the multiplier 2; CQSOP is the product already
  // multiplied.
  EXPECT_NE(e.logs[0].bytes.find("\r\nCQSOs=4;2\r\nCQSOP=2294\r\nCWWLs=3;0;1\r\n"), std::string::npos);
}

TEST(EdiExport, RecordsAsTheFormatWritesThem) {
  const std::string adif =
      Qso("DL1ABC", "1412", "jo62qm", {"MODE:SSB", "RST_SENT:59", "RST_RCVD:57", "STX:1", "SRX:15"}) +
      Qso("SM7ABC", "141259", "JO65NO12", {"MODE:CW", "STX_STRING:2", "SRX_STRING:7"}) +
      Qso("DL1ABC", "1430", "JO62QM", {"MODE:USB", "STX:3", "SRX:16", "SRX_STRING:DOK A01"}) +
      Qso("OZ9AB", "1440", "JO65NO", {"MODE:FT8", "STX:4", "SRX_STRING:DOK B02"});
  const Exported e = Export(adif);
  ASSERT_EQ(e.logs.size(), 1u);
  // The expected lines show how values are normalised: jo62qm is upper-cased, 141259 is cut to
  // 1412, JO65NO12 to six characters, and serial 15 is padded to 015. USB gets the same code 1 as
  // SSB, so the second DL1ABC contact is a repeat with 0 points and D. An SRX_STRING that is a
  // number serves as the serial, other text goes into the exchange field.
  EXPECT_EQ(Check(e.logs[0]).records,
            (std::vector<std::string>{"240302;1412;DL1ABC;1;59;001;57;015;;JO62QM;362;;N;;",
                                      "240302;1412;SM7ABC;2;;002;;007;;JO65NO;45;;N;;",
                                      "240302;1430;DL1ABC;1;;003;;016;DOK A01;JO62QM;0;;;;D",
                                      "240302;1440;OZ9AB;0;;004;;;DOK B02;JO65NO;45;N;;;"}));
  // Two different exchanges were received, but DOK A01 came with the repeat, which counts for
  // nothing. Only DOK B02 is new, hence a claim of 1 and the N in the last record.
  EXPECT_NE(e.logs[0].bytes.find("\r\nCExcs=1;0;1\r\n"), std::string::npos);
  EXPECT_NE(e.logs[0].bytes.find("\r\nCODXC=DL1ABC;JO62QM;361\r\n"), std::string::npos);
  // Check reads records up to the end of the bytes, so an end section would be taken for another
  // record.
  EXPECT_EQ(e.logs[0].bytes.find("[END;"), std::string::npos);
  // The whole list is compared, so an extra note fails the test too. FT8 is noted although its QSO
  // was written and scored; mode 0 costs it no points.
  EXPECT_EQ(e.findings.notes, (std::vector<std::string>{
                                  "1 QSO in modes EDI has no code for (FT8): mode 0",
                                  "no DXCC field in the logs and no country table (/usr/share/hamradio-files/cty.csv, "
                                  "package hamradio-files): CDXCs and the new-country flags left empty"}));
}

// Three QSOs, of which one survives: 1359 lies a minute before the start, 1400 lies exactly on it
// and is kept, and the third was made from JO66AA.
TEST(EdiExport, PeriodOwnStationAndHeader) {
  const std::string adif = Qso("DL1ABC", "1359", "JO62QM", {"SRX:1"}) + Qso("SM7ABC", "1400", "JO65NO", {"SRX:2"}) +
                           Qso("OZ9AB", "1425", "JO65FR", {"MY_GRIDSQUARE:JO66AA", "SRX:4", "DXCC:221"});
  EdiExportRequest request;
  request.hasPeriod = true;
  request.from = vistrum::ParseRulesTime("2024-03-02 14:00");
  request.to = vistrum::ParseRulesTime("2024-03-03 14:00");
  // The name is given in UTF-8 and must come out in Latin-1: the two bytes of the u umlaut become
  // the single byte FC, and the radio symbol, which Latin-1 lacks, becomes a question mark.
  request.header = {{"RName", "J\xC3\xBCrgen \xF0\x9F\x93\xBB"}, {"PSect", "SINGLE"}};
  Exported e = Export(adif, request);
  ASSERT_EQ(e.logs.size(), 1u);
  // TDate comes from the period, not from the QSOs: it runs to 3 March although the only QSO
  // written is of 2 March.
  EXPECT_NE(e.logs[0].bytes.find("\r\nTDate=20240302;20240303\r\nPCall=OZ1XY\r\nPWWLo=JO65FR\r\n"),
            std::string::npos);
  EXPECT_NE(e.logs[0].bytes.find("\r\nRName=J\xFCrgen ?\r\n"), std::string::npos);
  EXPECT_NE(e.logs[0].bytes.find("\r\nPSect=SINGLE\r\n"), std::string::npos);
  EXPECT_EQ(e.logs[0].qsos, 1u);
  // Notes are checked by position, so the period must be reported before the own locator.
  EXPECT_EQ(e.findings.notes[0], "1 QSO outside the contest period left out");
  EXPECT_EQ(e.findings.notes[1], "1 QSO made from JO66AA (MY_GRIDSQUARE), not JO65FR, left out; --wwl JO66AA writes them");

  // --wwl chooses the other place; its DXCC field gives the country claim.
  request.wwl = "JO66AA";
  // The rest of the request still applies, so the period and header stay as set above while the
  // choice of place is turned round.
  e = Export(adif, request);
  ASSERT_EQ(e.logs.size(), 1u);
  EXPECT_NE(e.logs[0].bytes.find("\r\nCDXCs=1;0;1\r\n"), std::string::npos);
  // The record has no STX, and its sent serial stays empty rather than being made up. The two N
  // flags mark a new square and a new country, the latter known from the record's DXCC 221.
  EXPECT_EQ(Check(e.logs[0]).records.at(0), "240302;1425;OZ9AB;1;;;;004;;JO65FR;42;;N;N;");

  // Nothing in the period: no log, one reason.
  request.from = vistrum::ParseRulesTime("2025-01-01 00:00");
  request.to = request.from + 60;
  // The period now lies in 2025 and the QSOs in 2024, so nothing is left, and Build gives a reason
  // instead of an empty log.
  EXPECT_EQ(Export(adif, request).failure, "no QSO to write");
}

// Every header value, whatever gives it, may hold no control byte: a CR
// or LF would add a header line (a forged claim), a NUL or ESC reach the
// reader of the log. The first that does is one line naming its source and
// its field, and no log is made.
TEST(EdiExport, ForgedHeaderValuesAreRefusedNamingTheirSource) {
  // Pairs each control byte with its escaped form in messages. The NUL is built with a count
  // because a string made from a plain literal would end before it.
  struct Byte {
    std::string byte, shown;
  } bytes[] = {{"\r", "\\x0D"}, {"\n", "\\x0A"}, {std::string(1, '\0'), "\\x00"}, {"\x1B", "\\x1B"}};
  for (const Byte& b : bytes) {
    const std::string forged = "DL1ABC" + b.byte + "CQSOP=999999";
    const std::string shown = "\"DL1ABC" + b.shown + "CQSOP=999999\"";
    // Dropping the backslash and putting 0 in front turns the escaped form into the number the
    // message gives: \x0D becomes 0x0D.
    const std::string problem = " holds the control byte 0" + b.shown.substr(1);
    vistrum::ContestRules rules;
    rules.name = forged;
    // One row for each way a value can reach the header. The messages add "(for ...)" where the
    // source has another name than the header key; --set names its key itself and goes without.
    struct Case {
      const char* source;
      std::vector<std::string> fields;  // of the one QSO
      EdiExportRequest request;
      std::string failure;
    } cases[] = {
        {"STATION_CALLSIGN", {"SRX:1", "STATION_CALLSIGN:" + forged}, {},
         "log.adi: record 1 (byte 6): STATION_CALLSIGN " + shown + problem + " (for PCall); no log written"},
        {"OPERATOR", {"SRX:1", "OPERATOR:" + forged}, {},
         "log.adi: record 1 (byte 6): OPERATOR " + shown + problem + " (for PCall); no log written"},
        {"--call", {"SRX:1"}, {}, "--call " + shown + problem + " (for PCall); no log written"},
        {"--set PCall", {"SRX:1"}, {}, "--set PCall " + shown + problem + "; no log written"},
        {"--set PClub", {"SRX:1"}, {}, "--set PClub " + shown + problem + "; no log written"},
        {"the rules' name", {"SRX:1"}, {}, "rules.ini: name " + shown + problem + " (for TName); no log written"},
    };
    // These requests are filled in by index, so the numbers must follow the order of the rows
    // above. Rows 0 and 1 need no request, since their forged value is in the QSO record.
    cases[2].request.call = forged;
    cases[3].request.call = forged;
    // The call is the same as in row 2; callSource only changes what the message blames for it.
    cases[3].request.callSource = "--set PCall";
    cases[4].request.header = {{"PClub", forged}};
    cases[5].request.rules = &rules;
    cases[5].request.rulesSource = "rules.ini";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.source) + " with " + b.shown);
      const Exported e = Export(Qso("DL1ABC", "1412", "JO62QM", c.fields), c.request);
      EXPECT_EQ(e.failure, c.failure);
    }
  }
}

// PCall must be a call sign by the station rules, and no header line may
// be longer than an EDI reader reads, wherever its value comes from.
TEST(EdiExport, HeaderValuesTheReaderCannotTakeAreRefused) {
  // The two PAdr1 rows stand on either side of the limit: a value of 4,091 bytes is refused, one
  // of 4,090 is accepted. The message quotes just the first 40 characters of a long value.
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    std::string call;
    std::vector<std::pair<std::string, std::string>> header;
    std::string failure;
  } cases[] = {
      {"a STATION_CALLSIGN that is no call sign", {"SRX:1", "STATION_CALLSIGN:OZ1XY-1"}, "", {},
       "log.adi: record 1 (byte 6): STATION_CALLSIGN \"OZ1XY-1\" holds a character other than letters, digits and "
       "\"/\" (for PCall); no log written"},
      {"a --call that is no call sign", {"SRX:1"}, "OZ1XY CQSOP", {},
       "--call \"OZ1XY CQSOP\" holds a space (for PCall); no log written"},
      {"a --set value longer than a line", {"SRX:1"}, "", {{"PAdr1", std::string(4091, 'a')}},
       "--set PAdr1 \"" + std::string(40, 'a') + "...\" is 4,091 bytes long, longer than the 4,090 an EDI "
       "reader reads; no log written"},
      {"a --set value as long as a line", {"SRX:1"}, "", {{"PAdr1", std::string(4090, 'a')}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdiExportRequest request;
    request.call = c.call;
    request.header = c.header;
    const Exported e = Export(Qso("DL1ABC", "1412", "JO62QM", c.fields), request);
    EXPECT_EQ(e.failure, c.failure);
    // An empty failure marks the row that must be accepted. Reading the log back shows that the
    // reader takes the longest line and still finds the record after it.
    if (c.failure.empty()) {
      EXPECT_EQ(Check(e.logs.at(0)).score.records, 1u);
    }
  }
}

// MY_GRIDSQUARE is checked as --wwl is: a QSO whose own locator is no 6- or
// 8-character locator is named and left out, and PWWLo comes only from a
// valid one.
TEST(EdiExport, OwnLocatorsThatAreNoLocatorLeaveTheirQsoOut) {
  // Small letters and 8 characters are accepted, while 4, 5, 7 and 10 characters are not, nor are
  // ZZ, whose letters lie past R, or control bytes. The literal with \x1B is split in two because
  // the F after it would otherwise be read as another hex digit.
  struct Case {
    std::string own;
    bool kept;
  } cases[] = {
      {"JO65FR", true},  {"jo65fr", true},   {"JO65FR12", true}, {"JO65FR1", false}, {"JO65", false},
      {"JO65F", false},  {"AB\r\n[Q", false}, {"JO6\x1B" "FR", false}, {"ZZ65FR", false}, {"JO65FR12AB", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    // The second QSO has the default locator JO65FR, so there is a log to look at even when the
    // first QSO is left out.
    const std::string adif = Qso("DL1ABC", "1412", "JO62QM", {"SRX:1", "MY_GRIDSQUARE:" + c.own}) +
                             Qso("SM7ABC", "1420", "JO65NO", {"SRX:2"});
    const Exported e = Export(adif);
    ASSERT_EQ(e.failure, "");
    ASSERT_EQ(e.logs.size(), 1u);
    // A kept JO65FR12 counts as the same place as the second QSO's JO65FR; otherwise one of the
    // two would be left out as made elsewhere.
    EXPECT_EQ(e.logs[0].qsos, c.kept ? 2u : 1u);
    EXPECT_NE(e.logs[0].bytes.find("\r\nPWWLo=JO65FR\r\n"), std::string::npos);
    // Quoted escapes the control bytes of the locator, so the expected text matches what a user
    // would be shown.
    const std::string named = "1: MY_GRIDSQUARE " + vistrum::Quoted(c.own) + " is not a 6- or 8-character locator: left out";
    EXPECT_EQ(std::count(e.findings.named.begin(), e.findings.named.end(), named), c.kept ? 0 : 1);
  }
  // The own locator of the logs is only ever a valid one.
  const Exported e = Export(Qso("DL1ABC", "1412", "JO62QM", {"SRX:1", "MY_GRIDSQUARE:JO62"}) +
                            Qso("SM7ABC", "1420", "JO65NO", {"SRX:2", "MY_GRIDSQUARE:JO62"}) +
                            Qso("OZ9AB", "1425", "JO65NO", {"SRX:3"}));
  ASSERT_EQ(e.logs.size(), 1u);
  // Two of the three QSOs agree on JO62, yet the single valid locator decides: the choice is made
  // among valid ones, not by the most frequent value.
  EXPECT_NE(e.logs[0].bytes.find("\r\nPWWLo=JO65FR\r\n"), std::string::npos);
  EXPECT_EQ(e.logs[0].qsos, 1u);
}

// The small table covers the forms an entry can take: plain prefixes, one with a zone in brackets
// as DR(14), a full call marked with an equals sign, an entity starred in the file, and a line
// that is no entry and must not spoil the rest.
TEST(CountryTable, PrefixesCallsAndPortableForms) {
  vistrum::CountryTable table;
  vistrum::MemorySource source(
      "DL,Fed. Rep. of Germany,230,EU,14,28,51.00,-10.00,-1.0,DA DB DL DR(14) =DL0XX/LH;\n"
      "OZ,Denmark,221,EU,14,18,56.00,-10.00,-1.0,5P 5Q OU OV OZ;\n"
      "*IT9,Sicily,248,EU,15,28,37.50,-14.00,-1.0,IT9 IB9;\n"
      "I,Italy,248,EU,15,28,42.82,-12.58,-1.0,I;\n"
      "not a line of the table\n",
      7, "cty.csv");
  ASSERT_TRUE(table.Read(source));
  // A prefix before or after the slash decides the country, so OZ/DL9XYZ and DL9XYZ/OZ both give
  // 221. The suffixes P, 4 and MM name no country and leave DL9XYZ at 230. A call that matches no
  // entry gives 0.
  struct Case {
    const char* call;
    int dxcc;
  } cases[] = {
      {"DL1ABC", 230}, {"DR1X", 230},     {"OZ1XY", 221},      {"5P1A", 221},       {"IT9ABC", 248},
      {"I2ABC", 248},  {"DL0XX/LH", 230}, {"OZ/DL9XYZ", 221},  {"DL9XYZ/OZ", 221},  {"DL9XYZ/P", 230},
      {"DL9XYZ/4", 230}, {"DL9XYZ/MM", 230}, {"W1AW", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(table.Dxcc(c.call), c.dxcc);
  }
  vistrum::CountryTable empty;
  vistrum::MemorySource none("garbage\n", 0, "x.csv");
  // A file without a single usable line is a failure naming the file, unlike one bad line among
  // good ones.
  EXPECT_EQ(empty.Read(none).reason(), "x.csv holds no country prefixes");
}

// The command: the files it writes are judged by score with every claim
// agreeing; its statuses and usage errors.
TEST(CliEdi, WritesLogsThatScoreAgreesWith) {
  testing_files::TempDir dir;
  testing_files::WriteBytes(dir.File("log.adi"),
                            "<EOH>\n" + Qso("DL1ABC", "1412", "JO62QM", {"SRX:1"}) +
                                Qso("SM7ABC", "1420", "JO65NO", {"FREQ:1296.2", "SRX:2"}));
  // %b in the -o name stands for the band in a form fit for file names: the space is dropped and
  // the decimal comma turned into a point, so 1,3 GHz gives c-1.3GHz.edi. The summary keeps the
  // comma.
  testing_files::RunResult r = testing_files::Cli({"edi", "--cty", "", "-o", "c-%b.edi", "log.adi"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "c-144MHz.edi: 144 MHz, 1 QSO, 1 counting, 362 points, 1 square, ODX DL1ABC JO62QM 361 km\n"
            "c-1.3GHz.edi: 1,3 GHz, 1 QSO, 1 counting, 45 points, 1 square, ODX SM7ABC JO65NO 44 km\n");
  r = testing_files::Cli({"score", "c-144MHz.edi", "c-1.3GHz.edi"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;

  // The rows reuse log.adi with its QSOs on 144 MHz and 1,3 GHz. One fixed output name therefore
  // fails until --band picks one band, as the last row does. The key cqsos is matched whatever its
  // case and reported in its proper spelling.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"edi", "--cty", "", "-o", "c.edi", "log.adi"}, 2,
       "vistrum-cli: no DXCC field in the logs and no country table (/usr/share/hamradio-files/cty.csv, package "
       "hamradio-files): CDXCs and the new-country flags left empty\n"
       "vistrum-cli: the QSOs are on 2 bands (144 MHz, 1,3 GHz): name the files with %b in -o, or choose one with "
       "--band\n"},
      {{"edi", "--set", "Foo=1", "-o", "c.edi", "log.adi"}, 2,
       "vistrum-cli: edi: --set \"Foo=1\" names no REG1TEST header key (try 'vistrum-cli --help')\n"},
      {{"edi", "--set", "cqsos=3;1", "-o", "c.edi", "log.adi"}, 2,
       "vistrum-cli: edi: --set CQSOs: CQSOs is computed from the QSOs (try 'vistrum-cli --help')\n"},
      {{"edi", "--band", "20m", "-o", "c.edi", "log.adi"}, 2,
       "vistrum-cli: edi: --band \"20m\" is no VHF contest band (try 'vistrum-cli --help')\n"},
      {{"edi", "log.adi"}, 2, "vistrum-cli: edi: no -o OUT given (try 'vistrum-cli --help')\n"},
      {{"edi", "--band", "2m", "--cty", "", "-o", "one.edi", "log.adi"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.at(1));
    const testing_files::RunResult run = testing_files::Cli(c.args, "", dir.path());
    EXPECT_EQ(run.status, c.status);
    // An empty err means the output is not compared, not that it must be empty.
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err);
    }
  }
}

// Counts a person reads are grouped by thousands.
TEST(CliEdi, CountsAreGrouped) {
  testing_files::TempDir dir;
  std::string adif = "<EOH>\n";
  // The thousand calls, DL0AB to DL999AB, are all different, so none is a repeat, and the times
  // run minute by minute from 0000 to 1639. Each QSO gives 362 points, 362,000 in all.
  for (int i = 0; i < 1000; ++i) {
    char time[5];
    // Four digits and the closing NUL fill the five bytes of time exactly.
    std::snprintf(time, sizeof time, "%02d%02d", i / 60, i % 60);
    adif += Qso("DL" + std::to_string(i) + "AB", time, "JO62QM", {"SRX:" + std::to_string(i + 1)});
  }
  testing_files::WriteBytes(dir.File("log.adi"), adif);
  const testing_files::RunResult r = testing_files::Cli({"edi", "--cty", "", "-o", "c.edi", "log.adi"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // Every contact has the same distance, so the ODX also shows that the first one wins a tie.
  EXPECT_EQ(r.out, "c.edi: 144 MHz, 1,000 QSOs, 1,000 counting, 362,000 points, 1 square, ODX DL0AB JO62QM 361 km\n");
}

// With the contest's rules: their period and multipliers, and score with
// the same rules (notes counted) agrees with every figure.
TEST(CliEdi, TheContestsRules) {
  testing_files::TempDir dir;
  testing_files::WriteBytes(dir.File("rules.ini"),
                            "[contest]\nname = Invented Contest\nstart = 2024-03-02 14:00\nend = 2024-03-03 14:00\n"
                            "[band 144 MHz]\nmultiplier = 1\n[band 432 MHz]\nmultiplier = 2\n");
  testing_files::WriteBytes(dir.File("log.adi"),
                            "<EOH>\n" + Qso("DL1ABC", "1359", "JO62QM", {"SRX:1"}) +
                                Qso("DL1ABC", "1412", "JO62QM", {"SRX:2"}) +
                                Qso("SM7ABC", "1420", "JO65NO", {"BAND:70cm", "SRX:3"}) +
                                Qso("G4ABC", "1430", "JO55XX", {"BAND:23cm", "SRX:4"}));
  // Four QSOs go in and two come out: one is a minute before the start and one is on 23cm, which
  // the rules do not list. On 432 MHz the multiplier 2 turns 45 points into 90.
  testing_files::RunResult r =
      testing_files::Cli({"edi", "--rules", "rules.ini", "--cty", "", "-o", "%b.edi", "log.adi"}, "", dir.path());
  // QSOs left out by the period or the band list are noted on the error output but do not change
  // the status, unlike the named QSO of NamedQsosGiveStatusOne.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "144MHz.edi: 144 MHz, 1 QSO, 1 counting, 362 points, 1 square, ODX DL1ABC JO62QM 361 km\n"
            "432MHz.edi: 432 MHz, 1 QSO, 1 counting, 90 points, 1 square, ODX SM7ABC JO65NO 44 km\n");
  EXPECT_EQ(r.err,
            "vistrum-cli: 1 QSO outside the contest period left out\n"
            "vistrum-cli: 1 QSO on bands the rules do not list left out (1,3 GHz)\n"
            "vistrum-cli: no DXCC field in the logs and no country table (/usr/share/hamradio-files/cty.csv, package "
            "hamradio-files): CDXCs and the new-country flags left empty\n");
  EXPECT_NE(testing_files::ReadBytes(dir.File("432MHz.edi")).find("\r\nTName=Invented Contest\r\n"), std::string::npos);
  r = testing_files::Cli({"score", "--rules", "rules.ini", "--strict", "144MHz.edi", "432MHz.edi"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(CliEdi, NamedQsosGiveStatusOne) {
  testing_files::TempDir dir;
  testing_files::WriteBytes(dir.File("log.adi"), "<EOH>\n" + Qso("DL1ABC", "1412", "JO62", {"SRX:1"}));
  const testing_files::RunResult r = testing_files::Cli({"edi", "--cty", "", "-o", "c.edi", "log.adi"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("log.adi: record 1 (byte 6): GRIDSQUARE \"JO62\" is not a 6-character locator: 0 points\n"),
            std::string::npos)
      << r.err;
  // Status 1 does not mean that no log was made: c.edi exists, and its claims agree with the check
  // because the named QSO was written with 0 points.
  EXPECT_EQ(testing_files::Cli({"score", "c.edi"}, "", dir.path()).status, 0);
}

// A forged header value from any source ends the command with one line
// naming it, status 2, nothing written; so `score` never reads a claim the
// QSOs did not give. The summary shows the -o name escaped.
TEST(CliEdi, ForgedHeaderValuesWriteNothing) {
  testing_files::TempDir dir;
  testing_files::WriteBytes(dir.File("log.adi"), "<EOH>\n" + Qso("DL1ABC", "1412", "JO62QM", {"SRX:1"}));
  // The value holds both CR and LF. The message shows the two escaped but names only the first,
  // 0x0D.
  testing_files::WriteBytes(dir.File("forged.adi"),
                            "<EOH>\n" + Qso("DL1ABC", "1412", "JO62QM", {"SRX:1", "STATION_CALLSIGN:OZ1XY\r\nCQSOP=999999"}));
  testing_files::WriteBytes(dir.File("rules.ini"), std::string("[contest]\nname = Invented\x1B[2J Contest\n"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"forged.adi"},
       "vistrum-cli: forged.adi: record 1 (byte 6): STATION_CALLSIGN \"OZ1XY\\x0D\\x0ACQSOP=999999\" holds the "
       "control byte 0x0D (for PCall); no log written\n"},
      {{"--call", "OZ1XY\nCQSOP=9", "log.adi"},
       "vistrum-cli: --call \"OZ1XY\\x0ACQSOP=9\" holds the control byte 0x0A (for PCall); no log written\n"},
      {{"--set", "PCall=OZ1XY\rCQSOP=9", "log.adi"},
       "vistrum-cli: --set PCall \"OZ1XY\\x0DCQSOP=9\" holds the control byte 0x0D; no log written\n"},
      {{"--set", "PClub=Club\x1B[2J", "log.adi"},
       "vistrum-cli: --set PClub \"Club\\x1B[2J\" holds the control byte 0x1B; no log written\n"},
      {{"--set", "PSect=" + std::string(5000, 'S'), "log.adi"},
       "vistrum-cli: --set PSect \"" + std::string(40, 'S') +
           "...\" is 5,000 bytes long, longer than the 4,090 an EDI reader reads; no log written\n"},
      {{"--rules", "rules.ini", "log.adi"},
       "vistrum-cli: rules.ini: name \"Invented\\x1B[2J Contest\" holds the control byte 0x1B (for TName); no log "
       "written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.at(0));
    // The common options come first and the row's own are appended, ending with the input file.
    // Every row would write c.edi, which nothing in this test creates, so its absence afterwards
    // shows that nothing was written.
    std::vector<std::string> args = {"edi", "--cty", "", "-o", "c.edi"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing_files::RunResult r = testing_files::Cli(args, "", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("c.edi")));
  }
  // A control byte in the output name is no reason to refuse, since the name does not go into the
  // header; it only has to be escaped where the summary prints it.
  const testing_files::RunResult named =
      testing_files::Cli({"edi", "--cty", "", "-o", "c\x1B[2J.edi", "log.adi"}, "", dir.path());
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "c\\x1B[2J.edi: 144 MHz, 1 QSO, 1 counting, 362 points, 1 square, ODX DL1ABC JO62QM 361 km\n");
}

// ADX and ADIF, here in UTF-16 with a byte-order mark or without one (as
// one logger writes its exports), in either byte order, give the log their
// plain ADIF form gives; a file of another format is refused.
TEST(CliEdi, ReadsExportsInUtf16) {
  testing_files::TempDir dir;
  const std::string adx =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<ADX><HEADER></HEADER><RECORDS>\n"
      "<RECORD><CALL>DL1ABC</CALL><QSO_DATE>20240302</QSO_DATE><TIME_ON>1412</TIME_ON><BAND>2m</BAND>"
      "<MODE>SSB</MODE><SRX>1</SRX><GRIDSQUARE>JO62QM</GRIDSQUARE><MY_GRIDSQUARE>JO65FR</MY_GRIDSQUARE>"
      "<STATION_CALLSIGN>OZ1XY</STATION_CALLSIGN></RECORD>\n"
      "<RECORD><CALL>SM7ABC</CALL><QSO_DATE>20240302</QSO_DATE><TIME_ON>1420</TIME_ON><BAND>2m</BAND>"
      "<MODE>CW</MODE><SRX>2</SRX><GRIDSQUARE>JO65NO</GRIDSQUARE><MY_GRIDSQUARE>JO65FR</MY_GRIDSQUARE>"
      "<STATION_CALLSIGN>OZ1XY</STATION_CALLSIGN></RECORD>\n</RECORDS></ADX>\n";
  // The same two QSOs as in the ADX text, field for field where the log is concerned, so both must
  // lead to identical files.
  const std::string adif = "<EOH>\n" + Qso("DL1ABC", "1412", "JO62QM", {"SRX:1"}) +
                           Qso("SM7ABC", "1420", "JO65NO", {"MODE:CW", "SRX:2"});
  testing_files::WriteBytes(dir.File("log.adi"), adif);
  // The log from plain ADIF, i.edi, is the reference that each UTF-16 run below is compared with.
  testing_files::RunResult r = testing_files::Cli({"edi", "--cty", "", "-o", "i.edi", "log.adi"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  struct Case {
    const char* name;
    const char* file;
    // A reference to one of the two texts above, which must therefore stay alive as long as the
    // table.
    const std::string& text;
    const char* mark;
    bool big;
  } cases[] = {
      {"ADX, little-endian with a mark", "log.adx", adx, "\xFF\xFE", false},
      {"ADX, big-endian with a mark", "log.adx", adx, "\xFE\xFF", true},
      {"ADX, little-endian without a mark", "log.adx", adx, "", false},
      {"ADX, big-endian without a mark", "log.adx", adx, "", true},
      {"ADIF, little-endian without a mark", "u.adi", adif, "", false},
      {"ADIF, big-endian without a mark", "u.adi", adif, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string utf16 = c.mark;
    // A zero byte is put before each character for big-endian and after it for little-endian. This
    // is correct UTF-16 only while the texts are plain ASCII.
    for (const char ch : c.text) utf16 += c.big ? std::string{'\0', ch} : std::string{ch, '\0'};
    testing_files::WriteBytes(dir.File(c.file), utf16);
    r = testing_files::Cli({"edi", "--cty", "", "-o", "x.edi", c.file}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The comparison is byte for byte, so nothing that depends on the input's name, format or
    // encoding may get into the log. Each run overwrites the x.edi of the one before.
    EXPECT_EQ(testing_files::ReadBytes(dir.File("x.edi")), testing_files::ReadBytes(dir.File("i.edi")));
  }

  testing_files::WriteBytes(dir.File("calls.txt"), "DL1ABC,JO62QM\n");
  r = testing_files::Cli({"edi", "-o", "c.edi", "calls.txt"}, "", dir.path());
  EXPECT_EQ(r.status, 2);
  // The format is judged from the content, and the message says what the file was taken for.
  EXPECT_EQ(r.err, "vistrum-cli: calls.txt is not an ADIF or ADX log (it reads as a call list)\n");
}

}  // namespace

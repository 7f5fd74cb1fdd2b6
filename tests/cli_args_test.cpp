// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli's command lines as a new user types them: "--" and --help
// after a command, unknown options, stray words, messages that say what
// is wrong, good results beside a bad one, the distance models, and the
// query command reading its entries and writing JSON.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "radio/models.hpp"
#include "radio/radio.hpp"
#include "tests/support/call_db_files.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/json_lines.hpp"

namespace {

using testing_files::Cli;
using testing_files::Run;
using testing_files::RunResult;

// Usage errors and refused option combinations carry this text at the end of their one stderr
// line, after a space. The tests on bad locators spell out the whole of stderr without it, so a
// hint added there fails them.
constexpr char kHint[] = "(try 'vistrum-cli --help')";

// Each row must end in status 2 with nothing on stdout. Some rows also fix which complaint wins:
// an unknown command is reported even with --help behind it, and after "--" the word --help is
// taken as the command's name.
TEST(CliArguments, UsageErrorsNameTheWordAndHint) {
  struct Case {
    std::vector<std::string> args;
    const char* says;  // the whole stderr line before the hint
  } cases[] = {
      {{"qrb", "--batch", "extra"},
       "vistrum-cli: qrb --batch reads its locators from standard input: unexpected \"extra\""},
      {{"qrb", "extra", "--batch"},
       "vistrum-cli: qrb --batch reads its locators from standard input: unexpected \"extra\""},
      {{"nearest", "--batch", "JO66"},
       "vistrum-cli: nearest --batch reads its squares from standard input: unexpected \"JO66\""},
      {{"qrb", "--miles", "JO65FR", "JN58TD"}, "vistrum-cli: unknown option \"--miles\""},
      {{"qrb", "--BATCH"}, "vistrum-cli: unknown option \"--BATCH\""},
      {{"qrb", "--model", "sphere", "JO65FR", "JN58TD"},
       "vistrum-cli: unknown model \"sphere\" (window, iaru or geodesic)"},
      {{"qrb", "--unit=ft", "JO65FR", "JN58TD"}, "vistrum-cli: unknown unit \"ft\" (km or mi)"},
      {{"qrb", "--model"}, "vistrum-cli: --model needs a value"},
      {{"qrb", "--long=yes", "JO65FR", "JN58TD"}, "vistrum-cli: --long takes no value"},
      {{"query", "--tsv", "--json", "X"}, "vistrum-cli: query: --tsv and --json cannot both be given"},
      {{"--bogus"}, "vistrum-cli: unknown option \"--bogus\""},
      {{"frob", "--help"}, "vistrum-cli: unknown command \"frob\""},
      {{"--", "--help"}, "vistrum-cli: unknown command \"--help\""},
      {{"--"}, "vistrum-cli: no command given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const RunResult r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The comparison is with the whole of stderr, so a second line or a usage text printed along
    // with the message fails too.
    EXPECT_EQ(r.err, std::string(c.says) + " " + kHint + "\n");
  }
}

TEST(CliArguments, DoubleDashEndsTheOptions) {
  // The first list names its type because the loop's element type is deduced from it; the bare
  // braces after it then convert to that type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"qrb", "--", "JO65FR", "JN58TD"}, {"--", "qrb", "JO65FR", "JN58TD"}}) {
    const RunResult qrb = Cli(args);
    EXPECT_EQ(qrb.status, 0) << qrb.err;
    // The bytes C2 B0 are the degree sign in UTF-8.
    EXPECT_EQ(qrb.out, "JN58TD\t846 km\t184\xC2\xB0\n");
  }

  // After "--" a word that looks like an option is a locator, and a bad one.
  const RunResult dash = Cli({"qrb", "JO65FR", "--", "--help"});
  // Status 1 shows that --help was handled as data here; read as an option it would have given the
  // help text and status 0.
  EXPECT_EQ(dash.status, 1);
  EXPECT_EQ(dash.err, "vistrum-cli: \"--help\": the first character must be A to R\n");

  const RunResult nearest = Cli({"nearest", "--", "jo66", "jo65fr"});
  // Lower-case input comes out in capitals. JO66 lies straight north of JO65, so its nearest
  // sub-square to JO65FR keeps the column F and takes the southernmost row, A.
  EXPECT_EQ(nearest.out, "JO66FA\n");

  // Options after the words count as well.
  const RunResult late = Cli({"qrb", "JO65FR", "JN58TD", "--model", "iaru"});
  EXPECT_EQ(late.status, 0) << late.err;
  // rfind with position 0 compares at the start of the text alone, so this asks whether the output
  // begins with the locator. The figures are left to the CliModels tests.
  EXPECT_EQ(late.out.rfind("JN58TD\t", 0), 0u);
}

// The locator ahead of --help must not be worked on: stdout has to begin with the usage of the
// command named, and stderr stays empty.
TEST(CliArguments, HelpAfterACommandShowsThatCommand) {
  for (const char* command : {"qrb", "nearest", "query"}) {
    SCOPED_TRACE(command);
    const RunResult r = Cli({command, "JO65FR", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(std::string("Usage:\n  vistrum-cli ") + command + " ", 0), 0u) << r.out;
    for (const char* other : {"qrb", "nearest", "query"}) {
      // One side has to be a std::string, since == on two const char pointers would compare
      // addresses and not the text.
      if (std::string(other) == command) continue;
      // The two spaces before the program name and the space after the command match the form of a
      // usage line, so the help may still mention another command in its prose.
      EXPECT_EQ(r.out.find(std::string("  vistrum-cli ") + other + " "), std::string::npos) << r.out;
    }
  }
  const RunResult h = Cli({"qrb", "-h"});
  EXPECT_NE(h.out.find("--model geodesic"), std::string::npos);
}

TEST(CliMessages, SayWhatIsWrongAsTheUserWroteIt) {
  // Bad locators among good ones: every good result, one line for each bad
  // one, no usage hint, status 1.
  struct Case {
    // The word is passed on byte for byte. In the table a literal is split after \x96, because a
    // hex escape takes in every hex digit that follows and would swallow the 65.
    std::string word;
    // Length is judged before the characters: G4ABC is reported for its 5 characters, not for the
    // 4 in second place. The count is of bytes, so J, a two-byte letter and 65 make 5. A word of
    // 50 is cut to 40 and dots, but its full length is given.
    std::string says;
  } cases[] = {
      {"JO65FZ", "\"JO65FZ\": the sixth character must be A to X"},
      {"jn58tz", "\"jn58tz\": the sixth character must be A to X"},  // not upper-cased
      {"JS58TD", "\"JS58TD\": the second character must be A to R"},
      {"JOX5", "\"JOX5\": the third character must be 0 to 9"},
      {"JO65FR2A", "\"JO65FR2A\": the eighth character must be 0 to 9"},
      {"G4ABC", "\"G4ABC\" has 5 characters, not 4, 6 or 8"},
      {"", "\"\" has 0 characters, not 4, 6 or 8"},
      {"JO65\x1B[2J", "\"JO65\\x1B[2J\": the fifth character must be A to X"},
      {"J\xC3\x96" "65", "\"J\xC3\x96" "65\" has 5 characters, not 4, 6 or 8"},  // UTF-8 passes
      {"JO\xFF\xFE", "\"JO\\xFF\\xFE\": the third character must be 0 to 9"},  // invalid UTF-8 escaped
      {std::string(50, 'a'), "\"" + std::string(40, 'a') + "...\" has 50 characters, not 4, 6 or 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // The bad word stands between two good ones, so the test also shows that the work goes on
    // after it. The square JO66 is narrowed to JO66FA.
    const RunResult r = Cli({"qrb", "JO65FR", "JN58TD", c.word, "JO66"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "JN58TD\t846 km\t184\xC2\xB0\nJO66FA\t32 km\t0\xC2\xB0\n");
    EXPECT_EQ(r.err, "vistrum-cli: " + c.says + "\n");
  }

  // The same words in the batch mode, in place of their answers.
  const RunResult batch = Cli({"qrb", "--batch"}, "JO65FR JO65FZ\njo65f JO66\n");
  // In batch mode the errors go to stdout, each taking the place of its answer, so output lines
  // still pair up with input lines. An own locator needs 6 or 8 characters, hence the different
  // ending of the second message.
  EXPECT_EQ(batch.out,
            "error: line 1: \"JO65FZ\": the sixth character must be A to X\n"
            "error: line 2: own locator \"jo65f\" has 5 characters, not 6 or 8\n");

  // A bad own locator or square leaves nothing to compute: status 2, no hint.
  const RunResult own = Cli({"qrb", "jo65", "JN58TD"});
  // The same four characters would do as the other station's locator, which may be a square; as
  // the own locator they are refused.
  EXPECT_EQ(own.status, 2);
  EXPECT_EQ(own.err, "vistrum-cli: own locator \"jo65\" has 4 characters, not 6 or 8\n");
  const RunResult square = Cli({"nearest", "JZ66", "JO65FR"});
  EXPECT_EQ(square.status, 2);
  EXPECT_EQ(square.err, "vistrum-cli: square \"JZ66\": the second character must be A to R\n");
}

TEST(CliModels, EachModelInBothFormsAsRadioMeasuresIt) {
  // The figures themselves are radio's (tested there against independent
  // sources); here each option must reach MeasurePath, the narrowed square
  // included, and both forms must show the same numbers.
  struct Case {
    std::vector<std::string> options;
    // Has to say the same as the options beside it, in the order model, long path, unit; the
    // expected figures are computed from it.
    radio::PathQuery query;
    const char* unit;
  } cases[] = {
      {{}, {radio::Model::kWindow, false, radio::Unit::kKm}, "km"},
      {{"--long"}, {radio::Model::kWindow, true, radio::Unit::kKm}, "km"},
      {{"--unit", "mi"}, {radio::Model::kWindow, false, radio::Unit::kMi}, "mi"},
      {{"--model", "window", "--long", "--unit=mi"}, {radio::Model::kWindow, true, radio::Unit::kMi}, "mi"},
      {{"--model", "iaru"}, {radio::Model::kIaru, false, radio::Unit::kKm}, "km"},
      {{"--model=iaru", "--long"}, {radio::Model::kIaru, true, radio::Unit::kKm}, "km"},
      {{"--model", "geodesic"}, {radio::Model::kGeodesic, false, radio::Unit::kKm}, "km"},
      {{"--model", "geodesic", "--unit", "mi"}, {radio::Model::kGeodesic, false, radio::Unit::kMi}, "mi"},
  };
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"JO65FR", "JN58TD"}, {"JO65FR", "FN31PR"}, {"JO65FR22", "JO66AB12"}, {"JO65FR", "RE78"}};
  for (const Case& c : cases) {
    // The first case has no options, so its label is empty.
    std::string label;
    for (const std::string& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    std::string expectedRows, expectedBatch, batchInput;
    std::vector<std::string> args{"qrb", "JO65FR"};
    for (const auto& [own, other] : pairs) {
      // The argument form takes one own locator for the whole command, so the pair from JO65FR22
      // is tested in the batch alone: three rows there against four lines here.
      if (own != "JO65FR") continue;
      args.push_back(other);
    }
    for (const auto& [own, other] : pairs) {
      // A four-character square is first narrowed towards the own locator, as the command does it;
      // longer locators are measured as they are.
      const std::string measured =
          other.size() == 4 ? radio::NearestSubsquare(other, radio::LocatorToLatLon(own)) : other;
      const radio::PathResult r = radio::MeasurePath(own, measured, c.query);
      // Stops the test here, since the figures of a refused path would make the expected text
      // meaningless.
      ASSERT_TRUE(r) << r.refusal;
      if (own == "JO65FR") {
        // A row names the locator actually measured, so RE78 appears in its narrowed form.
        expectedRows += measured + "\t" + std::to_string(r.distance) + " " + c.unit + "\t" + std::to_string(r.bearing) +
                        "\xC2\xB0\n";
      }
      // The batch prints bare numbers without locator or unit: JO65FR to JN58TD under the default
      // options is "846 184".
      expectedBatch += std::to_string(r.distance) + " " + std::to_string(r.bearing) + "\n";
      batchInput += own + " " + other + "\n";
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult rows = Cli(args);
    EXPECT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.out, expectedRows);

    std::vector<std::string> batchArgs{"qrb", "--batch"};
    batchArgs.insert(batchArgs.end(), c.options.begin(), c.options.end());
    const RunResult batch = Cli(batchArgs, batchInput);
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.out, expectedBatch);
  }
}

// Covers the geodesic with --long and the IARU model with miles, each with arguments and with
// --batch.
TEST(CliModels, RefusedCombinationsSayWhy) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--model", "geodesic", "--long"}, {"--model", "iaru", "--unit", "mi"}}) {
    for (const bool batch : {false, true}) {
      std::vector<std::string> args{"qrb"};
      if (batch) args.push_back("--batch");
      args.insert(args.end(), options.begin(), options.end());
      // Locators go in as words in the argument form alone; beside --batch they would raise the
      // error for unexpected words and hide the refusal.
      if (!batch) args.insert(args.end(), {"JO65FR", "JN58TD"});
      SCOPED_TRACE(options[1] + (batch ? " --batch" : ""));
      // The input line is a good one, so the empty stdout shows that the combination is refused
      // before an answer is written.
      const RunResult r = Cli(args, "JO65FR JN58TD\n");
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      // Rebuilds the query the options stand for: iaru gives the short path in miles, geodesic the
      // long path in kilometres. The expected wording then comes from radio itself.
      const radio::PathQuery q{options[1] == "iaru" ? radio::Model::kIaru : radio::Model::kGeodesic,
                               options[1] == "geodesic", options[1] == "iaru" ? radio::Unit::kMi : radio::Unit::kKm};
      EXPECT_EQ(r.err, std::string("vistrum-cli: ") + radio::PathQueryRefusal(q) + " " + kHint + "\n");
    }
  }
}

TEST(CliQueryInput, EntriesFromStandardInput) {
  testing_files::TempDir dir;
  const std::string db = dir.File("calls.dat");
  testing_files::WriteDatabase(db, {vistrum::MakeCallRecord("DL1AAA", "JO62QM", "JO50WC")});
  // One line for each thing the reader must cope with: a CRLF ending and lower case, blanks around
  // the word, a call not in the database, and a line too long to accept.
  const std::string input = "dl1aaa\r\n  JO66 \nNOPE\n" + std::string(5000, 'X') + "\n";
  // Each row has eight columns. The first is empty for an entry that was found and holds the entry
  // when it failed; a plain locator leaves the call and the second locator's columns empty.
  const std::string expected =
      "\tDL1AAA\tJO62QM\t362 km\t170\xC2\xB0\tJO50WC\t627 km\t184\xC2\xB0\n"
      "\t\tJO66FA\t32 km\t0\xC2\xB0\t\t\t\n"
      "NOPE\tCall not found\t\t\t\t\t\t\n";
  for (const char* dash : {"-", ""}) {
    SCOPED_TRACE(dash);
    std::vector<std::string> args{"query", "--own", "JO65FR", "--db", db, "--tsv"};
    // The empty string stands for giving no entry at all, which must read standard input just as
    // "-" does.
    if (*dash) args.push_back(dash);
    const RunResult r = Cli(args, input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, expected);
    // The overlong line gets no row on stdout, just this message with its line number.
    EXPECT_EQ(r.err, "vistrum-cli: query: standard input:4: line too long\n");
  }
}

TEST(CliQueryOutput, JsonOneObjectALine) {
  testing_files::TempDir dir;
  const std::string db = dir.File("calls.dat");
  // The second locator equals the own one, so its texts are "~" while km2 and deg2 are 0. The
  // other record has a bare square, which gets no figures, and a call with a quote, a backslash
  // and ESC to be escaped.
  testing_files::WriteDatabase(db, {vistrum::MakeCallRecord("DL1AAA", "JO62QM", "JO65FR"),
                                    vistrum::MakeCallRecord("Q\"\\\x1B", "JO89", "")});
  const RunResult r = Cli({"query", "--own", "JO65FR", "--db", db, "--json", "DL1AAA", "JO66", "NOPE", "Q\"\\\x1B"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "{\"entry\":\"DL1AAA\",\"ok\":true,\"call\":\"DL1AAA\",\"wwl1\":\"JO62QM\",\"qrb1\":\"362 km\","
            "\"qtf1\":\"170\xC2\xB0\",\"wwl2\":\"JO65FR\",\"qrb2\":\"~\",\"qtf2\":\"~\","
            "\"km1\":362,\"deg1\":170,\"km2\":0,\"deg2\":0}\n"
            "{\"entry\":\"JO66\",\"ok\":true,\"call\":\"\",\"wwl1\":\"JO66FA\",\"qrb1\":\"32 km\",\"qtf1\":\"0\xC2\xB0\","
            "\"wwl2\":\"\",\"qrb2\":\"\",\"qtf2\":\"\",\"km1\":32,\"deg1\":0,\"km2\":null,\"deg2\":null}\n"
            "{\"entry\":\"NOPE\",\"ok\":false,\"call\":\"Call not found\",\"wwl1\":\"\",\"qrb1\":\"\",\"qtf1\":\"\","
            "\"wwl2\":\"\",\"qrb2\":\"\",\"qtf2\":\"\",\"km1\":null,\"deg1\":null,\"km2\":null,\"deg2\":null}\n"
            "{\"entry\":\"Q\\\"\\\\\\u001B\",\"ok\":true,\"call\":\"Q\\\"\\\\\\u001B\",\"wwl1\":\"JO89\",\"qrb1\":\"\","
            "\"qtf1\":\"\",\"wwl2\":\"\",\"qrb2\":\"\",\"qtf2\":\"\",\"km1\":null,\"deg1\":null,\"km2\":null,"
            "\"deg2\":null}\n");
  // Every line is an object a JSON parser reads back: the escaped bytes
  // return as they were.
  const auto objects = testing_support::JsonLines(r.out);
  // An assertion that stops the test, because the checks below index up to objects[3].
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[3]["call"], "Q\"\\\x1B");
  EXPECT_EQ(objects[0]["km1"], 362);
  // null marks a missing second locator and so stays distinct from the 0 of a station at the own
  // locator.
  EXPECT_TRUE(objects[1]["km2"].is_null());
}

TEST(CliQueryOutput, ControlBytesOfARecordAreEscapedInEveryForm) {
  testing_files::TempDir dir;
  const std::string db = dir.File("calls.dat");
  // A record as a hostile file could hold it: ESC sequences, a bare CR, a
  // C1 control (0x9D, OSC on some terminals) and a tab.
  testing_files::WriteDatabase(db, {vistrum::MakeCallRecord("DL\x1B[2J", "JO\r62QM", "\x9D\t")});
  const RunResult human = Cli({"query", "--own", "JO65FR", "--db", db, "DL\x1B[2J"});
  // The raw call still finds its record; the escaping touches the output alone. In this form CR
  // and tab are written as \x0D and \x09, while TSV writes them as \r and \t.
  EXPECT_EQ(human.out, "DL\\x1B[2J  DL\\x1B[2J  JO\\x0D62QM  \\x9D\\x09\n");
  const RunResult tsv = Cli({"query", "--own", "JO65FR", "--db", db, "--tsv", "DL\x1B[2J"});
  // The C1 control is escaped as in the table (it reached the TSV raw
  // before every form escaped through one function).
  EXPECT_EQ(tsv.out, "\tDL\\x1B[2J\tJO\\r62QM\t\t\t\\x9D\\t\t\t\n");
}

TEST(CliQueryInput, DatabasePathOfAnyLength) {
  testing_files::TempDir dir;
  // A path far past the settings file's 80 characters.
  const std::string deep = dir.File(std::string(100, 'd'));
  // The folder has to exist before the database is written into it, so a failure ends the test
  // here.
  ASSERT_EQ(testing_files::Run({"/bin/mkdir", deep}).status, 0);
  const std::string db = deep + "/calls.dat";
  testing_files::WriteDatabase(db, {vistrum::MakeCallRecord("DL1AAA", "JO62QM", "")});
  const RunResult r = Cli({"query", "--own", "JO65FR", "--db", db, "--tsv", "DL1AAA"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\tDL1AAA\tJO62QM\t362 km\t170\xC2\xB0\t\t\t\n");

  // One that does not open says why, and stops.
  const RunResult folder = Cli({"query", "--own", "JO65FR", "--db", deep, "DL1AAA"});
  // Without a database there is nothing to look up, hence status 2, where an entry that merely
  // fails gives 1.
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("it is a folder, not a file"), std::string::npos) << folder.err;
}

TEST(CliQueryInput, InvalidOwnLocatorIsOneWarningAsWritten) {
  const RunResult r = Cli({"query", "--own", "jo65fz", "--tsv", "JO66"});
  // The run goes on without distances: JO66 still gets its row, with the entry in the first column
  // and the other seven empty, and the status is 1.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "JO66\t\t\t\t\t\t\t\n");
  EXPECT_EQ(r.err,
            "vistrum-cli: query: own locator \"jo65fz\": the sixth character must be A to X; no distances\n");
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// vistrum-cli at the ends of its streams: outputs that cannot be written
// (a full disk, a closed descriptor, a reader that has gone), inputs that
// cannot be read (a folder, a closed descriptor), lines too long to keep,
// and answers that must come while the input is still open.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calldb/call_file.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/interactive.hpp"
#include "tests/support/test_files.hpp"

namespace {

using testing_files::Interactive;
using testing_files::Cli;
using testing_files::Run;
using testing_files::RunResult;

// Runs a shell line in which "$0" is vistrum-cli, so that the shell sets up
// the descriptors as a user's shell would.
RunResult Shell(const std::string& script, const std::string& input = "", const std::string& cwd = "") {
  return Run({"/bin/sh", "-c", script, VISTRUM_CLI}, input, cwd);
}

// Every mode, each as a shell command line with its input.
struct Mode {
  const char* name;
  const char* command;  // after "$0"
  const char* input;
};
const Mode kModes[] = {
    {"qrb", "qrb JO65FR JN58TD JO66", ""},
    {"qrb --batch", "qrb --batch", "JO65FR JN58TD\n"},
    {"qrb --batch --model iaru", "qrb --batch --model iaru", "JO65FR JN58TD\n"},
    {"nearest", "nearest JO66 JO65FR", ""},
    {"nearest --batch", "nearest --batch", "JO66 JO65FR\n"},
    {"query", "query --own JO65FR JO66", ""},
    {"query --tsv", "query --own JO65FR --tsv JO66", ""},
    {"query --json stdin", "query --own JO65FR --json", "JO66\n"},
    {"--help", "--help", ""},
    {"qrb --help", "qrb --help", ""},
    {"--version", "--version", ""},
};

TEST(CliOutput, WriteFailuresAreAnErrorInEveryMode) {
  struct Case {
    const char* redirect;
    const char* reason;
  } cases[] = {
      {">/dev/full", "No space left on device"},
      {">&-", "Bad file descriptor"},  // a closed standard output
  };
  for (const Case& c : cases) {
    for (const Mode& m : kModes) {
      SCOPED_TRACE(std::string(m.name) + " " + c.redirect);
      const RunResult r = Shell(std::string("exec \"$0\" ") + m.command + " " + c.redirect, m.input);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, std::string("vistrum-cli: cannot write the standard output: ") + c.reason + "\n");
    }
  }
}

TEST(CliOutput, NothingToWriteOnAClosedOutputIsNoError) {
  // Only an error line on stderr, no output: the closed stdout is never used.
  const RunResult r = Shell("exec \"$0\" qrb JO65FR JN58TZ >&-");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vistrum-cli: \"JN58TZ\": the sixth character must be A to X\n");
}

TEST(CliOutput, GoneReaderEndsTheRunAtOnceWithSigpipeIgnored) {
  // The test runs its children with SIGPIPE ignored. Three million lines
  // take seconds to answer; a run that stops at the first failed write
  // ends long before its input does and reports the broken pipe by its
  // status alone.
  const RunResult r = Shell(
      "{ yes 'JO65FR JN58TD' | head -n 3000000 | \"$0\" qrb --batch; echo \"status $?\" >&2; } | head -n 1");
  EXPECT_EQ(r.out, "846 184\n");
  EXPECT_NE(r.err.find("status 141"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("vistrum-cli"), std::string::npos) << "quietly: " << r.err;
}

TEST(CliInput, UnreadableInputIsOneLineAndExit2) {
  struct Case {
    const char* redirect;
    const char* says;
  } cases[] = {
      {"</", "vistrum-cli: cannot read standard input: Is a directory\n"},
      {"<&-", "vistrum-cli: cannot read standard input: Bad file descriptor\n"},
  };
  for (const char* command : {"qrb --batch", "nearest --batch", "query --own JO65FR -"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + " " + c.redirect);
      const RunResult r = Shell(std::string("exec \"$0\" ") + command + " " + c.redirect);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.says);
    }
  }
}

TEST(CliInput, LineEndsAndLongLines) {
  // LF, CR LF and a lone CR each end a line; a line over 4096 bytes is one
  // error and the rest of it is skipped, its words never echoed.
  const std::string lineOf4096 = "JO65FR" + std::string(4090, ' ');
  const std::string lineOf4097 = "JO65FR JN58TD" + std::string(4084, ' ');
  const RunResult r = Cli({"qrb", "--batch"},
                          "JO65FR JN58TD\rJO65FR JO65FR\r\nJO65FR JO66\n" + lineOf4096 + "JN58TD\n" + lineOf4097 +
                              "\n" + std::string(100000, 'A') + "\nJO65FR JN58TD");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "846 184\n0 0\n32 0\n"
            "error: line 4: line too long\n"
            "error: line 5: line too long\n"
            "error: line 6: line too long\n"
            "846 184\n");
  EXPECT_EQ(r.err, "");
}

// A UTF-8 byte-order mark at the start of batch input is dropped, as the
// call lists drop it; further on it is part of the line.
TEST(CliInput, ByteOrderMarkAtTheStartIsDropped) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::vector<std::string> args;
    std::string input, out;
  } cases[] = {
      {{"qrb", "--batch"}, bom + "JO65FR JN58TD\nJO65FR JO66\n", "846 184\n32 0\n"},
      {{"nearest", "--batch"}, bom + "JO66 JO65FR\n", "JO66FA\n"},
      {{"query", "--own", "JO65FR", "--tsv"}, bom + "JO66\n", "\t\tJO66FA\t32 km\t0\xC2\xB0\t\t\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = Cli(c.args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  const RunResult second = Cli({"qrb", "--batch"}, "JO65FR JN58TD\n" + bom + "JO65FR JO66\n");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out.substr(0, 8), "846 184\n");
}

// Standard input left non-blocking by a parent (O_NONBLOCK on the pipe's
// open file, which the child shares): the batch waits for input that comes
// late instead of failing with EAGAIN.
TEST(CliInput, NonBlockingInputIsWaitedFor) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"qrb", "--batch"}, {"query", "--own", "JO65FR", "--tsv", "-"}}) {
    SCOPED_TRACE(args[0]);
    int in[2], out[2], err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ASSERT_EQ(::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK), 0);
    std::vector<std::string> argv{VISTRUM_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) testing_files::ExecChild(in, out, err, argv);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::usleep(200000);  // the program reads an empty pipe first
    const std::string line = args[0] == "qrb" ? "JO65FR JN58TD\n" : "JO66\n";
    ASSERT_EQ(::write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::usleep(100000);
    ASSERT_EQ(::write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(in[1]);
    std::string got, errors;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
    EXPECT_EQ(errors, "");
    const std::string answer = args[0] == "qrb" ? "846 184\n" : "\t\tJO66FA\t32 km\t0\xC2\xB0\t\t\t\n";
    EXPECT_EQ(got, answer + answer);
  }
}

TEST(CliInput, LongLineMemoryStaysFlat) {
#ifdef VISTRUM_ASAN
  GTEST_SKIP() << "AddressSanitizer's shadow memory makes an address-space limit meaningless";
#else
  // 300 MB in one line, then a good one, under a 100 MB address-space
  // limit: a reader that kept the line would fail to allocate it.
  const RunResult r = Shell(
      "ulimit -v 100000 && { printf 'JO65FR '; head -c 300000000 /dev/zero | tr '\\000' A; "
      "printf '\\nJO65FR JN58TD\\n'; } | \"$0\" qrb --batch");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "error: line 1: line too long\n846 184\n");
#endif
}

TEST(CliStreaming, BatchAnswersEachLineWhileTheInputStaysOpen) {
  struct Case {
    std::vector<std::string> args;
    std::string line, answer;
  } cases[] = {
      {{"qrb", "--batch"}, "JO65FR JN58TD\n", "846 184"},
      {{"qrb", "--batch", "--model", "iaru"}, "JO65FR JO65FR\n", "1 0"},
      {{"nearest", "--batch"}, "JO66 JO65FR\n", "JO66FA"},
      {{"query", "--own", "JO65FR", "--tsv"}, "JO66\n", "\t\tJO66FA\t32 km\t0\xC2\xB0\t\t\t"},
      {{"query", "--own", "JO65FR", "-"}, "JO66\n", "JO66                            JO66FA       32 km    0\xC2\xB0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> argv{VISTRUM_CLI};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Interactive cli(argv);
    for (int i = 0; i < 3; ++i) {
      cli.Write(c.line);
      std::string got;
      ASSERT_TRUE(cli.ReadLine(got)) << "no answer while the input is open";
      EXPECT_EQ(got, c.answer);
    }
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  }
}

TEST(CliStreaming, QueryWantsEntriesWhenItsInputIsATerminal) {
  Interactive cli({VISTRUM_CLI, "query", "--own", "JO65FR"}, true);
  EXPECT_EQ(cli.Wait(), 2);
  EXPECT_EQ(cli.Err(),
            "vistrum-cli: query: no ENTRY given (and standard input is a terminal) (try 'vistrum-cli --help')\n");

  // With "-" it reads the terminal as any input.
  Interactive dash({VISTRUM_CLI, "query", "--own", "JO65FR", "--tsv", "-"}, true);
  dash.Write("JO66\n");
  std::string got;
  ASSERT_TRUE(dash.ReadLine(got));
  EXPECT_EQ(got, "\t\tJO66FA\t32 km\t0\xC2\xB0\t\t\t");
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Lines and blocks: every line end, every cut of the input into blocks, the
// length limit and read errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "files/byte_source.hpp"
#include "files/line_reader.hpp"
#include "tests/support/test_files.hpp"

namespace {

using vistrum::LineReader;

// "L:" for a line, "LONG:" for a cut long line, "ERR" for a read error.
std::vector<std::string> ReadAll(vistrum::ByteSource& source, std::size_t maxLine) {
  LineReader reader(source, maxLine);
  std::vector<std::string> got;
  std::string_view line;
  for (;;) {
    const LineReader::Status status = reader.Next(line);
    if (status == LineReader::Status::kEnd) break;
    if (status == LineReader::Status::kError) {
      got.push_back("ERR");
      break;
    }
    got.push_back((status == LineReader::Status::kLongLine ? "LONG:" : "L:") + std::string(line));
  }
  return got;
}

TEST(LineReader, LineEndsAndLimitsInEveryCutOfTheInput) {
  // Expected lines written out by hand from the rules: LF, CR LF and a lone
  // CR each end a line; a last line without an end counts.
  struct Case {
    std::string input;
    std::size_t maxLine;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 10, {}},
      {"\n", 10, {"L:"}},
      {"a", 10, {"L:a"}},
      {"a\nb\n", 10, {"L:a", "L:b"}},
      {"a\r\nb\r\n", 10, {"L:a", "L:b"}},
      {"a\rb\rc", 10, {"L:a", "L:b", "L:c"}},
      {"a\r\r\nb", 10, {"L:a", "L:", "L:b"}},
      {"a\n\rb", 10, {"L:a", "L:", "L:b"}},
      {"\r\n\r\n", 10, {"L:", "L:"}},
      {"0123456789\n", 10, {"L:0123456789"}},
      {"0123456789A\nok\n", 10, {"LONG:0123456789", "L:ok"}},
      {"0123456789ABCDEF", 10, {"LONG:0123456789"}},
      {std::string("a\0b\n", 4), 10, {std::string("L:a\0b", 5)}},
      // Lines longer than a word, with bytes one bit away from CR and LF.
      {"abcdefg\x8A\x8D\x0B\x0C\x0E\x09\x1A\xFFhijklmn\n", 40,
       {"L:abcdefg\x8A\x8D\x0B\x0C\x0E\x09\x1A\xFFhijklmn"}},
      {"abcdefghijklmnop\rq\r\nrstuvwxyz0123456\n", 40, {"L:abcdefghijklmnop", "L:q", "L:rstuvwxyz0123456"}},
  };
  for (const Case& c : cases) {
    for (std::size_t block = 1; block <= c.input.size() + 1; ++block) {
      SCOPED_TRACE(testing::Message() << '"' << c.input << "\" in blocks of " << block);
      vistrum::MemorySource source(c.input, block);
      EXPECT_EQ(ReadAll(source, c.maxLine), c.lines);
    }
  }
}

TEST(LineReader, LineNumbersCountEveryLine) {
  vistrum::MemorySource source("a\r\n\rb\nc", 2);
  LineReader reader(source, 8);
  std::string_view line;
  std::vector<std::uint64_t> numbers;
  while (reader.Next(line) == LineReader::Status::kLine) numbers.push_back(reader.LineNumber());
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

TEST(ByteSource, AFolderIsAReadErrorNotAnEnd) {
  testing_files::TempDir dir;
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  vistrum::FdSource source(fd, "standard input", true);
  EXPECT_EQ(ReadAll(source, 8), std::vector<std::string>{"ERR"});
  vistrum::FdSource again(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY), "standard input", true);
  std::string_view block;
  const vistrum::FileResult read = again.Next(block);
  EXPECT_FALSE(read);
  EXPECT_EQ(read.reason(), "cannot read standard input: Is a directory");
}

TEST(ByteSource, OpenRegularFileRefusesWhatIsNoFile) {
  testing_files::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testing_files::WriteBytes(dir.File("list"), "A,JO65\n");
  struct Case {
    std::string path, reason;
  } cases[] = {
      {fifo, fifo + " is a FIFO, not a regular file"},
      {dir.path(), dir.path() + " is a folder, not a file"},
      {"/dev/null", "/dev/null is a device, not a regular file"},
      {dir.File("missing"), "cannot open " + dir.File("missing") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<vistrum::FdSource> source;
    const vistrum::FileResult opened = vistrum::OpenRegularFile(c.path, source);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.reason(), c.reason);
  }
  std::unique_ptr<vistrum::FdSource> source;
  ASSERT_TRUE(vistrum::OpenRegularFile(dir.File("list"), source));
  EXPECT_EQ(ReadAll(*source, 80), std::vector<std::string>{"L:A,JO65"});
}

TEST(ByteSource, OpenInputTakesDashForStandardInput) {
  testing_files::TempDir dir;
  testing_files::WriteBytes(dir.File("list"), "A,JO65\n");
  std::unique_ptr<vistrum::FdSource> source;
  ASSERT_TRUE(vistrum::OpenInput("-", source));
  EXPECT_EQ(source->Fd(), 0);
  EXPECT_EQ(source->Name(), "standard input");
  ASSERT_TRUE(vistrum::OpenInput(dir.File("list"), source));
  EXPECT_EQ(source->Name(), dir.File("list"));
  EXPECT_EQ(ReadAll(*source, 80), std::vector<std::string>{"L:A,JO65"});
  // Any other word is a path, refused as OpenRegularFile refuses it.
  const vistrum::FileResult folder = vistrum::OpenInput(dir.path(), source);
  EXPECT_FALSE(folder);
  EXPECT_EQ(folder.reason(), dir.path() + " is a folder, not a file");
}

// A non-blocking descriptor with nothing ready yet: the source waits (and
// tells its wait hook once) instead of failing with EAGAIN.
TEST(ByteSource, NonBlockingDescriptorIsWaitedOn) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  vistrum::FdSource source(fds[0], "standard input", true);
  int waits = 0;
  source.OnWait([&] { ++waits; });
  std::thread writer([&] {
    ::usleep(100000);
    EXPECT_EQ(::write(fds[1], "A\n", 2), 2);
    ::usleep(50000);
    EXPECT_EQ(::write(fds[1], "B\n", 2), 2);
    ::close(fds[1]);
  });
  const std::vector<std::string> lines = ReadAll(source, 8);
  writer.join();
  EXPECT_EQ(lines, (std::vector<std::string>{"L:A", "L:B"}));
  EXPECT_GE(waits, 2);
}

TEST(ByteSource, WaitHookRunsOnlyWhenAPipeHasNothingReady) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  vistrum::FdSource source(fds[0], "standard input", true);
  int waits = 0;
  source.OnWait([&] {
    ++waits;
    if (waits == 1) {
      EXPECT_EQ(::write(fds[1], "x\n", 2), 2);
      ::close(fds[1]);
    }
  });
  std::string_view block;
  ASSERT_TRUE(source.Next(block));
  EXPECT_EQ(block, "x\n");
  ASSERT_TRUE(source.Next(block));  // the end: ready at once, no wait
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(waits, 1);
}

}  // namespace

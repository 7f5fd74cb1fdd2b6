// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of the batch benchmark: qrb --batch as it read and wrote
// before its input was read in bounded lines that stream and its output was
// checked (getline on stdio, one fwrite per 64 KiB, no flush while the
// input pauses), kept here unchanged so that scripts/bench-batch can time
// both on the same million lines in the same run. It answers the same
// 6- and 8-character pairs with the same figures; nothing else of the tool
// is here.

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "radio/radio.hpp"
#include "text/text.hpp"

namespace {

std::string OwnProblem(const std::string& text) {
  if (radio::IsLocator('N', text)) return {};
  return "own locator " + vistrum::Quoted(text) + " is not a 6- or 8-character locator";
}

// Output collected in one buffer and written in large blocks.
class Output {
 public:
  ~Output() { Flush(); }
  void Add(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() >= 1 << 16) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

// Splits a batch line into exactly two words separated by spaces or tabs.
bool TwoWords(std::string_view line, std::string& first, std::string& second) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.size() != 2) return false;
  first = vistrum::UpperCaseText(words[0]);
  second = vistrum::UpperCaseText(words[1]);
  return true;
}

bool QrbLine(std::string_view line, std::string& answer, std::string& problem) {
  std::string own, other;
  if (!TwoWords(line, own, other)) {
    problem = "expected two locators \"OWN OTHER\"";
    return false;
  }
  problem = OwnProblem(own);
  if (problem.empty() && !radio::IsLocator('N', other)) {
    problem = vistrum::Quoted(other) + " is not a 6- or 8-character locator";
  }
  if (!problem.empty()) return false;
  const radio::QrbQtfResult r = radio::QrbQtf(own, other);
  answer = std::to_string(r.qrb) + " " + std::to_string(r.qtf);
  return true;
}

}  // namespace

int main() {
  Output out;
  int status = 0;
  char* line = nullptr;
  std::size_t capacity = 0;
  ssize_t length;
  while ((length = ::getline(&line, &capacity, stdin)) >= 0) {
    std::string_view text(line, static_cast<std::size_t>(length));
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string answer, problem;
    if (QrbLine(text, answer, problem)) {
      out.Add(answer);
    } else {
      out.Add("error: ");
      out.Add(problem);
      status = 1;
    }
    out.Add("\n");
  }
  std::free(line);
  return status;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "calldb/problem_list.hpp"

#include "text/text.hpp"

namespace vistrum {

void ProblemList::Add(const InputPlace& where, bool error, std::string message) {
  // Counting comes before the limit is tested, so the totals stay exact once messages are being
  // dropped.
  ++(error ? errors_ : warnings_);
  // Errors and warnings share this limit: an error found after 100 warnings is counted but not
  // shown. Whether an input failed must therefore be judged by Errors(), not by Shown().
  if (placed_.size() < kProblemsKept) placed_.push_back({where, error, std::move(message)});
}

void ProblemList::AddAboutFile(bool error, std::string message) {
  ++(error ? errors_ : warnings_);
  aboutFile_.push_back({InputPlace{}, error, std::move(message)});
}

std::vector<Problem> ProblemList::Shown() const {
  std::vector<Problem> shown = aboutFile_;
  shown.insert(shown.end(), placed_.begin(), placed_.end());
  return shown;
}

std::string PlaceText(std::string_view name, const InputPlace& where) {
  std::string text(name);
  if (where.line != 0) return text + ":" + std::to_string(where.line);
  if (where.record != 0) {
    text += ": record " + std::to_string(where.record);
    if (where.byte) text += " (byte " + GroupedNumber(*where.byte) + ")";
  }
  return text;
}

}  // namespace vistrum

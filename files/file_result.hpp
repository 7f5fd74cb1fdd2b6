// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outcome of a file operation: success, or one line saying why it
// failed. Every operation on files (replacing, reading in blocks and lines,
// saving the settings, checking a database) reports through it.

#include <string>
#include <utility>

namespace vistrum {

class [[nodiscard]] FileResult {
 public:
  // Success.
  FileResult() = default;
  // A failure; `reason` is one line without a line end, naming the file
  // ("cannot write calls.dat: No space left on device").
  static FileResult Failure(std::string reason) {
    FileResult result;
    result.ok_ = false;
    result.reason_ = std::move(reason);
    return result;
  }

  explicit operator bool() const { return ok_; }
  // Empty on success.
  const std::string& reason() const { return reason_; }

 private:
  bool ok_ = true;
  std::string reason_;
};

}  // namespace vistrum

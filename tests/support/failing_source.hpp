// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A byte source whose read fails after its first block, as a disk with a
// bad sector does: `bytes` in one block, then "cannot read NAME:
// Input/output error" at every call after it.

#include <string>
#include <string_view>
#include <utility>

#include "files/byte_source.hpp"
#include "files/file_result.hpp"

namespace testing_support {

class FailingSource : public vistrum::ByteSource {
 public:
  FailingSource(std::string bytes, std::string name) : bytes_(std::move(bytes)), name_(std::move(name)) {}
  vistrum::FileResult Next(std::string_view& block) override {
    block = {};
    if (calls_++ == 0) {
      block = bytes_;
      return {};
    }
    return vistrum::FileResult::Failure("cannot read " + name_ + ": Input/output error");
  }
  const std::string& Name() const override { return name_; }

 private:
  std::string bytes_, name_;
  int calls_ = 0;
};

}  // namespace testing_support

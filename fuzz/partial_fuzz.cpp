// SPDX-License-Identifier: GPL-3.0-or-later
// Partial calls from arbitrary bytes. The first line is the fragment; the
// rest is read as a MASTER.SCP list, in blocks of a size the first byte
// picks, and also taken whole as a call database. Checked:
//  - the list gives the same calls and summary in blocks as in one piece,
//    and every call it gives is 1 to 14 capitals, digits and "/";
//  - MatchPartial agrees with every edit written out
//    (tests/support/partial_reference.hpp), for the fragment as written
//    against the first lines of the list as they stand, bytes of any value;
//  - the lookup over both files gives at most `max` candidates, distinct,
//    by match and within each nearest first (call-sign order without a
//    usable own locator), each matched as MatchPartial says, those of the
//    list without locators, those of the database with the aim's figures
//    (a distance exactly when the aim at a locator has one), and a count
//    of more only when the list is full.

#include <string>
#include <string_view>
#include <vector>

#include "calldb/call_file.hpp"
#include "fuzz/fuzz_support.hpp"
#include "query/aim.hpp"
#include "query/partial.hpp"
#include "tests/support/partial_reference.hpp"
#include "text/text.hpp"

namespace {

struct Read {
  std::vector<std::string> calls;
  vistrum::ScpSummary summary;
};

Read ReadList(std::string_view bytes, std::size_t block) {
  Read r;
  vistrum::MemorySource source(bytes, block);
  if (!vistrum::ReadScpCalls(source, [&](std::string_view call) { r.calls.emplace_back(call); }, r.summary)) {
    fuzz::Fail("ReadScpCalls", "a memory source failed");
  }
  return r;
}

bool IsCall(const std::string& call) {
  if (call.empty() || call.size() > vistrum::kCallMax) return false;
  for (const char c : call) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  const std::string_view written = input.substr(0, end);
  const std::string_view rest = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  const std::size_t block = size == 0 ? 1 : 1 + data[0] % 16;

  const Read whole = ReadList(rest, 0), cut = ReadList(rest, block);
  FUZZ_CHECK(whole.calls == cut.calls, "calls differ in blocks of " + std::to_string(block));
  FUZZ_CHECK(whole.summary.skipped == cut.summary.skipped && whole.summary.calls == cut.summary.calls &&
                 whole.summary.firstSkippedLine == cut.summary.firstSkippedLine &&
                 whole.summary.firstSkipped == cut.summary.firstSkipped,
             "summaries differ in blocks");
  FUZZ_CHECK(whole.summary.calls == whole.calls.size(), "call count");
  for (const std::string& call : whole.calls) FUZZ_CHECK(IsCall(call), call);

  // The reference writes out 512 edits a character: a few lines suffice.
  std::size_t from = 0;
  for (int line = 0; line < 4 && from <= rest.size(); ++line) {
    const std::size_t to = std::min(rest.find('\n', from), rest.size());
    const std::string_view call = rest.substr(from, to - from);
    if (written.size() <= 16 && call.size() <= 16) {
      FUZZ_CHECK(vistrum::MatchPartial(written, call) == testing_support::ReferencePartialMatch(written, call),
                 std::string(written) + " in " + std::string(call));
    }
    from = to + 1;
  }

  if (!vistrum::CheckFragment(written)) return 0;
  static fuzz::MemFile db, scp;
  db.Write(rest.data(), rest.size());
  scp.Write(rest.data(), rest.size());
  vistrum::PartialRequest request;
  request.fragment = vistrum::UpperCaseText(written);
  request.own = size > 1 && data[1] % 2 ? "JO65FR" : "JO65";
  request.database = db.path();
  request.scp = scp.path();
  request.max = 1 + (size > 2 ? data[2] % 24 : 0);
  const vistrum::PartialAnswer answer = vistrum::FindPartial(request);
  FUZZ_CHECK(answer.database && answer.scp, "a memory file failed");
  FUZZ_CHECK(answer.candidates.size() <= request.max, "more than max");
  FUZZ_CHECK(answer.more == 0 || answer.candidates.size() == request.max, "more of a list not full");
  const std::uint64_t records = rest.size() / vistrum::kCallRecordSize;
  FUZZ_CHECK(answer.stations == (records == 0 ? 0 : records - 1), "stations");
  for (std::size_t i = 0; i < answer.candidates.size(); ++i) {
    const vistrum::PartialCandidate& c = answer.candidates[i];
    FUZZ_CHECK(vistrum::MatchPartial(request.fragment, c.call) == c.match, c.call);
    if (i > 0) {
      const vistrum::PartialCandidate& b = answer.candidates[i - 1];
      const bool byCall = vistrum::CompareCalls(b.call, c.call) < 0;
      const bool within = b.km && c.km ? *b.km < *c.km || (*b.km == *c.km && byCall) : b.km ? true : !c.km && byCall;
      FUZZ_CHECK(b.match < c.match || (b.match == c.match && within), b.call + " before " + c.call);
    }
    if (c.source == vistrum::PartialSource::kScp) {
      FUZZ_CHECK(c.locators.empty() && IsCall(c.call), c.call);
      continue;
    }
    FUZZ_CHECK(c.locators.size() <= 2, c.call);
    for (const vistrum::PartialLocator& l : c.locators) {
      FUZZ_CHECK(!l.wwl.empty() && l.wwl.size() <= vistrum::kWwlMax, l.wwl);
      const vistrum::Aim aim = vistrum::AimAtLocator(request.own, l.wwl);
      const bool measured = !aim.locator.empty() && aim.fault != vistrum::AimFault::kNearSquare;
      FUZZ_CHECK(l.figures.has_value() == measured && l.qrb.empty() == aim.locator.empty() &&
                     l.qtf.empty() == aim.locator.empty(),
                 l.wwl);
    }
  }
  return 0;
}

// Fuzzes result files as the dispatcher reads them. The input is read twice:
// as a file in a scratch folder, which must give the status of its first
// 64 KiB; and as the pieces (split at NUL bytes) of a client's outcome (two
// bytes: accepted or not, the reply code; then reply text, message, enhanced
// code, Message-ID, recipients) that the client writes as its result: whatever the server and the job put into those texts, the
// dispatcher must read the status the client meant.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mail/result_status.h"
#include "tools/cmail/result_file.h"

using kalvento::fuzz::Require;
using kalvento::mail::ResultStatus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string path = kalvento::fuzz::ScratchPath(".result");
  if (kalvento::fuzz::WriteFile(path, data, size)) {
    Require(kalvento::mail::ReadResultStatus(path) ==
                kalvento::mail::ResultStatusOf(input.substr(0, kalvento::mail::kResultLimit)),
            "a file's status is that of its first 64 KiB");
  }

  std::vector<std::string> pieces;
  for (size_t start = 0; start <= size;) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = size;
    pieces.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  pieces.resize(std::max<size_t>(pieces.size(), 6));
  kalvento::cmail::SendOutcome outcome;
  outcome.accepted = !pieces[0].empty() && (pieces[0][0] & 1) != 0;
  outcome.stage = outcome.accepted ? kalvento::cmail::Stage::kNone
                                   : kalvento::cmail::Stage::kData;
  outcome.reply.code = pieces[0].size() > 1 ? 200 + static_cast<unsigned char>(pieces[0][1]) : 0;
  outcome.reply.text = pieces[1];
  outcome.message = pieces[2];
  outcome.reply.enhancedCode = pieces[3];
  outcome.messageId = pieces[4];
  for (size_t i = 5; i < pieces.size(); ++i) outcome.recipients.push_back(pieces[i]);
  const std::string json = kalvento::cmail::ResultJson(outcome, 0);
  Require(kalvento::mail::ResultStatusOf(json.substr(0, kalvento::mail::kResultLimit)) ==
              (outcome.accepted ? ResultStatus::kAccepted : ResultStatus::kFailure),
          "the dispatcher reads the status the client wrote");
  return 0;
}

// Fuzzes the .dbt memo file: the input's first byte picks the layout, the
// rest is the file. Every block is read (a memo or what is wrong, never a
// crash); then a memo is written and must read back as written, without a
// byte of the memos before it changed, whatever the header's counter says.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "runtime/db/dbt_memo.h"
#include "runtime/runtime_error.h"

using kalvento::fuzz::Require;
using kalvento::rt::RuntimeError;
using kalvento::rt::db::DbtMemo;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 96 * 1024) return 0;
  const DbtMemo::Layout layout =
      (data[0] & 1) != 0 ? DbtMemo::Layout::kLengthPrefixed : DbtMemo::Layout::kTerminated;
  const std::string path = kalvento::fuzz::ScratchPath(".dbt");
  if (!kalvento::fuzz::WriteFile(path, data + 1, size - 1)) return 0;
  try {
    DbtMemo memo(path, false, layout);
    std::string text;
    for (uint64_t block = 0; block <= (size - 1) / 512 + 2; ++block) {
      std::string problem = memo.read(block, &text);
      Require(problem.empty() || text.empty(), "a damaged memo reads as nothing");
      Require(text.size() <= size, "a memo lies inside the file");
    }
    // A memo of the input's own bytes, sometimes longer than a block.
    const size_t length = (data[0] >> 1) * 37 % (size + 1);
    const std::string_view written(reinterpret_cast<const char*>(data) + size - length, length);
    const std::string before = Contents(path);
    const uint32_t block = memo.write(written);
    Require(block >= 1, "a memo never starts in the header block");
    std::string problem = memo.read(block, &text);
    Require(problem.empty(), "a memo just written reads without a problem");
    std::string expected(written);
    if (layout == DbtMemo::Layout::kTerminated) {
      for (char& c : expected) c = c == 0x1A ? ' ' : c;
    }
    Require(text == expected, "a memo reads back as written");
    const std::string after = Contents(path);
    Require(after.size() >= before.size(), "a write never cuts the file");
    Require(std::string_view(after).substr(4, before.size() > 4 ? before.size() - 4 : 0) ==
                std::string_view(before).substr(std::min<size_t>(4, before.size())),
            "a new memo leaves the file's earlier bytes alone");
  } catch (const RuntimeError&) {
  }
  return 0;
}

// Fuzzes the mail client's command line: the input is its arguments, split at
// NUL bytes. The parse gives arguments or a one-line error; the password's
// places lie inside the arguments, and blanking them (as the client does in
// its own argument memory) leaves no byte of the password to be read there.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/cmail/arguments.h"

using kalvento::fuzz::Require;
using kalvento::cmail::ParseArguments;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (size_t start = 0; start < size;) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = size;
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }

  const auto parsed = ParseArguments(args);
  Require(parsed.arguments.has_value() == parsed.error.empty(), "arguments or an error");
  Require(parsed.error.find_first_of("\r\n") == std::string::npos, "the error is one line");
  if (parsed.arguments) {
    const auto& a = *parsed.arguments;
    Require(a.port >= 1 && a.port <= 65535, "a port from 1 to 65535");
    Require(!a.host.empty() && (a.host.front() == '[' ||
                                a.host.find_first_of(" @/:?#[]") == std::string::npos),
            "a sound server name");
    Require(!a.results.empty() && a.results == parsed.resultsPath, "the result path");
  }

  std::vector<std::string> blanked = args;
  for (const auto& span : parsed.passwordSpans) {
    Require(span.argument < args.size(), "a password span names an argument");
    Require(span.offset <= args[span.argument].size() &&
                span.length <= args[span.argument].size() - span.offset,
            "a password span lies inside its argument");
    Require(span.length > 0, "a password span is not empty");
    blanked[span.argument].replace(span.offset, span.length, span.length, '*');
  }
  // What is left of the password once its places are blanked.
  const auto again = ParseArguments(blanked);
  for (char c : again.password) {
    Require(c == '*' || c == ' ', "the password is blanked in every argument");
  }
  return 0;
}

// Fuzzes the mail client's address lists ("-to:", "-from:", "-reply-to:"):
// the input is the option's value. What is accepted must be usable as it is
// in an SMTP command, and its header form must give name and address back.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/mail_decoding.h"
#include "tools/cmail/mail_address.h"
#include "tools/cmail/text_encoding.h"

using namespace kalvento::cmail;
using kalvento::fuzz::Require;
namespace fz = kalvento::fuzz;

namespace {

// The display name as a reader of the header sees it.
std::string NameOf(std::string_view phrase) {
  // A name that begins with =? must decode as encoded words, and the decoded text is what a reader
  // sees.
  if (phrase.starts_with("=?")) {
    auto decoded = fz::DecodeEncodedWords(phrase);
    Require(decoded.has_value(), "a name in encoded words");
    return *decoded;
  }
  // A name that is neither encoded nor quoted is read exactly as it stands.
  if (!phrase.starts_with("\"")) return std::string(phrase);
  Require(phrase.size() >= 2 && phrase.ends_with("\""), "a quoted name");
  std::string plain;
  // Strips the outer quotes and undoes backslash escapes, so the quoted text "Ann \"x\"" reads
  // back as Ann "x".
  for (size_t i = 1; i + 1 < phrase.size(); ++i) {
    char c = phrase[i];
    Require(c != '"', "no bare quote in a quoted name");
    if (c == '\\') c = phrase[++i];
    plain.push_back(c);
  }
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 16 KiB are not tested.
  if (size > 16 * 1024) return 0;
  const std::string utf8 = ToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string error;
  const auto list = ParseAddressList(utf8, error);
  // A parse gives either a list or an error text, never both and never neither.
  Require(list.has_value() == error.empty(), "addresses or an error");
  if (!list) return 0;
  Require(!list->empty(), "at least one address");
  for (const MailAddress& a : *list) {
    const size_t at = a.address.find('@');
    Require(at != std::string::npos && at > 0 && at <= 64 && at + 1 < a.address.size(),
            "text on both sides of the @, at most 64 octets before it");
    Require(a.address.find('@', at + 1) == std::string::npos, "one @");
    Require(a.address.size() <= 254, "at most 254 octets");
    for (unsigned char c : a.address) {
      // Only bytes from 0x21 to 0x7E outside the listed delimiters are allowed, so the address can
      // go into MAIL FROM or RCPT TO without quoting.
      Require(c > 0x20 && c < 0x7F && std::string_view("<>\",;()[]\\").find(static_cast<char>(c)) ==
                                          std::string_view::npos,
              "an address stands in an SMTP command as it is");
    }
    Require(DomainOf(a) == a.address.substr(at + 1), "the domain");

    const std::string header = HeaderAddress(a);
    for (unsigned char c : header) Require(c < 0x7F, "a header address is 7-bit");
    // The header form may be folded over several lines; each line must end in CR LF and stay
    // within 998 octets.
    auto lines = fz::CrlfLines(header);
    Require(lines.has_value(), "a header address has CR LF line ends only");
    for (const std::string& line : *lines) Require(line.size() <= 998, "lines of 998 octets");
    auto unfolded = fz::Unfold(header);
    Require(unfolded.has_value(), "a header address is folded before blanks only");
    // Without a name, the unfolded header must be exactly the address, with no angle brackets.
    if (a.name.empty()) {
      Require(*unfolded == a.address, "a bare address");
      continue;
    }
    const std::string tail = " <" + a.address + ">";
    Require(unfolded->ends_with(tail), "the address in angle brackets");
    const std::string phrase = unfolded->substr(0, unfolded->size() - tail.size());
    // The stored name is compared in its fz::OneLine form.
    Require(NameOf(phrase) == fz::OneLine(a.name), "the name read back");
  }
  return 0;
}

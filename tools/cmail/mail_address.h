#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvento::cmail {

// A mail address as the client takes it from its command line: either a bare
// address ("info@example.org") or a display name with the address in angle
// brackets ("Anna Schmidt <anna@example.org>"). Pure functions, thread-safe.
struct MailAddress {
  std::string name;  // UTF-8; empty when none was given
  std::string address;
};

// Parses a list separated by "," or ";" (outside quotes and angle brackets).
// Returns nothing and sets `error` (German) when an entry is no sound address:
// it needs one "@" with text on both sides, printable ASCII without blanks,
// quotes, brackets, commas or semicolons, so that it can stand in an SMTP
// command as it is; and at most 64 octets before the "@", 254 in all.
std::optional<std::vector<MailAddress>> ParseAddressList(std::string_view utf8, std::string& error);

// "Name <address>" with the name made header-safe, or the bare address.
std::string HeaderAddress(const MailAddress& address);

// The part after the "@".
std::string DomainOf(const MailAddress& address);

}  // namespace kalvento::cmail

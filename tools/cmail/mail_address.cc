/*
 * Reads a list of mail addresses from the command line, checks each and formats them for headers.
 * SplitList cuts the text at separators outside quotes and brackets, ParseAddressList splits each
 * entry into name and address and checks lengths and characters, and HeaderAddress and DomainOf
 * work on its result.
 */
#include "tools/cmail/mail_address.h"

#include "tools/cmail/mail_encodings.h"
#include "tools/cmail/text_encoding.h"

namespace kalvento::cmail {
namespace {

// The mail rules' limits, which keep every command and header line short.
constexpr size_t kMaxLocalPart = 64;
constexpr size_t kMaxAddress = 254;

bool IsSoundAddress(std::string_view address) {
  size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
      address.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7F || c == '<' || c == '>' || c == '"' || c == ',' || c == ';' ||
        c == '(' || c == ')' || c == '[' || c == ']' || c == '\\') {
      return false;
    }
  }
  return true;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> entries;
  std::string current;
  bool quoted = false;
  bool bracketed = false;
  for (char c : text) {
    if (c == '"' && !bracketed) quoted = !quoted;
    if (c == '<' && !quoted) bracketed = true;
    if (c == '>' && !quoted) bracketed = false;
    if ((c == ',' || c == ';') && !quoted && !bracketed) {
      entries.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // The last entry is always pushed, so a trailing separator yields an empty entry, which
  // ParseAddressList skips.
  entries.push_back(current);
  return entries;
}

}  // namespace

std::optional<std::vector<MailAddress>> ParseAddressList(std::string_view utf8,
                                                         std::string& error) {
  std::vector<MailAddress> list;
  for (const std::string& raw : SplitList(utf8)) {
    std::string entry = Trim(raw);
    if (entry.empty()) continue;
    MailAddress address;
    // The last "<" is taken, and only when the entry ends in ">"; quotes around the name are
    // removed but their content is not unescaped.
    size_t open = entry.rfind('<');
    if (open != std::string::npos && entry.back() == '>') {
      address.address = Trim(std::string_view(entry).substr(open + 1, entry.size() - open - 2));
      address.name = Trim(std::string_view(entry).substr(0, open));
      if (address.name.size() >= 2 && address.name.front() == '"' && address.name.back() == '"') {
        address.name = address.name.substr(1, address.name.size() - 2);
      }
    } else {
      address.address = entry;
    }
    size_t at = address.address.find('@');
    // The length check comes before the character check, so an overlong address gets the length
    // error; at above 64 means more than 64 bytes before the "@".
    if (address.address.size() > kMaxAddress || (at != std::string::npos && at > kMaxLocalPart)) {
      error =
          "Die Mail-Adresse ist zu lang (vor dem @ höchstens 64 Zeichen, insgesamt höchstens "
          "254).";
      return std::nullopt;
    }
    if (!IsSoundAddress(address.address)) {
      error = "Ungültige Mail-Adresse: \"" + entry + "\"";
      return std::nullopt;
    }
    list.push_back(std::move(address));
  }
  // Reached for text of only blanks and separators, or none at all.
  if (list.empty()) {
    error = "Keine Mail-Adresse angegeben.";
    return std::nullopt;
  }
  return list;
}

std::string HeaderAddress(const MailAddress& address) {
  if (address.name.empty()) return address.address;
  return HeaderPhrase(address.name) + " <" + address.address + ">";
}

std::string DomainOf(const MailAddress& address) {
  return address.address.substr(address.address.find('@') + 1);
}

}  // namespace kalvento::cmail

/*
 * Turns the client's argument list into MailArguments or one German error, and finds where the
 * password stands in it. ParseArguments walks the arguments once, matching each against kOptions
 * through OptionOf, gathering each option's value text in a map and every "-host:" with its pieces
 * in a HostValue. ParseHost, ParseDsn and the required-option check then run on the gathered text.
 * Only the first error found is kept, and resultsPath, password and passwordSpans are filled
 * before it is returned.
 */
#include "tools/cmail/arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string_view>

#include "tools/cmail/text_encoding.h"

namespace kalvento::cmail {
namespace {

struct Option {
  std::string_view name;  // with its colon when it carries a value
  bool hasValue;
  bool required = true;
};

// This order decides which missing option is named: with -to: and -body: both absent, the error
// names -to:.
constexpr std::array<Option, 11> kOptions = {{{"-host:", true},
                                              {"-starttls", false},
                                              {"-to:", true},
                                              {"-from:", true},
                                              {"-reply-to:", true},
                                              {"-subject:", true},
                                              {"-body:", true},
                                              {"-a:", true, false},
                                              {"-dsn:", true, false},
                                              {"-mdn", false},
                                              {"-results:", true}}};

// Value options match by prefix, flags only as the whole argument: "-mdnx" matches nothing, and a
// piece such as "-to:x" opens -to: rather than continuing the value before it.
const Option* OptionOf(std::string_view arg) {
  for (const Option& option : kOptions) {
    if (option.hasValue ? arg.starts_with(option.name) : arg == option.name) return &option;
  }
  return nullptr;
}

// A host name, an IPv4 address or a bracketed IPv6 address; nothing that could
// change the meaning of the server address handed to the transport.
bool IsSoundHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
    return host.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
  }
  return host.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
         std::string_view::npos;
}

// "USER:PASSWORD@HOST:PORT": host and port after the last "@", the user before
// the first ":" of what stands before it, the password after that ":".
std::string ParseHost(const std::string& value, MailArguments& out) {
  // The last "@" ends the login, so a password may hold "@": "mailer:se@cret@host:25" gives user
  // "mailer", password "se@cret" and server "host:25".
  size_t at = value.rfind('@');
  std::string server = at == std::string::npos ? value : value.substr(at + 1);
  if (at != std::string::npos) {
    std::string login = value.substr(0, at);
    size_t colon = login.find(':');
    out.user = Trim(login.substr(0, colon));
    if (colon != std::string::npos) out.password = login.substr(colon + 1);
  }
  server = Trim(server);
  size_t colon = server.rfind(':');
  // The last colon starts the port, which suits "[::1]:2525"; a server that is only "[...]" has
  // its last colon inside the brackets and so no port.
  if (colon == std::string::npos || (server.front() == '[' && server.back() == ']')) {
    return "Im Wert von -host: fehlt der Port (-host:BENUTZER:PASSWORT@SERVER:PORT).";
  }
  out.host = server.substr(0, colon);
  std::string port = server.substr(colon + 1);
  int number = 0;
  // from_chars must use up the whole text, so "25x" and "+25" fail; a leading minus parses but is
  // refused by the range check.
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 1 ||
      number > 65535) {
    return "Der Port in -host: ist keine Zahl von 1 bis 65535.";
  }
  out.port = number;
  if (!IsSoundHost(out.host)) return "Der Servername in -host: ist ungültig.";
  return {};
}

std::string ParseDsn(const std::string& value, MailArguments& out) {
  // Each letter, in either case, may set its flag once: "sfD" sets all three, "SS" fails on the
  // second S because its flag is already set, and any other letter fails at once.
  for (char c : value) {
    bool* flag = c == 'S' || c == 's'   ? &out.notifySuccess
                 : c == 'F' || c == 'f' ? &out.notifyFailure
                 : c == 'D' || c == 'd' ? &out.notifyDelay
                                        : nullptr;
    if (flag == nullptr || *flag) {
      return "-dsn: erwartet eine Auswahl der Buchstaben S (Erfolg), F (Fehler) und D "
             "(Verzögerung), z. B. -dsn:SFD.";
    }
    *flag = true;
  }
  if (value.empty()) return "-dsn: braucht mindestens einen der Buchstaben S, F, D.";
  return {};
}

// One "-host:" value as given: its text and where each piece of it came from.
struct HostValue {
  struct Piece {
    size_t argument;
    size_t offset;  // in the argument
    size_t start;   // in the text
  };
  std::string text;
  std::vector<Piece> pieces;

  void Add(size_t argument, size_t offset, std::string_view piece) {
    if (!pieces.empty()) text += ' ';
    pieces.push_back({argument, offset, text.size()});
    text += piece;
  }
};

// The password's places: after the first ":" of what stands before the last "@".
void AddPasswordSpans(const HostValue& value, std::vector<ArgumentSpan>& spans) {
  // Finds the password as ParseHost does (after the first ":" before the last "@") and maps that
  // range back onto each piece. Example: "-host:u:pa" then "ss@h:25" give text "u:pa ss@h:25" and
  // range [2, 7); the spans are {0, 8, 2} and {1, 0, 2}, and the joining blank at 4 belongs to no
  // argument.
  size_t at = value.text.rfind('@');
  if (at == std::string::npos) return;
  size_t colon = value.text.find(':');
  if (colon == std::string::npos || colon >= at) return;
  size_t from = colon + 1;
  for (size_t i = 0; i < value.pieces.size(); ++i) {
    const HostValue::Piece& piece = value.pieces[i];
    size_t end = i + 1 < value.pieces.size() ? value.pieces[i + 1].start - 1 : value.text.size();
    size_t first = std::max(from, piece.start);
    size_t last = std::min(at, end);
    if (first < last)
      spans.push_back({piece.argument, piece.offset + first - piece.start, last - first});
  }
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  std::map<std::string_view, std::string> values;
  std::string error;
  const Option* current = nullptr;
  std::vector<HostValue> hosts;  // every "-host:" given, repeated ones too
  bool inHost = false;
  int resultsGiven = 0;
  for (size_t index = 0; index < args.size(); ++index) {
    const std::string& arg = args[index];
    const Option* option = OptionOf(arg);
    // Only an option changes inHost, so plain arguments after a "-host:" join its HostValue; a
    // repeated "-host:" gets its own before the duplicate check, so its password is found too.
    inHost = option != nullptr ? option->name == "-host:" : inHost;
    if (option != nullptr && option->name == "-host:")
      hosts.emplace_back().Add(index, 6, arg.substr(6));
    else if (option == nullptr && inHost)
      hosts.back().Add(index, 0, arg);
    if (option != nullptr && option->name == "-results:") ++resultsGiven;
    if (option != nullptr) {
      // A repeated option keeps its first value; clearing current sends its pieces to the error
      // branch, which keeps the earlier error.
      if (values.count(option->name) != 0) {
        if (error.empty()) error = "Die Option " + std::string(option->name) + " steht doppelt.";
        current = nullptr;
        continue;
      }
      values[option->name] = arg.substr(option->name.size());
      current = option;
    } else if (current != nullptr && current->hasValue) {
      values[current->name] += " " + arg;
    } else if (error.empty()) {
      error = current == nullptr
                  ? "Unbekanntes Argument vor der ersten Option."
                  : "Die Option " + std::string(current->name) + " nimmt keinen Wert.";
    }
  }
  for (const HostValue& host : hosts) AddPasswordSpans(host, parsed.passwordSpans);
  // Set before any error is returned, but only when -results: came exactly once.
  if (auto results = values.find("-results:"); results != values.end() && resultsGiven == 1) {
    parsed.resultsPath = Trim(results->second);
  }
  MailArguments out;
  if (auto host = values.find("-host:"); host != values.end()) {
    std::string hostError = ParseHost(host->second, out);
    parsed.password = out.password;
    if (error.empty()) error = hostError;
  }
  for (const Option& option : kOptions) {
    if (error.empty() && option.required && values.count(option.name) == 0) {
      error = "Die Option " + std::string(option.name) + " fehlt.";
    }
  }
  if (error.empty() && values.count("-dsn:") != 0) error = ParseDsn(Trim(values["-dsn:"]), out);
  if (error.empty() && parsed.resultsPath.empty()) error = "-results: nennt keine Datei.";
  if (!error.empty()) {
    parsed.error = error;
    return parsed;
  }
  out.to = Trim(values["-to:"]);
  out.from = Trim(values["-from:"]);
  out.replyTo = Trim(values["-reply-to:"]);
  out.subject = values["-subject:"];
  out.body = values["-body:"];
  if (auto attachment = values.find("-a:"); attachment != values.end())
    out.attachment = Trim(attachment->second);
  out.results = parsed.resultsPath;
  parsed.arguments = std::move(out);
  return parsed;
}

}  // namespace kalvento::cmail

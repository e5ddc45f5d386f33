#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kalvento::cmail {

// The client's command line: eleven options in any order, each value attached
// to its option ("-to:a@example.org"):
//   -host:USER:PASSWORD@HOST:PORT  -starttls  -to:  -from:  -reply-to:  -subject:
//   -body:  -a:  -dsn:SFD  -mdn  -results:PATH
// -a: (no attachment) and -dsn: (no delivery notification) may be left out;
// every other option must be there.
// The caller splits its one argument text at blanks outside quotation marks, so
// a value with a blank arrives in pieces; an argument that starts no option
// continues the value before it, joined by one blank.
// Values stay bytes as given. Pure functions, safe from any thread.

struct MailArguments {
  std::string user;      // empty: no login
  std::string password;  // never shown anywhere
  std::string host;
  int port = 0;
  std::string to;
  std::string from;
  std::string replyTo;  // may be empty
  std::string subject;
  std::string body;
  std::string attachment;  // a path, DOS or host form; empty: no attachment
  bool notifySuccess = false;
  bool notifyFailure = false;
  bool notifyDelay = false;
  std::string results;  // the result file's path, DOS or host form
};

// Where a piece of the password stands: bytes [offset, offset + length) of
// argument number `argument` of the list parsed.
struct ArgumentSpan {
  size_t argument = 0;
  size_t offset = 0;
  size_t length = 0;
};

struct ParsedArguments {
  std::optional<MailArguments> arguments;  // set when every option is there and sound
  std::string error;                       // German, one line, when it is not
  // "-results:" when given once, even with errors; empty when given twice, as
  // it is then unclear where a result belongs.
  std::string resultsPath;
  std::string password;  // to keep it out of every text shown
  // The password's places in every "-host:" given, so that the caller can
  // blank it in the process's own argument memory.
  std::vector<ArgumentSpan> passwordSpans;
};

ParsedArguments ParseArguments(const std::vector<std::string>& args);

}  // namespace kalvento::cmail

// Fuzzes the connection settings file (CMail\Verbindung.dat) as the
// dispatcher reads it from a data directory: six values or a problem, never
// a value with a line end or longer than 80 bytes; and what it hands to the
// mail client as "-host:" and the addresses reads back as the file gave it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "mail/client_command.h"
#include "mail/connection_settings.h"
#include "tools/cmail/arguments.h"
#include "tools/cmail/text_encoding.h"

using kalvento::fuzz::Require;
namespace mail = kalvento::mail;

namespace {

// A scratch folder as drive C, with the settings file's folder in it.
const std::string& Drive() {
  static const std::string drive = [] {
    std::string folder = kalvento::fuzz::ScratchPath("-drive");
    std::filesystem::create_directories(folder + "/DATEN/CMail");
    ::setenv("KALVENTO_DRIVE_C", folder.c_str(), 1);
    return folder;
  }();
  return drive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 128 * 1024) return 0;
  const std::string file = Drive() + "/DATEN/CMail/Verbindung.dat";
  if (!kalvento::fuzz::WriteFile(file, data, size)) return 0;
  const mail::SettingsRead read = mail::ReadConnectionSettings("C:\\DATEN\\");
  Require(read.settings.has_value() != !read.problem.empty(), "settings or a problem");
  if (!read.settings) return 0;
  const mail::ConnectionSettings& s = *read.settings;
  for (const std::string* value : {&s.cSend_Host, &s.cSend_User, &s.cSend_PW, &s.cSend_Port,
                                   &s.cSend_From, &s.cSend_Back}) {
    Require(value->size() <= 80, "a value of at most 80 bytes");
    Require(value->find_first_of("\r\n") == std::string::npos, "a value has no line end");
    Require(value->empty() || value->back() != ' ', "no blank at a value's end");
  }

  const mail::MailJob job{"anna@example.org", "Betreff", "Text", ""};
  const auto parsed = kalvento::cmail::ParseArguments(
      mail::ClientArguments(s, job, "C:\\DATEN\\CMail\\Ausgang\\123456_1.result"));
  // "-host:USER:PASSWORD@HOST:PORT" cannot carry a user name with a colon or
  // a server name or port with an "@"; the client refuses or misreads those.
  if (!parsed.arguments || s.cSend_User.find(':') != std::string::npos ||
      (s.cSend_Host + s.cSend_Port).find('@') != std::string::npos) {
    return 0;
  }
  using kalvento::cmail::Trim;
  Require(parsed.arguments->user == Trim(s.cSend_User), "user read back");
  Require(parsed.arguments->password == s.cSend_PW, "password read back");
  Require(parsed.arguments->host == Trim(s.cSend_Host), "server read back");
  Require(parsed.arguments->from == Trim(s.cSend_From), "sender read back");
  Require(parsed.arguments->replyTo == Trim(s.cSend_Back), "reply address read back");
  return 0;
}

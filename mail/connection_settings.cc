#include "mail/connection_settings.h"

#include <array>
#include <vector>

#include "runtime/code_page.h"
#include "runtime/files.h"
#include "runtime/host_path.h"

namespace kalvento::mail {
namespace {

constexpr size_t kValues = 6;
constexpr size_t kLineWidth = 80;
// Six lines of 80 characters; more is not a settings file.
constexpr size_t kFileLimit = 64 * 1024;
constexpr std::array<const char*, kValues> kValueNames = {
    "Mail-Server", "Benutzername", "Passwort", "Port", "Absender-Adresse", "Antwort-Adresse"};

std::string TrimRight(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

// The lines of the text, ended by CR LF, LF or CR alone; a line end at the
// very end of the text adds no empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace

std::string SettingsPath(const std::string& cDatver) { return cDatver + "CMail\\Verbindung.dat"; }

SettingsRead ParseConnectionSettings(std::string_view text, const std::string& path) {
  const std::string crlf = "\r\n";
  // A byte order mark is the editor's, not part of the server's name.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines = Lines(text);
  SettingsRead read;
  if (lines.size() < kValues) {
    std::string missing;
    for (size_t i = lines.size(); i < kValues; ++i) {
      missing += (missing.empty() ? "" : ", ") + std::string(kValueNames[i]);
    }
    read.problem = "Die Verbindungsdaten sind unvollständig:" + crlf + path + crlf + "enthält " +
                   std::to_string(lines.size()) + " von 6 Zeilen." + crlf +
                   "Es fehlen: " + missing + ".";
    return read;
  }
  std::array<std::string, kValues> values;
  for (size_t i = 0; i < kValues; ++i) {
    values[i] = TrimRight(lines[i]);
    if (values[i].size() > kLineWidth) {
      read.problem = "Die Verbindungsdaten sind fehlerhaft:" + crlf + path + crlf + "Zeile " +
                     std::to_string(i + 1) + " (" + kValueNames[i] + ") ist länger als 80 Zeichen.";
      return read;
    }
  }
  read.settings =
      ConnectionSettings{values[0], values[1], values[2], values[3], values[4], values[5]};
  return read;
}

SettingsRead ReadConnectionSettings(const std::string& cDatver) {
  // Messages name the file as it lies on this machine.
  std::string path = rt::HostPath(SettingsPath(cDatver));
  rt::PlainRead file = rt::ReadPlainFileThroughLinks(path, kFileLimit);
  SettingsRead read;
  if (file.missing) {
    read.problem = "Die Verbindungsdaten fehlen:\r\n" + rt::AsUtf8(path) + "\r\nist nicht vorhanden.";
    return read;
  }
  if (!file.ok()) {
    read.problem = "Die Verbindungsdaten lassen sich nicht lesen:\r\n" + rt::AsUtf8(path) + "\r\n" +
                   (file.notPlain ? std::string("Das ist keine gewöhnliche Datei.")
                                  : rt::FileErrorText(file.code));
    return read;
  }
  return ParseConnectionSettings(file.text, rt::AsUtf8(path));
}

}  // namespace kalvento::mail

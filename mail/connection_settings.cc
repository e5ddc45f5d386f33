#include "mail/connection_settings.h"

#include <array>
#include <vector>

#include "runtime/files.h"

namespace kalvento::mail {
namespace {

constexpr size_t kValues = 6;
constexpr size_t kLineWidth = 80;
constexpr std::array<const char*, kValues> kValueNames = {
    "Mail-Server", "Benutzername", "Passwort", "Port", "Absender-Adresse", "Antwort-Adresse"};

std::string TrimRight(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

// The lines of the text; a CR before a LF belongs to the line end, and a line
// end at the very end of the text adds no empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, stop - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

}  // namespace

std::string SettingsPath(const std::string& cDatver) { return cDatver + "CMail\\Verbindung.dat"; }

SettingsRead ParseConnectionSettings(std::string_view text, const std::string& path) {
  const std::string crlf = "\r\n";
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
  std::string path = SettingsPath(cDatver);
  if (!rt::FileExists(path)) {
    SettingsRead read;
    read.problem =
        "Die Verbindungsdaten fehlen:" + std::string("\r\n") + path + "\r\nist nicht vorhanden.";
    return read;
  }
  return ParseConnectionSettings(rt::MemoRead(path), path);
}

}  // namespace kalvento::mail

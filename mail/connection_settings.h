#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvento::mail {

// The six values the mail client needs to reach the server, in file order.
struct ConnectionSettings {
  std::string cSend_Host;
  std::string cSend_User;
  std::string cSend_PW;
  std::string cSend_Port;
  std::string cSend_From;
  std::string cSend_Back;
};

// The settings file, or why it cannot be used (German, several lines joined
// by CR LF, naming the file).
struct SettingsRead {
  std::optional<ConnectionSettings> settings;
  std::string problem;
};

// The settings file under a data directory.
std::string SettingsPath(const std::string& cDatver);

// Reads "CMail\Verbindung.dat" under `cDatver`: one value per line, line ends
// CR LF, LF or CR alone, a leading UTF-8 byte order mark dropped, trailing
// blanks removed, leading blanks kept, a final line end
// adds no line. Lines past the sixth are not used. A missing file, fewer than
// six lines, or one of the six longer than 80 characters (which would shift
// every later value by a line) gives no settings and the problem.
SettingsRead ReadConnectionSettings(const std::string& cDatver);

// The same on the file's text; `path` names the file in the problem.
SettingsRead ParseConnectionSettings(std::string_view text, const std::string& path);

}  // namespace kalvento::mail

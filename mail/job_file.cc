/*
 * Reads and checks outbox job files. SplitJobFields cuts a job text at each "|||", and SplitJob
 * fills a MailJob from those fields with converted defaults. WhyNotSendable names the first rule
 * that a job's name or text breaks, and NotSendableResult wraps that reason in the result text.
 */
#include "mail/job_file.h"

#include "runtime/code_page.h"

namespace kalvento::mail {
namespace {

constexpr std::string_view kSeparator = "|||";
constexpr size_t kFields = 4;
// The defaults, kept in code page 850 (0x81 is the u with diaeresis).
constexpr std::string_view kDefaultSubject850 = "Formular f\x81r Sterbefall";
constexpr std::string_view kDefaultBody850 = "Formular f\x81r Sterbefall im Anhang";

// Quotes and backslashes get a backslash and every control byte becomes a space, so the reason
// stays one quoted line.
std::string JsonEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> SplitJobFields(std::string_view text) {
  std::vector<std::string> fields;
  size_t cut;
  while ((cut = text.find(kSeparator)) != std::string_view::npos) {
    fields.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut + kSeparator.size());
  }
  // For "a|||b|||" the empty rest adds nothing, giving two fields; "a||||||b" keeps an empty
  // middle field.
  if (!text.empty()) fields.emplace_back(text);
  if (fields.size() > kFields) fields.resize(kFields);
  return fields;
}

MailJob SplitJob(std::string_view text) {
  std::vector<std::string> f = SplitJobFields(text);
  MailJob job;
  job.cMail_Adr = f.size() > 0 ? f[0] : std::string();
  job.cMail_Betr = f.size() > 1 ? f[1] : rt::ConvToAnsiCP(kDefaultSubject850);
  job.cMail_Body = f.size() > 2 ? f[2] : rt::ConvToAnsiCP(kDefaultBody850);
  job.cMail_Anhang = f.size() > 3 ? f[3] : std::string();
  return job;
}

std::string WhyNotSendable(std::string_view name, std::string_view text) {
  constexpr std::string_view kExtension = ".ausg";
  constexpr std::string_view kResultExtension = ".result";
  constexpr size_t kLongestName = 255;  // bytes, as the file systems allow
  if (name.size() < kExtension.size() ||
      name.substr(name.size() - kExtension.size()) != kExtension) {
    return "Die Endung ist nicht „.ausg“ in Kleinbuchstaben.";
  }
  // find returns the first match, so an earlier ".ausg", as in a.ausg_x.ausg, is caught here.
  if (name.find(kExtension) != name.size() - kExtension.size()) {
    return "Der Name enthält „.ausg“ vor der Endung.";
  }
  if (name.find('\\') != std::string_view::npos) {
    return "Der Name enthält einen umgekehrten Schrägstrich.";
  }
  // ".result" is two bytes longer than ".ausg", so a 254-byte name would give a 256-byte result
  // name and is refused.
  if (name.size() - kExtension.size() + kResultExtension.size() > kLongestName) {
    return "Der Name ist zu lang: der Name der Ergebnisdatei hätte mehr als 255 Zeichen.";
  }
  size_t underscore = name.rfind('_');
  // "abcdef_1.ausg" passes with six characters before the last underscore; "abc_1.ausg" fails.
  if (underscore == std::string_view::npos || underscore < 6) {
    return "Der Name hat keine Auftragsnummer (sechs Zeichen vor dem letzten "
           "„_“).";
  }
  if (text.empty()) return "Die Auftragsdatei ist leer.";
  // The text is not empty here, so there is at least one field; a text starting with "|||" gives
  // an empty first field.
  if (SplitJobFields(text).front().empty()) return "Die Auftragsdatei nennt keinen Empfänger.";
  return {};
}

std::string NotSendableResult(std::string_view reason) {
  return "{\r\n  \"status\": \"failure\",\r\n  \"reason\": \"" + JsonEscaped(reason) +
         "\"\r\n}\r\n";
}

}  // namespace kalvento::mail

/*
 * Builds the text of a mail message around an optional attachment. BuildMessage writes the header
 * fields, then either one quoted-printable text part or a multipart/mixed preamble, text part and
 * attachment headers, and returns the closing boundary apart so the caller can send base64 lines
 * between the two. MediaTypeFor picks the attachment's Content-Type and NewUniqueId gives the
 * boundary its random part; the caller must fill messageId and date (from MailDate) before calling
 * BuildMessage.
 */
#include "tools/cmail/mime_message.h"

#include <array>
#include <cstdio>
#include <random>

#include "runtime/text.h"
#include "tools/cmail/mail_encodings.h"

namespace kalvento::cmail {
namespace {

// Each address after the first goes on a continuation line (CR LF plus a blank), so a long list
// never needs one overlong header line.
std::string AddressList(const std::vector<MailAddress>& list) {
  std::string out;
  for (const MailAddress& address : list) {
    if (!out.empty()) out += ",\r\n ";
    out += HeaderAddress(address);
  }
  return out;
}

constexpr std::string_view kTextPartHeader =
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n";

// A text that is the whole message ends with a line end, as the mail data must.
std::string BodyText(std::string_view body) {
  std::string text = QuotedPrintable(body);
  // An empty body (size below 2) becomes a lone CR LF; a text already ending in CR LF gets no
  // second one.
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
  return text;
}

}  // namespace

std::string MediaTypeFor(std::string_view fileName) {
  // The 26 must equal the number of entries: more fail to compile, and fewer would leave empty
  // pairs that match the empty extension of a name ending in a dot.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kTypes = {{
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"xml", "application/xml"},
      {"rtf", "application/rtf"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"zip", "application/zip"},
      {"doc", "application/msword"},
      {"dot", "application/msword"},
      {"xls", "application/vnd.ms-excel"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"odt", "application/vnd.oasis.opendocument.text"},
      {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"eml", "message/rfc822"},
      {"ics", "text/calendar"},
  }};
  // Only the part after the last dot counts, in lower case: "Report.tar.PDF" gives "pdf" and so
  // application/pdf; a name without a dot gets application/octet-stream.
  size_t dot = fileName.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension = rt::Lower(fileName.substr(dot + 1));
    for (const auto& [known, type] : kTypes) {
      // A message travels in base64 here, which message/rfc822 does not allow.
      if (known == extension && known != "eml") return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::string MailDate(std::time_t when) {
  // Fixed English names rather than strftime, whose day and month names follow the locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  ::localtime_r(&when, &local);
  // tm_gmtoff is in seconds east of UTC; in minutes 3600 gives 60 and so "+0100", and -16200 gives
  // -270, made positive and printed as "-0430".
  long offset = local.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour,
                local.tm_min, local.tm_sec, sign, offset / 60, offset % 60);
  return text;
}

std::string NewUniqueId() {
  std::random_device random;
  std::string id;
  // Four random values, each printed as 8 hex digits (part holds 8 plus the terminating NUL), give
  // the 32 digits.
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    id += part;
  }
  return id;
}

MessageFrame BuildMessage(const MailMessage& message) {
  std::string out;
  out += "Date: " + message.date + "\r\n";
  out += "Message-ID: " + message.messageId + "\r\n";
  out += "From: " + HeaderAddress(message.from) + "\r\n";
  out += "To: " + AddressList(message.to) + "\r\n";
  if (!message.replyTo.empty()) out += "Reply-To: " + AddressList(message.replyTo) + "\r\n";
  // 9 is the length of "Subject: ", so HeaderText knows the room left on the first line.
  out += "Subject: " + HeaderText(message.subject, 9) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  if (message.dispositionNotification) {
    out += "Disposition-Notification-To: " + message.from.address + "\r\n";
  }
  if (!message.attachment) {
    out += kTextPartHeader;
    out += "\r\n";
    out += BodyText(message.body);
    return {std::move(out), {}};
  }
  // "=_" never occurs in quoted-printable or base64 text, so the boundary
  // cannot appear inside a part.
  std::string boundary = "=_" + NewUniqueId();
  // The boundary is quoted because "=" may not stand in an unquoted parameter value.
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "This is a multi-part message in MIME format.\r\n";
  out += "--" + boundary + "\r\n";
  out += kTextPartHeader;
  out += "\r\n";
  // The line end before a boundary belongs to the boundary, so the text keeps
  // a line end of its own at its end.
  out += QuotedPrintable(message.body) + "\r\n";
  const Attachment& attachment = *message.attachment;
  out += "--" + boundary + "\r\n";
  // MimeParameter brings its own "; " and line fold, so it follows the type directly.
  out += "Content-Type: " + MediaTypeFor(attachment.fileName) +
         MimeParameter("name", attachment.fileName) + "\r\n";
  out +=
      "Content-Disposition: attachment" + MimeParameter("filename", attachment.fileName) + "\r\n";
  out += "Content-Transfer-Encoding: base64\r\n\r\n";
  // The attachment's base64 lines each end in CR LF, which serves as the line end before this
  // closing boundary.
  return {std::move(out), "--" + boundary + "--\r\n"};
}

}  // namespace kalvento::cmail

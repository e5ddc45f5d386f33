#include "tools/cmail/smtp_connection.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/clock.h"
#include "runtime/text.h"

namespace kalvento::cmail {
namespace {

constexpr long kConnectSeconds = 30;
constexpr long kQuitSeconds = 10;

constexpr const char* kLineTooLong =
    "Der Mail-Server sendet eine Antwortzeile über 2000 Zeichen; die Verbindung wird abgebrochen.";
constexpr const char* kReplyTooLong =
    "Die Antwort des Mail-Servers ist länger als 64 KiB; die Verbindung wird abgebrochen.";
constexpr const char* kTimedOut = "Zeitüberschreitung: der Mail-Server antwortet nicht.";

std::chrono::steady_clock::time_point Now() { return rt::CurrentClock().now(); }

bool IsReplyLine(std::string_view line) {
  return line.size() >= 3 && line[0] >= '1' && line[0] <= '5' && line[1] >= '0' && line[1] <= '9' &&
         line[2] >= '0' && line[2] <= '9' && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

bool IsLastReplyLine(std::string_view line) { return line.size() == 3 || line[3] == ' '; }

// "5.1.1" and the like at the start of a reply line's text.
size_t EnhancedCodeLength(std::string_view text) {
  size_t i = 0;
  auto digits = [&](size_t most) {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < most) ++i;
    return i > start;
  };
  if (text.empty() || (text[0] != '2' && text[0] != '4' && text[0] != '5')) return 0;
  ++i;
  if (i >= text.size() || text[i++] != '.' || !digits(3)) return 0;
  if (i >= text.size() || text[i++] != '.' || !digits(3)) return 0;
  if (i < text.size() && text[i] != ' ') return 0;
  return i;
}

SmtpReply ReplyOf(const std::vector<std::string>& lines) {
  SmtpReply reply;
  reply.code = std::atoi(lines.front().substr(0, 3).c_str());
  for (const std::string& line : lines) {
    std::string_view text = line.size() > 4 ? std::string_view(line).substr(4) : "";
    size_t enhanced = EnhancedCodeLength(text);
    if (enhanced > 0) {
      if (reply.enhancedCode.empty()) reply.enhancedCode = std::string(text.substr(0, enhanced));
      text.remove_prefix(std::min(text.size(), enhanced + 1));
    }
    if (!reply.text.empty()) reply.text += ' ';
    reply.text += text;
  }
  return reply;
}

// The name this machine gives itself in EHLO, when it is a sound host name.
std::string EhloName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  std::string_view text(name);
  if (text.empty() ||
      text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
          std::string_view::npos) {
    return "localhost";
  }
  return std::string(text);
}

}  // namespace

SmtpConnection::SmtpConnection(std::chrono::steady_clock::time_point deadline)
    : deadline_(deadline) {}

SmtpConnection::~SmtpConnection() {
  if (curl_ != nullptr) curl_easy_cleanup(curl_);
}

std::optional<SendOutcome> SmtpConnection::Open(const ServerAddress& server) {
  curl_ = curl_easy_init();
  if (curl_ == nullptr) return Failure(Stage::kConnect, "libcurl ließ sich nicht starten.", false);
  std::string url = (server.port == 465 ? "smtps://" : "smtp://") + server.host + ":" +
                    std::to_string(server.port) + "/" + EhloName();
  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Now());
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, std::max<long>(1, remaining.count()));
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
  // The conversation reaches OnDebug only, never standard error.
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &SmtpConnection::OnDebug);
  curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
  if (!server.user.empty()) {
    curl_easy_setopt(curl_, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, server.password.c_str());
    curl_easy_setopt(curl_, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  }
  // SSL_CERT_FILE names the trusted certificates for this one program, so it
  // wins over a bundle named for every curl-based program of the machine.
  if (const char* file = std::getenv("SSL_CERT_FILE")) {
    curl_easy_setopt(curl_, CURLOPT_CAINFO, file);
  } else if (const char* bundle = std::getenv("CURL_CA_BUNDLE")) {
    curl_easy_setopt(curl_, CURLOPT_CAINFO, bundle);
  }
  if (const char* folder = std::getenv("SSL_CERT_DIR")) {
    curl_easy_setopt(curl_, CURLOPT_CAPATH, folder);
  }
  CURLcode code = curl_easy_perform(curl_);
  if (!protocolError_.empty()) {
    Stage stage = lastCommand_ == "STARTTLS" ? Stage::kTls
                  : lastCommand_ == "AUTH"   ? Stage::kLogin
                                             : Stage::kConnect;
    return Failure(stage, protocolError_, false);
  }
  if (code != CURLE_OK) return OpenFailure(code, server);
  if (!server.user.empty() && !loggedIn_) {
    return Failure(Stage::kLogin, "Der Server bietet keine Anmeldung mit PLAIN oder LOGIN an.",
                   true);
  }
  curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket_);
  usable_ = true;
  return std::nullopt;
}

SendOutcome SmtpConnection::OpenFailure(CURLcode code, const ServerAddress& server) const {
  std::string detail = errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(code);
  SmtpReply reply = lastReply_.code >= 400 ? lastReply_ : SmtpReply{};
  bool refused = reply.code >= 500;
  switch (code) {
    case CURLE_USE_SSL_FAILED:
      if (lastCommand_ == "STARTTLS" && reply.code >= 400 && reply.code < 500) {
        return Failure(Stage::kTls,
                       "Der Mail-Server kann STARTTLS gerade nicht aufnehmen (" +
                           std::to_string(reply.code) + " " + reply.text +
                           "); später noch einmal versuchen.",
                       false, reply);
      }
      return Failure(Stage::kTls,
                     "Der Server bietet kein STARTTLS an; unverschlüsselt wird nicht gesendet.",
                     true, reply);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return Failure(Stage::kTls,
                     "Das Zertifikat des Servers ist nicht vertrauenswürdig (" + detail + ").",
                     true, reply);
    case CURLE_SSL_CONNECT_ERROR:
      return Failure(Stage::kTls, "Der TLS-Aufbau ist gescheitert (" + detail + ").", refused,
                     reply);
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
      // A 4xx reply to AUTH is a passing problem of the server, not a wrong login.
      return Failure(Stage::kLogin, "Die Anmeldung wurde abgelehnt (" + detail + ").",
                     reply.code < 400 || refused, reply);
    default:
      break;
  }
  Stage stage = lastCommand_ == "STARTTLS" ? Stage::kTls
                : lastCommand_ == "AUTH"   ? Stage::kLogin
                                           : Stage::kConnect;
  std::string what = code == CURLE_OPERATION_TIMEDOUT ? "Zeitüberschreitung beim Verbindungsaufbau"
                                                      : "Keine Verbindung";
  return Failure(stage,
                 what + " zum Mail-Server " + server.host + ":" + std::to_string(server.port) +
                     " (" + detail + ").",
                 refused, reply);
}

int SmtpConnection::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  auto* connection = static_cast<SmtpConnection*>(self);
  std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT) {
    connection->OnCommandSent(text);
  } else if (type == CURLINFO_HEADER_IN) {
    connection->OnReceived(text);
  }
  return 0;
}

void SmtpConnection::OnReceived(std::string_view text) {
  // libcurl reads the replies while it connects; what it hands on is kept
  // within the same limits as later replies, and the first breach is reported
  // once libcurl is done.
  while (!text.empty() && protocolError_.empty()) {
    size_t end = text.find('\n');
    size_t take = end == std::string_view::npos ? text.size() : end + 1;
    incoming_.append(text.substr(0, take));
    text.remove_prefix(take);
    if (incoming_.back() != '\n') {
      if (incoming_.size() > kMaxReplyLine + 1) protocolError_ = kLineTooLong;
      return;
    }
    std::string line = std::move(incoming_);
    incoming_.clear();
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxReplyLine) protocolError_ = kLineTooLong;
    replySize_ += line.size() + 2;
    if (replySize_ > kMaxReply) protocolError_ = kReplyTooLong;
    if (protocolError_.empty()) OnReplyLine(std::move(line));
  }
}

void SmtpConnection::OnCommandSent(std::string_view line) {
  // Only the command word is kept: the rest of an AUTH line, and the lines
  // that follow it, carry the credentials.
  std::string word = rt::Upper(line.substr(0, line.find_first_of(" \r\n")));
  for (const char* known : {"EHLO", "HELO", "STARTTLS", "AUTH", "QUIT"}) {
    if (word == known) lastCommand_ = word;
  }
}

void SmtpConnection::OnReplyLine(std::string line) {
  if (!IsReplyLine(line)) return;
  replyLines_.push_back(std::move(line));
  if (!IsLastReplyLine(replyLines_.back())) return;
  lastReply_ = ReplyOf(replyLines_);
  if (lastReply_.code == 235) loggedIn_ = true;
  if ((lastCommand_ == "EHLO") && lastReply_.code == 250) {
    capabilities_.clear();
    for (size_t i = 1; i < replyLines_.size(); ++i) {
      // A line may hold the code alone ("250"), with no keyword.
      if (replyLines_[i].size() <= 4) continue;
      std::string_view keyword = std::string_view(replyLines_[i]).substr(4);
      capabilities_.push_back(rt::Upper(keyword.substr(0, keyword.find(' '))));
    }
  }
  replyLines_.clear();
  replySize_ = 0;
}

bool SmtpConnection::Offers(std::string_view extension) const {
  for (const std::string& capability : capabilities_) {
    if (capability == rt::Upper(extension)) return true;
  }
  return false;
}

SmtpReply SmtpConnection::Command(std::string_view line) {
  if (!SendAll(std::string(line) + "\r\n")) return SmtpReply{0, {}, lostReason_};
  return ReadReply();
}

bool SmtpConnection::SendData(std::string_view piece) {
  stuffed_.clear();
  stuffer_.Append(piece, stuffed_);
  return SendAll(stuffed_);
}

SmtpReply SmtpConnection::FinishData() {
  stuffed_.clear();
  stuffer_.Finish(stuffed_);
  if (!SendAll(stuffed_)) return SmtpReply{0, {}, lostReason_};
  return ReadReply();
}

void SmtpConnection::Quit() {
  if (!usable_) return;
  // The mail's outcome is settled; a server slow to say goodbye is given a
  // short while of its own, not what is left of the mail's time.
  deadline_ = Now() + std::chrono::seconds(kQuitSeconds);
  Command("QUIT");
  usable_ = false;
}

SmtpReply SmtpConnection::Lost(std::string reason) {
  usable_ = false;
  lostReason_ = std::move(reason);
  return SmtpReply{0, {}, lostReason_};
}

bool SmtpConnection::WaitFor(short events) {
  while (true) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Now());
    if (remaining.count() <= 0) break;
    pollfd entry{socket_, events, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(remaining.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      Lost("Die Verbindung zum Mail-Server ist unterbrochen.");
      return false;
    }
  }
  Lost(kTimedOut);
  return false;
}

bool SmtpConnection::SendAll(std::string_view data) {
  while (!data.empty()) {
    size_t sent = 0;
    CURLcode code = curl_easy_send(curl_, data.data(), data.size(), &sent);
    if (code == CURLE_AGAIN) {
      if (!WaitFor(POLLOUT)) return false;
      continue;
    }
    if (code != CURLE_OK) {
      Lost(std::string("Die Verbindung zum Mail-Server ist unterbrochen (") +
           curl_easy_strerror(code) + ").");
      return false;
    }
    data.remove_prefix(sent);
  }
  return true;
}

SmtpReply SmtpConnection::ReadReply() {
  std::vector<std::string> lines;
  size_t size = 0;
  size_t scanned = 0;  // received_ holds no line end before this
  while (true) {
    size_t end;
    while ((end = received_.find('\n', scanned)) != std::string::npos) {
      std::string line = received_.substr(0, end);
      received_.erase(0, end + 1);
      scanned = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > kMaxReplyLine) return Lost(kLineTooLong);
      size += line.size() + 2;
      if (size > kMaxReply) return Lost(kReplyTooLong);
      if (!IsReplyLine(line)) return Lost("Unverständliche Antwort des Mail-Servers.");
      lines.push_back(std::move(line));
      if (IsLastReplyLine(lines.back())) return ReplyOf(lines);
    }
    scanned = received_.size();
    if (received_.size() > kMaxReplyLine + 1) return Lost(kLineTooLong);
    // Looked at on every round: a server that keeps sending never lets a
    // read wait, so waiting alone would not notice the deadline.
    if (Now() >= deadline_) return Lost(kTimedOut);
    char buffer[4096];
    size_t count = 0;
    CURLcode code = curl_easy_recv(curl_, buffer, sizeof buffer, &count);
    if (code == CURLE_AGAIN) {
      if (!WaitFor(POLLIN)) return SmtpReply{0, {}, lostReason_};
      continue;
    }
    if (code != CURLE_OK || count == 0) return Lost("Der Mail-Server hat die Verbindung beendet.");
    received_.append(buffer, count);
  }
}

}  // namespace kalvento::cmail

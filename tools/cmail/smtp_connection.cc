/*
 * Drives one SMTP session through libcurl. Open lets libcurl connect, secure and log in with
 * CONNECT_ONLY, and watches the conversation through OnDebug, so that SmtpReplies learns the last
 * command, the last reply, the login and the extensions. After that, Command, SendData and
 * FinishData write raw bytes with curl_easy_send and read replies with curl_easy_recv. Every wait
 * is bounded by deadline_ on the runtime's clock. A failed send or read goes through Lost, which
 * marks the connection unusable and keeps the reason that later code-0 replies carry.
 */
#include "tools/cmail/smtp_connection.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/clock.h"

namespace kalvento::cmail {
namespace {

// This is libcurl's own connect limit; the overall TIMEOUT_MS taken from the deadline still caps
// it.
constexpr long kConnectSeconds = 30;
constexpr long kQuitSeconds = 10;

constexpr const char* kTimedOut = "Zeitüberschreitung: der Mail-Server antwortet nicht.";

std::chrono::steady_clock::time_point Now() { return rt::CurrentClock().now(); }

// The name this machine gives itself in EHLO, when it is a sound host name.
std::string EhloName() {
  // One byte is held back and the buffer starts zeroed, so the name stays terminated even if
  // gethostname truncates it without a terminator.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  std::string_view text(name);
  // Only letters, digits, dots and hyphens pass; an empty name or any other byte, such as a blank
  // or a non-ASCII letter, falls back to localhost.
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
  // Port 465 gets TLS from the first byte (smtps); any other port starts in plain text, and
  // USE_SSL_ALL below forces STARTTLS. The path after the port is the name libcurl sends in EHLO.
  std::string url = (server.port == 465 ? "smtps://" : "smtp://") + server.host + ":" +
                    std::to_string(server.port) + "/" + EhloName();
  // If the deadline has already passed, this count is zero or negative; the timeout below is
  // clamped to 1 ms because libcurl reads 0 as no limit.
  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Now());
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  // libcurl stops after connect, TLS and login, and leaves the socket open for the mail's own
  // commands.
  curl_easy_setopt(curl_, CURLOPT_CONNECT_ONLY, 1L);
  // With CURLUSESSL_ALL, a server without STARTTLS makes the transfer fail with
  // CURLE_USE_SSL_FAILED instead of going on in plain text.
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
    // Only PLAIN and LOGIN are allowed, so the login check after perform decides the case where
    // neither is offered.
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
  // With CONNECT_ONLY this returns once the session is logged in or has failed; OnDebug has fed
  // replies_ along the way.
  CURLcode code = curl_easy_perform(curl_);
  const std::string& lastCommand = replies_.lastCommand();
  // A limit breach seen by SmtpReplies wins over libcurl's own code and is temporary. Its stage
  // follows the last command libcurl sent; for example, an overlong line after STARTTLS is a TLS
  // failure.
  if (!replies_.handshakeError().empty()) {
    Stage stage = lastCommand == "STARTTLS" ? Stage::kTls
                  : lastCommand == "AUTH"   ? Stage::kLogin
                                            : Stage::kConnect;
    return Failure(stage, replies_.handshakeError(), false);
  }
  if (code != CURLE_OK) return OpenFailure(code, server);
  // perform can succeed without a 235 reply having come; that case is reported as a permanent
  // login failure.
  if (!server.user.empty() && !replies_.loggedIn()) {
    return Failure(Stage::kLogin, "Der Server bietet keine Anmeldung mit PLAIN oder LOGIN an.",
                   true);
  }
  // WaitFor polls this socket. usable_ lets Quit send QUIT later.
  curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket_);
  usable_ = true;
  return std::nullopt;
}

SendOutcome SmtpConnection::OpenFailure(CURLcode code, const ServerAddress& server) const {
  // libcurl's error buffer is preferred when it holds text, because it is more specific than the
  // generic text for the code.
  std::string detail = errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(code);
  const std::string& lastCommand = replies_.lastCommand();
  // Only an error reply (400 or above) is passed on, since a 2xx or 3xx last reply says nothing
  // about the failure. A 5xx reply makes the TLS-handshake and default failures permanent.
  SmtpReply reply = replies_.lastReply().code >= 400 ? replies_.lastReply() : SmtpReply{};
  bool refused = reply.code >= 500;
  switch (code) {
    case CURLE_USE_SSL_FAILED:
      // A 4xx answer to STARTTLS is a temporary refusal. Anything else, including a server that
      // offers no STARTTLS, is permanent, because plain text is never used.
      if (lastCommand == "STARTTLS" && reply.code >= 400 && reply.code < 500) {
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
    // Permanent only when a 5xx reply came; a broken handshake without an error reply is
    // temporary.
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
  // Other codes, such as a refused connection or a timeout, take their stage from the last command
  // libcurl sent.
  Stage stage = lastCommand == "STARTTLS" ? Stage::kTls
                : lastCommand == "AUTH"   ? Stage::kLogin
                                           : Stage::kConnect;
  std::string what = code == CURLE_OPERATION_TIMEDOUT ? "Zeitüberschreitung beim Verbindungsaufbau"
                                                      : "Keine Verbindung";
  return Failure(stage,
                 what + " zum Mail-Server " + server.host + ":" + std::to_string(server.port) +
                     " (" + detail + ").",
                 refused, reply);
}

// libcurl calls this for each piece of verbose output. Only outgoing header text (commands) and
// incoming header text (replies) reach replies_; other kinds, such as TLS data, are dropped. It
// always returns 0.
int SmtpConnection::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  auto* connection = static_cast<SmtpConnection*>(self);
  std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT) {
    connection->replies_.OnCommandSent(text);
  } else if (type == CURLINFO_HEADER_IN) {
    connection->replies_.OnHandshakeText(text);
  }
  return 0;
}

SmtpReply SmtpConnection::Command(std::string_view line) {
  // SendAll has already stored the reason through Lost, so the code-0 reply carries it.
  if (!SendAll(std::string(line) + "\r\n")) return SmtpReply{0, {}, lostReason_};
  return ReadReply();
}

bool SmtpConnection::SendData(std::string_view piece) {
  // stuffed_ holds only this piece's output, while the stuffer is a member kept across calls for
  // the whole message.
  stuffed_.clear();
  stuffer_.Append(piece, stuffed_);
  return SendAll(stuffed_);
}

SmtpReply SmtpConnection::FinishData() {
  stuffed_.clear();
  // The reply read after the end mark is the server's verdict on the mail.
  stuffer_.Finish(stuffed_);
  if (!SendAll(stuffed_)) return SmtpReply{0, {}, lostReason_};
  return ReadReply();
}

void SmtpConnection::Quit() {
  // After Lost or Abandon nothing more is said, because replies would no longer match commands.
  if (!usable_) return;
  // The mail's outcome is settled; a server slow to say goodbye is given a
  // short while of its own, not what is left of the mail's time.
  deadline_ = Now() + std::chrono::seconds(kQuitSeconds);
  Command("QUIT");
  // This is set whatever the reply to QUIT was, so a second Quit does nothing.
  usable_ = false;
}

SmtpReply SmtpConnection::Lost(std::string reason) {
  // Once the connection is lost, Quit stays silent. The reason is kept for LostReason and for
  // every later code-0 reply.
  usable_ = false;
  lostReason_ = std::move(reason);
  return SmtpReply{0, {}, lostReason_};
}

bool SmtpConnection::WaitFor(short events) {
  while (true) {
    // Recomputed on every round, so a poll interrupted by EINTR waits only for the time that is
    // left.
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Now());
    if (remaining.count() <= 0) break;
    pollfd entry{socket_, events, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(remaining.count()));
    // Any ready state counts, including an error or hang-up flag; the next send or recv then
    // reports the failure.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      Lost("Die Verbindung zum Mail-Server ist unterbrochen.");
      return false;
    }
  }
  // Reached once the deadline has passed, including after a poll that timed out with 0.
  Lost(kTimedOut);
  return false;
}

bool SmtpConnection::SendAll(std::string_view data) {
  while (!data.empty()) {
    size_t sent = 0;
    // curl_easy_send may take only part of the data; the loop drops what was sent and tries the
    // rest.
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
  while (true) {
    SmtpReply reply;
    std::string error;
    // Replies already buffered are handed out before anything new is read, so bytes received after
    // one reply wait for the next call.
    switch (replies_.Next(reply, error)) {
      case SmtpReplies::Read::kReply:
        return reply;
      case SmtpReplies::Read::kBroken:
        return Lost(error);
      case SmtpReplies::Read::kMore:
        break;
    }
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
    // A recv that returns CURLE_OK with 0 bytes means the server closed the connection.
    if (code != CURLE_OK || count == 0) return Lost("Der Mail-Server hat die Verbindung beendet.");
    replies_.Add(std::string_view(buffer, count));
  }
}

}  // namespace kalvento::cmail

#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace kalvento::cmail::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A self-signed certificate for "localhost" and 127.0.0.1, made with openssl
// in `folder` as NAME-cert.pem and NAME-key.pem.
struct TestCertificate {
  std::string cert;
  std::string key;

  TestCertificate(const std::filesystem::path& folder, const std::string& name)
      : cert((folder / (name + "-cert.pem")).string()),
        key((folder / (name + "-key.pem")).string()) {
    auto result = kalvento::testing::RunProcess(
        "/usr/bin/openssl",
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
         "subjectAltName=DNS:localhost,IP:127.0.0.1"},
        folder.string());
    if (result.exitStatus != 0) throw std::runtime_error("openssl: " + result.standardError);
  }
};

struct ServerOptions {
  const TestCertificate* certificate = nullptr;  // nullptr: no STARTTLS offered
  bool offerDsn = false;
};

// A Python server script on a free loopback port: started with `args`, ready
// once it has printed "READY <port>", terminated when the object goes.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The server names its port once it listens; reading blocks until then.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    if (line.rfind("READY ", 0) != 0) {
      Stop();
      throw std::runtime_error("the SMTP test server did not start");
    }
    port_ = std::stoi(line.substr(6));
  }
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

// The SMTP test server (smtp_test_server.py, aiosmtpd) on a free loopback
// port, requiring a login as "mailer" with the password "secret", and
// STARTTLS before it when it has a certificate. Every message it accepts is
// stored parsed in STORE/msg-N/, one file per part (see the script).
class TestMailServer {
 public:
  TestMailServer(const std::filesystem::path& store, const ServerOptions& options)
      : store_((std::filesystem::create_directories(store), store)),
        process_(Arguments(store, options)) {}

  int port() const { return process_.port(); }

  // The folders of the stored messages, in the order they arrived.
  std::vector<std::filesystem::path> Messages() const {
    std::vector<std::pair<int, std::filesystem::path>> found;
    for (const auto& entry : std::filesystem::directory_iterator(store_)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("msg-", 0) == 0 && name.find('.') == std::string::npos) {
        found.emplace_back(std::stoi(name.substr(4)), entry.path());
      }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::filesystem::path> paths;
    for (auto& [number, path] : found) paths.push_back(path);
    return paths;
  }

 private:
  static std::vector<std::string> Arguments(const std::filesystem::path& store,
                                            const ServerOptions& options) {
    std::vector<std::string> args{"/usr/bin/python3", SMTP_TEST_SERVER, "--store", store.string()};
    if (options.certificate != nullptr) {
      args.insert(args.end(),
                  {"--cert", options.certificate->cert, "--key", options.certificate->key});
    } else {
      args.push_back("--no-starttls");
    }
    if (options.offerDsn) args.push_back("--dsn");
    return args;
  }

  std::filesystem::path store_;
  ServerProcess process_;
};

// A loopback port on which nothing listens.
inline int UnusedPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

}  // namespace kalvento::cmail::testing

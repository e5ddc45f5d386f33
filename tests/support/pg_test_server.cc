/*
 * Builds PostgreSQL servers for tests from the host's installed programs. Programs finds the bin
 * folder and Run starts each program in a child. The child runs as nobody when the tests run as
 * root, and its output goes to a log. Die aborts on any setup failure. PgTestServer keeps one
 * server in Folder(), with Start and Stop serialised by an flock on a lock file. FreshUri hands
 * each caller a new schema on that server. PgServerPair builds a primary and a streaming standby
 * in a temporary folder of its own, for tests of failover.
 */
#include "tests/support/pg_test_server.h"

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kalvento::testing {
namespace {

// The user and group ID the server programs drop to when the tests run as root.
constexpr uid_t kNobody = 65534;

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "PostgreSQL-Testserver: %s\n", why.c_str());
  std::abort();
}

std::string Programs() {
  glob_t g{};
  std::string dir;
  // glob returns its matches sorted, and the last one is taken when several versions are
  // installed. Cutting "/pg_ctl" leaves the bin folder, e.g. /usr/lib/postgresql/16/bin.
  if (::glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
    dir = g.gl_pathv[g.gl_pathc - 1];
    dir.resize(dir.size() - std::string("/pg_ctl").size());
  }
  ::globfree(&g);
  if (dir.empty()) Die("initdb/pg_ctl nicht gefunden (Paket postgresql fehlt)");
  return dir;
}

// Runs a program from an argument list (as "nobody" when we are root), its
// output into `log`; its exit status.
int Run(const std::vector<std::string>& args, const std::string& log) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // In the child, output is appended to the log so several runs can share it. If the log cannot
    // be opened, output stays where it was.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    // Supplementary groups and the group ID must change before the user ID, because after
    // setresuid the process could no longer change them. Exit 126 marks a failed switch and 127 a
    // failed exec.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 ||
                             ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                             ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal counts as 128, so every abnormal end is non-zero.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string AdminUri() {
  return "postgresql:///postgres?host=" + PgTestServer::Folder() + "&user=kalvento";
}

bool Running() {
  return PQping(AdminUri().c_str()) == PQPING_OK;
}

class LockFile {
 public:
  // Holds an exclusive flock for the object's life, so parallel processes start or stop the server
  // one at a time. The lock file lies beside the folder, so remove_all leaves it in place.
  // O_CLOEXEC keeps it out of the programs that are run.
  LockFile() : fd_(::open((PgTestServer::Folder() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) Die("Sperrdatei nicht nutzbar");
  }
  ~LockFile() { ::close(fd_); }

 private:
  int fd_;
};

// atexit takes a plain function with no arguments.
void StopAtExit() { PgTestServer::Stop(); }

}  // namespace

std::string PgTestServer::Folder() { return KALVENTO_PG_TEST_DIR; }

bool PgTestServer::Start() {
  LockFile lock;
  // The check is made under the lock. A server another process started is reused, and false tells
  // the caller not to stop it at exit.
  if (Running()) return false;
  const std::string dir = Folder();
  const std::string bin = Programs();
  const std::string log = dir + "/setup.log";
  const std::string serverLog = dir + "/server.log";  // written by the server's user
  std::error_code ec;
  // A pid file without an answering server means one left from an earlier run. It is stopped at
  // once before the folder is wiped and rebuilt from nothing.
  if (std::filesystem::exists(dir + "/data/postmaster.pid", ec))
    Run({bin + "/pg_ctl", "-D", dir + "/data", "-m", "immediate", "stop"}, "/dev/null");
  std::filesystem::remove_all(dir, ec);
  if (::mkdir(dir.c_str(), 0755) != 0) Die("Ordner " + dir + " nicht anlegbar");
  // As root, the folder is given to nobody, so initdb, running as nobody, can create the data
  // folder inside it.
  if (::geteuid() == 0 && ::chown(dir.c_str(), kNobody, kNobody) != 0) Die("chown " + dir);
  // Trust authentication lets the tests connect as kalvento without a password, and -N skips
  // syncing the new files.
  if (Run({bin + "/initdb", "-D", dir + "/data", "-U", "kalvento", "-A", "trust", "-E", "UTF8",
           "--locale=C", "-N"},
          log) != 0)
    Die("initdb gescheitert, siehe " + log);
  // -k puts the socket in the server folder, the empty listen_addresses turns TCP off and -F turns
  // fsync off. -w waits until connections are accepted.
  if (Run({bin + "/pg_ctl", "-D", dir + "/data", "-l", serverLog, "-w", "-o",
           "-k " + dir + " -c listen_addresses= -F -c max_connections=300", "start"},
          log) != 0)
    Die("pg_ctl start gescheitert, siehe " + log);
  return true;
}

void PgTestServer::Stop() {
  LockFile lock;
  const std::string dir = Folder();
  std::error_code ec;
  // The errors of pg_ctl go to /dev/null and its status is ignored, so stopping a server that does
  // not run still removes the folder.
  if (std::filesystem::exists(dir + "/data", ec))
    Run({Programs() + "/pg_ctl", "-D", dir + "/data", "-m", "immediate", "-w", "stop"},
        "/dev/null");
  std::filesystem::remove_all(dir, ec);
}

std::string PgTestServer::FreshUri() {
  // Only the first call in a process checks that the server runs. The server is stopped at exit
  // only if this process started it, so one started by the ctest fixture or by another process
  // keeps running.
  static bool started = false;
  if (!started) {
    started = true;
    if (Start()) std::atexit(StopAtExit);
  }
  static int counter = 0;
  // The process ID and a counter keep schema names apart across parallel processes and across
  // calls, e.g. t4242_1, then t4242_2.
  const std::string schema =
      "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  PGconn* c = PQconnectdb(AdminUri().c_str());
  if (PQstatus(c) != CONNECTION_OK) Die(PQerrorMessage(c));
  PGresult* r = PQexec(c, ("CREATE SCHEMA " + schema).c_str());
  if (PQresultStatus(r) != PGRES_COMMAND_OK) Die(PQresultErrorMessage(r));
  PQclear(r);
  PQfinish(c);
  // The schema's name as the sessions' name, so a test can find its own.
  return AdminUri() + "&application_name=" + schema + "&options=-csearch_path%3D" + schema;
}

namespace {

std::string Socket(const std::string& dir, const char* which) { return dir + "/" + which; }

std::string UriFor(const std::string& hosts) {
  return "postgresql:///postgres?host=" + hosts + "&user=kalvento";
}

void StartServer(const std::string& bin, const std::string& dir, const char* which) {
  // Each role gets <role>-data, <role>.log and the socket folder <role>/, with TCP off. Unlike the
  // shared server, fsync stays on.
  if (Run({bin + "/pg_ctl", "-D", dir + "/" + which + "-data", "-l",
           dir + "/" + which + ".log", "-w", "-o",
           "-k " + Socket(dir, which) + " -c listen_addresses= -c max_connections=50", "start"},
          dir + "/setup.log") != 0)
    Die(std::string("pg_ctl start ") + which + " gescheitert, siehe " + dir + "/setup.log");
}

}  // namespace

PgServerPair::PgServerPair() {
  // mkdtemp replaces the Xs and creates the folder, so two pairs never share one.
  char tmpl[] = "/tmp/kalvento-pg-pair-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) Die("kein Ordner für das Serverpaar");
  dir_ = tmpl;
  const std::string bin = Programs();
  const std::string log = dir_ + "/setup.log";
  if (::geteuid() == 0 && ::chown(dir_.c_str(), kNobody, kNobody) != 0) Die("chown " + dir_);
  // The socket folders must exist before the servers start, and as root they belong to nobody so
  // the servers can create their sockets.
  for (const char* which : {"primary", "standby"}) {
    const std::string socket = Socket(dir_, which);
    if (::mkdir(socket.c_str(), 0755) != 0) Die("Ordner " + socket + " nicht anlegbar");
    if (::geteuid() == 0 && ::chown(socket.c_str(), kNobody, kNobody) != 0) Die("chown " + socket);
  }
  if (Run({bin + "/initdb", "-D", dir_ + "/primary-data", "-U", "kalvento", "-A", "trust", "-E",
           "UTF8", "--locale=C", "-N"},
          log) != 0)
    Die("initdb gescheitert, siehe " + log);
  StartServer(bin, dir_, "primary");
  // Copies the running primary over its socket. -R writes the settings that make the copy follow
  // the primary, and -X stream also takes the WAL written during the copy.
  if (Run({bin + "/pg_basebackup", "-D", dir_ + "/standby-data", "-R", "-h",
           Socket(dir_, "primary"), "-U", "kalvento", "-X", "stream"},
          log) != 0)
    Die("pg_basebackup gescheitert, siehe " + log);
  StartServer(bin, dir_, "standby");
}

// Both servers are stopped in immediate mode whatever their state. Errors from a server already
// down are discarded.
PgServerPair::~PgServerPair() {
  const std::string bin = Programs();
  for (const char* which : {"primary", "standby"})
    Run({bin + "/pg_ctl", "-D", dir_ + "/" + which + "-data", "-m", "immediate", "-w", "stop"},
        "/dev/null");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// libpq tries the hosts in order and keeps the first that accepts writes, so after promoteStandby
// the same URI reaches the former standby.
std::string PgServerPair::uri() const {
  return UriFor(Socket(dir_, "primary") + "," + Socket(dir_, "standby")) +
         "&target_session_attrs=read-write";
}
std::string PgServerPair::primaryUri() const { return UriFor(Socket(dir_, "primary")); }
std::string PgServerPair::standbyUri() const { return UriFor(Socket(dir_, "standby")); }

// Unlike start and promote, a failed stop does not abort; the output of pg_ctl goes to the pair's
// setup log.
void PgServerPair::crashPrimary() {
  Run({Programs() + "/pg_ctl", "-D", dir_ + "/primary-data", "-m", "immediate", "-w", "stop"},
      dir_ + "/setup.log");
}

void PgServerPair::stopPrimary() {
  Run({Programs() + "/pg_ctl", "-D", dir_ + "/primary-data", "-m", "fast", "-w", "stop"},
      dir_ + "/setup.log");
}

void PgServerPair::startPrimary() { StartServer(Programs(), dir_, "primary"); }

// -w waits until the standby has finished its promotion.
void PgServerPair::promoteStandby() {
  if (Run({Programs() + "/pg_ctl", "-D", dir_ + "/standby-data", "-w", "promote"},
          dir_ + "/setup.log") != 0)
    Die("pg_ctl promote gescheitert, siehe " + dir_ + "/setup.log");
}

}  // namespace kalvento::testing

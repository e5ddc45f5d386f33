// A stand-in for the mail client in tests. It records its arguments and acts
// on a plan beside itself:
//   <its folder>/plan.txt   one word per call, in order (the last one repeats):
//                           accepted | failure | neither | none | hang |
//                           fifo | zerolink | gate
//   <its folder>/call-N.args   written by call N (from 1): each argument
//                              followed by a NUL byte; clients running at
//                              once (two dispatchers) each take their own N
// The result file is the path after "-results:", a DOS path whose folders are
// mapped as the dispatcher maps them; its own name is taken exactly, as the
// real client takes it. "hang" writes <its folder>/hanging and waits to be killed;
// "fifo" makes the result a FIFO, "zerolink" a link to /dev/zero. "gate"
// opens the FIFO <its folder>/gate for reading, which waits until the test
// opens it for writing, reads it to its end (until the test closes it), and
// then answers accepted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "runtime/host_path.h"

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string CallFile(const std::string& folder, int call) {
  return folder + "/call-" + std::to_string(call) + ".args";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = FolderOf(argv[0]);
  // The first free number, taken by creating its file; the search for it
  // starts near the end, so a long run does not try every earlier number.
  auto made = [&](int n) { return ::access(CallFile(folder, n).c_str(), F_OK) == 0; };
  int high = 1;
  while (made(high)) high *= 2;
  int low = high / 2;  // made(low) unless low is 0; !made(high)
  while (high - low > 1) {
    int middle = low + (high - low) / 2;
    (made(middle) ? low : high) = middle;
  }
  int call = low + 1;
  int fd;
  while ((fd = ::open(CallFile(folder, call).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)) < 0 &&
         errno == EEXIST) {
    ++call;
  }
  if (fd < 0) return 3;
  std::string recorded;
  std::string results;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    recorded += arg + '\0';
    if (arg.rfind("-results:", 0) == 0) results = arg.substr(9);
  }
  if (::write(fd, recorded.data(), recorded.size()) != static_cast<ssize_t>(recorded.size())) {
    return 3;
  }
  ::close(fd);

  std::vector<std::string> plan;
  std::ifstream in(folder + "/plan.txt");
  for (std::string word; in >> word;) plan.push_back(word);
  std::string what = plan.empty() ? "accepted" : plan[std::min<size_t>(call, plan.size()) - 1];

  if (what == "hang") {
    std::ofstream(folder + "/hanging") << "";
    for (;;) ::pause();
  }
  if (what == "gate") {
    int gate = ::open((folder + "/gate").c_str(), O_RDONLY);
    char byte;
    while (gate >= 0 && ::read(gate, &byte, 1) > 0) {
    }
    what = "accepted";
  }
  if (what == "none") return 0;
  if (what == "fifo")
    return ::mkfifo(kalvento::rt::HostPathKeepingName(results).c_str(), 0666) == 0 ? 0 : 1;
  if (what == "zerolink") {
    return ::symlink("/dev/zero", kalvento::rt::HostPathKeepingName(results).c_str()) == 0 ? 0 : 1;
  }
  std::string status = what == "neither" ? "queued" : what;
  std::ofstream(kalvento::rt::HostPathKeepingName(results), std::ios::binary)
      << "{\"status\": \"" + status + "\"}\n";
  return 0;
}

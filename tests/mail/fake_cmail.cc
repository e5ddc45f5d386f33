// A stand-in for the mail client in tests. It records its arguments and acts
// on a plan beside itself:
//   <its folder>/plan.txt   one word per call, in order (the last one repeats):
//                           accepted | failure | neither | none | hang |
//                           fifo | zerolink
//   <its folder>/call-N.args   written by call N (from 1): each argument
//                              followed by a NUL byte
// The result file is the path after "-results:", a DOS path mapped as the
// dispatcher maps it. "hang" writes <its folder>/hanging and waits to be killed;
// "fifo" makes the result a FIFO, "zerolink" a link to /dev/zero.
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = FolderOf(argv[0]);
  int call = 1;
  while (std::ifstream(folder + "/call-" + std::to_string(call) + ".args")) ++call;
  std::string recorded;
  std::string results;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    recorded += arg + '\0';
    if (arg.rfind("-results:", 0) == 0) results = arg.substr(9);
  }
  std::ofstream(folder + "/call-" + std::to_string(call) + ".args", std::ios::binary) << recorded;

  std::vector<std::string> plan;
  std::ifstream in(folder + "/plan.txt");
  for (std::string word; in >> word;) plan.push_back(word);
  std::string what = plan.empty() ? "accepted" : plan[std::min<size_t>(call, plan.size()) - 1];

  if (what == "hang") {
    std::ofstream(folder + "/hanging") << "";
    for (;;) ::pause();
  }
  if (what == "none") return 0;
  if (what == "fifo") return ::mkfifo(kalvento::rt::HostPath(results).c_str(), 0666) == 0 ? 0 : 1;
  if (what == "zerolink") {
    return ::symlink("/dev/zero", kalvento::rt::HostPath(results).c_str()) == 0 ? 0 : 1;
  }
  std::string status = what == "neither" ? "queued" : what;
  kalvento::rt::MemoWrit(results, "{\"status\": \"" + status + "\"}\n");
  return 0;
}

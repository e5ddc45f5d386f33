#pragma once

// Helpers of the fuzz targets: a check that ends the program with a message
// (libFuzzer and the replay both report an abort as a finding), and scratch
// files of one process.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kalvento::fuzz {

inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A path of this process in /dev/shm (or /tmp when that is missing), ending in
// `suffix`.
inline std::string ScratchPath(std::string_view suffix) {
  static const std::string base = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  std::string("/kalvento-fuzz-") + std::to_string(::getpid());
  return base + std::string(suffix);
}

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace kalvento::fuzz

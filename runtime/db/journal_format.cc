/*
 * Hashes journal entries and works out, from a table's path, the paths and names its journal uses.
 * Hash folds the input into a running value eight bytes at a time, pads the tail with zeros, and
 * finishes with shifts and multiplies. EntryCheck uses the head's hash as the seed for the
 * payload's hash, so one value covers both. The path helpers split on '/' only.
 */
#include "runtime/db/journal_format.h"

#include <cstring>

namespace kalvento::rt::db::journal {
namespace {

constexpr uint64_t kMul1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;

uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

uint64_t Mix(uint64_t h, uint64_t v) { return Rotl(h ^ (v * kMul2), 31) * kMul1; }

}  // namespace

uint64_t Hash(const void* data, size_t size, uint64_t seed) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint64_t h = seed ^ (size * kMul1) ^ 0x27D4EB2F165667C5ull;
  size_t n = size;
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    h = Mix(h, v);
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t v = 0;
    std::memcpy(&v, p, n);
    h = Mix(h, v ^ (uint64_t{n} << 59));
  }
  h ^= h >> 33;
  h *= kMul2;
  h ^= h >> 29;
  h *= kMul1;
  h ^= h >> 32;
  return h;
}

uint64_t EntryCheck(EntryHead head, const void* payload, size_t size) {
  // The stored check cannot be part of its own hash. The head is taken by value, so the caller's
  // copy keeps its check.
  head.check = 0;
  return Hash(payload, size, Hash(&head, sizeof head));
}

std::string JournalPathFor(const std::string& dbfPath) {
  const std::string_view name = BaseName(dbfPath);
  const size_t dot = name.rfind('.');
  // For "kunden.DBF" the character after the last dot is 'D', which gives "kunden.DBF.KVJ". For
  // "kunden.dbf", a name with no dot, or a name ending in a dot, the result gets ".kvj".
  const bool upper = dot != std::string_view::npos && dot + 1 < name.size() &&
                     name[dot + 1] >= 'A' && name[dot + 1] <= 'Z';
  return dbfPath + (upper ? ".KVJ" : ".kvj");
}

std::string AsidePathFor(const std::string& dbfPath) {
  return JournalPathFor(dbfPath) + "-verworfen";
}

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool PlainFileName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameLength && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace kalvento::rt::db::journal

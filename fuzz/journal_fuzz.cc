// Fuzzes the table journal as a planted or damaged file: the input is the
// journal of a table T in a scratch folder, beside its memo file and an
// index, another table, and a link to a file outside the folder. The table is
// then opened for writing, which plays back what the journal holds. Nothing
// outside the folder may change, nothing may be written through the link or
// created (but the journal kept aside), and the files in the folder may have
// bytes put back or be cut back to an earlier size, never grow or change
// their kind: a journal of that table asks for nothing else. (An index is
// named by its file name, so any plain file in the folder may be one.)
//
// With KALVENTO_FUZZ_SEEDS=FOLDER set, the program instead writes real
// journals into FOLDER (the engine's own, taken in the middle of an
// operation: a record and its index entry rewritten, a memo written, a record
// appended) and ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/db/dbf_table.h"
#include "runtime/db/journal.h"
#include "runtime/db/ntx/ntx_file.h"
#include "runtime/runtime_error.h"
#include "runtime/value.h"

namespace fs = std::filesystem;
using kalvento::fuzz::Require;
using kalvento::rt::RuntimeError;
using kalvento::rt::Value;
using kalvento::rt::db::DbfTable;
using kalvento::rt::db::FieldInfo;
using kalvento::rt::db::JournalScope;
using kalvento::rt::db::KeySpec;
using kalvento::rt::db::NtxFile;
using kalvento::rt::db::TableJournal;

namespace {

// One fixed place, so that the journals of the seeds name the same paths as
// the runs that read them.
const std::string& Root() {
  static const std::string root = "/tmp/kalvento-journal-fuzz-" + std::to_string(::getuid());
  return root;
}
std::string Data() { return Root() + "/data"; }
std::string Table() { return Data() + "/T.DBF"; }

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Template {
  std::map<std::string, std::string> files;  // name in the data folder -> bytes
};

// The table, its memo file and index, made once by the engine.
const Template& Made() {
  static const Template made = [] {
    fs::remove_all(Root());
    fs::create_directories(Data());
    DbfTable::Create(Table(), {FieldInfo{"NAME", 'C', 10}, FieldInfo{"NR", 'N', 6},
                               FieldInfo{"NOTIZ", 'M', 10}});
    {
      auto opened = DbfTable::Open(Table(), true, false);
      DbfTable& t = *opened.table;
      for (int i = 0; i < 6; ++i) {
        std::string record = t.blankRecord();
        t.encodeField(0, Value("Name " + std::to_string(i)), &record);
        t.encodeField(1, Value(static_cast<double>(100 + i)), &record);
        t.encodeField(2, Value(std::string(static_cast<size_t>(i) * 90, 'n')), &record);
        t.appendRecord(record);
      }
      t.commit();
    }
    std::vector<kalvento::rt::db::KeyEntry> keys;
    for (uint32_t i = 0; i < 6; ++i) keys.push_back({"Name " + std::to_string(i) + "    ", i + 1});
    NtxFile::Create(Data() + "/T.NTX", "NAME", KeySpec{'C', 10, 0}, false, keys);
    Template t;
    for (const auto& entry : fs::directory_iterator(Data())) {
      t.files[entry.path().filename()] = Contents(entry.path());
    }
    t.files.erase(fs::path(TableJournal::PathFor(Table())).filename());
    return t;
  }();
  return made;
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The scratch folder afresh: the table's files, another table, a file
// outside and a link to it.
void Lay(const std::string& journal) {
  const Template& t = Made();
  fs::remove_all(Root());
  fs::create_directories(Data());
  fs::create_directories(Root() + "/outside");
  for (const auto& [name, bytes] : t.files) Put(Data() + "/" + name, bytes);
  Put(Data() + "/OTHER.DBF", t.files.at("T.DBF"));
  Put(Root() + "/outside/SECRET.DBF", t.files.at("T.DBF"));
  fs::create_symlink("../outside/SECRET.DBF", Data() + "/LINK.DBF");
  Put(TableJournal::PathFor(Table()), journal);
}

struct Seen {
  char type;  // 'f' file, 'd' folder, 'l' link, '?' other
  std::string bytes;  // a file's contents, a link's target
};

std::map<std::string, Seen> Look() {
  std::map<std::string, Seen> seen;
  for (const auto& entry : fs::recursive_directory_iterator(Root())) {
    const fs::path& p = entry.path();
    if (entry.is_symlink()) {
      seen[p] = {'l', fs::read_symlink(p)};
    } else if (entry.is_directory()) {
      seen[p] = {'d', {}};
    } else if (entry.is_regular_file()) {
      seen[p] = {'f', Contents(p)};
    } else {
      seen[p] = {'?', {}};
    }
  }
  return seen;
}

void WriteSeeds(const char* folder) {
  fs::create_directories(folder);
  int n = 0;
  auto seed = [&] { Put(fs::path(folder) / ("engine-" + std::to_string(n++)), Contents(TableJournal::PathFor(Table()))); };
  for (int step = 0; step < 3; ++step) {
    Lay("");
    fs::remove(TableJournal::PathFor(Table()));
    auto opened = DbfTable::Open(Table(), false, false);
    DbfTable& t = *opened.table;
    auto index = NtxFile::Open(Data() + "/T.NTX", {.readOnly = false, .shared = true});
    index->journalWith(*t.journal());
    JournalScope scope(t.journal());
    std::string record;
    t.readRecord(2, &record);
    if (step == 0) {
      t.encodeField(0, Value("Neu"), &record);
      t.writeRecord(2, record);
      index->remove("Name 1    ", 2);
      index->insert("Neu       ", 2);
    } else if (step == 1) {
      t.encodeField(2, Value(std::string(700, 'm')), &record);
      t.writeRecord(2, record);
      t.writeDeletedFlag(3, true);
    } else {
      t.appendRecord(record);
    }
    seed();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool seeds = [] {
    if (const char* folder = std::getenv("KALVENTO_FUZZ_SEEDS")) {
      WriteSeeds(folder);
      std::exit(0);
    }
    return false;
  }();
  (void)seeds;
  if (size > 1024 * 1024) return 0;
  Lay(std::string(reinterpret_cast<const char*>(data), size));
  const auto before = Look();
  try {
    TableJournal::Inspect(Table());
    auto opened = DbfTable::Open(Table(), false, false);
  } catch (const RuntimeError&) {
  }
  const auto after = Look();
  const std::string journal = TableJournal::PathFor(Table());
  const std::string aside = TableJournal::AsidePathFor(Table());
  for (const auto& [path, was] : before) {
    auto now = after.find(path);
    Require(now != after.end(), "no file is removed");
    if (path == journal) continue;
    Require(now->second.type == was.type, "no file changes its kind");
    if (fs::path(path).parent_path() != Data() || was.type != 'f') {
      Require(now->second.bytes == was.bytes, "nothing outside the table's folder changes");
    } else {
      Require(now->second.bytes.size() <= was.bytes.size(), "no file grows");
    }
  }
  for (const auto& [path, now] : after) {
    Require(before.count(path) == 1 || path == aside, "no file is created");
  }
  return 0;
}

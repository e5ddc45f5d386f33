// kalvento-dbf at its edge: UTF-8 on the command line and in the output, each
// table in its code page; appends that keep the named indexes; copies that
// keep every field's bytes. Run as a program, without a shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/runtime/db/db_test_util.h"

extern char** environ;

namespace kalvento::rt::db {
namespace {

using testing::TempDir;

constexpr const char* kPython = "/usr/bin/python3";

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs `program` with `args`, standard output and error each into a file.
ToolRun Spawn(const TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
  const std::string out = dir.file("run.out"), err = dir.file("run.err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  ToolRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

ToolRun Tool(const TempDir& dir, const std::vector<std::string>& args) {
  return Spawn(dir, KALVENTO_DBF_TOOL, args);
}

// A python script with the table's folder as its argument; its output.
std::string Python(const TempDir& dir, const std::string& script) {
  std::ofstream(dir.file("script.py")) << script;
  ToolRun r = Spawn(dir, kPython, {dir.file("script.py"), dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

void PatchByte(const std::string& path, long at, uint8_t byte) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.put(static_cast<char>(byte));
}

// Record `n`'s bytes (deletion flag first), found by the header's lengths.
std::string Record(const std::string& path, int n) {
  const std::string all = ReadAll(path);
  auto get16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(all[at]) | static_cast<uint8_t>(all[at + 1]) << 8);
  };
  const size_t header = get16(8), length = get16(10);
  return all.substr(header + static_cast<size_t>(n - 1) * length, length);
}

// A table in each code page its language byte names: a UTF-8 argument is
// stored as that code page's bytes, listed and sought in UTF-8 again; a
// character it has no byte for is refused and nothing is appended.
TEST(DbfToolText, EachTableKeepsItsCodePageTheUserSpeaksUtf8) {
  const std::string name = "J\xC3\xBCrgen Stra\xC3\x9F" "e";  // Jürgen Straße
  const struct {
    uint8_t language;
    std::string stored;
    std::string foreign;  // a character the code page has no byte for
  } cases[] = {
      {0x03, "J\xFCrgen Stra\xDF" "e", "\xCE\xB1"},     // Windows-1252; no alpha
      {0x57, "J\xFCrgen Stra\xDF" "e", "\xCE\xB1"},     // Windows-1252 too
      {0x00, "J\xFCrgen Stra\xDF" "e", "\xCE\xB1"},     // none given: the system's own
      {0x01, "J\x81rgen Stra\xE1" "e", "\xE2\x82\xAC"},  // 437; no euro sign
      {0x02, "J\x81rgen Stra\xE1" "e", "\xE2\x82\xAC"},  // 850; no euro sign
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("language byte " + std::to_string(c.language));
    TempDir dir;
    const std::string t = dir.file("t.dbf");
    ASSERT_EQ(Tool(dir, {"create", t, "NAME:C:16"}).status, 0);
    EXPECT_EQ(static_cast<uint8_t>(ReadAll(t)[29]), 0x03);
    PatchByte(t, 29, c.language);

    ToolRun appended = Tool(dir, {"append", t, "NAME=" + name});
    ASSERT_EQ(appended.status, 0) << appended.err;
    EXPECT_EQ(Record(t, 1), " " + c.stored + std::string(16 - c.stored.size(), ' '));
    EXPECT_EQ(Tool(dir, {"list", t}).out, "NAME\n" + name + "\n");
    EXPECT_EQ(Tool(dir, {"list", t, "--raw"}).out, "NAME\n" + c.stored + "\n");
    ASSERT_EQ(Tool(dir, {"index", t, dir.file("name.ntx"), "NAME"}).status, 0);
    EXPECT_EQ(Tool(dir, {"seek", t, dir.file("name.ntx"), "J\xC3\xBCrgen"}).out,
              "NAME\n" + name + "\n");

    ToolRun refused = Tool(dir, {"append", t, "NAME=5 " + c.foreign});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("Zeichen \"" + c.foreign + "\""), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("kein Satz angehängt"), std::string::npos) << refused.err;
    EXPECT_EQ(Tool(dir, {"list", t}).out, "NAME\n" + name + "\n");
  }
}

// Another program's reading of the same bytes: python's dbfread picks the
// code page by the language byte as this tool does, and this tool reads what
// python's dbf writes in code page 850.
TEST(DbfToolText, PythonReadsAndWritesTheSameCodePages) {
  TempDir dir;
  Python(dir, R"(
import sys, dbf
t = dbf.Table(sys.argv[1] + '/oem.dbf', 'name C(12)', dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('Grüße Øre',))
t.close()
)");
  const std::string t = dir.file("oem.dbf");
  ASSERT_EQ(static_cast<uint8_t>(ReadAll(t)[29]), 0x02);
  ASSERT_EQ(Tool(dir, {"append", t, "NAME=Mühle ½"}).status, 0);
  EXPECT_EQ(Tool(dir, {"list", t}).out, "NAME\nGrüße Øre\nMühle ½\n");
  EXPECT_EQ(Python(dir, R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1] + '/oem.dbf'): print(r['NAME'])
)"),
            "Grüße Øre\nMühle ½\n");
}

// kunden.dbf with a unique index on NR and one on UPPER(NAME), both kept by
// an append that names them; an append that does not name them says so.
TEST(DbfToolText, AppendKeepsTheIndexesItIsGivenAndNamesTheOthers) {
  TempDir dir;
  const std::string t = dir.file("kunden.dbf");
  const std::string knr = dir.file("knr.ntx"), kname = dir.file("kname.ntx");
  ASSERT_EQ(Tool(dir, {"create", t, "NR:C:6,NAME:C:20"}).status, 0);
  ASSERT_EQ(Tool(dir, {"append", t, "NR=000001", "NAME=Müller"}).status, 0);
  ASSERT_EQ(Tool(dir, {"append", t, "NR=000002", "NAME=Adler"}).status, 0);
  ASSERT_EQ(Tool(dir, {"index", t, knr, "NR", "--unique"}).status, 0);
  ASSERT_EQ(Tool(dir, {"index", t, kname, "UPPER(NAME)"}).status, 0);
  // An index of another table in the same folder: not this table's business.
  ASSERT_EQ(Tool(dir, {"create", dir.file("orte.dbf"), "ORT:C:10"}).status, 0);
  ASSERT_EQ(Tool(dir, {"index", dir.file("orte.dbf"), dir.file("ort.ntx"), "ORT"}).status, 0);

  ToolRun duplicate = Tool(dir, {"append", t, "--index", knr, kname, "NR=000001", "NAME=Zweiter"});
  EXPECT_EQ(duplicate.status, 2);
  EXPECT_EQ(duplicate.err, "kalvento-dbf: Schlüssel NR ist im eindeutigen Index " + knr +
                               " schon vergeben (Satz 1), kein Satz angehängt: \"000001\"\n");

  ToolRun kept = Tool(dir, {"append", t, "--index", knr, kname, "NR=000003", "NAME=Zander"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, t + ": Satz 3 angehängt, 2 Indexe nachgeführt\n");
  EXPECT_EQ(kept.err, "");
  ToolRun checked = Tool(dir, {"check", t, knr, kname});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(Tool(dir, {"list", t, "--index", kname}).out,
            "NR,NAME\n000002,Adler\n000001,Müller\n000003,Zander\n");

  ToolRun one = Tool(dir, {"append", t, "--index", knr, "NR=000004", "NAME=Bauer"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, t + ": Satz 4 angehängt, 1 Index nachgeführt\n");
  EXPECT_EQ(one.err, "Hinweis: " + kname + " nicht nachgeführt, der neue Satz fehlt darin " +
                         "(append mit --index " + kname + ", oder reindex)\n");
  EXPECT_EQ(Tool(dir, {"check", t, knr}).status, 0);
  EXPECT_EQ(Tool(dir, {"check", t, kname}).status, 1);
}

// python's dbf writes logicals not yet set as "?" and numbers and dates left
// out as blanks; a copy file to file, and into the database and out again,
// reads the same to dbfread field by field, with its bytes and language byte.
TEST(DbfToolText, ACopyKeepsEveryFieldAsPythonWroteIt) {
  testing::StoreDir db(testing::Store::kDatabase);  // drive T: keeps its tables there
  TempDir dir;
  Python(dir, R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1] + '/quelle.dbf', 'name C(10); n N(6,2); ok L; tag D; notiz M',
              dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('Jörg', 1.5, True, datetime.date(2024, 1, 31), 'eine Notiz'))
t.append(('offen', None, None, None, ''))
t.append(('falsch', -2, False, None, 'ß'))
dbf.delete(t[2])
t.close()
)");
  const std::string source = dir.file("quelle.dbf");
  const std::string direct = dir.file("direkt.dbf"), back = dir.file("zurueck.dbf");
  // Record 2: name at 1, number at 11, logical at 17, date at 18.
  ASSERT_EQ(Record(source, 2).substr(11, 7), "      ?");
  ToolRun r = Tool(dir, {"copy", source, direct});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Tool(dir, {"copy", source, "T:\\QUELLE"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Tool(dir, {"copy", "T:\\QUELLE", back});
  ASSERT_EQ(r.status, 0) << r.err;

  // An empty memo is read as such, whether it has a block of its own (as
  // python writes it) or none (as a copy writes it).
  const std::string read = R"(
import sys, dbfread
def values(r): return [('' if k == 'NOTIZ' and v is None else v) for k, v in r.items()]
for name in ('quelle', 'direkt', 'zurueck'):
    t = dbfread.DBF(sys.argv[1] + '/' + name + '.dbf', load=True)
    for r in t.records: print(name, 'ok', values(r))
    for r in t.deleted: print(name, 'deleted', values(r))
)";
  std::istringstream lines(Python(dir, read));
  std::map<std::string, std::vector<std::string>> tables;
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    tables[line.substr(0, space)].push_back(line.substr(space + 1));
  }
  const std::vector<std::string> expected = {
      "ok [\'Jörg\', 1.5, True, datetime.date(2024, 1, 31), \'eine Notiz\']",
      "ok [\'offen\', None, None, None, \'\']",
      "deleted [\'falsch\', -2.0, False, None, \'ß\']",
  };
  EXPECT_EQ(tables["quelle"], expected);
  EXPECT_EQ(tables["direkt"], expected);
  EXPECT_EQ(tables["zurueck"], expected);

  // The "?" itself, and the code page: kept file to file; Windows-1252 after
  // the database, whose texts are that.
  for (int n : {1, 2, 3}) EXPECT_EQ(Record(direct, n).substr(0, 26), Record(source, n).substr(0, 26));
  EXPECT_EQ(Record(back, 2).substr(11, 15), "      ?        ");  // blank number, unset, no date
  EXPECT_EQ(Record(back, 1).substr(0, 11), " J\xF6rg      ");
  EXPECT_EQ(static_cast<uint8_t>(ReadAll(direct)[29]), 0x02);
  EXPECT_EQ(static_cast<uint8_t>(ReadAll(back)[29]), 0x03);
}

}  // namespace
}  // namespace kalvento::rt::db

// kalvento-render as a person runs it: a folder for the pictures, perhaps a
// desktop size.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace kalvento {
namespace {

namespace fs = std::filesystem;

// Collects the names of the entries directly inside folder, sorted by the set, so a comparison
// catches any extra file.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(RenderExeTest, AMissingFolderIsMadeAndGetsTheThreePicturesOnly) {
  testing::TempDir root;
  ::setenv("XDG_RUNTIME_DIR", root.path().c_str(), 1);  // Qt's own remark on a missing one
  const std::string out = root.file("bilder/neu");
  // The output folder lies two levels below the root and does not exist yet; the run must create
  // it.
  testing::ProcessResult result =
      testing::RunProcess(KALVENTO_RENDER_EXE, {out, "800", "600"}, root.path().string());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");  // no word from the platform either
  EXPECT_EQ(Names(out), (std::set<std::string>{"closing.png", "editor.png", "message.png"}));
  EXPECT_EQ(QImage(QString::fromStdString(out + "/editor.png")).size(), QSize(800, 600));
  // closing.png comes out 400 by 400 while editor.png follows the requested 800 by 600.
  EXPECT_EQ(QImage(QString::fromStdString(out + "/closing.png")).size(), QSize(400, 400));
}

TEST(RenderExeTest, OnASmallDesktopTheTextStartsBelowTheTitleBar) {
  testing::TempDir root;
  const std::string out = root.file("klein");
  ASSERT_EQ(testing::RunProcess(KALVENTO_RENDER_EXE, {out, "640", "480"}, root.path().string())
                .exitStatus,
            0);
  for (const char* name : {"editor.png", "message.png", "closing.png"}) {
    QImage picture(QString::fromStdString(out + "/" + name));
    ASSERT_FALSE(picture.isNull()) << name;
    // The rows under the title bar (19 pixels and a frame of 3): the window's
    // own background across, the text view starts lower.
    for (int y : {22, 23}) {
      // The middle pixel of rows 22 and 23 must equal the one at x = 5, the window background, so
      // at 640 by 480 the text view has not begun by row 23.
      EXPECT_EQ(picture.pixel(picture.width() / 2, y), picture.pixel(5, y)) << name << " row " << y;
    }
  }
}

TEST(RenderExeTest, WrongSizesAndAFolderThatCannotBeMadeAreRefusedWithTheReason) {
  testing::TempDir root;
  std::ofstream(root.file("datei")) << "kein Ordner";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // Size errors exit 2 and quote both arguments as given; a folder that cannot be made exits 1
  // with the system's reason in brackets; a lone folder argument carries no sizes.
  const Case cases[] = {
      {{root.file("a"), "breit", "768"}, 2,
       "FEHLER: Breite und Höhe sind ganze Zahlen von 320 bis 10000 (Pixel), nicht \"breit\" "
       "\"768\"\n"},
      {{root.file("a"), "1024", "768px"}, 2,
       "FEHLER: Breite und Höhe sind ganze Zahlen von 320 bis 10000 (Pixel), nicht \"1024\" "
       "\"768px\"\n"},
      {{root.file("a"), "0", "0"}, 2,
       "FEHLER: Breite und Höhe sind ganze Zahlen von 320 bis 10000 (Pixel), nicht \"0\" \"0\"\n"},
      {{root.file("datei/bilder")}, 1,
       "FEHLER: Ordner " + root.file("datei/bilder") + " kann nicht angelegt werden: Ein Teil des Weges ist eine Datei, kein Ordner. (Not a directory)\n"},
      {{root.file("datei")}, 1,
       "FEHLER: Ordner " + root.file("datei") + " kann nicht angelegt werden: Ein Teil des Weges ist eine Datei, kein Ordner. (Not a directory)\n"},
  };
  for (const Case& c : cases) {
    testing::ProcessResult result = testing::RunProcess(KALVENTO_RENDER_EXE, c.args, root.path().string());
    EXPECT_EQ(result.exitStatus, c.status) << c.args[0];
    EXPECT_EQ(result.standardError, c.says);
  }
  // None of the size errors made folder a, so sizes are checked before any folder is created.
  EXPECT_FALSE(fs::exists(root.file("a")));
}

}  // namespace
}  // namespace kalvento

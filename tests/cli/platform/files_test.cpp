// Files examined one after another, their folder held: each as ExamineFile
// examines it, whichever folder came before.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mp3_fixture.h"

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;

TEST(FileExaminer, EachFileAsExamineFileHasIt) {
  fixture::TempDir dir;
  fs::create_directories(dir.File("a/sub"));
  fs::create_directories(dir.File("b"));
  fixture::WriteBytes(dir.File("a/one.mp3"), fixture::Bytes(10, 1));
  fixture::WriteBytes(dir.File("a/two.mp3"), fixture::Bytes(20, 2));
  fixture::WriteBytes(dir.File("b/one.mp3"), fixture::Bytes(30, 3));
  std::vector<fs::path> paths = {
      dir.File("a/one.mp3"), dir.File("a/two.mp3"),    dir.File("b/one.mp3"),
      dir.File("a/one.mp3"), dir.File("a/sub"),        dir.File("a/missing.mp3"),
      dir.File("b/one.mp3"), dir.File("gone/one.mp3"), dir.File("a/sub/"),
      dir.File("a/two.mp3"), dir.File("b/one.mp3/x"),  dir.File("a/one.mp3"),
  };
  // A link to a file is followed, as the run opens it.
  std::error_code linked;
  fs::create_symlink(dir.File("b/one.mp3"), dir.File("a/link.mp3"), linked);
  if (!linked) paths.push_back(dir.File("a/link.mp3"));
  FileExaminer examiner;
  for (const fs::path& path : paths) {
    const tolvanex::InputFacts want = ExamineFile(path.native());
    const tolvanex::InputFacts got = examiner.Examine(path.native());
    EXPECT_EQ(got.examined, want.examined) << path;
    EXPECT_EQ(got.size, want.size) << path;
    EXPECT_EQ(got.modifiedSeconds, want.modifiedSeconds) << path;
    EXPECT_EQ(got.modifiedNanoseconds, want.modifiedNanoseconds) << path;
  }
  // The files that are there were examined.
  EXPECT_TRUE(examiner.Examine(dir.File("b/one.mp3").native()).examined);
  EXPECT_EQ(examiner.Examine(dir.File("a/two.mp3").native()).size, 20u);
  // A file that comes after its folder was opened is found in it.
  fixture::WriteBytes(dir.File("a/three.mp3"), fixture::Bytes(40, 4));
  EXPECT_EQ(examiner.Examine(dir.File("a/three.mp3").native()).size, 40u);
}

}  // namespace
}  // namespace tolvanex_cli

// The batch plan where POSIX file systems differ: symbolic links, and names
// that differ in letter case only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/clashes.h"
#include "batch/plan.h"
#include "batch/walk.h"
#include "mp3_fixture.h"
#include "plan_support.h"
#include "text/strings.h"

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;
using batch_test::Inputs;
using batch_test::Options;
using batch_test::Shown;

TEST(BatchPlan, LinksToFoldersAreNeverFollowedLinksToFilesAreTaken) {
  fixture::TempDir dir;
  const fs::path music = dir.File("music");
  fs::create_directories(music / "rock");
  fs::create_directories(dir.File("other"));
  fixture::WriteBytes(music / "rock" / "a.mp3", {});
  fixture::WriteBytes(dir.File("other/linked.mp3"), {});
  fs::create_directory_symlink("..", music / "rock" / "loop");
  fs::create_directory_symlink("rock", music / "folder.mp3");
  fs::create_symlink("../other/linked.mp3", music / "rock" / "link.mp3");
  const fs::path out = dir.File("out");
  const Plan plan = MakePlan(Options(out, {music}), nullptr);
  EXPECT_EQ(Inputs(plan), Shown({{music / "rock" / "a.mp3", out / "rock" / "a.mp3.txt"},
                                 {music / "rock" / "link.mp3", out / "rock" / "link.mp3.txt"}}));
  ASSERT_EQ(plan.entries.size(), 2u);
  EXPECT_TRUE(plan.entries[1].isLink);
  EXPECT_TRUE(Clashes(plan).empty());
}

// A PATH's own links are followed to where they lead: a link to a folder
// inside another PATH, or a file PATH through one, is one input. A file
// PATH that is a link is the link's entry, as the walk takes it, not its
// target's.
TEST(BatchPlan, PathsThroughLinksInsideOtherPathsAreTakenOnce) {
  fixture::TempDir dir;
  fs::create_directories(dir.File("music/Various"));
  for (const char* file : {"music/a.mp3", "music/Various/v1.mp3", "music/Various/v2.mp3"})
    fixture::WriteBytes(dir.File(file), {});
  fs::create_directory_symlink("music/Various", dir.File("alias"));
  fs::create_directory_symlink("music", dir.File("library"));
  fs::create_symlink("a.mp3", dir.File("music/link.mp3"));
  fs::create_symlink("music/a.mp3", dir.File("lone.mp3"));
  const std::vector<std::string> music = {"music/Various/v1.mp3", "music/Various/v2.mp3",
                                          "music/a.mp3", "music/link.mp3"};
  const struct {
    std::vector<std::string> paths;
    std::vector<std::string> inputs;
  } cases[] = {
      {{"music", "alias"}, music},
      {{"alias", "music"}, {"alias/v1.mp3", "alias/v2.mp3", "music/a.mp3", "music/link.mp3"}},
      {{"library", "music"},
       {"library/Various/v1.mp3", "library/Various/v2.mp3", "library/a.mp3", "library/link.mp3"}},
      {{"music", "alias/v1.mp3", "library/a.mp3", "library/link.mp3"}, music},
      {{"alias/v1.mp3", "music/Various/v1.mp3", "alias"}, {"alias/v1.mp3", "alias/v2.mp3"}},
      {{"lone.mp3", "music/a.mp3"}, {"lone.mp3", "music/a.mp3"}},
  };
  for (const auto& c : cases) {
    const Plan plan = batch_test::PlanBelow(dir.Path(), c.paths);
    EXPECT_EQ(batch_test::ShownInputs(plan), batch_test::ShownBelow(dir.Path(), c.inputs))
        << testing::PrintToString(c.paths);
    EXPECT_TRUE(Clashes(plan).empty()) << testing::PrintToString(c.paths);
  }
}

// Without reports, an index reached through links is still no input: through
// a link to the library's folder, a link to one of its files, or an input
// that is a link to the index.
TEST(BatchPlan, AnIndexOnlyRunsIndexThroughLinksClashes) {
  fixture::TempDir dir;
  fs::create_directories(dir.File("lib/sub"));
  fixture::WriteBytes(dir.File("lib/sub/song.mp3"), {});
  fixture::WriteBytes(dir.File("data.jsonl"), {});
  fs::create_directory_symlink("lib", dir.File("alias"));
  fs::create_symlink("lib/sub/song.mp3", dir.File("index.jsonl"));
  fs::create_symlink("../data.jsonl", dir.File("lib/link.mp3"));
  for (const fs::path& index :
       {dir.File("alias/sub/song.mp3"), dir.File("index.jsonl"), dir.File("data.jsonl")}) {
    PlanRequest options = Options(fs::path(), {dir.File("lib")});
    options.index = batch_test::Argument(index);
    EXPECT_EQ(Clashes(MakePlan(options, nullptr)).size(), 1u) << batch_test::Argument(index);
  }
}

// A case-sensitive file system keeps X.mp3 and x.mp3, and their reports, apart.
TEST(BatchPlan, NamesThatDifferInCaseAreDifferentFiles) {
  fixture::TempDir dir;
  for (const char* file : {"a/X.mp3", "b/x.mp3", "a/\xc3\x84.mp3", "b/\xc3\xa4.mp3"}) {
    fs::create_directories(dir.File(file).parent_path());
    fixture::WriteBytes(dir.File(file), {});
  }
  EXPECT_TRUE(Clashes(MakePlan(Options(dir.File("out"),
                                       {dir.File("a/X.mp3"), dir.File("b/x.mp3"),
                                        dir.File("a/\xc3\x84.mp3"), dir.File("b/\xc3\xa4.mp3")}),
                               nullptr))
                  .empty());
}

// A folder that cannot be listed is told, and the rest of the walk goes on.
TEST(BatchPlan, UnreadableFoldersAreTold) {
  fixture::TempDir dir;
  fs::create_directories(dir.File("music/locked"));
  fs::create_directories(dir.File("music/open"));
  fixture::WriteBytes(dir.File("music/open/a.mp3"), {});
  fs::permissions(dir.File("music/locked"), fs::perms::none);
  std::error_code error;
  fs::directory_iterator probe(dir.File("music/locked"), error);
  const bool rootReadsAnything = !error;
  const Plan plan = MakePlan(Options(dir.File("out"), {dir.File("music")}), nullptr);
  fs::permissions(dir.File("music/locked"), fs::perms::owner_all);
  EXPECT_EQ(plan.entries.size(), 1u);
  if (rootReadsAnything) GTEST_SKIP() << "root reads folders without permission";
  ASSERT_EQ(plan.unreadable.size(), 1u);
  const std::string start =
      Join({"cannot read folder '", ShownPath(dir.File("music/locked").native()), "': "});
  EXPECT_EQ(plan.unreadable[0].rfind(start, 0), 0u) << plan.unreadable[0];
}

}  // namespace
}  // namespace tolvanex_cli

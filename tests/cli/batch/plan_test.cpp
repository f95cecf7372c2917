// The batch plan: which inputs a run takes, in which order, the report of
// each, and the clashes that stop a run before anything is written.
#include "batch/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "batch/clashes.h"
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

TEST(BatchPlan, FoldersAreWalkedInByteOrderAndOtherPathsTakenAsGiven) {
  fixture::TempDir dir;
  const fs::path music = dir.File("music");
  for (const char* folder : {"rock/old", "jazz", "Zeta", "empty"})
    fs::create_directories(music / folder);
  for (const char* file : {"rock/a.mp3", "rock/old/B.MP3", "rock/a.mp3.bak", "jazz/x.Mp3",
                           "jazz/list.txt", "Zeta/z.mp3", "rock/mp3"}) {
    fixture::WriteBytes(music / file, {});
  }
  fixture::WriteBytes(dir.File("single.mp3"), {});
  const fs::path out = dir.File("out");
  const Plan plan =
      MakePlan(Options(out, {music, dir.File("single.mp3"), dir.File("missing.mp3")}), nullptr);

  // Upper case sorts before lower case: the order of the paths' bytes.
  const std::vector<std::pair<fs::path, fs::path>> expected = {
      {music / "Zeta" / "z.mp3", out / "Zeta" / "z.mp3.txt"},
      {music / "jazz" / "x.Mp3", out / "jazz" / "x.Mp3.txt"},
      {music / "rock" / "a.mp3", out / "rock" / "a.mp3.txt"},
      {music / "rock" / "old" / "B.MP3", out / "rock" / "old" / "B.MP3.txt"},
      {dir.File("single.mp3"), out / "single.mp3.txt"},
      {dir.File("missing.mp3"), out / "missing.mp3.txt"},
  };
  EXPECT_EQ(Inputs(plan), Shown(expected));
  EXPECT_FALSE(plan.stopped);
  EXPECT_TRUE(plan.unreadable.empty());
  EXPECT_TRUE(Clashes(plan).empty());
  // An update finds each input's old record by the hash of its shown path.
  // A folder PATH with its own separator at the end too.
  const Plan slashed =
      MakePlan(Options(out, {batch_test::Argument(music) + "/", dir.File("single.mp3")}), nullptr);
  for (const Plan* p : {&plan, &slashed}) {
    std::string room;
    for (std::size_t i = 0; i < p->entries.size(); ++i) {
      const std::string shown = ShownPath(InputPath(*p, i));
      EXPECT_EQ(InputShownHash(*p, i, room), ShownHash(shown)) << shown;
      EXPECT_TRUE(InputShownAs(*p, i, shown, room)) << shown;
    }
  }
}

TEST(BatchPlan, ClashesAreToldInTheOrderOfTheRun) {
  fixture::TempDir dir;
  for (const char* file :
       {"x/song.mp3", "y/song.mp3", "z/song.mp3", "x/song.mp3.txt", "x/other.mp3"}) {
    fs::create_directories(dir.File(file).parent_path());
    fixture::WriteBytes(dir.File(file), {});
  }
  const auto shown = [&dir](const char* name) { return ShownPath(dir.File(name).native()); };
  // Three inputs with one report.
  const Plan same =
      MakePlan(Options(dir.File("out"),
                       {dir.File("x/song.mp3"), dir.File("y/song.mp3"), dir.File("z/song.mp3")}),
               nullptr);
  const std::string report = ShownPath((dir.File("out") / "song.mp3.txt").native());
  EXPECT_EQ(Clashes(same), (std::vector<std::string>{
                               Join({"'", shown("x/song.mp3"), "' and '", shown("y/song.mp3"),
                                     "' would both be reported in '", report, "'"}),
                               Join({"'", shown("x/song.mp3"), "' and '", shown("z/song.mp3"),
                                     "' would both be reported in '", report, "'"})}));
  // A report that would be another input, by another spelling of its folder.
  const Plan onto = MakePlan(
      Options(dir.File("x") / ".", {dir.File("x/song.mp3"), dir.File("x/song.mp3.txt")}), nullptr);
  EXPECT_EQ(Clashes(onto), (std::vector<std::string>{Join({"the report on '", shown("x/song.mp3"),
                                                           "' would overwrite the input '",
                                                           shown("x/song.mp3.txt"), "'"})}));
  // Different names, different reports.
  EXPECT_TRUE(
      Clashes(MakePlan(Options(dir.File("out"), {dir.File("x/song.mp3"), dir.File("x/other.mp3")}),
                       nullptr))
          .empty());
}

// Without reports only an input of the index's own name can be the index:
// the inputs of a large library are looked through in parts at once, and
// an input at either end of a part is found.
TEST(BatchPlan, AnIndexOverAnyInputOfALargeLibraryClashes) {
  fixture::TempDir dir;
  Plan plan;
  plan.bases = {dir.Path().native()};
  plan.openBases = plan.bases;
  plan.folders = {NativePath()};
  constexpr std::size_t kCount = 50000;  // three parts: 16,666 and 33,333 begin two
  for (std::size_t i = 0; i < kCount; ++i) {
    const NativePath name = fs::path(std::to_string(i) + ".mp3").native();
    const NativeView kept = plan.arena.Add({}, name);
    plan.entries.push_back({kept.data(), static_cast<std::uint32_t>(kept.size()), 0, 0, false});
  }
  for (const std::size_t k : {std::size_t{0}, std::size_t{16665}, std::size_t{16666},
                              std::size_t{33332}, std::size_t{33333}, kCount - 1}) {
    plan.index = (dir.Path() / (std::to_string(k) + ".mp3")).native();
    EXPECT_EQ(Clashes(plan, 8),
              (std::vector<std::string>{
                  Join({"the index '", ShownPath(plan.index), "' would overwrite the input '",
                        ShownPath(InputPath(plan, k)), "'"})}))
        << k;
  }
  plan.index = (dir.Path() / "index.jsonl").native();
  EXPECT_TRUE(Clashes(plan, 8).empty());
}

// The index is written after the reports: it may be neither an input nor a report.
TEST(BatchPlan, AnIndexOverAnInputOrAReportClashes) {
  fixture::TempDir dir;
  fs::create_directories(dir.File("x"));
  fixture::WriteBytes(dir.File("x/song.mp3"), {});
  const auto plan = [&dir](const fs::path& index) {
    PlanRequest options = Options(dir.File("out"), {dir.File("x/song.mp3")});
    options.index = batch_test::Argument(index);
    return MakePlan(options, nullptr);
  };
  const std::string input = ShownPath(dir.File("x/song.mp3").native());
  EXPECT_EQ(Clashes(plan(dir.File("x") / ".." / "x" / "song.mp3")),
            (std::vector<std::string>{
                Join({"the index '", ShownPath((dir.File("x") / ".." / "x" / "song.mp3").native()),
                      "' would overwrite the input '", input, "'"})}));
  EXPECT_EQ(Clashes(plan(dir.File("out") / "song.mp3.txt")),
            (std::vector<std::string>{
                Join({"the index '", ShownPath((dir.File("out") / "song.mp3.txt").native()),
                      "' would overwrite the report on '", input, "'"})}));
  EXPECT_TRUE(Clashes(plan(dir.File("index.jsonl"))).empty());

  // The overview page likewise, and it is not the index either.
  const auto page = [&dir](const fs::path& overview, const fs::path& index) {
    PlanRequest options = Options(dir.File("out"), {dir.File("x/song.mp3")});
    options.overview = batch_test::Argument(overview);
    options.index = batch_test::Argument(index);
    return MakePlan(options, nullptr);
  };
  EXPECT_EQ(Clashes(page(dir.File("x/song.mp3"), dir.File("i.jsonl"))),
            (std::vector<std::string>{
                Join({"the overview '", input, "' would overwrite the input '", input, "'"})}));
  EXPECT_EQ(Clashes(page(dir.File("out/song.mp3.txt"), dir.File("i.jsonl"))).size(), 1u);
  EXPECT_EQ(Clashes(page(dir.File("i.jsonl"), dir.File("./i.jsonl"))),
            (std::vector<std::string>{Join({"the index and the overview would be one file, '",
                                            ShownPath(dir.File("i.jsonl").native()), "'"})}));
  EXPECT_TRUE(Clashes(page(dir.File("page.html"), dir.File("i.jsonl"))).empty());
}

// Without reports, the index still may not be an input found in a folder,
// however its path is written; any other name in the library may be it.
TEST(BatchPlan, AnIndexOnlyRunsIndexOverAnInputClashes) {
  fixture::TempDir dir;
  fs::create_directories(dir.File("lib/sub"));
  fixture::WriteBytes(dir.File("lib/sub/song.mp3"), {});
  fixture::WriteBytes(dir.File("lib/other.mp3"), {});
  const struct {
    fs::path index;
    std::size_t clashes;
  } cases[] = {
      {dir.File("lib/sub/song.mp3"), 1}, {dir.File("lib") / "sub" / ".." / "sub" / "song.mp3", 1},
      {dir.File("lib/other.mp3"), 1},    {dir.File("lib/sub/other.mp3"), 0},
      {dir.File("lib/index.jsonl"), 0},
  };
  for (const auto& c : cases) {
    PlanRequest options = Options(fs::path(), {dir.File("lib")});
    options.index = batch_test::Argument(c.index);
    const std::vector<std::string> clashes = Clashes(MakePlan(options, nullptr));
    ASSERT_EQ(clashes.size(), c.clashes) << batch_test::Argument(c.index);
    if (c.clashes > 0) {
      EXPECT_NE(clashes[0].find("' would overwrite the input '"), std::string::npos) << clashes[0];
    }
  }
}

// A PATH inside another, or the same entry by two spellings, is one input,
// where the order of the run first reaches it; hard links under two names
// are two entries, and so is a folder of the same name elsewhere.
TEST(BatchPlan, OverlappingPathsTakeEachEntryOnce) {
  fixture::TempDir dir;
  for (const char* folder : {"music/Rock", "music/Various/CD2", "other/music", "hard"})
    fs::create_directories(dir.File(folder));
  for (const char* file :
       {"music/a.mp3", "music/Rock/r.mp3", "music/Various/v1.mp3", "music/Various/v2.mp3",
        "music/Various/CD2/w.mp3", "other/music/o.mp3", "hard/one.mp3"}) {
    fixture::WriteBytes(dir.File(file), {});
  }
  fs::create_hard_link(dir.File("hard/one.mp3"), dir.File("hard/two.mp3"));
  const std::vector<std::string> music = {"music/Rock/r.mp3", "music/Various/CD2/w.mp3",
                                          "music/Various/v1.mp3", "music/Various/v2.mp3",
                                          "music/a.mp3"};
  const auto with = [](std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  };
  const struct {
    std::vector<std::string> paths;
    std::vector<std::string> inputs;
  } cases[] = {
      {{"music", "music/Various"}, music},
      {{"music", "music/Various/CD2", "music/Rock/r.mp3"}, music},
      {{"music/Various", "music"},
       {"music/Various/CD2/w.mp3", "music/Various/v1.mp3", "music/Various/v2.mp3",
        "music/Rock/r.mp3", "music/a.mp3"}},
      {{"music/Various/CD2", "music/Various/v2.mp3", "music"},
       {"music/Various/CD2/w.mp3", "music/Various/v2.mp3", "music/Rock/r.mp3",
        "music/Various/v1.mp3", "music/a.mp3"}},
      {{"music", "music"}, music},
      {{"music", "music/Various/../../music/."}, music},
      {{"music/a.mp3", "music"}, with({"music/a.mp3"}, {music.begin(), music.end() - 1})},
      {{"music", "music/a.mp3", "music/Rock/../a.mp3"}, music},
      {{"music/a.mp3", "music/a.mp3", "music/./a.mp3"}, {"music/a.mp3"}},
      {{"music/gone.mp3", "music/gone.mp3", "none/x.mp3", "none/../none/x.mp3"},
       {"music/gone.mp3", "none/x.mp3"}},
      {{"music", "music/gone.mp3"}, with(music, {"music/gone.mp3"})},
      {{"music", "other/music"}, with(music, {"other/music/o.mp3"})},
      {{"hard"}, {"hard/one.mp3", "hard/two.mp3"}},
      {{"hard/two.mp3", "hard/one.mp3", "hard"}, {"hard/two.mp3", "hard/one.mp3"}},
  };
  for (const auto& c : cases) {
    const Plan plan = batch_test::PlanBelow(dir.Path(), c.paths);
    EXPECT_EQ(batch_test::ShownInputs(plan), batch_test::ShownBelow(dir.Path(), c.inputs))
        << testing::PrintToString(c.paths);
    EXPECT_TRUE(Clashes(plan).empty()) << testing::PrintToString(c.paths);
  }
}

TEST(BatchPlan, ALargeTreeIsWalkedInByteOrderOnAnyNumberOfThreads) {
  // More folders than listings are made ahead of the walk, in three levels,
  // a file in each, names long and short.
  fixture::TempDir dir;
  std::vector<std::string> files;
  const auto add = [&](const std::string& folder, const std::string& name) {
    fs::create_directories(dir.File(folder));
    fixture::WriteBytes(dir.File(folder + "/" + name), {});
    files.push_back(folder + "/" + name);
  };
  for (int a = 0; a < 12; ++a) {
    const std::string top = "lib/Artist " + std::to_string(a * 7 % 12);
    add(top, "cover song with a long name.mp3");
    for (int b = 0; b < 8; ++b) {
      const std::string album = top + "/" + std::to_string(b) + (b % 2 == 0 ? " Live" : "");
      add(album, "t.mp3");
      for (int c = 0; c < 4; ++c)
        add(album + "/CD" + std::to_string(c), std::to_string(c) + ".mp3");
    }
  }
  // The walk meets the files in the order of their whole paths' bytes,
  // the platform's separator between the names.
  const auto bytes = [](std::string path) {
    std::replace(path.begin(), path.end(), '/', static_cast<char>(fs::path::preferred_separator));
    return path;
  };
  std::sort(files.begin(), files.end(),
            [&](const std::string& a, const std::string& b) { return bytes(a) < bytes(b); });
  const std::vector<std::string> all = batch_test::ShownBelow(dir.Path(), files);
  // A folder an earlier PATH took is left out of a later walk.
  std::vector<std::string> taken;
  std::vector<std::string> rest;
  for (const std::string& file : files) {
    (file.starts_with("lib/Artist 3/") ? taken : rest).push_back(file);
  }
  taken.insert(taken.end(), rest.begin(), rest.end());
  const std::vector<std::string> leftOut = batch_test::ShownBelow(dir.Path(), taken);
  for (const unsigned listers : {1u, 2u, 4u, 16u}) {
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(batch_test::ShownInputs(batch_test::PlanBelow(dir.Path(), {"lib"}, listers)), all)
          << listers << " listers";
      EXPECT_EQ(batch_test::ShownInputs(
                    batch_test::PlanBelow(dir.Path(), {"lib/Artist 3", "lib"}, listers)),
                leftOut)
          << listers << " listers";
    }
  }
}

int gFoldersBeforeStop = 0;
bool StopAfterSomeFolders() { return gFoldersBeforeStop-- <= 0; }

TEST(BatchPlan, AStopEndsTheWalkWithThePlanMarkedIncomplete) {
  fixture::TempDir dir;
  for (int i = 0; i < 20; ++i) {
    fs::create_directories(dir.File("music/" + std::to_string(i)));
    fixture::WriteBytes(dir.File("music/" + std::to_string(i) + "/a.mp3"), {});
  }
  // Listers left with folders queued and listed ahead when the walk stops.
  for (const unsigned listers : {1u, 16u}) {
    gFoldersBeforeStop = 3;
    const Plan stopped =
        MakePlan(Options(dir.File("out"), {dir.File("music"), dir.File("single.mp3")}),
                 StopAfterSomeFolders, listers);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.entries.empty()) << "a folder cut short gives none of its files";

    gFoldersBeforeStop = 1000;
    const Plan whole =
        MakePlan(Options(dir.File("out"), {dir.File("music")}), StopAfterSomeFolders, listers);
    EXPECT_FALSE(whole.stopped);
    EXPECT_EQ(whole.entries.size(), 20u);
  }
}

}  // namespace
}  // namespace tolvanex_cli

// The batch plan where Windows differs: letter case, which the file system
// ignores, non-ASCII letters included.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/clashes.h"
#include "batch/plan.h"
#include "batch/walk.h"
#include "mp3_fixture.h"
#include "plan_support.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;
using batch_test::Options;

bool OrdinalEqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Two inputs whose names differ in letter case only would share one report:
// the run is refused before anything is written.
TEST(BatchPlan, NamesThatDifferInCaseClashAsTheFileSystemFoldsThem) {
  struct Case {
    const char8_t* first;
    const char8_t* second;
    bool clash;
  };
  const Case cases[] = {
      {u8"X.mp3", u8"x.mp3", true},           {u8"\u00c4.mp3", u8"\u00e4.mp3", true},  // Ä ä
      {u8"\u03a3.mp3", u8"\u03c3.mp3", true},                                          // Σ σ
      {u8"\u0416.mp3", u8"\u0436.mp3", true},                                          // Ж ж
      {u8"\u00e9.mp3", u8"e.mp3", false},                                              // é e
  };
  for (const Case& c : cases) {
    fixture::TempDir dir;
    const fs::path first = dir.File("a") / fs::path(c.first);
    const fs::path second = dir.File("b") / fs::path(c.second);
    fs::create_directories(first.parent_path());
    fs::create_directories(second.parent_path());
    fixture::WriteBytes(first, {});
    fixture::WriteBytes(second, {});
    const std::vector<std::string> clashes =
        Clashes(MakePlan(Options(dir.File("out"), {first, second}), nullptr));
    EXPECT_EQ(clashes.size(), c.clash ? 1u : 0u) << batch_test::Argument(first.filename());
  }
}

// A folder or file PATH spelt in another letter case is the same entry: the
// file system's own names find it inside another PATH, and it is one input.
TEST(BatchPlan, PathsInAnotherCaseInsideOtherPathsAreTakenOnce) {
  fixture::TempDir dir;
  fs::create_directories(dir.File("music/Various"));
  for (const char* file : {"music/a.mp3", "music/Various/v1.mp3", "music/Various/v2.mp3"})
    fixture::WriteBytes(dir.File(file), {});
  const std::vector<std::string> music = {"music/Various/v1.mp3", "music/Various/v2.mp3",
                                          "music/a.mp3"};
  const struct {
    std::vector<std::string> paths;
    std::vector<std::string> inputs;
  } cases[] = {
      {{"music", "MUSIC/various"}, music},
      {{"MUSIC/various", "music"}, {"MUSIC/various/v1.mp3", "MUSIC/various/v2.mp3", "music/a.mp3"}},
      {{"music", "Music/A.MP3", "MUSIC/VARIOUS/V1.mp3"}, music},
      {{"MUSIC/A.MP3", "music", "music/a.mp3"},
       {"MUSIC/A.MP3", "music/Various/v1.mp3", "music/Various/v2.mp3"}},
  };
  for (const auto& c : cases) {
    const Plan plan = batch_test::PlanBelow(dir.Path(), c.paths);
    EXPECT_EQ(batch_test::ShownInputs(plan), batch_test::ShownBelow(dir.Path(), c.inputs))
        << testing::PrintToString(c.paths);
    EXPECT_TRUE(Clashes(plan).empty()) << testing::PrintToString(c.paths);
  }
}

// The key the clash check folds names to agrees with the system's ordinal
// comparison that ignores case: each UTF-16 unit folds to a form the system
// takes for equal, and letters the system takes for equal fold alike.
TEST(NameKey, AgreesWithTheSystemsOrdinalComparison) {
  for (unsigned u = 1; u < 0x10000; ++u) {
    if (u >= 0xD800 && u < 0xE000) continue;  // surrogates pair up; alone they are no name
    const std::wstring unit(1, static_cast<wchar_t>(u));
    const std::string key = NameKey(unit);
    const std::wstring folded = fs::path(std::u8string(key.begin(), key.end())).native();
    ASSERT_TRUE(OrdinalEqualIgnoringCase(unit, folded)) << "U+" << std::hex << u;
    ASSERT_EQ(NameKey(folded), key) << "U+" << std::hex << u;
  }
  // Latin, Greek, Cyrillic and Armenian letters, pair by pair.
  for (unsigned a = 0x41; a < 0x590; ++a) {
    for (unsigned b = a + 1; b < 0x590; ++b) {
      const std::wstring first(1, static_cast<wchar_t>(a));
      const std::wstring second(1, static_cast<wchar_t>(b));
      ASSERT_EQ(OrdinalEqualIgnoringCase(first, second), NameKey(first) == NameKey(second))
          << "U+" << std::hex << a << " U+" << b;
    }
  }
}

// A name in a folder has one backslash before it, also in a drive's root,
// whose path ends in its own: \\?\D:\\x is no name Windows takes.
TEST(NameInFolder, OneBackslashBetween) {
  EXPECT_EQ(NameInFolder(Folder{-1, L"\\\\?\\D:\\"}, L"x.txt"), L"\\\\?\\D:\\x.txt");
  EXPECT_EQ(NameInFolder(Folder{-1, L"\\\\?\\D:\\music"}, L"x.txt"), L"\\\\?\\D:\\music\\x.txt");
}

}  // namespace
}  // namespace tolvanex_cli

/*
 * Checks the conversion of wide paths to the ANSI code page, and that FileNameOf gives back the
 * caller's wide path whatever the narrow form lost. Only the table of narrow forms depends on the
 * machine's code page, so it alone runs under the fixture class that can skip it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/path_conversion.h"

namespace tolvanex {
namespace {

// The narrow forms below are those of code page 1252, Western European.
class ConvertPathCp1252 : public testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the table is not compared under
  // another code page.
  void SetUp() override {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << GetACP();
  }
};

TEST_F(ConvertPathCp1252, ToTheAnsiCodePageWithBestFit) {
  struct Case {
    std::wstring wide;
    std::string narrow;
  };
  const Case cases[] = {
      {L"", ""},
      {L"C:\\music\\song.mp3", "C:\\music\\song.mp3"},
      {L"caf\u00e9.mp3", "caf\xe9.mp3"},
      // Outside the code page: the conversion's default character.
      {L"\u043f\u0435\u0441\u043d\u044f.mp3", "?????.mp3"},
      // The best-fit mapping turns letters into others: only shown, never opened.
      {L"\u0141\u00f3d\u017a.mp3",
       "L\xf3"
       "dz.mp3"},
  };
  for (const Case& c : cases) {
    NarrowPath out;
    ConvertPath(c.wide.c_str(), out);
    EXPECT_TRUE(out.Fits());
    EXPECT_EQ(std::string(out.Text()), c.narrow);
  }
}

TEST(ConvertPath, NullIsEmptyAndOpensAsEmpty) {
  NarrowPath out;
  ConvertPath(nullptr, out);
  EXPECT_TRUE(out.Fits());
  EXPECT_STREQ(out.Text(), "");
  // EXPECT_STREQ tells a null pointer from an empty string, so null has to become a real empty
  // string here.
  EXPECT_STREQ(FileNameOf(nullptr, out), L"");
}

TEST(ConvertPath, FilesOpenByTheCallersWidePath) {
  const wchar_t* wide = L"\u0141\u00f3d\u017a.mp3";
  NarrowPath out;
  ConvertPath(wide, out);
  // On two wchar_t pointers EXPECT_EQ compares addresses: the caller's own pointer must come back,
  // not an equal text.
  EXPECT_EQ(FileNameOf(wide, out), wide);
}

TEST(ConvertPath, LongPathsAreKeptWholeNeverCut) {
  for (std::size_t bytes : {199u, 200u, 1000u}) {
    const std::wstring wide(bytes, L'a');
    NarrowPath out;
    ConvertPath(wide.c_str(), out);
    EXPECT_EQ(std::string(out.Text()).size(), bytes);
    EXPECT_EQ(out.Fits(), bytes <= 199) << bytes;
    if (!out.Fits()) {
      EXPECT_STREQ(out.text, "");
    }
  }
}

}  // namespace
}  // namespace tolvanex

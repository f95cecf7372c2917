// A Windows host program as other programs are: it loads Tolvanex.dll from
// another folder than its own, finds Mp3ReportAI by name and by ordinal 1 and
// calls it through a WINAPI pointer with wide paths.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "mp3_fixture.h"

namespace {

namespace fs = std::filesystem;
using ReportFunction = std::int32_t(WINAPI*)(const wchar_t*, const wchar_t*);

fs::path ProgramFolder() {
  wchar_t name[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
  return fs::path(std::wstring(name, length)).parent_path();
}

// The build puts the DLL in the folder above this program's.
fs::path ModulePath() { return ProgramFolder().parent_path() / L"Tolvanex.dll"; }

struct Module {
  HMODULE handle = LoadLibraryW(ModulePath().c_str());
  FARPROC byName = handle != nullptr ? GetProcAddress(handle, "Mp3ReportAI") : nullptr;
  FARPROC byOrdinal = handle != nullptr ? GetProcAddress(handle, MAKEINTRESOURCEA(1)) : nullptr;
};

const Module& Loaded() {
  static const Module module;
  return module;
}

struct Call {
  std::int32_t result;
  std::string out;
};

Call Report(const fs::path& input, const fs::path& report) {
  // Through void (*)(), the generic function pointer type, as hosts cast it.
  const auto function =
      reinterpret_cast<ReportFunction>(reinterpret_cast<void (*)()>(Loaded().byName));
  testing::internal::CaptureStdout();
  const std::int32_t result = function(input.c_str(), report.c_str());
  return {result, testing::internal::GetCapturedStdout()};
}

// The folder as the console lines show it; the folders here are ASCII.
std::string Shown(const fs::path& folder, const std::string& narrowName) {
  const std::wstring wide = folder.wstring();
  return std::string(wide.begin(), wide.end()) + "\\" + narrowName;
}

std::string Success(const std::string& input, const std::string& report) {
  return "Analyzing MP3 file: " + input + "\nWriting report to: " + report +
         "\nReport generated successfully!\n";
}

TEST(Module, LoadsFromAnotherFolderWithOneExport) {
  ASSERT_NE(ProgramFolder(), ModulePath().parent_path());
  const Module& module = Loaded();
  ASSERT_NE(module.handle, nullptr) << "LoadLibraryW failed: error " << GetLastError();
  ASSERT_NE(module.byName, nullptr);
  EXPECT_EQ(module.byName, module.byOrdinal);
  EXPECT_EQ(GetProcAddress(module.handle, MAKEINTRESOURCEA(2)), nullptr);
}

// Names in and outside code page 1252, each shown in its narrow form.
TEST(Module, ReportsOnWidePaths) {
  if (GetACP() != 1252) GTEST_SKIP() << "the narrow forms below are code page 1252's";
  ASSERT_NE(Loaded().byName, nullptr);
  struct Case {
    std::wstring input, report;
    std::string shownInput, shownReport;
  };
  const Case cases[] = {
      {L"song.mp3", L"song.txt", "song.mp3", "song.txt"},
      {L"caf\u00e9.mp3", L"caf\u00e9.txt", "caf\xe9.mp3", "caf\xe9.txt"},
      {L"\u043f\u0435\u0441\u043d\u044f.mp3", L"\u043e\u0442\u0447\u0451\u0442.txt", "?????.mp3",
       "?????.txt"},
  };
  fixture::TempDir dir;
  for (const Case& c : cases) {
    const fs::path input = dir.Path() / c.input;
    const fs::path report = dir.Path() / c.report;
    fixture::WriteBytes(input, fixture::SilentFrames(200));
    const std::string shownInput = Shown(dir.Path(), c.shownInput);
    const Call call = Report(input, report);
    EXPECT_EQ(call.result, kSuccessCode) << c.shownInput;
    EXPECT_EQ(call.out, Success(shownInput, Shown(dir.Path(), c.shownReport)));
    EXPECT_EQ(fixture::ReadText(report), fixture::SilenceReport(shownInput)) << c.shownInput;
  }
}

// Best fit maps "Łódź" to "Lódz": the call must still read and write the
// files the caller named, never their look-alikes.
TEST(Module, NeverOpensABestFitLookAlike) {
  if (GetACP() != 1252) GTEST_SKIP() << "the look-alike below is code page 1252's";
  ASSERT_NE(Loaded().byName, nullptr);
  fixture::TempDir dir;
  const fs::path input = dir.Path() / L"\u0141\u00f3d\u017a.mp3";
  const fs::path report = dir.Path() / L"\u0141\u00f3d\u017a.txt";
  const fs::path lookAlikeInput = dir.Path() / L"L\u00f3dz.mp3";
  const fs::path lookAlikeReport = dir.Path() / L"L\u00f3dz.txt";
  fixture::WriteBytes(input, fixture::SilentFrames(200));
  fixture::WriteBytes(lookAlikeInput, fixture::SilentFrames(300));
  fixture::WriteBytes(lookAlikeReport, fixture::Text("keep"));

  const std::string shownInput = Shown(dir.Path(),
                                       "L\xf3"
                                       "dz.mp3");
  const Call call = Report(input, report);
  EXPECT_EQ(call.result, kSuccessCode);
  EXPECT_EQ(call.out, Success(shownInput, Shown(dir.Path(),
                                                "L\xf3"
                                                "dz.txt")));
  // 200 frames, 83400 bytes: the report describes the file named.
  EXPECT_EQ(fixture::ReadText(report), fixture::SilenceReport(shownInput));
  EXPECT_EQ(fixture::ReadBytes(lookAlikeReport), fixture::Text("keep"));
  EXPECT_EQ(fixture::ReadBytes(lookAlikeInput), fixture::SilentFrames(300));
}

}  // namespace

// The export called as device hosts call it: from threads with small stacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "mp3_fixture.h"
#include "platform.h"
#include "tolvanex/tolvanex.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

constexpr std::size_t kKiB = 1024;
// A host's thread: 32 KiB of stack, 12 KiB of which its own frames hold.
constexpr std::size_t kHostStack = 32 * kKiB;
constexpr std::size_t kHostHeld = 12 * kKiB;
// What one call may take of its caller's stack.
constexpr std::size_t kCallBudget = 16 * kKiB;

// Sanitizers give every frame room of their own; their builds show nothing
// about the stack a call takes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct CallPaths {
  fixture::PathString input;
  fixture::PathString report;
  std::int32_t result;
};

void Call(CallPaths& call) { call.result = Mp3ReportAI(call.input.c_str(), call.report.c_str()); }

// Holds kHostHeld bytes of the thread's stack in its own frame, as a host's
// frames would, and calls the export below them.
[[gnu::noinline]] void CallBelowHeldFrames(void* context) {
  volatile unsigned char held[kHostHeld];
  held[0] = 1;
  held[kHostHeld - 1] = 1;
  Call(*static_cast<CallPaths*>(context));
  held[kHostHeld / 2] = held[0];
}

// Paints kPaintedArea bytes of the stack below its own frame, from the top
// down (a Windows stack grows a page at a time), or finds the lowest of
// those bytes written since, by the frames of a call made in between.
constexpr std::size_t kPaintedArea = 24 * kKiB;
constexpr std::size_t kOwnFrame = 512;
constexpr unsigned char kPaint = 0xA5;
[[gnu::noinline]] std::uintptr_t PaintedStack(bool paint) {
  volatile unsigned char marker = 0;
  const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(&marker) - kOwnFrame;
  auto* const area = reinterpret_cast<volatile unsigned char*>(top - kPaintedArea);
  if (paint) {
    for (std::size_t i = kPaintedArea; i-- > 0;) area[i] = kPaint;
    return top;
  }
  std::size_t untouched = 0;
  while (untouched < kPaintedArea && area[untouched] == kPaint) ++untouched;
  return top - kPaintedArea + untouched;
}

struct MeasuredCall {
  CallPaths call;
  std::size_t stackBytes;
};

// The call's depth: from this frame to the lowest byte its frames wrote.
[[gnu::noinline]] void CallOnPaintedStack(void* context) {
  auto& measured = *static_cast<MeasuredCall*>(context);
  volatile unsigned char callerFrame = 0;
  PaintedStack(true);
  Call(measured.call);
  measured.stackBytes = reinterpret_cast<std::uintptr_t>(&callerFrame) - PaintedStack(false);
}

struct Outcome {
  std::int32_t result;
  std::string out;
  bool wroteReport;
  Bytes report;
  bool operator==(const Outcome&) const = default;
};

// One input and report path for each way a call can go.
struct StackCase {
  const char* name;
  std::string input;
  std::string report;
};

class SmallStack : public testing::Test {
 protected:
  fixture::TempDir dir;

  std::vector<StackCase> Cases() const {
    const Bytes frames = fixture::SilentFrames(200);
    const Bytes titled = fixture::Concat(
        {fixture::TextFrame("TIT2", "Title"), fixture::TextFrame("TPE1", "Artist")});
    Bytes largest = titled;
    largest.resize(262144, 0);  // the largest tag taken
    const Bytes id3v1 = fixture::Id3v1Tag({"T1", "A1", "B1", "1999", "", 17});
    const std::string song = dir.Write("song.mp3", frames);
    return {
        {"untagged", song, dir.Name("untagged.txt")},
        {"both tags",
         dir.Write("tagged.mp3", fixture::Concat({fixture::Id3v2Tag(titled), frames, id3v1})),
         dir.Name("tagged.txt")},
        {"256 KiB ID3v2 tag",
         dir.Write("large-tag.mp3", fixture::Concat({fixture::Id3v2Tag(largest), frames})),
         dir.Name("large-tag.txt")},
        {"no audio", dir.Write("zeros.mp3", Bytes(20000, 0)), dir.Name("zeros.txt")},
        {"open error", dir.Name("missing.mp3"), dir.Name("missing.txt")},
        {"input path over 199 bytes", dir.Name(std::string(210, 'n') + ".mp3"),
         dir.Name("long.txt")},
        {"failing report", song, dir.Name("no-folder/report.txt")},
    };
  }

  // The call's result, console lines and report, made by `run`.
  template <typename Run>
  static Outcome Observe(const StackCase& c, Run run) {
    std::error_code ignored;
    fs::remove(c.report, ignored);
    CallPaths call{fixture::PathText(c.input), fixture::PathText(c.report), 0};
    testing::internal::CaptureStdout();
    run(call);
    Outcome outcome{call.result, testing::internal::GetCapturedStdout(), fs::exists(c.report), {}};
    if (outcome.wroteReport) outcome.report = fixture::ReadBytes(c.report);
    return outcome;
  }
};

TEST_F(SmallStack, CallsFromA32KiBThreadWith12KiBHeldMatchALargeStack) {
  if (kSanitized) GTEST_SKIP() << "sanitizer frames do not fit a device's stack";
  for (const StackCase& c : Cases()) {
    const Outcome expected = Observe(c, Call);
    const Outcome small = Observe(c, [](CallPaths& call) {
      EXPECT_TRUE(fixture::RunOnThread(kHostStack, CallBelowHeldFrames, &call));
    });
    EXPECT_EQ(small, expected) << c.name;
  }
}

// The deepest the call's frames reach below its caller's, on every path.
TEST_F(SmallStack, OneCallTakesAtMost16KiB) {
  if (kSanitized) GTEST_SKIP() << "sanitizer frames do not fit a device's stack";
  std::size_t deepest = 0;
  std::string deepestCase;
  for (const StackCase& c : Cases()) {
    Observe(c, Call);  // binds the library's symbols first
    MeasuredCall measured{{}, 0};
    Observe(c, [&measured](CallPaths& call) {
      measured.call = call;
      EXPECT_TRUE(fixture::RunOnThread(8 * kHostStack, CallOnPaintedStack, &measured));
      call.result = measured.call.result;
    });
    EXPECT_LE(measured.stackBytes, kCallBudget) << c.name;
    EXPECT_GT(measured.stackBytes, 0u) << c.name;
    if (measured.stackBytes > deepest) {
      deepest = measured.stackBytes;
      deepestCase = c.name;
    }
  }
  RecordProperty("deepest_call_stack_bytes", static_cast<int>(deepest));
  std::printf("deepest call: %zu bytes of stack (%s)\n", deepest, deepestCase.c_str());
}

}  // namespace

// The dispatcher with no files: every input run once and printed once, in
// input order; never more than the window ahead of the printer; report
// folders taken in turn; and Ctrl-C, which starts nothing more and skips
// what was not started.
#include "batch/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace tolvanex_cli {
namespace {

std::atomic<bool> stopped{false};
bool Stopped() { return stopped.load(); }

// A run of `inputs` inputs, input i's report in folder folderOf(i), on
// `calls` threads, printed in order as the batch's run prints: what each
// call ran, and what the printer met.
struct Outcomes {
  std::vector<int> ran;              // times each input was run
  std::vector<std::size_t> printed;  // in the printer's order
  std::size_t skipped = 0;
  bool outOfWindow = false;  // an input was taken a window or more ahead of the printer
};

Outcomes RunAll(std::size_t inputs, std::uint32_t (*folderOf)(std::size_t), std::size_t folders,
                unsigned calls, std::size_t stopAfter = SIZE_MAX) {
  stopped = false;
  Dispatcher dispatcher(inputs, folderOf, folders, calls, Stopped);
  Outcomes run;
  run.ran.assign(inputs, 0);
  std::vector<std::size_t> slots(dispatcher.Window(), SIZE_MAX);
  std::atomic<std::size_t> printedUpTo{0};
  std::atomic<bool> outOfWindow{false};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < calls; ++t) {
    workers.emplace_back([&] {
      std::vector<std::size_t> batch;
      while (dispatcher.Take(batch)) {
        for (const std::size_t i : batch) {
          if (i >= printedUpTo.load() + dispatcher.Window()) outOfWindow = true;
          ++run.ran[i];  // each input is held by one call alone
          slots[i % slots.size()] = i;
        }
        dispatcher.Finished(batch);
      }
    });
  }
  for (std::size_t i = 0; i < inputs;) {
    if (i >= stopAfter) stopped = true;
    const std::size_t count = dispatcher.Await(i);
    if (count == 0) {
      ++run.skipped;
      ++i;
    }
    for (const std::size_t end = i + count; i < end; ++i) {
      run.printed.push_back(slots[i % slots.size()]);
    }
    // Told before the dispatcher hears it, so that no call can take more.
    printedUpTo = i;
    dispatcher.Printed(i);
  }
  for (std::thread& worker : workers) worker.join();
  run.outOfWindow = outOfWindow;
  stopped = false;
  return run;
}

std::uint32_t OneFolder(std::size_t) { return 0; }
std::uint32_t FoldersOf100(std::size_t i) { return static_cast<std::uint32_t>(i / 100); }
std::uint32_t FoldersInterleaved(std::size_t i) { return static_cast<std::uint32_t>(i % 7); }

TEST(Dispatcher, EveryInputRunsOnceAndPrintsInOrderWithinTheWindow) {
  struct Case {
    std::size_t inputs;
    std::uint32_t (*folderOf)(std::size_t);
    std::size_t folders;
    unsigned calls;
  };
  for (const Case& c : {Case{1, OneFolder, 1, 1}, Case{5000, OneFolder, 1, 1},
                        Case{5000, OneFolder, 1, 4}, Case{40000, FoldersOf100, 400, 3},
                        Case{3000, FoldersInterleaved, 7, 8}, Case{20, FoldersOf100, 1, 16}}) {
    const Outcomes run = RunAll(c.inputs, c.folderOf, c.folders, c.calls);
    ASSERT_EQ(run.printed.size(), c.inputs) << c.inputs << " inputs, " << c.calls << " calls";
    for (std::size_t i = 0; i < c.inputs; ++i) {
      ASSERT_EQ(run.printed[i], i) << "printed out of order";
      ASSERT_EQ(run.ran[i], 1) << "input " << i << " ran " << run.ran[i] << " times";
    }
    EXPECT_EQ(run.skipped, 0u);
    EXPECT_FALSE(run.outOfWindow);
  }
}

TEST(Dispatcher, CallsTakeTheirFoldersInTurn) {
  // Four calls at once over folders of 100 inputs: each takes the first
  // inputs of a folder no other call is writing in, a few at a time, in
  // input order.
  Dispatcher dispatcher(1000, FoldersOf100, 10, 4, nullptr);
  std::vector<std::vector<std::size_t>> batches(4);
  std::set<std::uint32_t> folders;
  for (auto& batch : batches) {
    ASSERT_TRUE(dispatcher.Take(batch));
    ASSERT_FALSE(batch.empty());
    EXPECT_LE(batch.size(), 8u);
    EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
    EXPECT_EQ(FoldersOf100(batch.front()), FoldersOf100(batch.back()));
    EXPECT_EQ(batch.front() % 100, 0u) << "a folder's first inputs first";
    folders.insert(FoldersOf100(batch.front()));
  }
  EXPECT_EQ(folders, (std::set<std::uint32_t>{0, 1, 2, 3}));
  // A folder freed is taken again, from where it was left.
  dispatcher.Finished(batches[0]);
  std::vector<std::size_t> next;
  ASSERT_TRUE(dispatcher.Take(next));
  EXPECT_EQ(next.front(), batches[0].back() + 1);
  // With every folder busy, a call shares the first one rather than wait.
  Dispatcher two(200, FoldersOf100, 2, 4, nullptr);
  std::vector<std::size_t> a, b, c;
  ASSERT_TRUE(two.Take(a) && two.Take(b) && two.Take(c));
  EXPECT_EQ(FoldersOf100(c.front()), 0u);
}

TEST(Dispatcher, BatchesShrinkNearTheEnd) {
  // 8 at once while there is plenty, down to one at a time at the end, so
  // that no call is left with a long batch while the others are idle.
  Dispatcher dispatcher(40, OneFolder, 1, 2, nullptr);
  std::vector<std::size_t> sizes;
  std::vector<std::size_t> batch;
  while (dispatcher.Take(batch)) {
    sizes.push_back(batch.size());
    dispatcher.Finished(batch);
  }
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), 8u);
  EXPECT_EQ(sizes.back(), 1u);
  EXPECT_TRUE(std::is_sorted(sizes.rbegin(), sizes.rend()));
}

TEST(Dispatcher, CtrlCStartsNothingMoreAndSkipsWhatWasNotStarted) {
  // Interrupted after 300 printed: what was started is printed, in order;
  // what was not is skipped, and no call takes anything more.
  for (const unsigned calls : {1u, 4u}) {
    const Outcomes run = RunAll(5000, FoldersOf100, 50, calls, 300);
    ASSERT_GE(run.printed.size(), 300u);
    for (std::size_t k = 0; k < run.printed.size(); ++k) {
      EXPECT_EQ(run.ran[run.printed[k]], 1);
    }
    EXPECT_TRUE(std::is_sorted(run.printed.begin(), run.printed.end()));
    EXPECT_EQ(run.printed.size() + run.skipped, 5000u);
    const std::size_t ran = static_cast<std::size_t>(std::count(run.ran.begin(), run.ran.end(), 1));
    EXPECT_EQ(ran, run.printed.size()) << "every input that ran is printed";
    EXPECT_LT(ran, 5000u);
  }
  // Stopped before anything was taken: nothing is.
  stopped = true;
  Dispatcher dispatcher(10, OneFolder, 1, 2, Stopped);
  std::vector<std::size_t> batch;
  EXPECT_FALSE(dispatcher.Take(batch));
  EXPECT_EQ(dispatcher.Await(0), 0u);
  stopped = false;
}

}  // namespace
}  // namespace tolvanex_cli

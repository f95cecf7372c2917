// The hand-over of a run's inputs to the calls at once, and of their
// outcomes, in input order, to the one thread that prints them: no I/O, so
// that its rules are tested without files.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace tolvanex_cli {

// Only a window of the inputs is in flight, 512 inputs a call (at most
// 16,384, about 14 MB of outcomes with the index): the printer prints in
// input order, so what finishes early waits for at most the window. A file
// system lets one folder take one new file at a time, so within the window
// the calls take their reports' folders in turn: a library of folders of a
// few hundred files keeps every call in a folder of its own.
class Dispatcher {
 public:
  // `inputs` inputs, input i's report in folder `folderOf(i)` of `folders`,
  // for `calls` calls at once; `stop` (a Ctrl-C) is asked while waiting.
  Dispatcher(std::size_t inputs, std::function<std::uint32_t(std::size_t)> folderOf,
             std::size_t folders, unsigned calls, bool (*stop)());

  // Input i's outcome lives in slot i % Window() of the caller's.
  std::size_t Window() const { return window_; }

  // The next inputs for a call to run, a few of one report folder at once,
  // so that the hand-over costs little beside calls that take microseconds;
  // false when all are taken or the run is stopped.
  bool Take(std::vector<std::size_t>& batch);
  // The call is done with the batch it took.
  void Finished(const std::vector<std::size_t>& batch);

  // For the printer: how many outcomes from input `i` on are there to print,
  // in input order (one at least, once it is); 0 for an input not started
  // when the run was stopped, which is skipped.
  std::size_t Await(std::size_t i);
  // The inputs before `end` are printed: their slots take the next ones.
  void Printed(std::size_t end);

 private:
  enum class State { kWaiting, kRunning, kDone };
  // Inputs of one report folder waiting their turn, in input order.
  struct Queue {
    std::uint32_t folder;
    std::deque<std::size_t> inputs;
  };
  struct Slot {
    std::size_t index;
    State state;
  };

  // Takes input `i` out of the waiting ones: it is never started.
  void Forget(std::size_t i);

  static constexpr std::size_t kBatch = 8;
  static constexpr std::size_t kAwaitMost = 256;
  const std::size_t inputs_;
  const std::function<std::uint32_t(std::size_t)> folderOf_;
  bool (*const stop_)();
  const std::size_t calls_;
  const std::size_t window_;
  const std::size_t scan_;
  std::mutex lock_;
  std::condition_variable done_;     // an outcome the printer waits for is there
  std::condition_variable freed_;    // the printer took an outcome
  std::vector<Slot> slots_;          // input i in slot i % window_
  std::deque<Queue> waiting_;        // in the order of their first input
  std::vector<std::uint32_t> busy_;  // calls writing in each report folder
  std::size_t admitted_ = 0;         // inputs [printed_, admitted_) are in the window
  std::size_t sleepers_ = 0;         // calls waiting for room in the window
  std::size_t taken_ = 0;            // inputs given to calls
  std::size_t printed_ = 0;
};

}  // namespace tolvanex_cli

// The window of inputs in flight, their report folders taken in turn, and
// the printer woken in input order.
#include "batch/dispatcher.h"

#include <algorithm>
#include <chrono>

namespace tolvanex_cli {
namespace {

// A stop comes from a signal handler, which cannot wake anyone: the waits
// look again this often.
constexpr std::chrono::milliseconds kLookAgain{100};

}  // namespace

Dispatcher::Dispatcher(std::size_t inputs, std::function<std::uint32_t(std::size_t)> folderOf,
                       std::size_t folders, unsigned calls, bool (*stop)())
    : inputs_(inputs),
      folderOf_(std::move(folderOf)),
      stop_(stop),
      calls_(std::max(calls, 1u)),
      window_(std::clamp<std::size_t>(std::size_t{512} * calls, 1024, 16384)),
      scan_(std::size_t{4} * calls + 8),
      slots_(window_),
      busy_(folders, 0) {}

bool Dispatcher::Take(std::vector<std::size_t>& batch) {
  batch.clear();
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (stop_ != nullptr && stop_()) return false;
    while (admitted_ < inputs_ && admitted_ < printed_ + window_) {
      Slot& slot = slots_[admitted_ % window_];
      slot.index = admitted_;
      slot.state = State::kWaiting;
      const std::uint32_t folder = folderOf_(admitted_);
      if (waiting_.empty() || waiting_.back().folder != folder) waiting_.push_back({folder, {}});
      waiting_.back().inputs.push_back(admitted_++);
    }
    if (!waiting_.empty()) {
      // The first inputs of a report folder no call is writing in.
      std::size_t pick = 0;
      const std::size_t limit = std::min(waiting_.size(), scan_);
      while (pick < limit && busy_[waiting_[pick].folder] != 0) ++pick;
      if (pick == limit) pick = 0;
      Queue& queue = waiting_[pick];
      // Fewer at once near the end, so that no call is left with a long
      // batch while the others are idle (an input read from disk takes a
      // millisecond).
      const std::size_t most =
          std::clamp<std::size_t>((inputs_ - taken_) / (2 * calls_), 1, kBatch);
      while (!queue.inputs.empty() && batch.size() < most) {
        const std::size_t i = queue.inputs.front();
        queue.inputs.pop_front();
        slots_[i % window_].state = State::kRunning;
        batch.push_back(i);
        ++taken_;
      }
      ++busy_[queue.folder];
      if (queue.inputs.empty())
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(pick));
      return true;
    }
    if (admitted_ == inputs_) return false;
    // The window is full until the printer has taken a part of it.
    ++sleepers_;
    freed_.wait_for(hold, kLookAgain);
    --sleepers_;
  }
}

void Dispatcher::Finished(const std::vector<std::size_t>& batch) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const std::size_t i : batch) {
      slots_[i % window_].state = State::kDone;
      wake = wake || printed_ == i;
    }
    --busy_[folderOf_(batch.front())];
  }
  if (wake) done_.notify_one();
}

std::size_t Dispatcher::Await(std::size_t i) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    Slot& slot = slots_[i % window_];
    const bool admitted = i < admitted_ && slot.index == i;
    if (admitted && slot.state == State::kDone) break;
    if (stop_ != nullptr && stop_() && (!admitted || slot.state == State::kWaiting)) {
      if (admitted) Forget(i);
      return 0;
    }
    done_.wait_for(hold, kLookAgain);
  }
  std::size_t count = 1;
  while (i + count < admitted_ && count < kAwaitMost) {
    const Slot& slot = slots_[(i + count) % window_];
    if (slot.index != i + count || slot.state != State::kDone) break;
    ++count;
  }
  return count;
}

void Dispatcher::Printed(std::size_t end) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    printed_ = end;
    // Calls that wait are woken once an eighth of the window is free, not
    // for every outcome taken.
    if (sleepers_ == 0 || printed_ + window_ - admitted_ < std::max<std::size_t>(1, window_ / 8)) {
      return;
    }
  }
  freed_.notify_all();
}

void Dispatcher::Forget(std::size_t i) {
  for (auto queue = waiting_.begin(); queue != waiting_.end(); ++queue) {
    const auto at = std::find(queue->inputs.begin(), queue->inputs.end(), i);
    if (at == queue->inputs.end()) continue;
    queue->inputs.erase(at);
    if (queue->inputs.empty()) waiting_.erase(queue);
    break;
  }
  slots_[i % window_].state = State::kDone;
}

}  // namespace tolvanex_cli

#include "batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "batch_plan.h"
#include "entry/report_sequence.h"
#include "platform.h"

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Native = NativePath;

// What one input gave: its console lines, or a message of the tool's own.
struct Outcome {
  std::string lines;           // for standard output, then its record in the index
  std::size_t consoleEnd = 0;  // where the console lines end in `lines`
  std::string message;         // for standard error
  bool ok = false;
  bool done = false;
  bool skipped = false;  // never started: the run was interrupted

  std::string_view Console() const { return std::string_view(lines).substr(0, consoleEnd); }
  std::string_view IndexLine() const { return std::string_view(lines).substr(consoleEnd); }
};

void Warn(const std::string& text) { std::fprintf(stderr, "tolvanex: %s\n", text.c_str()); }

void AppendToString(void* context, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// The record of an input in the index, after its console lines: its figures
// from the very analysis its report was written from, or the line that told
// its failure.
void AppendIndexRecord(const Job& job, Outcome& outcome, const tolvanex::Mp3Analysis& analysis,
                       IndexFormat format) {
  std::string_view failure = outcome.message;
  if (failure.empty()) {
    failure = outcome.Console();
    if (!failure.empty() && failure.back() == '\n') failure.remove_suffix(1);
    const std::size_t start = failure.rfind('\n');
    if (start != std::string_view::npos) failure.remove_prefix(start + 1);
  }
  const IndexRecord record{ShownPath(job.input), ShownPath(job.report), outcome.ok,
                           outcome.ok ? std::string() : std::string(failure),
                           outcome.ok ? &analysis : nullptr};
  AppendIndexLine(outcome.lines, format, record);
}

void RunOne(const Job& job, Outcome& outcome, const BatchOptions& options) {
  const std::optional<PathString> input = LibraryPath(job.input);
  const std::optional<PathString> report = LibraryPath(job.report);
  tolvanex::Mp3Analysis analysis{};
  // One allocation holds the console lines and the index record.
  if (!options.index.empty()) outcome.lines.reserve(768);
  if (!input || !report) {
    outcome.message =
        Join({"'", ShownPath(!input ? job.input : job.report), "' is not valid UTF-8"});
  } else {
    const tolvanex::ConsoleSink console{AppendToString, &outcome.lines};
    try {
      outcome.ok = tolvanex::ReportOnMp3(input->c_str(), report->c_str(), console, &analysis) ==
                   kSuccessCode;
    } catch (...) {
      outcome.message = Join({"out of memory on '", ShownPath(job.input), "'"});
    }
  }
  outcome.consoleEnd = outcome.lines.size();
  if (!options.index.empty()) AppendIndexRecord(job, outcome, analysis, options.indexFormat);
}

// The index, written as the run goes to a file beside it and put in its
// place at the end, so that no reader ever meets half an index.
class IndexFile {
 public:
  explicit IndexFile(const BatchOptions& options) : index_(PathFromText(options.index)) {
    const fs::path folder = index_.has_parent_path() ? index_.parent_path() : fs::path(".");
    const auto stamp = Clock::now().time_since_epoch().count();
    temporary_ = folder / PathFromText(Join({".", ShownPath(index_.filename().native()), ".",
                                             std::to_string(stamp), ".tmp"}));
    // Large writes: the index of a big library goes out in few calls.
    buffer_ = std::make_unique<char[]>(kBufferSize);
    out_.rdbuf()->pubsetbuf(buffer_.get(), kBufferSize);
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
    Add(IndexHeader(options.indexFormat));
  }

  void Add(std::string_view line) {
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  }

  // True once the index is in place. False, with a message told and the
  // old index (if any) left as it was, when it cannot be written.
  bool Finish() {
    out_.close();
    const char* problem = nullptr;
    if (!out_) {
      problem = "cannot write it";
    } else if (!MoveIntoPlace(temporary_.native(), index_.native())) {
      problem = "cannot put it in place";
    }
    if (problem == nullptr) return true;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    Warn(Join({"the index '", ShownPath(index_.native()), "': ", problem}));
    return false;
  }

 private:
  static constexpr std::streamsize kBufferSize = 1 << 20;
  fs::path index_;
  fs::path temporary_;
  std::unique_ptr<char[]> buffer_;
  std::ofstream out_;
};

// One line on standard error, rewritten in place; only on a terminal. Its
// figures are taken at most every 100 ms; whenever other output has cleared
// it, it is drawn again at once.
class Progress {
 public:
  Progress(std::size_t total, Clock::time_point start)
      : total_(total),
        start_(start),
        shown_(IsTerminal(stderr)),
        // Lines to a file or a pipe leave the terminal's line alone.
        sharesTerminal_(shown_ && IsTerminal(stdout)) {}

  void Update(std::size_t done, std::size_t failed, bool force) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (force || text_.empty() || now - taken_ >= std::chrono::milliseconds(100)) {
      taken_ = now;
      Compose(done, failed, std::chrono::duration<double>(now - start_).count());
      Draw();
    } else if (width_ == 0) {
      Draw();
    }
  }

  bool Shown() const { return shown_; }

  // Before other output: blanks the line where that output would land.
  void ClearFor(std::FILE* stream) {
    if (stream == stderr || sharesTerminal_) Clear();
  }

  // Blanks the line, so that other output starts on a clean line.
  void Clear() {
    if (!shown_ || width_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    width_ = 0;
    std::fflush(stderr);
  }

 private:
  // A rate and a time left mean something only after a second of the run.
  void Compose(std::size_t done, std::size_t failed, double seconds) {
    char line[160];
    int length = std::snprintf(line, sizeof line, "%zu/%zu done, %zu failed", done, total_, failed);
    if (seconds >= 1.0 && done > 0 && length > 0 &&
        static_cast<std::size_t>(length) < sizeof line) {
      const double rate = static_cast<double>(done) / seconds;
      length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                              ", %.0f files/s, %.0f s left", rate,
                              static_cast<double>(total_ - done) / rate);
    }
    text_.assign(line,
                 length > 0 ? std::min(static_cast<std::size_t>(length), sizeof line - 1) : 0);
  }

  // Over what is there: spaces cover the rest of a longer line.
  void Draw() {
    const int padding = width_ > text_.size() ? static_cast<int>(width_ - text_.size()) : 0;
    std::fprintf(stderr, "\r%s%*s", text_.c_str(), padding, "");
    width_ = text_.size() + static_cast<std::size_t>(padding);
    std::fflush(stderr);
  }

  std::size_t total_;
  Clock::time_point start_;
  bool shown_;
  bool sharesTerminal_;
  std::string text_;
  std::size_t width_ = 0;  // what is on the terminal now
  Clock::time_point taken_{};
};

// The order in which the inputs are analysed; they are printed in input
// order all the same. A file system lets one folder take one new file at a
// time, so calls at once take their reports' folders in turn.
std::vector<std::size_t> Schedule(const Plan& plan, unsigned calls) {
  const std::vector<Job>& jobs = plan.jobs;
  std::vector<std::size_t> order;
  order.reserve(jobs.size());
  if (calls <= 1) {
    for (std::size_t i = 0; i < jobs.size(); ++i) order.push_back(i);
    return order;
  }
  std::vector<std::vector<std::size_t>> groups(plan.reportFolders.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) groups[jobs[i].reportFolder].push_back(i);
  for (std::size_t round = 0; order.size() < jobs.size(); ++round) {
    for (const std::vector<std::size_t>& group : groups) {
      if (round < group.size()) order.push_back(group[round]);
    }
  }
  return order;
}

}  // namespace

int RunBatch(const BatchOptions& options) {
  const Clock::time_point start = Clock::now();
  // From here on Ctrl-C only asks the run to stop; a second one ends the tool.
  WatchInterrupts();
  const Plan plan = MakePlan(options, Interrupted);
  for (const std::string& message : plan.unreadable) Warn(message);
  const std::size_t unreadable = plan.unreadable.size();
  const std::vector<Job>& jobs = plan.jobs;
  const auto seconds = [&start] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto interruptedSummary = [&](std::size_t written, std::size_t failed,
                                      std::size_t skipped) {
    std::fprintf(stderr,
                 "%zu reports written, %zu failed, %zu not started (interrupted) in %.2f s\n",
                 written, failed, skipped, seconds());
    return 130;
  };
  // Interrupted while the plan was made: nothing is written.
  const auto interruptedBeforeRun = [&] { return interruptedSummary(0, unreadable, jobs.size()); };
  if (plan.stopped || Interrupted()) return interruptedBeforeRun();
  const std::vector<std::string> clashes = Clashes(plan);
  for (const std::string& message : clashes) Warn(message);
  if (!clashes.empty()) return 2;
  if (Interrupted()) return interruptedBeforeRun();

  // The folders the reports go in, each made once; one that cannot be made
  // shows as its reports' write errors.
  for (const Native& folder : plan.reportFolders) {
    std::error_code ignored;
    if (!folder.empty()) fs::create_directories(fs::path(folder), ignored);
  }

  std::vector<Outcome> outcomes(jobs.size());
  std::mutex lock;
  std::condition_variable finished;
  std::size_t awaited = jobs.size();  // the input the printing waits for, under `lock`
  std::atomic<std::size_t> next{0};

  // Takes inputs in the order of the schedule until none are left; once
  // interrupted, starts no more.
  const std::vector<std::size_t> schedule = Schedule(plan, options.jobs);
  std::atomic<std::size_t> completed{0};
  const auto work = [&] {
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= schedule.size()) return;
      const std::size_t i = schedule[k];
      Outcome outcome;
      if (Interrupted()) {
        outcome.skipped = true;
      } else {
        RunOne(jobs[i], outcome, options);
      }
      outcome.done = true;
      completed.fetch_add(1);
      bool wake = false;
      {
        const std::lock_guard<std::mutex> hold(lock);
        outcomes[i] = std::move(outcome);
        wake = awaited == i;
      }
      if (wake) finished.notify_one();
    }
  };
  // One call at a time runs on this thread, with no hand-over per input.
  const std::size_t threads =
      options.jobs > 1 ? std::min<std::size_t>(options.jobs, jobs.size()) : 0;
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);

  // Each input's lines together and in input order, whatever finishes first.
  Progress progress(jobs.size(), Clock::now());
  std::size_t written = 0;
  std::size_t failed = unreadable;
  std::size_t skipped = 0;
  // The index holds the inputs that finished, in the order of their lines.
  std::optional<IndexFile> index;
  if (!options.index.empty()) index.emplace(options);
  progress.Update(0, failed, true);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Outcome outcome;
    if (threads == 0) {
      outcome.skipped = Interrupted();
      if (!outcome.skipped) RunOne(jobs[i], outcome, options);
      completed.fetch_add(1);
    } else {
      std::unique_lock<std::mutex> hold(lock);
      awaited = i;
      finished.wait(hold, [&] { return outcomes[i].done; });
      outcome = std::move(outcomes[i]);
    }
    if (outcome.skipped) {
      ++skipped;
      continue;
    }
    outcome.ok ? ++written : ++failed;
    if (index) index->Add(outcome.IndexLine());
    const std::string_view console = outcome.Console();
    if (!console.empty() && (!options.quiet || !outcome.ok)) {
      progress.ClearFor(stdout);
      std::fwrite(console.data(), 1, console.size(), stdout);
      // Before the line is drawn again; a file or a pipe keeps its buffering.
      if (progress.Shown()) std::fflush(stdout);
    }
    if (!outcome.message.empty()) {
      std::fflush(stdout);
      progress.ClearFor(stderr);
      Warn(outcome.message);
    }
    progress.Update(completed.load(), failed, i + 1 == jobs.size());
  }
  for (std::thread& worker : workers) worker.join();
  std::fflush(stdout);

  progress.Clear();
  const bool indexed = !index || index->Finish();
  if (skipped > 0 || Interrupted()) return interruptedSummary(written, failed, skipped);
  std::fprintf(stderr, "%zu reports written, %zu failed in %.2f s\n", written, failed, seconds());
  return failed == 0 && indexed ? 0 : 1;
}

}  // namespace tolvanex_cli

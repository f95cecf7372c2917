#include "batch_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch_update.h"
#include "overview.h"
#include "platform.h"
#include "progress.h"
#include "result_file.h"
#include "text.h"
#include "tolvanex/report_call.h"

namespace tolvanex_cli {
namespace {

using Clock = std::chrono::steady_clock;

// What one input gave: its console lines and its index record, or a message
// of the tool's own.
struct Outcome {
  std::string lines;           // for standard output, then its record in the index
  std::size_t consoleEnd = 0;  // where the console lines end in `lines`
  std::string message;         // for standard error
  bool ok = false;
  bool unchanged = false;  // an update carried its old record over, opening nothing
  bool skipped = false;    // never started: the run was interrupted
  OverviewRow overview;    // its part in the overview page, when there is one

  // Emptied for the next input; its buffers are kept.
  void Reset() {
    lines.clear();
    consoleEnd = 0;
    message.clear();
    ok = unchanged = skipped = false;
    overview = OverviewRow{};
  }

  std::string_view Console() const { return std::string_view(lines).substr(0, consoleEnd); }
  std::string_view IndexLine() const { return std::string_view(lines).substr(consoleEnd); }
};

void Warn(const std::string& text) { std::fprintf(stderr, "tolvanex: %s\n", text.c_str()); }

void AppendToString(void* context, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// The open report folders of a run, each opened (and made, when missing)
// from the output folder one name at a time, never through a link, and kept
// open while its inputs are written; a few hundred idle ones stay open for
// the inputs to come.
class ReportFolders {
 public:
  ReportFolders(const Plan& plan, const Folder& root) : plan_(plan), root_(root) {}
  ~ReportFolders() {
    for (auto& [index, entry] : open_) CloseFolder(entry.folder);
  }
  ReportFolders(const ReportFolders&) = delete;
  ReportFolders& operator=(const ReportFolders&) = delete;

  // The folder of plan folder `index`, or the problem that keeps it shut.
  const Folder& Acquire(std::uint32_t index, FileProblem& problem) {
    const std::lock_guard<std::mutex> hold(lock_);
    auto at = open_.find(index);
    if (at == open_.end()) {
      at = open_.emplace(index, Entry{}).first;
      at->second.problem = Open(plan_.folders[index], at->second.folder);
    } else if (at->second.users == 0) {
      idle_.erase(at->second.idleAt);
    }
    ++at->second.users;
    problem = at->second.problem;
    return plan_.folders[index].empty() ? root_ : at->second.folder;
  }

  void Release(std::uint32_t index) {
    const std::lock_guard<std::mutex> hold(lock_);
    Entry& entry = open_.at(index);
    if (--entry.users > 0) return;
    entry.idleAt = idle_.insert(idle_.end(), index);
    if (idle_.size() > kIdle) {
      const std::uint32_t oldest = idle_.front();
      idle_.pop_front();
      CloseFolder(open_.at(oldest).folder);
      open_.erase(oldest);
    }
  }

 private:
  static constexpr std::size_t kIdle = 256;
  struct Entry {
    Folder folder;
    FileProblem problem;
    std::size_t users = 0;
    std::list<std::uint32_t>::iterator idleAt;
  };

  // Each name of `relative` in turn, from the output folder.
  FileProblem Open(const NativePath& relative, Folder& folder) {
    if (relative.empty()) return {};
    Folder at;
    const Folder* parent = &root_;
    std::size_t start = 0;
    while (start <= relative.size()) {
      std::size_t end = relative.find_first_of(kSeparators, start);
      if (end == NativePath::npos) end = relative.size();
      Folder next;
      const FileProblem problem = OpenFolderIn(*parent, relative.substr(start, end - start), next);
      if (parent != &root_) CloseFolder(at);
      if (problem.Any()) return problem;
      at = std::move(next);
      parent = &at;
      start = end + 1;
    }
    folder = std::move(at);
    return {};
  }

  static constexpr NativePath::value_type kSeparators[] = {'/', '\\', 0};
  const Plan& plan_;
  const Folder& root_;
  std::mutex lock_;
  std::unordered_map<std::uint32_t, Entry> open_;
  std::list<std::uint32_t> idle_;  // oldest first
};

// The tool's words for a report that could not be written.
std::string WriteProblem(const tolvanex::CallResult& call) {
  switch (call.problem) {
    case tolvanex::ReportProblem::kLink:
      return ProblemText(FileProblem{0, true});
    case tolvanex::ReportProblem::kIsInput:
      return "it is the input itself";
    default:
      return call.reason;
  }
}

// What a run keeps for every input: the plan, where the reports go (none in
// an index-only run) and the index an update starts from.
struct RunContext {
  const Plan& plan;
  const BatchOptions& options;
  ReportFolders* folders;  // null: no reports
  OldIndex* old;           // null: not an update
};

// The input's old record, when an update may carry it over: it was a
// success, the input (opened as `open`) has the size and time it says, and
// its report `reportName` (if reports are written) is there, no older than
// the input.
bool CarryOver(const RunContext& run, std::size_t i, const NativePath& open,
               const NativePath& reportName, IndexRecord& record) {
  if (run.old == nullptr || !run.old->Record(i, record) || !record.ok || !record.examined) {
    return false;
  }
  const tolvanex::InputFacts now = ExamineFile(open);
  if (!now.examined || now.size != record.fileSize ||
      now.modifiedSeconds != record.modifiedSeconds ||
      now.modifiedNanoseconds != record.modifiedNanoseconds) {
    return false;
  }
  if (run.folders == nullptr) {
    record.report.reset();
    return true;
  }
  const std::uint32_t folderIndex = run.plan.entries[i].folder;
  FileProblem problem;
  const Folder& folder = run.folders->Acquire(folderIndex, problem);
  const tolvanex::InputFacts report =
      problem.Any() ? tolvanex::InputFacts{} : ExamineFileIn(folder, reportName);
  const bool fresh = report.examined && (report.modifiedSeconds > now.modifiedSeconds ||
                                         (report.modifiedSeconds == now.modifiedSeconds &&
                                          report.modifiedNanoseconds >= now.modifiedNanoseconds));
  run.folders->Release(folderIndex);
  record.report = ShownPath(ReportPath(run.plan, i, reportName));
  return fresh;
}

void RunOne(const RunContext& run, std::size_t i, Outcome& outcome) {
  const Plan& plan = run.plan;
  const BatchOptions& options = run.options;
  outcome.Reset();
  const bool indexed = !options.request.index.empty();
  const bool overview = !options.request.overview.empty();
  // One allocation holds the console lines and the index record.
  if (indexed) outcome.lines.reserve(768);
  const NativePath open = InputOpenPath(plan, i);
  const bool reports = run.folders != nullptr;
  const NativePath reportName = reports ? ReportName(plan, i) : NativePath();
  IndexRecord carried;
  if (CarryOver(run, i, open, reportName, carried)) {
    outcome.ok = true;
    outcome.unchanged = true;
    if (indexed) AppendIndexLine(outcome.lines, options.indexFormat, carried);
    if (overview) outcome.overview = MakeOverviewRow(carried);
    return;
  }
  const NativePath input = InputPath(plan, i);
  const NativePath report = reports ? ReportPath(plan, i, reportName) : NativePath();
  const tolvanex::ConsoleSink console{AppendToString, &outcome.lines};
  std::optional<tolvanex::CallResult> call;
  std::string error;
  const std::uint32_t folderIndex = plan.entries[i].folder;
  try {
    if (!reports) {
      call = tolvanex::ReportOnFile({open.c_str(), input.c_str()}, nullptr, console);
    } else {
      FileProblem problem;
      const Folder& folder = run.folders->Acquire(folderIndex, problem);
      const NativePath name = NameInFolder(folder, reportName);
      const tolvanex::ReportTarget target{folder.handle,
                                          {name.c_str(), report.c_str()},
                                          problem.isLink  ? tolvanex::ReportProblem::kLink
                                          : problem.Any() ? tolvanex::ReportProblem::kSystem
                                                          : tolvanex::ReportProblem::kNone,
                                          problem.systemError};
      call = tolvanex::ReportOnFile({open.c_str(), input.c_str()}, &target, console);
      run.folders->Release(folderIndex);
      if (call->stage == tolvanex::CallStage::kReport) {
        // The reason beside the library's line, and in the index.
        const std::string why = problem.what != nullptr ? problem.what : WriteProblem(*call);
        outcome.message = Join({"cannot write '", ShownPath(report), "': ", why});
        error = Join({call->failure, ": ", why});
      }
    }
    outcome.ok = call->result == kSuccessCode;
    if (error.empty()) error = call->failure;
  } catch (...) {
    outcome.message = Join({"out of memory on '", ShownPath(input), "'"});
    error = outcome.message;
  }
  outcome.consoleEnd = outcome.lines.size();
  if (indexed || overview) {
    // The figures of the very analysis the report was written from, or
    // the line that told the failure.
    IndexRecord record;
    record.input = ShownPath(input);
    if (reports) record.report = ShownPath(report);
    record.ok = outcome.ok;
    record.error = std::move(error);
    if (call) {
      record.examined = call->input.examined;
      record.fileSize = call->input.size;
      record.modifiedSeconds = call->input.modifiedSeconds;
      record.modifiedNanoseconds = call->input.modifiedNanoseconds;
      record.figures = call->figures;
      record.stream = call->stream;
    }
    if (indexed) AppendIndexLine(outcome.lines, options.indexFormat, record);
    if (overview) outcome.overview = MakeOverviewRow(record);
  }
}

// Hands the inputs to the calls at once and their outcomes to the printer.
// Only a window of the plan is in flight, 512 inputs a call (at most 16,384,
// about 14 MB of outcomes with the index): the printer prints in input
// order, so what finishes early waits for at most the window. A file system
// lets one folder take one new file at a time, so within the window the
// calls take their reports' folders in turn: a library of folders of a few
// hundred files keeps every call in a folder of its own.
class Dispatcher {
 public:
  Dispatcher(const Plan& plan, unsigned calls)
      : plan_(plan),
        calls_(std::max(calls, 1u)),
        window_(std::clamp<std::size_t>(std::size_t{512} * calls, 1024, 16384)),
        scan_(std::size_t{4} * calls + 8),
        slots_(window_),
        busy_(plan.folders.size(), 0) {}

  // The next inputs to run, a few of one report folder at once, so that the
  // hand-over costs little beside calls that take microseconds; none when
  // all are taken or the run is interrupted.
  bool Take(std::vector<std::size_t>& batch) {
    batch.clear();
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      if (Interrupted()) return false;
      while (admitted_ < plan_.entries.size() && admitted_ < printed_ + window_) {
        Slot& slot = slots_[admitted_ % window_];
        slot.index = admitted_;
        slot.state = State::kWaiting;
        const std::uint32_t folder = plan_.entries[admitted_].folder;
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
        // batch while the others are idle (an input read from disk takes
        // a millisecond).
        const std::size_t most =
            std::clamp<std::size_t>((plan_.entries.size() - taken_) / (2 * calls_), 1, kBatch);
        while (!queue.inputs.empty() && batch.size() < most) {
          const std::size_t i = queue.inputs.front();
          queue.inputs.pop_front();
          slots_[i % window_].state = State::kRunning;
          batch.push_back(i);
          ++taken_;
        }
        ++busy_[queue.folder];
        if (queue.inputs.empty()) {
          waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        return true;
      }
      if (admitted_ == plan_.entries.size()) return false;
      // The window is full until the printer has taken a part of it.
      ++sleepers_;
      freed_.wait_for(hold, std::chrono::milliseconds(100));
      --sleepers_;
    }
  }

  // Where a call writes the outcome of input `i`, which it alone holds
  // between Take and Finished, and the printer between Await and Printed.
  Outcome& OutcomeOf(std::size_t i) { return slots_[i % window_].outcome; }

  void Finished(const std::vector<std::size_t>& batch) {
    bool wake = false;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      for (const std::size_t i : batch) {
        slots_[i % window_].state = State::kDone;
        wake = wake || printed_ == i;
      }
      --busy_[plan_.entries[batch.front()].folder];
    }
    if (wake) done_.notify_one();
  }

  // How many outcomes from input `i` on are there to print, in input order
  // (one at least, once it is); 0 for an input not started when the run
  // was interrupted, which is skipped.
  std::size_t Await(std::size_t i) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      Slot& slot = slots_[i % window_];
      const bool admitted = i < admitted_ && slot.index == i;
      if (admitted && slot.state == State::kDone) break;
      if (Interrupted() && (!admitted || slot.state == State::kWaiting)) {
        if (admitted) Forget(i);
        return 0;
      }
      done_.wait_for(hold, std::chrono::milliseconds(100));
    }
    std::size_t count = 1;
    while (i + count < admitted_ && count < kAwaitMost) {
      const Slot& slot = slots_[(i + count) % window_];
      if (slot.index != i + count || slot.state != State::kDone) break;
      ++count;
    }
    return count;
  }

  // The inputs before `end` are printed: their slots take the next ones.
  void Printed(std::size_t end) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      printed_ = end;
      // Calls that wait are woken once an eighth of the window is free,
      // not for every outcome taken.
      if (sleepers_ == 0 ||
          printed_ + window_ - admitted_ < std::max<std::size_t>(1, window_ / 8)) {
        return;
      }
    }
    freed_.notify_all();
  }

 private:
  enum class State { kWaiting, kRunning, kDone };
  // Inputs of one report folder waiting their turn, in input order.
  struct Queue {
    std::uint32_t folder;
    std::deque<std::size_t> inputs;
  };

  // Takes input `i` out of the waiting ones: it is never started.
  void Forget(std::size_t i) {
    for (auto queue = waiting_.begin(); queue != waiting_.end(); ++queue) {
      const auto at = std::find(queue->inputs.begin(), queue->inputs.end(), i);
      if (at == queue->inputs.end()) continue;
      queue->inputs.erase(at);
      if (queue->inputs.empty()) waiting_.erase(queue);
      break;
    }
    slots_[i % window_].state = State::kDone;
  }
  struct Slot {
    std::size_t index;
    State state;
    Outcome outcome;
  };

  static constexpr std::size_t kBatch = 8;
  static constexpr std::size_t kAwaitMost = 256;
  const Plan& plan_;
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

}  // namespace

int RunBatch(const BatchOptions& options) {
  const Clock::time_point start = Clock::now();
  const bool reports = !options.request.outputDir.empty();
  // From here on Ctrl-C only asks the run to stop; a second one ends the tool.
  WatchInterrupts();
  // The old index of an update is read while the plan is made.
  std::unique_ptr<OldIndex> old;
  if (options.update && !options.request.index.empty()) {
    old = OldIndex::Start(PathFromText(options.request.index).native(), options.indexFormat,
                          options.jobs);
  }
  // As many folders listed at once as calls run at once.
  const Plan plan = MakePlan(options.request, Interrupted, options.jobs);
  for (const std::string& message : plan.unreadable) Warn(message);
  const std::size_t unreadable = plan.unreadable.size();
  const std::size_t total = plan.entries.size();
  const auto seconds = [&start] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  // "12 reports written", or "12 analysed" where no report is written, and
  // the unchanged of an update.
  const auto done = [&](std::size_t written, std::size_t unchanged) {
    std::string text = std::to_string(written);
    text += reports ? (written == 1 ? " report written" : " reports written") : " analysed";
    if (options.update) text += ", " + std::to_string(unchanged) + " unchanged";
    return text;
  };
  const auto interruptedSummary = [&](std::size_t written, std::size_t unchanged,
                                      std::size_t failed, std::size_t skipped) {
    std::fprintf(stderr, "%s, %zu failed, %zu not started (interrupted) in %.2f s\n",
                 done(written, unchanged).c_str(), failed, skipped, seconds());
    return 130;
  };
  // Interrupted while the plan was made: nothing is written.
  const auto interruptedBeforeRun = [&] { return interruptedSummary(0, 0, unreadable, total); };
  if (plan.stopped || Interrupted()) return interruptedBeforeRun();
  const std::vector<std::string> clashes = Clashes(plan);
  for (const std::string& message : clashes) Warn(message);
  if (!clashes.empty()) return 2;
  if (Interrupted()) return interruptedBeforeRun();

  // Where the index and the reports go is checked before any input is read;
  // a place that cannot be written stops the run with nothing written.
  std::unique_ptr<ResultFile> index;
  if (!options.request.index.empty()) {
    const NativePath path = PathFromText(options.request.index).native();
    std::string problem;
    if (old) {
      if (!old->Match(plan, problem)) {
        Warn(Join({"the index '", ShownPath(path), "' cannot be read: ", problem}));
        return 2;
      }
    }
    index = ResultFile::Open("the index", path, IndexHeader(options.indexFormat), problem);
    if (!index) {
      Warn(Join({"the index '", ShownPath(path), "': ", problem}));
      return 2;
    }
  }
  std::unique_ptr<ResultFile> page;
  std::optional<Overview> overview;
  if (!options.request.overview.empty()) {
    const NativePath path = PathFromText(options.request.overview).native();
    std::string problem;
    page = OpenOverview(path, problem);
    if (!page) {
      Warn(Join({"the overview '", ShownPath(path), "': ", problem}));
      return 2;
    }
    overview.emplace(reports);
  }
  Folder root;
  std::optional<ReportFolders> folders;
  if (reports) {
    const FileProblem rootProblem = OpenOutputFolder(plan.outputDir, root);
    if (rootProblem.Any()) {
      Warn(Join({"cannot write reports in '", ShownPath(plan.outputDir),
                 "': ", ProblemText(rootProblem)}));
      return 2;
    }
    folders.emplace(plan, root);
  }
  const RunContext run{plan, options, folders ? &*folders : nullptr, old.get()};
  // With the index or the page on standard output, the console lines go to
  // standard error.
  std::FILE* const consoleStream =
      (index && index->ToStandardOutput()) || (page && page->ToStandardOutput()) ? stderr : stdout;

  // One call at a time runs on this thread, with no hand-over per input.
  const std::size_t threads = options.jobs > 1 ? std::min<std::size_t>(options.jobs, total) : 0;
  std::optional<Dispatcher> dispatcher;
  std::vector<std::thread> workers;
  if (threads > 0) {
    dispatcher.emplace(plan, options.jobs);
    workers.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        std::vector<std::size_t> batch;
        while (dispatcher->Take(batch)) {
          for (const std::size_t i : batch) RunOne(run, i, dispatcher->OutcomeOf(i));
          dispatcher->Finished(batch);
        }
      });
    }
  }

  // Each input's lines together and in input order, whatever finishes first.
  Progress progress(total, Clock::now());
  std::size_t written = 0;
  std::size_t unchanged = 0;
  std::size_t failed = unreadable;
  std::size_t skipped = 0;
  std::string oldLine;
  progress.Update(0, failed, true);
  Outcome single;  // the outcome of the one call at a time, with no calls at once
  for (std::size_t i = 0; i < total;) {
    std::size_t count = 1;
    if (dispatcher) {
      count = dispatcher->Await(i);
    } else if (Interrupted()) {
      count = 0;
    } else {
      RunOne(run, i, single);
    }
    if (count == 0) {
      ++skipped;
      // An update keeps what it knew of the inputs it did not reach.
      if (index && old && old->Line(i, oldLine)) {
        index->Add(oldLine + "\n");
        IndexRecord known;
        if (overview && old->Parse(oldLine, known)) overview->Add(MakeOverviewRow(known));
      }
      ++i;
      if (dispatcher) dispatcher->Printed(i);
      continue;
    }
    for (const std::size_t end = i + count; i < end;) {
      Outcome& outcome = dispatcher ? dispatcher->OutcomeOf(i) : single;
      outcome.unchanged ? ++unchanged : outcome.ok ? ++written : ++failed;
      // The index holds the inputs that finished, in the order of their lines.
      if (index) index->Add(outcome.IndexLine());
      if (overview) overview->Add(std::move(outcome.overview));
      const std::string_view console = outcome.Console();
      if (!console.empty() && (!options.quiet || !outcome.ok)) {
        progress.ClearFor(consoleStream);
        std::fwrite(console.data(), 1, console.size(), consoleStream);
        // Before the line is drawn again; a file or a pipe keeps its buffering.
        if (progress.Shown()) std::fflush(consoleStream);
      }
      if (!outcome.message.empty()) {
        std::fflush(consoleStream);
        progress.ClearFor(stderr);
        Warn(outcome.message);
      }
      ++i;
      progress.Update(written + unchanged + failed - unreadable, failed, i == total);
    }
    if (dispatcher) dispatcher->Printed(i);
  }
  for (std::thread& worker : workers) worker.join();
  std::fflush(consoleStream);
  folders.reset();
  CloseFolder(root);

  progress.Clear();
  if (old) {
    old->Close();
    if (old->SetAside() > 0) {
      const bool one = old->SetAside() == 1;
      Warn(Join({"the index '", options.request.index, "': ", std::to_string(old->SetAside()),
                 one ? " record could not be read and was" : " records could not be read and were",
                 " set aside (an input of ", one ? "it" : "theirs",
                 " that is still found is analysed again)"}));
    }
  }
  const bool indexed = !index || index->Finish();
  const bool drawn = !page || FinishOverview(*overview, *page);
  if (skipped > 0 || Interrupted()) return interruptedSummary(written, unchanged, failed, skipped);
  std::fprintf(stderr, "%s, %zu failed in %.2f s\n", done(written, unchanged).c_str(), failed,
               seconds());
  return failed == 0 && indexed && drawn ? 0 : 1;
}

}  // namespace tolvanex_cli

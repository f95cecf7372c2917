// A batch run from its plan to its summary: the only part of the batch that
// prints.
#include "batch/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "batch/clashes.h"
#include "batch/dispatcher.h"
#include "batch/one_input.h"
#include "batch/progress.h"
#include "batch/report_folders.h"
#include "batch/update.h"
#include "batch/walk.h"
#include "messages/messages.h"
#include "overview/page.h"
#include "platform/console.h"
#include "platform/result_file.h"
#include "text/strings.h"

namespace tolvanex_cli {
namespace {

using Clock = std::chrono::steady_clock;

// How the inputs of a run ended.
struct Tally {
  std::size_t written = 0;    // reported on (or analysed, in an index-only run)
  std::size_t unchanged = 0;  // carried over by an update
  std::size_t failed = 0;     // the folders that could not be read among them
  std::size_t skipped = 0;    // not started: interrupted
};

// The summary line, and the exit status of an interrupted run.
class Summary {
 public:
  Summary(const BatchOptions& options, Clock::time_point start)
      : reports_(!options.request.outputDir.empty()), update_(options.update), start_(start) {}

  // "12 reports written, 1 failed in 0.52 s", and after it what an update
  // left as it was ("; index unchanged").
  void Done(const Tally& tally, std::string_view kept = {}) const {
    Say(Join({Counts(tally), ", ", std::to_string(tally.failed), " failed in ", Seconds(),
              kept.empty() ? "" : "; ", kept, kept.empty() ? "" : " unchanged"}));
  }

  int Interrupted(const Tally& tally) const {
    Say(Join({Counts(tally), ", ", std::to_string(tally.failed), " failed, ",
              std::to_string(tally.skipped), " not started (interrupted) in ", Seconds()}));
    return 130;
  }

 private:
  // "12 reports written", or "12 analysed" where no report is written, and
  // the unchanged of an update.
  std::string Counts(const Tally& tally) const {
    std::string text = std::to_string(tally.written);
    text += reports_ ? (tally.written == 1 ? " report written" : " reports written") : " analysed";
    if (update_) text += ", " + std::to_string(tally.unchanged) + " unchanged";
    return text;
  }

  std::string Seconds() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s",
                  std::chrono::duration<double>(Clock::now() - start_).count());
    return text;
  }

  bool reports_;
  bool update_;
  Clock::time_point start_;
};

// Where a run's results go, each opened before any input is read.
struct Places {
  NativePath indexPath;
  NativePath pagePath;
  std::unique_ptr<ResultFile> index;
  std::unique_ptr<ResultFile> page;
  std::optional<Overview> overview;
  Folder root;  // the output folder, when reports are written
  std::optional<ReportFolders> folders;

  Places() = default;
  Places(const Places&) = delete;
  Places& operator=(const Places&) = delete;
  ~Places() { CloseReportFolders(); }

  void CloseReportFolders() {
    folders.reset();
    CloseFolder(root);
  }
};

// Opens each place of the run's results; a place that cannot be written is
// the problem, its `what` the message that names it and tells why.
Problem OpenPlaces(const Plan& plan, const BatchOptions& options, OldIndex* old, Places& places) {
  if (!options.request.index.empty()) {
    places.indexPath = PathFromText(options.request.index).native();
    const std::string shown = ShownPath(places.indexPath);
    if (old != nullptr) {
      if (const Problem unread = old->Match(plan); unread.Any()) {
        return ProblemSaying(Join({"the index '", shown, "' cannot be read: ", unread.Reason()}));
      }
    }
    // An update leaves the old index as it is when the new one is the same.
    Result<std::unique_ptr<ResultFile>> index =
        ResultFile::Open(places.indexPath, IndexHeader(options.indexFormat), options.update);
    if (!index.Ok()) {
      return ProblemSaying(Join({"the index '", shown, "': ", index.problem().Reason()}));
    }
    places.index = std::move(*index);
  }
  const bool reports = !options.request.outputDir.empty();
  if (!options.request.overview.empty()) {
    places.pagePath = PathFromText(options.request.overview).native();
    Result<std::unique_ptr<ResultFile>> page =
        ResultFile::Open(places.pagePath, {}, options.update);
    if (!page.Ok()) {
      return ProblemSaying(
          Join({"the overview '", ShownPath(places.pagePath), "': ", page.problem().Reason()}));
    }
    places.page = std::move(*page);
    places.overview.emplace(reports);
  }
  if (reports) {
    if (const Problem root = OpenOutputFolder(plan.outputDir, places.root); root.Any()) {
      return ProblemSaying(
          Join({"cannot write reports in '", ShownPath(plan.outputDir), "': ", root.Reason()}));
    }
    places.folders.emplace(plan, places.root);
    // A temporary of the index or the page left beside it: a run was killed
    // while it wrote, and may have left temporaries of reports too.
    if ((places.index && places.index->LeftBehind() > 0) ||
        (places.page && places.page->LeftBehind() > 0)) {
      places.folders->CleanEvery();
    }
  }
  return {};
}

// The bytes a slot holds for an input's console lines and index record:
// a record of an analysed input is about a kilobyte.
constexpr std::size_t kRecordRoom = 1200;

// Runs every input, on `jobs` calls at once, and prints each one's lines
// together and in input order, whatever finishes first; adds each one's
// record and row to the places. An update keeps what it knew of the inputs
// that an interruption left unreached.
Tally RunInputs(const RunContext& run, const BatchOptions& options, Places& places,
                std::size_t unreadable) {
  const Plan& plan = run.plan;
  const std::size_t total = plan.entries.size();
  // With the index or the page on standard output, the console lines go to
  // standard error.
  std::FILE* const consoleStream = (places.index && places.index->ToStandardOutput()) ||
                                           (places.page && places.page->ToStandardOutput())
                                       ? stderr
                                       : stdout;
  Progress progress(total, Clock::now());
  Tally tally;
  tally.failed = unreadable;
  progress.Update(0, tally.failed, true);

  // An update that writes only the index first finds the inputs whose
  // lines it copies as they are, all at once: only the others are run.
  OldIndex* const sweep = GoesThroughFirst(run) ? run.old : nullptr;
  std::vector<std::uint32_t> others;  // the inputs run, when some are carried
  if (sweep != nullptr) {
    tally.unchanged = MarkUnchanged(run, options.jobs, Interrupted, [&](std::size_t done) {
      progress.Update(done, tally.failed, false);
    });
    if (tally.unchanged > 0) {
      others.reserve(total - tally.unchanged);
      for (std::size_t i = 0; i < total; ++i) {
        if (!sweep->Carried(i)) others.push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
  const bool someCarried = tally.unchanged > 0;
  const std::size_t runs = someCarried ? others.size() : total;
  // The k-th input run.
  const auto inputOf = [&](std::size_t k) { return someCarried ? std::size_t{others[k]} : k; };

  // One call at a time runs on this thread, with no hand-over per input.
  const std::size_t threads = options.jobs > 1 ? std::min<std::size_t>(options.jobs, runs) : 0;
  std::optional<Dispatcher> dispatcher;
  std::vector<Outcome> outcomes(1);
  std::vector<std::thread> workers;
  if (threads > 0) {
    dispatcher.emplace(
        runs, [&](std::size_t k) { return plan.entries[inputOf(k)].folder; }, plan.folders.size(),
        options.jobs, Interrupted);
    outcomes.resize(dispatcher->Window());
    // Each slot's room for a record, made here before the calls start: a
    // call that grew it would grow its own heap a page at a time, and each
    // growth holds up every other call's page faults.
    if (run.index) {
      for (std::size_t k = 0; k < std::min(outcomes.size(), runs); ++k) {
        outcomes[k].lines.reserve(kRecordRoom);
      }
    }
    workers.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        std::vector<std::size_t> batch;
        ThreadRoom room;
        while (dispatcher->Take(batch)) {
          for (const std::size_t k : batch) {
            RunOne(run, inputOf(k), outcomes[k % outcomes.size()], room);
          }
          dispatcher->Finished(batch);
        }
      });
    }
  }

  ThreadRoom room;  // this thread's, for the inputs it runs and those it keeps
  const auto shown = [&] { return tally.written + tally.unchanged + tally.failed - unreadable; };
  std::size_t k = 0;      // the next input run
  std::size_t ready = 0;  // outcomes from input run k on that are there to print
  for (std::size_t i = 0; i < total;) {
    if (sweep != nullptr && sweep->Carried(i)) {
      std::size_t end = i + 1;
      while (end < total && sweep->Carried(end)) ++end;
      sweep->AddCarriedLines(i, end, *places.index);
      i = end;
      progress.Update(shown(), tally.failed, i == total);
      continue;
    }
    if (ready == 0) {
      if (dispatcher) {
        ready = dispatcher->Await(k);
      } else if (!Interrupted()) {
        RunOne(run, i, outcomes[0], room);
        ready = 1;
      }
    }
    if (ready == 0) {
      ++tally.skipped;
      // An update keeps the old record of an input it did not reach, when
      // that reads back as a record of the input: the index stays whole.
      IndexRecord known;
      std::string_view oldLine;
      if (places.index && run.old != nullptr && run.old->Record(i, known, oldLine, room.ahead)) {
        places.index->Add(oldLine);
        places.index->Add("\n");
        if (places.overview) places.overview->Add(MakeOverviewRow(known));
      }
      ++i;
      ++k;
      if (dispatcher) dispatcher->Printed(k);
      continue;
    }
    Outcome& outcome = outcomes[k % outcomes.size()];
    outcome.unchanged ? ++tally.unchanged : outcome.ok ? ++tally.written : ++tally.failed;
    // The index holds the inputs that finished, in the order of their lines.
    if (places.index) places.index->Add(outcome.IndexLine());
    if (places.overview) places.overview->Add(std::move(outcome.overview));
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
    ++k;
    progress.Update(shown(), tally.failed, i == total);
    // The slots of what is printed take the next inputs.
    if (--ready == 0 && dispatcher) dispatcher->Printed(k);
  }
  for (std::thread& worker : workers) worker.join();
  std::fflush(consoleStream);
  progress.Clear();
  return tally;
}

// The old index's records that could not be trusted, in one line; those
// of its older format apart, in one of their own.
void TellSetAside(const BatchOptions& options, std::size_t setAside, std::size_t older) {
  if (older > 0) {
    Warn(Join({"the index '", options.request.index,
               "' is of an older format: ", std::to_string(older),
               older == 1 ? " record is" : " records are", " read as none, and an input of ",
               older == 1 ? "it" : "theirs", " that is still found is analysed again"}));
    setAside -= older;
    if (setAside == 0) return;
  }
  const bool one = setAside == 1;
  Warn(Join({"the index '", options.request.index, "': ", std::to_string(setAside),
             one ? " record could not be read and was" : " records could not be read and were",
             " set aside (an input of ", one ? "it" : "theirs",
             " that is still found is analysed again)"}));
}

}  // namespace

int RunBatch(const BatchOptions& options) {
  const Summary summary(options, Clock::now());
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
  // Interrupted while the plan was made: nothing is written.
  const Tally notRun{0, 0, unreadable, plan.entries.size()};
  if (plan.stopped || Interrupted()) return summary.Interrupted(notRun);
  const std::vector<std::string> clashes = Clashes(plan, options.jobs);
  for (const std::string& message : clashes) Warn(message);
  if (!clashes.empty()) return 2;
  if (Interrupted()) return summary.Interrupted(notRun);

  // Where the index and the reports go is checked before any input is read;
  // a place that cannot be written stops the run with nothing written.
  Places places;
  if (const Problem refused = OpenPlaces(plan, options, old.get(), places); refused.Any()) {
    Warn(refused.what);
    return 2;
  }
  const RunContext run{plan,
                       places.folders ? &*places.folders : nullptr,
                       old.get(),
                       places.index ? std::optional(options.indexFormat) : std::nullopt,
                       places.overview.has_value(),
                       options.fullScan};
  const Tally tally = RunInputs(run, options, places, unreadable);
  places.CloseReportFolders();

  if (old) {
    old->Close();
    if (old->SetAside() > 0) TellSetAside(options, old->SetAside(), old->Older());
  }
  bool written = true;
  if (places.index) {
    if (const Problem problem = places.index->Finish(); problem.Any()) {
      Warn(Join(
          {"the index '", ShownPath(places.indexPath), "': cannot write it: ", problem.Reason()}));
      written = false;
    }
  }
  if (places.page) {
    if (const Problem problem = places.overview->WriteTo(*places.page); problem.Any()) {
      Warn(Join({"the overview '", ShownPath(places.pagePath),
                 "': cannot write it: ", problem.Reason()}));
      written = false;
    }
  }
  if (tally.skipped > 0 || Interrupted()) return summary.Interrupted(tally);
  const bool indexKept = written && places.index && places.index->Unchanged();
  const bool pageKept = written && places.page && places.page->Unchanged();
  summary.Done(tally, indexKept && pageKept ? "index and page"
                      : indexKept           ? "index"
                      : pageKept            ? "page"
                                            : "");
  return tally.failed == 0 && written ? 0 : 1;
}

}  // namespace tolvanex_cli

#include "batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "entry/report_sequence.h"
#include "platform.h"

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Native = NativePath;
constexpr fs::path::value_type kSeparator = fs::path::preferred_separator;

// One input and its report, as native path strings: the plan of a large
// library is made of string operations, not path objects.
struct Job {
  Native input;
  Native report;
  std::size_t reportFolder;  // index into Plan::reportFolders
  std::size_t reportNameAt;  // where the report's file name starts
  std::size_t base;          // the folder PATH it was found in, or kNoBase
  std::size_t relativeAt;    // where its path below that folder starts
  bool inputIsLink;          // a symbolic link, as the walk saw it
};
constexpr std::size_t kNoBase = static_cast<std::size_t>(-1);

struct Plan {
  std::vector<Job> jobs;
  std::vector<Native> reportFolders;  // each once, in the order first needed
  std::vector<Native> bases;          // the folder PATHs, as given
};

// What one input gave: its console lines, or a message of the tool's own.
struct Outcome {
  std::string lines;    // for standard output
  std::string message;  // for standard error
  bool ok = false;
  bool done = false;
  bool skipped = false;  // never started: the run was interrupted
};

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
  interrupted = 1;
  // A second Ctrl-C ends the process at once.
  std::signal(SIGINT, SIG_DFL);
}

bool EndsInMp3(const Native& path) {
  if (path.size() < 4) return false;
  constexpr char kEnd[] = ".mp3";
  for (std::size_t k = 0; k < 4; ++k) {
    auto c = path[path.size() - 4 + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<fs::path::value_type>(c - 'A' + 'a');
    if (c != static_cast<fs::path::value_type>(kEnd[k])) return false;
  }
  return true;
}

Native Joined(const Native& folder, const Native& name) {
  if (folder.empty()) return name;
  Native path = folder;
  const auto last = folder.back();
  if (last != '/' && last != kSeparator) path += kSeparator;
  return path += name;
}

void Warn(const std::string& text) { std::fprintf(stderr, "tolvanex: %s\n", text.c_str()); }

// Text from pieces, appended in turn.
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

bool CanList(const fs::path& folder) {
  std::error_code error;
  const fs::directory_iterator it(folder, error);
  return !error;
}

// A file a folder walk found: its path below the folder and the folder it is in.
struct Found {
  Native relative;
  Native relativeFolder;
  bool isLink;
};

// The files a folder holds, at any depth, whose names end in .mp3, sorted
// by their paths' bytes. Symbolic links to folders are not followed; links
// to files are taken. Folders that cannot be read are told and counted.
std::vector<Found> FilesUnder(const fs::path& folder, std::size_t& unreadable) {
  std::vector<Found> found;
  std::vector<Native> pending{Native()};  // folders below `folder`, relative
  while (!pending.empty()) {
    const Native relativeDir = std::move(pending.back());
    pending.pop_back();
    const fs::path dir = relativeDir.empty() ? folder : folder / relativeDir;
    const std::size_t prefix = Joined(dir.native(), Native()).size();
    std::error_code error;
    fs::directory_iterator it(dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const fs::directory_entry& entry = *it;
      std::error_code ignored;
      const bool isFolder = entry.is_directory(ignored);
      const bool isLink = IsLink(entry);
      const Native name = entry.path().native().substr(prefix);
      if (isFolder && !isLink) {
        pending.push_back(Joined(relativeDir, name));
      } else if (!isFolder && EndsInMp3(name)) {
        found.push_back({Joined(relativeDir, name), relativeDir, isLink});
      }
    }
    if (error) {
      Warn(Join({"cannot read folder '", ShownPath(dir.native()), "': ", error.message()}));
      ++unreadable;
    }
  }
  // The order of the paths' bytes (UTF-8 on Windows, whose names are UTF-16).
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) keys.emplace_back(ShownPath(found[i].relative), i);
  std::sort(keys.begin(), keys.end());
  std::vector<Found> sorted;
  sorted.reserve(found.size());
  for (const auto& key : keys) sorted.push_back(std::move(found[key.second]));
  return sorted;
}

// The inputs in the order of the run and the report of each.
Plan MakePlan(const BatchOptions& options, std::size_t& unreadable) {
  const Native outputDir = PathFromText(options.outputDir).native();
  const Native txt = fs::path(".txt").native();
  Plan plan;
  std::unordered_map<Native, std::size_t> folderIndex;
  const auto reportFolder = [&](const Native& relativeFolder) {
    const Native folder = relativeFolder.empty() ? outputDir : Joined(outputDir, relativeFolder);
    const auto [at, added] = folderIndex.emplace(folder, plan.reportFolders.size());
    if (added) plan.reportFolders.push_back(folder);
    return at->second;
  };
  const auto addJob = [&](Native input, const Native& relativeFolder, const Native& reportName,
                          std::size_t base, std::size_t relativeAt, bool isLink) {
    const std::size_t folder = reportFolder(relativeFolder);
    Native report = Joined(plan.reportFolders[folder], reportName);
    const std::size_t nameAt = report.size() - reportName.size();
    plan.jobs.push_back({std::move(input), std::move(report), folder, nameAt, base, relativeAt, isLink});
  };
  for (const std::string& text : options.paths) {
    const fs::path path = PathFromText(text);
    std::error_code error;
    // A folder that cannot be listed goes to the library like any file,
    // which tells that it cannot be opened.
    if (fs::is_directory(fs::status(path, error)) && CanList(path)) {
      const std::size_t base = plan.bases.size();
      plan.bases.push_back(path.native());
      const std::size_t relativeAt = Joined(path.native(), Native()).size();
      for (Found& file : FilesUnder(path, unreadable)) {
        const Native name = file.relative.substr(file.relativeFolder.empty() ? 0 : file.relativeFolder.size() + 1);
        addJob(Joined(path.native(), file.relative), file.relativeFolder, name + txt, base, relativeAt, file.isLink);
      }
      continue;
    }
    // A file, or whatever else the name is: the library tells what it finds.
    fs::path name = path.filename();
    if (name.empty()) name = path.parent_path().filename();
    addJob(path.native(), Native(), name.native() + txt, kNoBase, 0,
           fs::is_symlink(fs::symlink_status(path, error)));
  }
  return plan;
}

// Names with their folders resolved, links included, as far as they exist.
// Each folder is resolved once, and a report folder's links are found by
// listing it once, so that a plan of thousands of files costs few calls.
class Resolver {
 public:
  explicit Resolver(const Plan& plan) : plan_(plan), reportFolders_(plan.reportFolders.size()),
                                        links_(plan.reportFolders.size()), bases_(plan.bases.size()) {
    std::error_code error;
    current_ = fs::current_path(error);
  }

  std::string Report(const Job& job) {
    std::optional<Native>& folder = reportFolders_[job.reportFolder];
    if (!folder) folder = Resolved(fs::path(plan_.reportFolders[job.reportFolder]));
    const Native name = job.report.substr(job.reportNameAt);
    if (Links(job.reportFolder).count(name) != 0) return NameKey(Resolved(fs::path(job.report)));
    return NameKey(Joined(*folder, name));
  }

  std::string Input(const Job& job) {
    if (job.inputIsLink || job.base == kNoBase) return NameKey(Resolved(fs::path(job.input)));
    std::optional<Native>& base = bases_[job.base];
    if (!base) base = Resolved(fs::path(plan_.bases[job.base]));
    return NameKey(Joined(*base, job.input.substr(job.relativeAt)));
  }

 private:
  // The absolute, normal name with every link that exists resolved.
  Native Resolved(const fs::path& path) const {
    const fs::path absolute = (path.is_absolute() ? path : current_ / path).lexically_normal();
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.native() : resolved.native();
  }

  const std::unordered_set<Native>& Links(std::size_t folder) {
    std::optional<std::unordered_set<Native>>& links = links_[folder];
    if (!links) {
      links.emplace();
      std::error_code error;
      const fs::path dir(plan_.reportFolders[folder]);
      for (fs::directory_iterator it(dir, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        if (IsLink(*it)) links->insert(it->path().filename().native());
      }
    }
    return *links;
  }

  const Plan& plan_;
  fs::path current_;
  std::vector<std::optional<Native>> reportFolders_;
  std::vector<std::optional<std::unordered_set<Native>>> links_;
  std::vector<std::optional<Native>> bases_;
};

// Two inputs with one report, or a report that is an input: told, and true.
bool Clashes(const Plan& plan) {
  Resolver resolver(plan);
  const std::vector<Job>& jobs = plan.jobs;
  std::unordered_map<std::string, std::size_t> reports;
  reports.reserve(jobs.size());
  bool clash = false;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto [at, added] = reports.emplace(resolver.Report(jobs[i]), i);
    if (!added) {
      Warn(Join({"'", ShownPath(jobs[at->second].input), "' and '", ShownPath(jobs[i].input),
                 "' would both be reported in '", ShownPath(jobs[i].report), "'"}));
      clash = true;
    }
  }
  for (const Job& job : jobs) {
    const auto at = reports.find(resolver.Input(job));
    if (at != reports.end()) {
      Warn(Join({"the report on '", ShownPath(jobs[at->second].input), "' would overwrite the input '",
                 ShownPath(job.input), "'"}));
      clash = true;
    }
  }
  return clash;
}

void AppendToString(void* context, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

void RunOne(const Job& job, Outcome& outcome) {
  const std::optional<PathString> input = LibraryPath(job.input);
  const std::optional<PathString> report = LibraryPath(job.report);
  if (!input || !report) {
    outcome.message = Join({"'", ShownPath(!input ? job.input : job.report), "' is not valid UTF-8"});
    return;
  }
  const tolvanex::ConsoleSink console{AppendToString, &outcome.lines};
  try {
    outcome.ok = tolvanex::ReportOnMp3(input->c_str(), report->c_str(), console) == kSuccessCode;
  } catch (...) {
    outcome.message = Join({"out of memory on '", ShownPath(job.input), "'"});
  }
}

// One line on standard error, rewritten in place; only on a terminal.
class Progress {
 public:
  explicit Progress(std::size_t total) : total_(total), shown_(StandardErrorIsTerminal()) {}

  void Update(std::size_t done, std::size_t failed, Clock::time_point start, bool force) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0.0;
    char line[160];
    const int length = std::snprintf(line, sizeof line, "\r%zu/%zu done, %zu failed, %.0f files/s, %.0f s left",
                                     done, total_, failed, rate, left);
    Clear();
    std::fputs(line, stderr);
    width_ = length > 1 ? static_cast<std::size_t>(length - 1) : 0;
    std::fflush(stderr);
  }

  bool Shown() const { return shown_; }

  // Blanks the line, so that other output starts on a clean line.
  void Clear() {
    if (!shown_ || width_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    width_ = 0;
    std::fflush(stderr);
  }

 private:
  std::size_t total_;
  bool shown_;
  std::size_t width_ = 0;
  Clock::time_point last_{};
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
  std::size_t unreadable = 0;
  const Plan plan = MakePlan(options, unreadable);
  if (Clashes(plan)) return 2;
  const std::vector<Job>& jobs = plan.jobs;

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
  interrupted = 0;
  const auto previous = std::signal(SIGINT, OnInterrupt);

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
      if (interrupted != 0) {
        outcome.skipped = true;
      } else {
        RunOne(jobs[i], outcome);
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
  const std::size_t threads = options.jobs > 1 ? std::min<std::size_t>(options.jobs, jobs.size()) : 0;
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);

  // Each input's lines together and in input order, whatever finishes first.
  Progress progress(jobs.size());
  std::size_t written = 0;
  std::size_t failed = unreadable;
  std::size_t skipped = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Outcome outcome;
    if (threads == 0) {
      outcome.skipped = interrupted != 0;
      if (!outcome.skipped) RunOne(jobs[i], outcome);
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
    if (!outcome.lines.empty() && (!options.quiet || !outcome.ok)) {
      progress.Clear();
      std::fwrite(outcome.lines.data(), 1, outcome.lines.size(), stdout);
      if (progress.Shown()) std::fflush(stdout);
    }
    if (!outcome.message.empty()) {
      std::fflush(stdout);
      progress.Clear();
      Warn(outcome.message);
    }
    progress.Update(completed.load(), failed, start, i + 1 == jobs.size());
  }
  for (std::thread& worker : workers) worker.join();
  std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
  std::fflush(stdout);

  progress.Clear();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (skipped > 0 || interrupted != 0) {
    std::fprintf(stderr, "%zu reports written, %zu failed, %zu not started (interrupted) in %.2f s\n", written,
                 failed, skipped, seconds);
    return 130;
  }
  std::fprintf(stderr, "%zu reports written, %zu failed in %.2f s\n", written, failed, seconds);
  return failed == 0 ? 0 : 1;
}

}  // namespace tolvanex_cli

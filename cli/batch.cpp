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

struct Job {
  fs::path input;
  fs::path report;
  bool inputIsLink;  // a symbolic link, as the folder walk saw it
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

bool EndsInMp3(const fs::path& name) {
  const std::string text = ShownPath(name);
  if (text.size() < 4) return false;
  std::string end = text.substr(text.size() - 4);
  for (char& c : end) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return end == ".mp3";
}

fs::path WithTxt(fs::path path) { return path += ".txt"; }

void Warn(const std::string& text) { std::fprintf(stderr, "tolvanex: %s\n", text.c_str()); }

// Text from pieces, appended in turn.
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

// The files a folder holds, at any depth, whose names end in .mp3, sorted
// by their paths' bytes. Symbolic links to folders are not followed; links
// to files are taken. Folders that cannot be read are told and counted.
struct Found {
  std::string key;  // the path's bytes below the folder, which order the files
  fs::path relative;
  bool isLink;
};

std::vector<Found> FilesUnder(const fs::path& folder, std::size_t& unreadable) {
  std::vector<Found> found;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    fs::directory_iterator it(dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const fs::directory_entry& entry = *it;
      std::error_code ignored;
      const bool isFolder = entry.is_directory(ignored);
      const bool isLink = IsLink(entry);
      if (isFolder && !isLink) {
        pending.push_back(entry.path());
        continue;
      }
      if (isFolder || !EndsInMp3(entry.path().filename())) continue;
      const fs::path relative = entry.path().lexically_relative(folder);
      found.push_back({ShownPath(relative), relative, isLink});
    }
    if (error) {
      Warn(Join({"cannot read folder '", ShownPath(dir), "': ", error.message()}));
      ++unreadable;
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
  return found;
}

bool CanList(const fs::path& folder) {
  std::error_code error;
  const fs::directory_iterator it(folder, error);
  return !error;
}

// Names with their folders resolved, links included, as far as they exist.
// Each folder is resolved once, and a report folder's links are found by
// listing it once, so that a plan of thousands of files costs few calls.
class Resolver {
 public:
  Resolver() {
    std::error_code error;
    current_ = fs::current_path(error);
  }

  // An input, which the walk or the caller's PATH tells to be a link or not.
  fs::path Input(const fs::path& path, bool isLink) {
    const fs::path absolute = Absolute(path);
    return isLink ? Linked(absolute) : Folder(absolute.parent_path()) / absolute.filename();
  }

  // A report, which may already be there as a link to some other file.
  fs::path Report(const fs::path& path) {
    const fs::path absolute = Absolute(path);
    const fs::path folder = Folder(absolute.parent_path());
    if (LinksIn(absolute.parent_path()).count(absolute.filename().native()) != 0) return Linked(absolute);
    return folder / absolute.filename();
  }

 private:
  fs::path Absolute(const fs::path& path) const {
    return (path.is_absolute() ? path : current_ / path).lexically_normal();
  }

  static fs::path Linked(const fs::path& absolute) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute : resolved;
  }

  const fs::path& Folder(const fs::path& folder) {
    const auto known = folders_.find(folder.native());
    if (known != folders_.end()) return known->second;
    return folders_.emplace(folder.native(), Linked(folder)).first->second;
  }

  const std::unordered_set<fs::path::string_type>& LinksIn(const fs::path& folder) {
    const auto known = links_.find(folder.native());
    if (known != links_.end()) return known->second;
    std::unordered_set<fs::path::string_type> links;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
      if (IsLink(*it)) links.insert(it->path().filename().native());
    }
    return links_.emplace(folder.native(), std::move(links)).first->second;
  }

  fs::path current_;
  std::unordered_map<fs::path::string_type, fs::path> folders_;
  std::unordered_map<fs::path::string_type, std::unordered_set<fs::path::string_type>> links_;
};

// The inputs in the order of the run and the report of each.
std::vector<Job> Plan(const BatchOptions& options, std::size_t& unreadable) {
  const fs::path outputDir = PathFromText(options.outputDir);
  std::vector<Job> jobs;
  for (const std::string& text : options.paths) {
    const fs::path path = PathFromText(text);
    std::error_code error;
    // A folder that cannot be listed goes to the library like any file,
    // which tells that it cannot be opened.
    if (fs::is_directory(fs::status(path, error)) && CanList(path)) {
      for (const Found& file : FilesUnder(path, unreadable)) {
        jobs.push_back({path / file.relative, WithTxt(outputDir / file.relative), file.isLink});
      }
      continue;
    }
    // A file, or whatever else the name is: the library tells what it finds.
    fs::path name = path.filename();
    if (name.empty()) name = path.parent_path().filename();
    jobs.push_back({path, WithTxt(outputDir / name), fs::is_symlink(fs::symlink_status(path, error))});
  }
  return jobs;
}

// Two inputs with one report, or a report that is an input: told, and true.
bool Clashes(const std::vector<Job>& jobs) {
  Resolver resolver;
  std::unordered_map<std::string, std::size_t> reports;
  reports.reserve(jobs.size());
  bool clash = false;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto [at, added] = reports.emplace(NameKey(resolver.Report(jobs[i].report)), i);
    if (!added) {
      Warn(Join({"'", ShownPath(jobs[at->second].input), "' and '", ShownPath(jobs[i].input),
                 "' would both be reported in '", ShownPath(jobs[i].report), "'"}));
      clash = true;
    }
  }
  for (const Job& job : jobs) {
    const auto at = reports.find(NameKey(resolver.Input(job.input, job.inputIsLink)));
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
std::vector<std::size_t> Schedule(const std::vector<Job>& jobs, unsigned calls) {
  std::vector<std::size_t> order;
  order.reserve(jobs.size());
  if (calls <= 1) {
    for (std::size_t i = 0; i < jobs.size(); ++i) order.push_back(i);
    return order;
  }
  std::unordered_map<fs::path::string_type, std::size_t> groupOf;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto [at, added] = groupOf.emplace(jobs[i].report.parent_path().native(), groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(i);
  }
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
  const std::vector<Job> jobs = Plan(options, unreadable);
  if (Clashes(jobs)) return 2;

  // The folders the reports go in, each made once.
  std::unordered_set<fs::path::string_type> made;
  for (const Job& job : jobs) {
    const fs::path folder = job.report.parent_path();
    if (!folder.empty() && made.insert(folder.native()).second) {
      std::error_code ignored;  // a folder that cannot be made shows as the report's write error
      fs::create_directories(folder, ignored);
    }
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
  const std::vector<std::size_t> schedule = Schedule(jobs, options.jobs);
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

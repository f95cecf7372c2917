// One input: carried over from the old index when nothing changed, else the
// library's call through its door, and what it gave as lines and a record.
#include "batch/one_input.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "text/strings.h"
#include "tolvanex/report_call.h"

namespace tolvanex_cli {
namespace {

void AppendToString(void* context, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// The tool's words for a report that could not be written.
std::string WriteProblem(const tolvanex::CallResult& call) {
  switch (call.problem) {
    case tolvanex::ReportProblem::kLink:
      return Problem{0, true}.Reason();
    case tolvanex::ReportProblem::kIsInput:
      return "it is the input itself";
    default:
      return call.reason;
  }
}

// What an update carries over of an input: its old record, and its old
// line when the record is written as it was (its report is this run's).
struct Carried {
  IndexRecord record;
  std::string_view line;  // into the thread's room, until it reads the old index again
  bool asItWas = false;
};

// The input's old record, when an update may carry it over: it was a
// success, the input (opened as `open`) has the size and time it says, and
// its report `reportName` (if reports are written) is there, whole and no
// older than the input.
bool CarryOver(const RunContext& run, std::size_t i, const NativePath& open,
               const NativePath& reportName, Carried& carried, OldIndex::ReadAhead& ahead) {
  if (run.old == nullptr) return false;
  // A record the reading checked whole was held to its input when the
  // update went through its inputs first, and not carried.
  if (GoesThroughFirst(run) && run.old->Checked(i)) return false;
  IndexRecord& record = carried.record;
  // A record is carried only where it was made with this run's scan.
  if (!run.old->Record(i, record, carried.line, ahead) || !record.ok || !record.examined ||
      record.stream.fullScan != run.fullScan) {
    return false;
  }
  const tolvanex::InputFacts now = ExamineFile(open);
  if (!now.examined || now.size != record.fileSize ||
      now.modifiedSeconds != record.modifiedSeconds ||
      now.modifiedNanoseconds != record.modifiedNanoseconds) {
    return false;
  }
  if (run.folders == nullptr) {
    carried.asItWas = !record.report;
    record.report.reset();
    return true;
  }
  const std::uint32_t folderIndex = run.plan.entries[i].folder;
  const ReportFolders::Held held = run.folders->Acquire(folderIndex);
  // A report that does not end as a report ends (empty, cut short) is
  // written again: its time and its last lines, from one opening. Room is
  // left for a CR before each LF.
  const std::string_view lastLines = tolvanex::ReportLastLines();
  std::string tail;
  const tolvanex::InputFacts report =
      held.problem.Any()
          ? tolvanex::InputFacts{}
          : ExamineFileWithTailIn(held.folder, reportName, lastLines.size() * 2, tail);
  const bool fresh = report.examined &&
                     (report.modifiedSeconds > now.modifiedSeconds ||
                      (report.modifiedSeconds == now.modifiedSeconds &&
                       report.modifiedNanoseconds >= now.modifiedNanoseconds)) &&
                     EndsWithLines(tail, lastLines);
  run.folders->Release(folderIndex);
  std::string shown = ShownPath(ReportPath(run.plan, i, reportName));
  carried.asItWas = record.report == shown;
  record.report = std::move(shown);
  return fresh;
}

// A full scan reads into one buffer per thread, not a fresh one per input.
tolvanex::CallOptions ScanOptions(const RunContext& run, std::vector<std::uint8_t>& buffer) {
  if (!run.fullScan) return {};
  constexpr std::size_t kScanBuffer = std::size_t{1} << 20;
  if (buffer.size() != kScanBuffer) buffer.resize(kScanBuffer);
  return {true, buffer.data(), buffer.size()};
}

}  // namespace

std::size_t MarkUnchanged(const RunContext& run, unsigned threads, bool (*stop)(),
                          const std::function<void(std::size_t)>& done) {
  const std::size_t total = run.plan.entries.size();
  // Stretches of inputs one after another: their records lie one after
  // another in the old index, and come in few reads. At most 256, and as
  // many as eight for each thread, so that a few inputs, whose stats wait
  // on the disk when the library is cold, are spread over all of them.
  const std::size_t stretch = std::clamp<std::size_t>(total / (8 * std::max(threads, 1u)), 1, 256);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> marked{0};
  const auto sweep = [&](bool tells) {
    CarryFacts facts;
    std::string_view line;
    OldIndex::ReadAhead ahead;
    FileExaminer examiner;
    for (std::size_t from = 0; !stop() && (from = next.fetch_add(stretch)) < total;) {
      std::size_t found = 0;
      for (std::size_t i = from; i < std::min(from + stretch, total); ++i) {
        // Made with this run's scan, of an input of the size and time it says.
        if (run.old->FactsOf(i, facts, line, ahead) != OldIndex::Known::kFacts ||
            facts.fullScan != run.fullScan) {
          continue;
        }
        const tolvanex::InputFacts now = examiner.Examine(InputOpenPath(run.plan, i));
        if (now.examined && now.size == facts.fileSize &&
            now.modifiedSeconds == facts.modifiedSeconds &&
            now.modifiedNanoseconds == facts.modifiedNanoseconds) {
          run.old->MarkCarried(i);
          ++found;
        }
      }
      const std::size_t sofar = marked.fetch_add(found) + found;
      if (tells) done(sofar);
    }
  };
  std::vector<std::thread> others;
  for (unsigned t = 1; t < std::max(threads, 1u); ++t) others.emplace_back(sweep, false);
  sweep(true);
  for (std::thread& other : others) other.join();
  return marked.load();
}

void Outcome::Reset() {
  lines.clear();
  consoleEnd = 0;
  message.clear();
  ok = unchanged = false;
  overview = OverviewRow{};
}

void RunOne(const RunContext& run, std::size_t i, Outcome& outcome, ThreadRoom& room) {
  const Plan& plan = run.plan;
  outcome.Reset();
  const bool indexed = run.index.has_value();
  // One allocation holds the console lines and the index record.
  if (indexed) outcome.lines.reserve(768);
  const NativePath open = InputOpenPath(plan, i);
  const bool reports = run.folders != nullptr;
  const NativePath reportName = reports ? ReportName(plan, i) : NativePath();
  Carried carried;
  if (CarryOver(run, i, open, reportName, carried, room.ahead)) {
    outcome.ok = true;
    outcome.unchanged = true;
    // The old line is the record as the index writes it: written again only
    // where this run's report is not the one it names.
    if (indexed && carried.asItWas) outcome.lines.append(carried.line).append("\n");
    if (indexed && !carried.asItWas) AppendIndexLine(outcome.lines, *run.index, carried.record);
    if (run.overview) outcome.overview = MakeOverviewRow(carried.record);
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
      call = tolvanex::ReportOnFile({open.c_str(), input.c_str()}, nullptr, console,
                                    ScanOptions(run, room.scan));
    } else {
      const ReportFolders::Held held = run.folders->Acquire(folderIndex);
      const Problem& problem = held.problem;
      if (!problem.Any()) run.folders->CleanOnce(folderIndex, held.folder);
      const NativePath name = NameInFolder(held.folder, reportName);
      const tolvanex::ReportTarget target{held.folder.handle,
                                          {name.c_str(), report.c_str()},
                                          problem.isLink  ? tolvanex::ReportProblem::kLink
                                          : problem.Any() ? tolvanex::ReportProblem::kSystem
                                                          : tolvanex::ReportProblem::kNone,
                                          problem.systemError};
      call = tolvanex::ReportOnFile({open.c_str(), input.c_str()}, &target, console,
                                    ScanOptions(run, room.scan));
      run.folders->Release(folderIndex);
      if (call->stage == tolvanex::CallStage::kReport) {
        // The reason beside the library's line, and in the index.
        const std::string why = !problem.what.empty() ? problem.what : WriteProblem(*call);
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
  if (indexed || run.overview) {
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
      record.tags = std::move(call->tags);
    }
    if (indexed) AppendIndexLine(outcome.lines, *run.index, record);
    if (run.overview) outcome.overview = MakeOverviewRow(record);
  }
}

}  // namespace tolvanex_cli

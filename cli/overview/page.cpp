// The page's HTML around its counts, failures, charts and rows.
#include "overview/page.h"

#include <algorithm>

#include "overview/charts.h"
#include "overview/columns.h"
#include "overview/html.h"
#include "overview/page_assets.h"
#include "text/json.h"
#include "text/strings.h"

namespace tolvanex_cli {
namespace {

// What each stream problem's word means, for its tooltips.
constexpr struct {
  // The key by which MeaningOf finds an entry, so the order of this table need not follow
  // kStreamProblemNames.
  tolvanex::StreamProblem bit;
  const char* meaning;
} kProblemMeanings[] = {
    {tolvanex::kNoStream, "no run of MPEG frames that follow each other: random bytes or text"},
    {tolvanex::kLeadingJunk, "bytes other than zeros between the tag and the first frame"},
    {tolvanex::kConcatenated, "further streams after the one the header counts: joined files"},
    {tolvanex::kTruncated, "the header counts more bytes than the file holds: cut short"},
    {tolvanex::kTrailingData, "bytes other than zeros, frames or tags after the stream"},
    {tolvanex::kGaps, "bytes other than zeros between frames (found by a full scan)"},
};

std::string_view MeaningOf(tolvanex::StreamProblem bit) {
  // A problem with no entry here gives an empty meaning: its word is then shown without a tooltip,
  // and the script gets an empty string for it.
  for (const auto& problem : kProblemMeanings) {
    if (problem.bit == bit) return problem.meaning;
  }
  return {};
}

// A count's detail: one line a word, with its count, its meaning in a
// tooltip when it has one.
void AppendWordCount(std::string& detail, std::string_view id, std::string_view word,
                     std::size_t count, std::string_view meaning = {}) {
  detail += "<span class=\"word\"";
  if (!meaning.empty()) {
    detail += " title=\"";
    AppendHtml(detail, meaning);
    detail += '"';
  }
  detail += "><span id=\"";
  AppendHtml(detail, id);
  detail += "\">";
  detail += Grouped(count);
  detail += "</span> ";
  AppendHtml(detail, word);
  detail += "</span>";
}

// The count of inputs with each problem, as the detail of the problems'
// count.
std::string ProblemDetail(const Counts& counts) {
  std::string detail;
  for (std::size_t k = 0; k < kStreamProblemCount; ++k) {
    // The place `k` ties three things together: the word, its bit and the counter that WithProblem
    // reads. They agree only while Counts numbers its problems in the order of
    // kStreamProblemNames.
    const tolvanex::StreamProblemName& problem = tolvanex::kStreamProblemNames[k];
    AppendWordCount(detail, Join({"count-problem-", problem.word}), problem.word,
                    counts.WithProblem(k), MeaningOf(problem.bit));
  }
  return detail;
}

// The count of inputs with each tag version, as the detail of the tagged
// inputs' count.
std::string VersionDetail(const Counts& counts) {
  std::string detail;
  for (std::size_t k = 0; k < kTagVersionCount; ++k) {
    const char* word = tolvanex::kTagVersionNames[k].word;
    AppendWordCount(detail, Join({"count-tag-", word}), word, counts.WithTagVersion(k));
  }
  return detail;
}

// The problems' words and meanings as a JSON array of pairs, for the
// page's script.
std::string ProblemsJson() {
  std::string json = "[";
  for (const tolvanex::StreamProblemName& problem : tolvanex::kStreamProblemNames) {
    // Anything beyond the opening bracket means a pair has been written already, so a comma is
    // due.
    if (json.size() > 1) json += ',';
    json += '[';
    // The array is put straight into a script element, so the HTML-safe style is needed here: a
    // string must not be able to end that element.
    AppendJsonString(json, problem.word, JsonStyle::kHtmlSafe);
    json += ',';
    AppendJsonString(json, MeaningOf(problem.bit), JsonStyle::kHtmlSafe);
    json += ']';
  }
  return json += ']';
}

// Only `label` is escaped. `id` and `detail` go out as they are, so callers must pass a plain
// identifier and finished markup, such as what ProblemDetail and VersionDetail build. `alarm` adds
// the class that marks the count as failed.
void AppendCount(std::string& out, std::string_view id, std::string_view label, std::size_t value,
                 std::string_view detail = {}, bool alarm = false) {
  out += alarm ? "<div class=\"count failed\">" : "<div class=\"count\">";
  out += "<span class=\"n\" id=\"";
  out += id;
  out += "\">";
  out += Grouped(value);
  out += "</span> <span class=\"what\">";
  AppendHtml(out, label);
  out += "</span>";
  if (!detail.empty()) {
    out += "<span class=\"detail\">";
    out += detail;  // markup of the page's own
    out += "</span>";
  }
  out += "</div>";
}

}  // namespace

// The flag changes the page's wording only; the rows and the counts are handled alike in both
// kinds of run.
Overview::Overview(bool reportsWritten) : reportsWritten_(reportsWritten) {}

// Fills the last piece only as far as its reserved capacity, so a piece is not reallocated and
// copied as it grows. A text is never split between pieces: one that doesn't fit starts a new
// piece, and the room left in the old one stays unused.
void Overview::Pieces::Append(std::string_view text) {
  constexpr std::size_t kPiece = 1 << 20;
  if (pieces.empty() || pieces.back().size() + text.size() > pieces.back().capacity()) {
    // A text longer than a megabyte gets a piece of its own size.
    pieces.emplace_back().reserve(std::max(kPiece, text.size()));
  }
  pieces.back() += text;
  size += text.size();
}

// Rows must be added in input order, as the table and the failures keep the order of these calls.
// Counts::Add comes last for two reasons: the comma test needs the number of inputs before this
// row, and the call takes the row as non-const, so its strings are read first.
void Overview::Add(OverviewRow&& row) {
  if (counts_.Inputs() > 0) rows_.Append(",");
  rows_.Append(row.json);
  if (!row.ok) failures_.Append(row.failure);
  counts_.Add(row);
}

// The one place that lays out the page, used by both Page and WriteTo. Small text gathers in
// `out`; the stored failures and rows go to the sink directly. Before each of these `out` must be
// sent and cleared, or the parts would arrive in the wrong order. The sink must use each view at
// once, since `out` is reused after the call.
template <typename Sink>
void Overview::Write(Sink&& sink) const {
  const std::size_t ok = counts_.Analysed();
  const std::size_t failed = counts_.Inputs() - ok;
  const char* const okWord = reportsWritten_ ? "report written" : "analysed";
  // Large pieces go out a slice at a time.
  const auto put = [&sink](const Pieces& text) {
    // A full piece of one megabyte goes out in four slices. A slice may end in the middle of a row
    // or a character, so a sink may only join them and must not treat one as a unit.
    constexpr std::size_t kSlice = 256 * 1024;
    for (const std::string_view piece : text.pieces) {
      for (std::size_t at = 0; at < piece.size(); at += kSlice) sink(piece.substr(at, kSlice));
    }
  };
  std::string out;
  out.reserve(64 * 1024);
  // The policy forbids every load except data: images, and allows inline style and script because
  // the page carries its own. Anything added to the page that fetches a file or submits a form
  // would be blocked by the browser. The charset must stay UTF-8, the encoding in which the shown
  // names and tags are made.
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
      "form-action 'none'\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"color-scheme\" content=\"light dark\">"
      "<meta name=\"generator\" content=\"tolvanex\"><title>Tolvanex overview: ";
  out += Grouped(counts_.Inputs());
  out += counts_.Inputs() == 1 ? " input" : " inputs";
  out += "</title><style>";
  out += kPageStyle;
  out += "</style></head><body><header><h1>Tolvanex overview</h1><p class=\"muted\">";
  out += reportsWritten_
             ? "A report for each input, and what the index holds of it."
             : "Each input analysed, with no report asked for: what the index holds of it.";
  out +=
      " Figures marked <em>stream</em> come from the stream's own headers (its first frame, "
      "a Xing, Info or VBRI header, the LAME tag); those marked <em>sampled</em> are the "
      "report's, from the frames it sampled.</p></header>";

  // The counts.
  out += "<section id=\"counts\"><h2>Counts</h2><div class=\"counts\">";
  AppendCount(out, "count-inputs", "inputs", counts_.Inputs());
  AppendCount(out, "count-ok", reportsWritten_ ? "reports written" : "analysed", ok);
  AppendCount(out, "count-failed", "failed", failed, {}, failed > 0);
  // Place 2 is VBR in the order of kBitrateModes. The count comes from the stream's headers and
  // the detail from the frames the report sampled, so the two numbers may differ.
  AppendCount(out, "count-vbr", "VBR (stream headers)", counts_.InMode(2),
              Join({"<span id=\"count-vbr-sampled\">", Grouped(counts_.SampledVbr()),
                    "</span> VBR as sampled by the report"}));
  AppendCount(out, "count-problems", "with stream problems", counts_.WithProblems(),
              ProblemDetail(counts_), counts_.WithProblems() > 0);
  out += "</div>";
  // With nothing analysed there is no group to count VBR among, so the note is left out.
  if (ok > 0) {
    out += "<p class=\"note\">VBR is counted among the ";
    out += Grouped(ok);
    out += reportsWritten_ ? " inputs with a report." : " analysed inputs.";
    out += "</p>";
  }
  if (counts_.StreamExamined() > 0) {
    out += "<p class=\"note\">Stream problems are counted among the ";
    out += Grouped(counts_.StreamExamined());
    out += counts_.StreamExamined() == 1 ? " input" : " inputs";
    out += " whose stream was read, failed ones included. Their stream figures come from ";
    const std::size_t full = counts_.FullScans();
    // At least one stream was examined here, so this test and the next can't both hold. With 10
    // examined and 3 scanned in full, the last branch writes "a full scan of every frame for 3,
    // the headers' counts for the rest".
    if (full == counts_.StreamExamined()) {
      out += "a full scan of every frame";
    } else if (full == 0) {
      out += "the headers' counts";
    } else {
      out += "a full scan of every frame for ";
      out += Grouped(full);
      out += ", the headers' counts for the rest";
    }
    out += " (the table's Scan column, under Columns, says which).</p>";
  }

  // The tags, as a player shows them.
  const std::size_t read = counts_.TagsRead();
  out +=
      "<p class=\"muted\" id=\"tags-kind\">Tags as a player shows them (every ID3v2 version "
      "and encoding, ID3v1 where ID3v2 is silent), counted among the ";
  out += Grouped(read);
  out += read == 1 ? " input" : " inputs";
  out +=
      " whose tags were read, failed ones included; the report's own tag fields are in the "
      "index.</p><div class=\"counts\">";
  AppendCount(out, "count-tagged", "with a tag", counts_.Tagged(), VersionDetail(counts_));
  // Turns a count of inputs with a field into those without it: 8 inputs read and 6 with cover art
  // give 2. The id is joined as it stands, so it must be a plain word.
  const auto without = [&](std::string_view id, std::string_view what, TagField field) {
    AppendCount(out, Join({"count-no-", id}), Join({"without ", what}),
                read - counts_.WithTagField(field));
  };
  without("cover", "cover art", kTagCoverArt);
  without("title", "a title", kTagTitle);
  without("artist", "an artist", kTagArtist);
  without("album", "an album", kTagAlbum);
  without("genre", "a genre", kTagGenre);
  out += "</div>";
  out += "</section>";

  // The failures.
  out += "<section id=\"failures\"><h2>Failures</h2>";
  if (failed == 0) {
    out += "<p>No input failed.</p></section>";
  } else {
    // The list's numbers are as wide as its last one's digits.
    out += "<ol style=\"--digits:";
    // The number of digits in the count, for the style sheet: 120 failures give 3.
    out += std::to_string(std::to_string(failed).size());
    out += "\">";
    // Sends the opening of the list before its items, then empties the buffer so that the opening
    // isn't sent again with the later text.
    sink(out);
    out.clear();
    put(failures_);
    out += "</ol></section>";
  }

  // The charts.
  out += "<section id=\"charts\"><h2>Charts</h2><p class=\"muted\">Of the ";
  out += Grouped(ok);
  out += reportsWritten_ ? " inputs with a report" : " analysed inputs";
  out +=
      ". Bit rate, mode, duration and encoder come from the stream headers, sample rate and "
      "channels from the report; genres from the tags as a player shows them, of the ";
  out += Grouped(read);
  out += read == 1 ? " input" : " inputs";
  out += " whose tags were read.</p><div class=\"charts\">";
  // The comparison guards the unsigned subtraction and leaves the note out when there is nothing
  // to report. With 100 analysed and 97 with a stream it reads "3 without stream figures".
  const std::string missing = counts_.WithStream() < ok
                                  ? Grouped(ok - counts_.WithStream()) + " without stream figures"
                                  : std::string();
  // Each chart is a pair of calls: AppendBarChart with the bars, then EndChart with the note that
  // belongs to it, which may be empty. Keep the two together when adding or moving a chart.
  AppendBarChart(out, "Bit rate (stream headers)", "kbps", "inputs", counts_.BitrateBars());
  EndChart(out, missing.empty() ? "" : missing + " (not shown).");
  AppendBarChart(out, "Bit-rate mode (stream headers)", "mode", "inputs", counts_.ModeBars());
  EndChart(out, Join({"VBR as sampled by the report: ", Grouped(counts_.SampledVbr()), "."}));
  AppendBarChart(out, "Duration (stream headers)", "minutes", "inputs", counts_.DurationBars());
  EndChart(out, missing.empty() ? "" : missing + ": their duration is missing.");
  AppendBarChart(out, "Sample rate (report)", "Hz", "inputs", counts_.SampleRateBars());
  EndChart(out, "");
  AppendBarChart(out, "Channels (report)", "channels", "inputs", counts_.ChannelBars());
  EndChart(out, "");
  AppendBarChart(out, "Genre (tags)", "genre", "inputs", counts_.GenreBars());
  // This chart is counted among the inputs whose tags were read, failures included, while the
  // others speak of those analysed. Its bars can add up to more than the inputs, hence the note.
  EndChart(out, Join({Grouped(counts_.WithoutGenre()),
                      " without a genre (not shown); an input of several genres counts in each."}));
  AppendBarChart(out, "Encoder (stream's LAME tag)", "encoder", "inputs", counts_.EncoderBars());
  EndChart(out, "(none): no LAME tag names one.");
  out += "</div></section>";

  // The table, built by the script from the rows.
  out += "<section id=\"inputs\" data-ok=\"";
  // Written into the attribute without escaping, which holds because it is one of two fixed words.
  out += okWord;
  out +=
      "\"><h2>Every input</h2><noscript><p>The table of every input needs scripts, which are "
      "off: the counts, the failures and the charts above are complete without them.</p>"
      "</noscript><script type=\"application/json\" id=\"rows\">[";
  // The rows are stored with commas between them but no outer brackets; those are written here,
  // around the stored text. With no inputs the element holds "[]", still a valid array. The rows
  // are not escaped again, so MakeOverviewRow must already have made them HTML-safe.
  sink(out);
  out.clear();
  put(rows_);
  out += "]</script></section><script>var COLUMNS = ";
  // The names of the rows' cells, by which the script finds them.
  out += ColumnNamesJson();
  out += ";\nvar PROBLEMS = ";
  // The stream problems' words, in their order, and what each means.
  out += ProblemsJson();
  out += ";\n";
  out += kPageScript;
  out += "</script></body></html>\n";
  sink(out);
}

std::string Overview::Page() const {
  std::string page;
  // The stored text plus an allowance for the markup around it. It is only a guess to spare
  // reallocations; a longer page simply grows the string.
  page.reserve(rows_.size + failures_.size + 96 * 1024);
  Write([&page](std::string_view piece) { page += piece; });
  return page;
}

// Finish must follow the last piece, and the Problem it returns is the result of the whole write.
Problem Overview::WriteTo(ResultFile& file) const {
  Write([&file](std::string_view piece) { file.Add(piece); });
  return file.Finish();
}

}  // namespace tolvanex_cli

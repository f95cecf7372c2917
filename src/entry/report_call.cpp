// The tool's call: the export's sequence for native names of any length,
// with what it found handed back.
#include "tolvanex/report_call.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "analysis/full_scan.h"
#include "analysis/mp3_analysis.h"
#include "analysis/stream_analysis.h"
#include "analysis/stream_figures.h"
#include "entry/console_lines.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"
#include "platform/path_conversion.h"
#include "platform/system_message.h"
#include "platform/text_file.h"
#include "report/text_report.h"
#include "tags/player_tags.h"

namespace tolvanex {
namespace {

using console_lines::Say;

// ReportOnFile hands report->folder to WriteReportFile unchanged, so these two constants must
// agree.
static_assert(kNoFolder == kNoFolderHandle);
static_assert(sizeof(SampledFigures::title) == kTagTextSize &&
              sizeof(SampledFigures::year) == kYearSize &&
              sizeof(SampledFigures::genre) == kGenreSize);

// One N is deduced for both arrays, so a text field and its counterpart must have equal sizes or
// the call does not compile. The whole array is copied and its last byte forced to zero: with N =
// 5, the bytes "2024x" become "2024".
template <std::size_t N>
void CopyText(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
  to[N - 1] = '\0';
}

// Any nonzero flag in the record becomes true. The last two rates are not fields of the record but
// are worked out from it here.
void CopyFigures(const Mp3Analysis& a, SampledFigures& f) {
  f.fileSize = a.fileSize;
  f.hasId3v1 = a.hasId3v1 != 0;
  f.hasId3v2 = a.hasId3v2 != 0;
  CopyText(f.title, a.title);
  CopyText(f.artist, a.artist);
  CopyText(f.album, a.album);
  CopyText(f.year, a.year);
  CopyText(f.genre, a.genre);
  f.sampleRate = a.sampleRate;
  f.channels = a.channels;
  f.averageBitrate = a.averageBitrate;
  f.minBitrate = a.minBitrate;
  f.maxBitrate = a.maxBitrate;
  f.isVbr = a.isVbr != 0;
  f.durationSeconds = a.durationSeconds;
  f.totalFrames = a.totalFrames;
  f.totalSamples = a.totalSamples;
  f.fileBitrateKbps = FileBitrateKbps(a);
  f.dataRateKBps = DataRateKBps(a);
}

// CopyStreamFigures passes the problems on as one value without translating it, so each constant
// must equal its counterpart; a change on one side alone stops the build here.
static_assert(kNoStream == stream_problem::kNoStream &&
              kLeadingJunk == stream_problem::kLeadingJunk &&
              kConcatenated == stream_problem::kConcatenated &&
              kTruncated == stream_problem::kTruncated &&
              kTrailingData == stream_problem::kTrailingData && kGaps == stream_problem::kGaps);

// Values are copied whether or not they were found, so a reader has to look at the flags first:
// hasEncoderDelay, taken from hasLameTag, tells whether the delay and padding mean anything.
void CopyStreamFigures(const StreamFigures& s, EncoderFigures& f) {
  f.examined = true;
  f.problems = s.problems;
  f.parts = s.parts;
  f.fullScan = s.fullScan;
  f.found = s.hasFirstFrame;
  f.versionCode = s.versionCode;
  f.layer = s.layer;
  f.sampleRate = s.sampleRate;
  f.channels = s.channels;
  f.bitrateKbps = s.bitrateKbps;
  f.header = VbrHeaderName(s.vbrHeader);
  static_assert(sizeof f.encoder == kEncoderTextSize);
  // Without a LAME tag only the zero byte of "" is copied, because reading sizeof f.encoder bytes
  // from that literal would run past its end. With a tag the whole buffer is copied, and the next
  // line ends it whatever its last byte was.
  std::memcpy(f.encoder, s.hasLameTag ? s.encoder : "", s.hasLameTag ? sizeof f.encoder : 1);
  f.encoder[sizeof f.encoder - 1] = '\0';
  f.bitrateMode = BitrateModeName(s.bitrateMode);
  f.streamFrames = s.streamFrames;
  f.streamSamples = s.streamSamples;
  f.streamDurationSeconds = s.streamDurationSeconds;
  f.streamBitrate = s.streamBitrate;
  f.durationExact = s.durationExact;
  f.hasEncoderDelay = s.hasLameTag;
  f.encoderDelay = s.encoderDelay;
  f.encoderPadding = s.encoderPadding;
}

// The door's tag versions are the reader's, bit for bit and word for word.
constexpr bool SameTagVersions() {
  // The lengths are compared first because the loop indexes both tables with one k.
  if (std::size(kTagVersionNames) != std::size(kPlayerTagVersionWords)) return false;
  for (std::size_t k = 0; k < std::size(kTagVersionNames); ++k) {
    // Entries are compared place by place, so the same versions in another order fail too. The
    // string_view makes != compare characters; between two plain pointers it would compare
    // addresses.
    if (static_cast<std::uint32_t>(kTagVersionNames[k].bit) !=
            static_cast<std::uint32_t>(kPlayerTagVersionWords[k].bit) ||
        std::string_view(kTagVersionNames[k].word) != kPlayerTagVersionWords[k].word) {
      return false;
    }
  }
  return true;
}
static_assert(SameTagVersions());

static_assert(kPlayerTagTextSize == kPlayerTextSize);

void CopyPlayerTags(const PlayerTags& t, PlayerTagFigures& f) {
  f.examined = true;
  f.title = t.title;
  f.artist = t.artist;
  f.album = t.album;
  f.albumArtist = t.albumArtist;
  f.year = t.year;
  f.track = t.track;
  f.disc = t.disc;
  f.genre = t.genre;
  f.comment = t.comment;
  f.coverArt = t.coverArt;
  // The bits cross over untranslated, which relies on the match that SameTagVersions asserts.
  f.versions = t.tagVersions;
  f.skippedFrames = t.skippedFrames;
}

// The failure line, told and kept.
void Fail(CallResult& out, const ConsoleSink& console, CallStage stage, std::string_view before,
          std::string_view path = {}, std::string_view after = {}) {
  out.result = kFailureCode;
  out.stage = stage;
  out.failure.reserve(before.size() + path.size() + after.size());
  // The text is appended, not assigned, so Fail expects a result whose failure text is still
  // empty.
  out.failure.append(before).append(path).append(after);
  // The newline is there for the write, since the sink takes one whole line per call, and is
  // popped afterwards so that the kept text is the message alone.
  out.failure += '\n';
  console.write(console.context, out.failure.data(), out.failure.size());
  out.failure.pop_back();
}

// Code 0 stands for no system error and leaves the reason empty, instead of a system text for code
// 0.
void SetSystemError(CallResult& out, int code) {
  out.systemError = code;
  out.reason = code != 0 ? SystemErrorText(code) : std::string();
}

}  // namespace

std::string SystemMessage(int code) { return SystemErrorText(code); }

// The facts are looked up by name, so nothing ties them to a later ReportOnFile call, which takes
// its own from the file it has open.
InputFacts ExamineInput(const NativeChar* name) {
  InputFile facts{};
  if (!ExamineInputFile(name, facts)) return InputFacts{};
  return InputFacts{true, facts.size, facts.modifiedSeconds, facts.modifiedNanoseconds};
}

// A failing step returns at once through Fail, which records its stage. What was gathered before
// stays in the result, so a call that fails at the report still carries the figures, stream and
// tags.
CallResult ReportOnFile(const FileName& input, const ReportTarget* report,
                        const ConsoleSink& console, const CallOptions& options) {
  CallResult out{};
  out.result = kFailureCode;
  NarrowPath shown;
  NarrowFormOf(input.shown, shown);

  // One opening serves the probe and the analysis, so that the file
  // analysed is the one examined.
  InputHolder file;
  FileIdentity identity{};
  int openError = 0;
  // The identity comes from the opened file and travels on to WriteReportFile, so that a report
  // name leading to the input can be recognised.
  file.open = OpenInput(input.open, file.file, identity, &openError);
  if (!file.open) {
    SetSystemError(out, openError);
    Fail(out, console, CallStage::kOpen, console_lines::kCannotOpen, shown.Text(), "'");
    return out;
  }
  out.input =
      InputFacts{true, file.file.size, file.file.modifiedSeconds, file.file.modifiedNanoseconds};

  Mp3Analysis analysis;
  std::memset(&analysis, 0, sizeof analysis);
  Say(console, console_lines::kAnalyzing, shown.Text(), "\n");
  // When the path fills all the bytes allowed, strncpy adds no terminator; the zero left by the
  // memset ends it. A longer path is cut in the record, while the console lines show it whole.
  std::strncpy(analysis.sourcePath, shown.Text(), kSourcePathSize - 1);
  StreamFigures stream{};
  // Too big for a small stack: the tool's threads have more, but need not.
  const std::unique_ptr<PlayerTags> tags(new PlayerTags);
  const bool analysed = AnalyzeOpenInput(file.file, analysis, &stream, tags.get());
  if (options.fullScan) {
    // This takes the stream figures that AnalyzeOpenInput was given to fill, so it has to come
    // after that call. It runs even when the analysis failed.
    FullScanOpenInput(file.file, stream, options.scanBuffer, options.scanBufferSize);
    // Without a stream there is nothing to walk: the full scan is done.
    if (!stream.hasFirstFrame) stream.fullScan = true;
  }
  // The stream can be read where the sampled scan finds too little.
  CopyStreamFigures(stream, out.stream);
  CopyPlayerTags(*tags, out.tags);
  // The failure is acted on only now, with out.stream and out.tags already filled; out.figures is
  // left as initialised.
  if (!analysed) {
    Fail(out, console, CallStage::kAnalysis, console_lines::kInvalidFormat);
    return out;
  }
  out.analysed = true;
  CopyFigures(analysis, out.figures);
  // A null report asks for the analysis alone, which then counts as a complete success.
  if (report == nullptr) {
    out.result = kSuccessCode;
    out.stage = CallStage::kDone;
    return out;
  }

  NarrowPath reportShown;
  NarrowFormOf(report->name.shown, reportShown);
  Say(console, console_lines::kWriting, reportShown.Text(), "\n");
  // The caller can arrive with a problem of its own. Nothing is written then, and its system error
  // is passed on through the same failure line as a failed write.
  out.problem = report->problem;
  if (out.problem == ReportProblem::kNone) {
    const WriteStatus written =
        WriteReportFile(report->folder, report->name.open, analysis, identity);
    if (!written.written) {
      // A link takes precedence when both flags are set; a failure with neither is put down to the
      // system.
      out.problem = written.isLink   ? ReportProblem::kLink
                    : written.isKept ? ReportProblem::kIsInput
                                     : ReportProblem::kSystem;
      SetSystemError(out, written.systemError);
    }
  } else {
    SetSystemError(out, report->systemError);
  }
  if (out.problem != ReportProblem::kNone) {
    Fail(out, console, CallStage::kReport, console_lines::kCannotWrite, reportShown.Text(), "'");
    return out;
  }
  Say(console, console_lines::kGenerated, {}, "\n");
  out.result = kSuccessCode;
  out.stage = CallStage::kDone;
  return out;
}

}  // namespace tolvanex

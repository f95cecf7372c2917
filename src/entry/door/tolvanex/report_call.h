// The command-line tool's one door into the library: the call sequence
// behind Mp3ReportAI, its console lines sent where the caller wants them and
// what the call found handed back as values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tolvanex/tolvanex.h"

namespace tolvanex {

// Where a call's console lines go. Each call of `write` gets one whole line,
// its "\n" included.
struct ConsoleSink {
  void (*write)(void* context, const char* text, std::size_t length);
  void* context;
};

// Exactly Mp3ReportAI's call (its 200-byte path buffers, its lines, its
// result), with the lines sent to `console`. May throw std::bad_alloc, and
// only for a path longer than 199 bytes.
std::int32_t ReportOnMp3(const TolvanexPathChar* mp3Path, const TolvanexPathChar* reportPath,
                         const ConsoleSink& console);

// A path in the platform's own form: bytes on POSIX, UTF-16 on Windows.
using NativeChar = std::filesystem::path::value_type;

// A file by two names: the one it is opened by (on Windows, say, an
// extended-length path) and the one console lines and the report show, in
// the narrow form the export gives a path: its own bytes on POSIX, the ANSI
// code page on Windows. Zero-terminated, of any length.
struct FileName {
  const NativeChar* open;
  const NativeChar* shown;
};

// A folder handle that names no folder.
inline constexpr std::intptr_t kNoFolder = -1;

// Why a report could not be written.
enum class ReportProblem {
  kNone,
  kSystem,   // the system refused: `CallResult::systemError` and `reason` say why
  kLink,     // the report's name, or a folder on its way, is a symbolic link or junction
  kIsInput,  // the report's name leads to the input itself
};

// Where the report goes. `folder` is its folder, held open by the caller:
// where the platform opens files in a folder by its handle (POSIX), `name.open`
// is one name in it; elsewhere `name.open` is the whole path and the handle
// only keeps the folder in place. `problem` set by the caller (the folder
// could not be made, say) fails the write with it, after the analysis.
struct ReportTarget {
  std::intptr_t folder;
  FileName name;
  ReportProblem problem;
  int systemError;
};

// What the input was when the call opened it.
struct InputFacts {
  bool examined;  // it could be opened: the rest is known
  std::uint64_t size;
  std::int64_t modifiedSeconds;  // since 1970-01-01 UTC
  std::uint32_t modifiedNanoseconds;
};

// The report's figures, before the report rounds them. Text fields hold the
// tag bytes as found, zero-terminated; an empty one is not set.
struct SampledFigures {
  std::uint64_t fileSize;
  bool hasId3v1;
  bool hasId3v2;
  char title[128];
  char artist[128];
  char album[128];
  char year[5];
  char genre[4];
  std::int32_t sampleRate;  // Hz
  std::int32_t channels;
  std::int32_t averageBitrate;  // kbps
  std::int32_t minBitrate;      // kbps
  std::int32_t maxBitrate;      // kbps
  bool isVbr;
  double durationSeconds;
  std::uint64_t totalFrames;
  std::uint64_t totalSamples;
  double fileBitrateKbps;  // the report's approximate file bit rate
  double dataRateKBps;     // the report's approximate data rate
};

// What is wrong with a stream, as the checks of its headers against the
// file's size (and a full scan's walk of its frames) find it: one bit
// each, told as words in this order.
enum StreamProblem : std::uint32_t {
  kNoStream = 1u << 0,      // no run of frames that follow each other
  kLeadingJunk = 1u << 1,   // bytes other than zeros before the first frame
  kConcatenated = 1u << 2,  // further streams after the one the header counts
  kTruncated = 1u << 3,     // the header counts more bytes than the file holds
  kTrailingData = 1u << 4,  // bytes other than zeros, frames or tags after the stream
  kGaps = 1u << 5,          // bytes other than zeros between frames (a full scan's)
};
struct StreamProblemName {
  StreamProblem bit;
  const char* word;
};
inline constexpr StreamProblemName kStreamProblemNames[] = {
    {kNoStream, "noStream"},   {kLeadingJunk, "leadingJunk"},   {kConcatenated, "concatenated"},
    {kTruncated, "truncated"}, {kTrailingData, "trailingData"}, {kGaps, "gaps"},
};

// What the encoder wrote at the start of the stream, and the length, bit
// rate and mode that follow from it and from the file's size: figures apart
// from the report's, which the report, the console lines and the export
// never see.
struct EncoderFigures {
  bool examined;           // the stream was looked for: `problems` is known
  std::uint32_t problems;  // StreamProblem bits
  std::uint32_t parts;     // streams one after another (1 unless concatenated)
  bool fullScan;           // every frame was walked: the counts below are the frames
  bool found;              // a first frame was found: the figures below are known
  // The first frame's header.
  std::int32_t versionCode;  // 10 MPEG-1, 20 MPEG-2, 25 MPEG-2.5
  std::int32_t layer;
  std::int32_t sampleRate;  // Hz
  std::int32_t channels;
  std::int32_t bitrateKbps;
  const char* header;       // "Xing", "Info", "VBRI", or null for none
  char encoder[10];         // the LAME tag's encoder ("LAME3.100"), empty for none
  const char* bitrateMode;  // "CBR", "ABR", "VBR", or "unknown" where no header says
  std::uint64_t streamFrames;
  std::uint64_t streamSamples;  // less the encoder's delay and padding where known
  double streamDurationSeconds;
  double streamBitrate;  // kbps: the audio's bytes, no header frame, over its duration
  bool durationExact;    // headers gave the frame counts, and they agree with the file
  bool hasEncoderDelay;  // the LAME tag gave the two below
  std::uint32_t encoderDelay;
  std::uint32_t encoderPadding;
};

// The tags found in a file, one bit each, told as words in this order: the
// order they stand in a file.
enum TagVersion : std::uint32_t {
  kTagId3v22 = 1u << 0,
  kTagId3v23 = 1u << 1,
  kTagId3v24 = 1u << 2,
  kTagId3v24Appended = 1u << 3,  // an ID3v2.4 tag at the end, found by its footer
  kTagId3v1 = 1u << 4,
  kTagId3v11 = 1u << 5,
};
struct TagVersionName {
  TagVersion bit;
  const char* word;
};
inline constexpr TagVersionName kTagVersionNames[] = {
    {kTagId3v22, "ID3v2.2"}, {kTagId3v23, "ID3v2.3"},
    {kTagId3v24, "ID3v2.4"}, {kTagId3v24Appended, "ID3v2.4-appended"},
    {kTagId3v1, "ID3v1"},    {kTagId3v11, "ID3v1.1"},
};

// The tags as a player shows them: every ID3v2 version and encoding, the
// whole tag, ID3v1 where no ID3v2 frame gives a field. Apart from the
// report's tag fields, which the report, the console lines and the export
// keep exactly as they are.
inline constexpr std::size_t kPlayerTagTextSize = 1024;
struct PlayerTagFigures {
  bool examined;  // the file's tags were read: the rest is known
  // UTF-8, shorter than kPlayerTagTextSize; empty where no tag gives it.
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string year;             // four digits from a date, else as written
  std::string track;            // as written: "3" or "3/12"
  std::string disc;             // as written
  std::string genre;            // names, numbers resolved; "; " between several
  std::string comment;          // the first comment without a description
  bool coverArt;                // a picture frame
  std::uint32_t versions;       // TagVersion bits
  std::uint32_t skippedFrames;  // compressed or encrypted frames, not read
};

// What a call does beyond the export's.
struct CallOptions {
  // Every frame of the stream is walked, the whole file read from start to
  // end, for the stream figures; the report and the lines are the same.
  bool fullScan = false;
  // Where a full scan reads, lent by a caller that scans many files (so
  // that each call need not allocate its own); none: the call's own.
  std::uint8_t* scanBuffer = nullptr;
  std::size_t scanBufferSize = 0;
};

// Where a call ended.
enum class CallStage {
  kOpen,      // the input could not be opened
  kAnalysis,  // it held no MPEG audio
  kReport,    // the report could not be written
  kDone,      // the report was written, or none was asked for
};

struct CallResult {
  std::int32_t result;  // kSuccessCode or kFailureCode
  CallStage stage;
  std::string failure;    // the failure line the console got, without its newline
  ReportProblem problem;  // for kReport
  int systemError;        // the system's code for a failed open or write; 0 when none
  std::string reason;     // the system's words for it ("Permission denied")
  InputFacts input;
  bool analysed;  // `figures` holds the analysis (the report may still have failed)
  SampledFigures figures;
  EncoderFigures stream;  // once the input was opened, `analysed` or not
  PlayerTagFigures tags;  // likewise
};

// What the plain file `name` is now, following links, without opening it:
// `examined` false when it cannot be examined or is not a plain file. The
// same size and time a call's InputFacts gives.
InputFacts ExamineInput(const NativeChar* name);

// The last lines every report ends with, "\n" ending each (a report on
// Windows has CR LF): a report that does not end so was cut short.
std::string_view ReportLastLines();

// The system's own words for an error code (errno on POSIX, GetLastError on
// Windows), in UTF-8, without a final period: "Permission denied".
std::string SystemMessage(int code);

// Analyses `input` and writes its report to `report`, or writes none when
// `report` is null: then only the progress line and a failure line are
// printed, and kSuccessCode means the analysis succeeded. The console lines
// are the export's, for paths of any length. Throws nothing but
// std::bad_alloc.
CallResult ReportOnFile(const FileName& input, const ReportTarget* report,
                        const ConsoleSink& console, const CallOptions& options = {});

}  // namespace tolvanex

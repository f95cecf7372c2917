// The batch index: one record per input with the figures of its report and
// of its stream, as JSON Lines or CSV; written by a run and read back by an
// update.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tolvanex/report_call.h"

namespace tolvanex_cli {

enum class IndexFormat { kJsonLines, kCsv };

// The format a file name asks for by its extension (.jsonl or .csv, in any
// case), or a format's own name (jsonl, csv); nothing for any other.
std::optional<IndexFormat> IndexFormatOfFile(std::string_view fileName);
std::optional<IndexFormat> IndexFormatNamed(std::string_view name);

// The stream's bit-rate modes as the library words them; the last where no
// header says.
inline constexpr std::array<const char*, 4> kBitrateModes{"CBR", "ABR", "VBR", "unknown"};

// One input as the index tells it.
struct IndexRecord {
  std::string input;                  // the path's bytes as shown (WTF-8 on Windows)
  std::optional<std::string> report;  // its report's path; none in an index-only run
  bool ok = false;                    // result 999; otherwise 1
  std::string error;                  // for result 1: the failure line, and why
  bool examined = false;              // the input could be opened: its size and time are known
  std::uint64_t fileSize = 0;
  std::int64_t modifiedSeconds = 0;  // since 1970-01-01 UTC
  std::uint32_t modifiedNanoseconds = 0;
  tolvanex::SampledFigures figures{};  // for result 999: the report's figures
  tolvanex::EncoderFigures stream{};   // for result 999: the stream's
};

// What the file starts with: the CSV header row, or nothing.
std::string IndexHeader(IndexFormat format);

// One line of the index, its line end included (LF for JSON Lines, CR LF
// for CSV, as RFC 4180 has it).
std::string IndexLine(IndexFormat format, const IndexRecord& record);
void AppendIndexLine(std::string& out, IndexFormat format, const IndexRecord& record);

// A time as RFC 3339 UTC with nanoseconds: 2026-12-21T20:11:05.123456789Z.
std::string Rfc3339(std::int64_t seconds, std::uint32_t nanoseconds);

// Reads one JSON Lines record (its line end left off) back into `record`.
// False, with `record` not to be used, for anything but a whole record this
// index writes: a line cut short, rubbish, a field missing or of the wrong
// type, a field too many.
bool ReadJsonRecord(std::string_view line, IndexRecord& record);

// The input of the record at the start of `line` (a JSON Lines record, or
// a CSV row), its other fields left unread; false when it has none there.
bool ReadRecordInput(IndexFormat format, std::string_view line, std::string& input);

// CSV: the header row must be this index's own; each record is one row of
// cells, which may span lines inside quotes. `CsvRow` takes the row at the
// start of `text` and tells its length, line end included; 0 when none is
// whole there.
bool IsCsvHeader(std::string_view row);
std::size_t CsvRowLength(std::string_view text);
bool ReadCsvRecord(std::string_view row, IndexRecord& record);

}  // namespace tolvanex_cli

// The index as the batch uses it: one record per input with the figures of
// its report and of its stream, as JSON Lines or CSV; written by a run and
// read back by an update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index/record.h"

namespace tolvanex_cli {

enum class IndexFormat { kJsonLines, kCsv };

// The format a file name asks for by its extension (.jsonl or .csv, in any
// case), or a format's own name (jsonl, csv); nothing for any other.
std::optional<IndexFormat> IndexFormatOfFile(std::string_view fileName);
std::optional<IndexFormat> IndexFormatNamed(std::string_view name);

// What the file starts with: the CSV header row, or nothing.
std::string IndexHeader(IndexFormat format);
// True when `line` (its line end left off) is the header an index of
// `format` starts with.
bool IsIndexHeader(IndexFormat format, std::string_view line);

// True when `line` (its line end left off) is the header, or a record of
// an index of `format` in an older format, before the stream's problems,
// its own sample rate, channels, version and layer, and the scan that made
// its figures were recorded: its records are read as none, and their
// inputs analysed again.
bool IsOlderIndexHeader(IndexFormat format, std::string_view line);
bool IsOlderIndexRecord(IndexFormat format, std::string_view line);

// One line of the index, its line end included (LF for JSON Lines, CR LF
// for CSV, as RFC 4180 has it).
std::string IndexLine(IndexFormat format, const IndexRecord& record);
void AppendIndexLine(std::string& out, IndexFormat format, const IndexRecord& record);

// The longest line an index may hold: longer than any record of the
// longest paths (4,096 bytes on Linux, 32,767 UTF-16 units on Windows)
// escaped throughout. A longer line is no record, and is never held whole.
inline constexpr std::size_t kMostLineBytes = 1 << 20;

// Where each line of an index ends, found a read at a time, each byte
// looked at once: a JSON Lines line at its LF; a CSV row at the LF after
// its last cell, a quoted cell holding line breaks as the writer quotes
// them, and a row quoted otherwise than the writer quotes (a quote inside
// an unquoted cell, text after a closing quote) at its next LF.
class LineEnds {
 public:
  explicit LineEnds(IndexFormat format) : csv_(format == IndexFormat::kCsv) {}

  // How much of `bytes` the line under way takes, its LF included; npos
  // when it goes on past them. A new line starts after each one found.
  std::size_t Find(std::string_view bytes);
  // The line breaks inside the line found last (a CSV row's quoted ones):
  // the lines that a damaged row took in.
  std::size_t Breaks() const { return breaks_; }

 private:
  enum class State : std::uint8_t { kCellStart, kUnquoted, kQuoted, kQuoteInQuoted, kBad };
  bool csv_;
  State state_ = State::kCellStart;
  std::size_t breaks_ = 0;
  bool ended_ = false;
};

// Reads one line (its line end left off) back into `record`; false, with
// `record` not to be used, for anything but a whole record this index writes.
bool ReadIndexRecord(IndexFormat format, std::string_view line, IndexRecord& record);

// The input of the record at the start of `line`, its other fields left
// unread; false when it has none there.
bool ReadRecordInput(IndexFormat format, std::string_view line, std::string& input);

}  // namespace tolvanex_cli

// The index as the batch uses it: one record per input with the figures of
// its report and of its stream, as JSON Lines or CSV; written by a run and
// read back by an update.
#pragma once

#include <cstddef>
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

// One line of the index, its line end included (LF for JSON Lines, CR LF
// for CSV, as RFC 4180 has it).
std::string IndexLine(IndexFormat format, const IndexRecord& record);
void AppendIndexLine(std::string& out, IndexFormat format, const IndexRecord& record);

// The length of the line at the start of `text`, its line end included (a
// CSV row may hold line breaks inside quotes); 0 when none is whole there.
std::size_t IndexLineLength(IndexFormat format, std::string_view text);

// Reads one line (its line end left off) back into `record`; false, with
// `record` not to be used, for anything but a whole record this index writes.
bool ReadIndexRecord(IndexFormat format, std::string_view line, IndexRecord& record);

// The input of the record at the start of `line`, its other fields left
// unread; false when it has none there.
bool ReadRecordInput(IndexFormat format, std::string_view line, std::string& input);

}  // namespace tolvanex_cli

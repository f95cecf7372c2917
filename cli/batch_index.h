// The batch index: one record per input with the figures of its report, as
// JSON Lines or CSV.
#pragma once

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

// One input of the run as the index tells it.
struct IndexRecord {
  std::string_view input;                   // as its console line shows it
  std::string_view report;                  // the report's path, likewise
  bool ok;                                  // result 999; otherwise 1
  std::string_view error;                   // for result 1: the failure line, without its newline
  const tolvanex::SampledFigures* figures;  // for result 999: the figures of the report
};

// What the file starts with: the CSV header row, or nothing.
std::string IndexHeader(IndexFormat format);

// One line of the index, its line end included (LF for JSON Lines, CR LF
// for CSV, as RFC 4180 has it).
std::string IndexLine(IndexFormat format, const IndexRecord& record);
void AppendIndexLine(std::string& out, IndexFormat format, const IndexRecord& record);

}  // namespace tolvanex_cli

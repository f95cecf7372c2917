// Each of the index's calls handed to its format.
#include "index/index.h"

#include "index/csv.h"
#include "index/json_lines.h"
#include "text/strings.h"

namespace tolvanex_cli {

std::optional<IndexFormat> IndexFormatOfFile(std::string_view fileName) {
  if (EndsWithIgnoringCase(fileName, ".jsonl")) return IndexFormat::kJsonLines;
  if (EndsWithIgnoringCase(fileName, ".csv")) return IndexFormat::kCsv;
  return std::nullopt;
}

std::optional<IndexFormat> IndexFormatNamed(std::string_view name) {
  if (name == "jsonl") return IndexFormat::kJsonLines;
  if (name == "csv") return IndexFormat::kCsv;
  return std::nullopt;
}

std::string IndexHeader(IndexFormat format) {
  return format == IndexFormat::kCsv ? CsvHeader() : std::string();
}

bool IsIndexHeader(IndexFormat format, std::string_view line) {
  if (format != IndexFormat::kCsv) return true;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return IsCsvHeader(line);
}

std::string IndexLine(IndexFormat format, const IndexRecord& record) {
  std::string line;
  AppendIndexLine(line, format, record);
  return line;
}

void AppendIndexLine(std::string& out, IndexFormat format, const IndexRecord& record) {
  format == IndexFormat::kCsv ? AppendCsvRow(out, record) : AppendJsonLine(out, record);
}

std::size_t IndexLineLength(IndexFormat format, std::string_view text) {
  if (format == IndexFormat::kCsv) return CsvRowLength(text);
  const std::size_t end = text.find('\n');
  return end == std::string_view::npos ? 0 : end + 1;
}

bool ReadIndexRecord(IndexFormat format, std::string_view line, IndexRecord& record) {
  return format == IndexFormat::kCsv ? ReadCsvRecord(line, record) : ReadJsonRecord(line, record);
}

bool ReadRecordInput(IndexFormat format, std::string_view line, std::string& input) {
  return format == IndexFormat::kCsv ? ReadCsvInput(line, input) : ReadJsonInput(line, input);
}

}  // namespace tolvanex_cli

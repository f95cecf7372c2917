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

bool IsOlderIndexHeader(IndexFormat format, std::string_view line) {
  if (format != IndexFormat::kCsv) return false;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return IsOlderCsvHeader(line);
}

bool IsOlderIndexRecord(IndexFormat format, std::string_view line) {
  // A whole record without the tag versions that every record of an opened
  // input has in this format: one with the scan or the stream's problems
  // (the two formats before), or a report's record with the encoder's
  // padding (the one before those); anything else could not be read.
  if (format != IndexFormat::kJsonLines || !line.starts_with("{\"input\":") ||
      !line.ends_with('}') || line.find(",\"tagVersions\":") != std::string_view::npos) {
    return false;
  }
  return line.find(",\"scan\":") != std::string_view::npos ||
         line.find(",\"streamProblems\":") != std::string_view::npos ||
         (line.find(",\"result\":999,") != std::string_view::npos &&
          line.find(",\"encoderPadding\":") != std::string_view::npos);
}

std::string IndexLine(IndexFormat format, const IndexRecord& record) {
  std::string line;
  AppendIndexLine(line, format, record);
  return line;
}

void AppendIndexLine(std::string& out, IndexFormat format, const IndexRecord& record) {
  format == IndexFormat::kCsv ? AppendCsvRow(out, record) : AppendJsonLine(out, record);
}

std::size_t LineEnds::Find(std::string_view bytes) {
  if (ended_) {
    state_ = State::kCellStart;
    breaks_ = 0;
    ended_ = false;
  }
  if (!csv_) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return end;
    ended_ = true;
    return end + 1;
  }
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const char c = bytes[k];
    switch (state_) {
      case State::kCellStart:
        state_ = c == '"' ? State::kQuoted : c == ',' ? State::kCellStart : State::kUnquoted;
        break;
      case State::kUnquoted:
        if (c == ',') state_ = State::kCellStart;
        if (c == '"') state_ = State::kBad;
        break;
      case State::kQuoted:
        if (c == '"') state_ = State::kQuoteInQuoted;
        if (c == '\n') ++breaks_;
        continue;
      case State::kQuoteInQuoted:
        // A doubled quote, the cell's end, or a quote the writer never writes.
        state_ = c == '"'                 ? State::kQuoted
                 : c == ','               ? State::kCellStart
                 : c == '\r' || c == '\n' ? State::kUnquoted
                                          : State::kBad;
        break;
      case State::kBad:
        break;
    }
    if (c == '\n') {
      ended_ = true;
      return k + 1;
    }
  }
  return std::string_view::npos;
}

bool ReadIndexRecord(IndexFormat format, std::string_view line, IndexRecord& record) {
  return format == IndexFormat::kCsv ? ReadCsvRecord(line, record) : ReadJsonRecord(line, record);
}

bool ReadRecordInput(IndexFormat format, std::string_view line, std::string& input) {
  return format == IndexFormat::kCsv ? ReadCsvInput(line, input) : ReadJsonInput(line, input);
}

}  // namespace tolvanex_cli

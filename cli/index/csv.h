// The index as CSV (RFC 4180): a header row of the field names, then a row
// a record, CR LF after each; written and read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "index/record.h"

namespace tolvanex_cli {

// The header row, its CR LF included.
std::string CsvHeader();
// True when `row` (its line end left off) is this index's own header.
bool IsCsvHeader(std::string_view row);
// True when `row` is the header of one of the index's older formats: its
// fields up to encoderPadding, or all but the scan.
bool IsOlderCsvHeader(std::string_view row);

// One record as one row, its CR LF included.
void AppendCsvRow(std::string& out, const IndexRecord& record);

// Reads one row back into `record`: the row as the writer writes it, its
// CR LF or its CR at the end. False, with `record` not to be used, for
// anything else: a row cut short, rubbish, a cell missing or of the wrong
// kind, a cell too many, quotes the writer would not write.
bool ReadCsvRecord(std::string_view row, IndexRecord& record);

// The input in the first cell of `row`, the others left unread; false when
// it has none there.
bool ReadCsvInput(std::string_view row, std::string& input);

}  // namespace tolvanex_cli

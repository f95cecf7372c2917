// The index as JSON Lines: one flat object a line, its fields in the
// table's order, written and read back.
#pragma once

#include <string>
#include <string_view>

#include "index/record.h"

namespace tolvanex_cli {

// One record as one line, its LF included.
void AppendJsonLine(std::string& out, const IndexRecord& record);

// Reads one record (its line end left off) back into `record`. False, with
// `record` not to be used, for anything but a whole record this index
// writes: a line cut short, rubbish, a field missing or of the wrong type,
// a field too many.
bool ReadJsonRecord(std::string_view line, IndexRecord& record);
// The same, the long way only: the line parsed whole, its escapes decoded,
// and the record written again to compare. ReadJsonRecord takes a line
// without escapes a shorter way, to the same end; tests hold it to this.
bool ReadJsonRecordWhole(std::string_view line, IndexRecord& record);

// The input of the record at the start of `line`, its other fields left
// unread; false when it has none there.
bool ReadJsonInput(std::string_view line, std::string& input);

}  // namespace tolvanex_cli

// The index as JSON Lines: one flat object a line, its fields in the
// table's order, written and read back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "index/fields.h"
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

// What decides whether a record is carried over by an update, for a
// record of an analysed input (result 999) whose strings have no escapes.
struct CarryFacts {
  std::string_view input;
  bool hasReport = false;
  std::uint64_t fileSize = 0;
  std::int64_t modifiedSeconds = 0;
  std::uint32_t modifiedNanoseconds = 0;
  bool fullScan = false;
};
// Where the check of a line keeps each value as the field's reader takes
// it, and what its writer would write: the caller's, kept from one line to
// the next so that its strings keep their room. It also keeps each field's
// value as the last line that was checked had it, where that value was
// taken: a line of the next record that has the same bytes there (as the
// records of one album mostly have) needs that value checked no more.
struct CarryRoom {
  IndexRecord record;
  std::string written;
  std::array<std::string, kFieldCount> same;  // the value's bytes
  // What the fields before it had made of the record when it was taken;
  // 0 where no value is kept.
  std::array<std::uint8_t, kFieldCount> sameWith{};
};
// True only where ReadJsonRecord takes `line` as an analysed input's
// record, with what that record says in `facts` (its input a view into
// `room`); the whole line checked, no record built. False says nothing:
// ReadJsonRecord tells.
bool ReadJsonCarryFacts(std::string_view line, CarryFacts& facts, CarryRoom& room);

// The input, the report's presence, and the input's size and time, from
// the head of a line that ReadJsonCarryFacts took: the rest of it left
// unread. False where the head is not as that line's would be.
bool ReadJsonCarryHead(std::string_view line, CarryFacts& facts);

// The input of the record at the start of `line`, its other fields left
// unread; false when it has none there.
bool ReadJsonInput(std::string_view line, std::string& input);

}  // namespace tolvanex_cli

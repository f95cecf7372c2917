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
// the next so that its strings keep their room.
struct CarryRoom {
  IndexRecord record;
  std::string written;
};
// True only where ReadJsonRecord takes `line` as an analysed input's
// record, with what that record says in `facts` (its input a view into
// `room`); the whole line checked, no record built. False says nothing:
// ReadJsonRecord tells.
bool ReadJsonCarryFacts(std::string_view line, CarryFacts& facts, CarryRoom& room);

// ReadJsonCarryFacts's check of the usual lines, at once: each value held
// to the form its writer gives it, none taken into a record. False also
// for a line of a rarer form (a tag of Latin-1 letters, a whole number of
// ten digits where the field's own may have them, or of twenty), which
// ReadJsonCarryFacts then checks field by field.
bool ReadJsonCarryFactsAtOnce(std::string_view line, CarryFacts& facts, CarryRoom& room);

// The input, the report's presence, and the input's size and time, from
// the head of a line that ReadJsonCarryFacts took: the rest of it left
// unread. False where the head is not as that line's would be.
bool ReadJsonCarryHead(std::string_view line, CarryFacts& facts);

// The input of the record at the start of `line`, its other fields left
// unread; false when it has none there.
bool ReadJsonInput(std::string_view line, std::string& input);

}  // namespace tolvanex_cli

// A JSON Lines index line of arbitrary bytes: read as a record only when it
// is exactly what the writer writes of that record, the short way as the
// long way reads it, its input read alike, and an update's check of it
// (after the next line's, too) taking nothing the reader does not take
// (the lines of the usual shapes at once, the others field by field) and
// every analysed input's record without escapes;
// never taken for a record of an older format; and its end found alike in
// one piece and in two.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "index/index.h"
#include "index/json_lines.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvanex_cli;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The line the reader is given: up to the first LF.
  const std::string_view line = bytes.substr(0, bytes.find('\n'));
  IndexRecord record;
  std::string input;
  const bool hasInput = ReadJsonInput(line, input);
  // The short way a line without escapes is read takes what the long way
  // takes, as the same record.
  IndexRecord slow;
  const bool read = ReadJsonRecord(line, record);
  Check(read == ReadJsonRecordWhole(line, slow));
  if (read)
    Check(IndexLine(IndexFormat::kJsonLines, slow) == IndexLine(IndexFormat::kJsonLines, record));
  // An update's check takes only an analysed input's record, as it reads,
  // also after other lines checked in the same room: this line again, and
  // the next one, which often has the same bytes in most of its values.
  CarryRoom room;
  const auto carried = [&room](std::string_view checked) {
    CarryFacts facts;
    if (!ReadJsonCarryFacts(checked, facts, room)) return;
    IndexRecord taken;
    Check(ReadJsonRecord(checked, taken) && taken.ok && taken.examined &&
          facts.input == taken.input && facts.fileSize == taken.fileSize &&
          facts.modifiedSeconds == taken.modifiedSeconds &&
          facts.modifiedNanoseconds == taken.modifiedNanoseconds &&
          facts.hasReport == taken.report.has_value() && facts.fullScan == taken.stream.fullScan);
    CarryFacts head;
    Check(ReadJsonCarryHead(checked, head) && head.input == taken.input &&
          head.fileSize == taken.fileSize && head.modifiedSeconds == taken.modifiedSeconds &&
          head.modifiedNanoseconds == taken.modifiedNanoseconds);
  };
  const std::string_view rest =
      line.size() < bytes.size() ? bytes.substr(line.size() + 1) : std::string_view();
  carried(line);
  carried(rest.substr(0, rest.find('\n')));
  carried(line);
  if (read) {
    // An analysed input's record without escapes is one an update checks.
    CarryFacts facts;
    if (record.ok && line.find('\\') == std::string_view::npos) {
      Check(ReadJsonCarryFacts(line, facts, room));
    }
    std::string again;
    AppendJsonLine(again, record);
    Check(again.size() == line.size() + 1 && again.compare(0, line.size(), line) == 0);
    Check(hasInput && input == record.input);
    Check(!IsOlderIndexRecord(IndexFormat::kJsonLines, line));
  }
  LineEnds whole(IndexFormat::kJsonLines);
  LineEnds split(IndexFormat::kJsonLines);
  const std::size_t at = size > 0 ? data[0] % (size + 1) : 0;
  const std::size_t end = whole.Find(bytes);
  const std::size_t first = split.Find(bytes.substr(0, at));
  const std::size_t second =
      first == std::string_view::npos ? split.Find(bytes.substr(at)) : std::string_view::npos;
  const std::size_t inPieces = first != std::string_view::npos    ? first
                               : second != std::string_view::npos ? at + second
                                                                  : std::string_view::npos;
  Check(end == inPieces);
  Check(end == std::string_view::npos ? bytes.find('\n') == std::string_view::npos
                                      : end == bytes.find('\n') + 1);
  return 0;
}

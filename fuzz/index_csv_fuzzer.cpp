// A CSV index row of arbitrary bytes: read as a record only when it is
// exactly what the writer writes of that record, its input read alike, and
// its end found alike in one piece and byte by byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "index/csv.h"
#include "index/index.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvanex_cli;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The row the reader is given: up to the end its scanner finds.
  LineEnds whole(IndexFormat::kCsv);
  const std::size_t end = whole.Find(bytes);
  const std::string_view row = end == std::string_view::npos ? bytes : bytes.substr(0, end);
  IndexRecord record;
  std::string input;
  const bool hasInput = ReadCsvInput(row, input);
  if (ReadCsvRecord(row, record)) {
    std::string again;
    AppendCsvRow(again, record);
    const std::string_view body = row.substr(0, row.size() - (row.back() == '\n' ? 2 : 1));
    Check(again.size() == body.size() + 2 && again.compare(0, body.size(), body) == 0);
    Check(hasInput && input == record.input);
  }
  LineEnds bytewise(IndexFormat::kCsv);
  std::size_t inPieces = std::string_view::npos;
  for (std::size_t at = 0; at < size && inPieces == std::string_view::npos; ++at) {
    if (bytewise.Find(bytes.substr(at, 1)) == 1) inPieces = at + 1;
  }
  Check(end == inPieces);
  return 0;
}

// What the page needs of one record: its table row, its part in the counts
// and charts, and for a failure its list item. Made on the workers' threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "index/record.h"

namespace tolvanex_cli {

// The stream problems the page tells, in the order of their words.
inline constexpr std::size_t kStreamProblemCount = std::size(tolvanex::kStreamProblemNames);

struct OverviewRow {
  std::string json;     // the table row: a JSON array in the order of kColumns, HTML-safe
  std::string failure;  // for a failure: its list item, as HTML
  bool ok = false;
  bool id3v1 = false;
  bool id3v2 = false;
  bool sampledVbr = false;
  bool streamFound = false;
  bool streamExamined = false;  // the stream was looked for, failure or not
  bool fullScan = false;        // its figures are a full scan's
  std::uint32_t problems = 0;   // StreamProblem bits, when examined
  std::uint8_t mode = 3;        // of kBitrateModes: CBR, ABR, VBR, unknown
  std::uint8_t tags = 0;        // a bit each for title, artist, album, year and genre set
  std::int32_t sampleRate = 0;
  std::int32_t channels = 0;
  double streamBitrate = 0;   // kbps
  double streamDuration = 0;  // seconds
  std::string encoder;        // the LAME tag's, as UTF-8; empty for none
};

// Pure: the same record always makes the same row.
OverviewRow MakeOverviewRow(const IndexRecord& record);

}  // namespace tolvanex_cli

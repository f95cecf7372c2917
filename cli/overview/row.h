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
// The tag versions the page counts, in the order of their words.
inline constexpr std::size_t kTagVersionCount = std::size(tolvanex::kTagVersionNames);

// The tag fields the page counts inputs with, a bit each.
enum TagField : std::uint8_t {
  kTagTitle = 1u << 0,
  kTagArtist = 1u << 1,
  kTagAlbum = 1u << 2,
  kTagGenre = 1u << 3,
  kTagCoverArt = 1u << 4,
};
inline constexpr std::size_t kTagFieldCount = 5;

struct OverviewRow {
  std::string json;     // the table row: a JSON array in the order of kColumns, HTML-safe
  std::string failure;  // for a failure: its list item, as HTML
  bool ok = false;
  bool sampledVbr = false;
  bool streamFound = false;
  bool streamExamined = false;    // the stream was looked for, failure or not
  bool fullScan = false;          // its figures are a full scan's
  bool tagsRead = false;          // the tags were read, failure or not
  std::uint32_t problems = 0;     // StreamProblem bits, when examined
  std::uint32_t tagVersions = 0;  // TagVersion bits, when the tags were read
  std::uint8_t tagFields = 0;     // TagField bits, when the tags were read
  std::uint8_t mode = 3;          // of kBitrateModes: CBR, ABR, VBR, unknown
  std::int32_t sampleRate = 0;
  std::int32_t channels = 0;
  double streamBitrate = 0;   // kbps
  double streamDuration = 0;  // seconds
  std::string encoder;        // the LAME tag's, as UTF-8; empty for none
  std::string genre;          // as the page shows it: names, "; " between several
};

// Pure: the same record always makes the same row.
OverviewRow MakeOverviewRow(const IndexRecord& record);

}  // namespace tolvanex_cli

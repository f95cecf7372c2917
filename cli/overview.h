// The overview page: the library at a glance, as one self-contained HTML
// file made from the index's records (counts, failures, charts as inline
// SVG, and a table of every input that a small script of the page's own
// builds from one embedded JSON array). It loads nothing from anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch_index.h"
#include "platform.h"
#include "result_file.h"

namespace tolvanex_cli {

// What the page needs of one record: its table row, its part in the counts
// and charts, and for a failure its list item. Made on the workers' threads.
struct OverviewRow {
  std::string json;     // the table row: a JSON array, `<`, `>` and `&` escaped
  std::string failure;  // for a failure: its list item, as HTML
  bool ok = false;
  bool id3v1 = false;
  bool id3v2 = false;
  bool sampledVbr = false;
  bool streamFound = false;
  std::uint8_t mode = 3;  // CBR, ABR, VBR, unknown
  std::uint8_t tags = 0;  // a bit each for title, artist, album, year and genre set
  std::int32_t sampleRate = 0;
  std::int32_t channels = 0;
  double streamBitrate = 0;   // kbps
  double streamDuration = 0;  // seconds
  std::string encoder;        // the LAME tag's, as UTF-8; empty for none
};

// Pure: the same record always makes the same row.
OverviewRow MakeOverviewRow(const IndexRecord& record);

// The page's figures so far, the rows added in input order.
class Overview {
 public:
  // False for an index-only run: the inputs were analysed, no report written.
  explicit Overview(bool reportsWritten);

  void Add(OverviewRow&& row);

  // The whole page.
  std::string Page() const;
  // The page written into `file` piece by piece, never whole in memory.
  void WriteTo(ResultFile& file) const;

 private:
  struct Count {
    std::string name;
    std::size_t count;
  };
  // Text kept in pieces of a megabyte or so: it never holds much more
  // memory than its own length, as one string that doubles would.
  struct Pieces {
    std::vector<std::string> pieces;
    std::size_t size = 0;
    void Append(std::string_view text);
  };
  template <typename Sink>
  void Write(Sink&& sink) const;

  bool reportsWritten_;
  std::size_t inputs_ = 0;
  std::size_t ok_ = 0;
  std::size_t id3v1_ = 0;
  std::size_t id3v2_ = 0;
  std::size_t sampledVbr_ = 0;
  std::size_t streamFound_ = 0;
  std::array<std::size_t, 4> modes_{};
  std::array<std::size_t, 5> tags_{};
  std::vector<std::size_t> bitrates_;
  std::vector<std::size_t> durations_;
  std::vector<std::pair<std::int32_t, std::size_t>> sampleRates_;
  std::vector<std::pair<std::int32_t, std::size_t>> channels_;
  std::vector<Count> encoders_;
  std::size_t otherEncoders_ = 0;
  Pieces rows_;      // the table's rows, comma-separated
  Pieces failures_;  // the failures' list items
};

// Opens the page's file as the index is opened, before any input is read:
// null, with the reason in `problem`, when it may not be written there.
std::unique_ptr<ResultFile> OpenOverview(const NativePath& path, std::string& problem);

// Writes the page into `file` and puts it in place; false (told on standard
// error) when it cannot be written.
bool FinishOverview(const Overview& overview, ResultFile& file);

}  // namespace tolvanex_cli

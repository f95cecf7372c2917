// The overview page: the library at a glance, as one self-contained HTML
// file made from the index's records (counts, failures, charts as inline
// SVG, and a table of every input that the page's own script builds from
// one embedded JSON array). It loads nothing from anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "overview/counts.h"
#include "overview/row.h"
#include "platform/problem.h"
#include "platform/result_file.h"

namespace tolvanex_cli {

// The page so far, the rows added in input order.
class Overview {
 public:
  // False for an index-only run: the inputs were analysed, no report written.
  explicit Overview(bool reportsWritten);

  void Add(OverviewRow&& row);

  // The whole page.
  std::string Page() const;
  // The page written into `file` piece by piece, never whole in memory,
  // and put in place.
  Problem WriteTo(ResultFile& file) const;

 private:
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
  Counts counts_;
  Pieces rows_;      // the table's rows, comma-separated
  Pieces failures_;  // the failures' list items
};

}  // namespace tolvanex_cli

// The index an update starts from: read on a thread of its own while the
// plan is made, then each old record found by its input among the plan's,
// and read again when that input's turn comes. Holds a few words a record,
// not the records.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/plan.h"
#include "index/index.h"
#include "index/json_lines.h"
#include "platform/files.h"
#include "platform/problem.h"
#include "platform/result_file.h"

namespace tolvanex_cli {

class OldIndex {
 public:
  // Starts reading the index at `path` in `format`: a JSON Lines index in
  // parts of `partBytes` or more at once, on as many threads as befit a run
  // of `threads` (its -j).
  static constexpr std::uint64_t kPartBytes = 4 << 20;
  static std::unique_ptr<OldIndex> Start(const NativePath& path, IndexFormat format,
                                         unsigned threads, std::uint64_t partBytes = kPartBytes);
  ~OldIndex();
  OldIndex(const OldIndex&) = delete;
  OldIndex& operator=(const OldIndex&) = delete;

  // Waits for the reading, then finds the input of each record among
  // `plan`'s. A missing file is an index of no records; the problem when it
  // cannot be read.
  Problem Match(const Plan& plan);

  // What a thread reads of the old index ahead of the record it needs (the
  // records of a batch of inputs lie one after another in the file, and
  // come in one read), and its room for an input's path. Each thread holds
  // its own, from one call to the next; a line read is a view into it,
  // until its next use.
  struct ReadAhead {
    std::uint64_t index = 0;  // the OldIndex's id_, 0 for none
    std::uint64_t start = 0;
    std::string bytes;
    std::string shown;
  };

  // Input i's old record and its line (its LF left off, a view into
  // `ahead`), when the old index has one record of it that reads back
  // exactly as the index writes it; a line that does not is counted as set
  // aside. Safe on any thread, each with its own `ahead`.
  bool Record(std::size_t i, IndexRecord& record, std::string_view& line, ReadAhead& ahead);

  // For a JSON Lines record that the reading checked whole as an analysed
  // input's: what decides whether it is carried over (its input's size and
  // time, read from the head of its line, and its scan), and its line,
  // which is then written out as it is.
  enum class Known {
    kFacts,  // `facts` and `line` are input i's record's, which names no report
    kNone,   // the old index has no record of input i
    kAsk,    // Record() tells
  };
  // Safe on any thread, each with its own `ahead`.
  Known FactsOf(std::size_t i, CarryFacts& facts, std::string_view& line, ReadAhead& ahead);
  // Input i has a record that the reading checked whole as an analysed
  // input's, naming no report: one FactsOf tells of.
  bool Checked(std::size_t i) const {
    const Where& where = where_[i];
    return where.length != 0 && where.length != kTwice && (where.lines & kChecked) != 0 &&
           (where.lines & kReport) == 0;
  }

  // Marks input i's record as carried over as it is (by the thread that
  // handles input i), or tells whether it is.
  void MarkCarried(std::size_t i) { where_[i].lines |= kCarried; }
  bool Carried(std::size_t i) const { return (where_[i].lines & kCarried) != 0; }
  // Adds the old lines of inputs [first, end), each marked carried, to
  // `index` as they are, each with its LF: where they lie one after another
  // in the old file, in one piece.
  void AddCarriedLines(std::size_t first, std::size_t end, ResultFile& index) const;

  // Records that could not be trusted: unreadable, longer than any record,
  // of another index's header, or of an input found twice.
  std::size_t SetAside() const { return setAside_.load(); }
  // Records of the index's older format among them.
  std::size_t Older() const { return older_.load(); }

  // Done with the old file (before the new one takes its place).
  void Close();

 private:
  // What the reading knows of a record beside its place, in the high bits
  // of its count of lines: that it was checked whole as an analysed
  // input's record, with the scan of its figures, and naming a report; and
  // what the run made of it: carried over as it is.
  static constexpr std::uint32_t kChecked = 1u << 31;
  static constexpr std::uint32_t kFullScan = 1u << 30;
  static constexpr std::uint32_t kReport = 1u << 29;
  static constexpr std::uint32_t kCarried = 1u << 28;
  // In a Found: already taken for the input of its place in the file.
  static constexpr std::uint32_t kPlaced = 1u << 27;
  static constexpr std::uint32_t kLineCount = (1u << 27) - 1;
  struct Where {
    std::uint64_t offset;
    std::uint32_t length;  // 0: no record; kTwice: more than one
    std::uint32_t lines;   // the file's lines it spans (a CSV row's quoted line breaks), and flags
  };
  static constexpr std::uint32_t kTwice = 0xFFFFFFFFu;
  static_assert(kMostLineBytes < kTwice && kMostLineBytes < kLineCount);
  // A record as the reading found it: the hash of its input (ShownHash).
  struct Found {
    std::uint64_t hash;
    std::uint64_t offset;
    std::uint32_t length;
    std::uint32_t lines;
  };

  explicit OldIndex(IndexFormat format);
  void Read(const NativePath& path);
  void ReadAll(const NativePath& path);
  // The records whose lines start in [from, to) of the file, read in one
  // pass that holds a read and at most one line of kMostLineBytes.
  Problem ReadPart(std::uint64_t from, std::uint64_t to, std::deque<Found>& found);
  // The line of the record found for input i, whoever's input it is: a
  // view into `ahead`.
  bool FoundLine(std::size_t i, std::string_view& line, ReadAhead& ahead) const;

  IndexFormat format_;
  std::uint64_t id_;  // this index among all, for the bytes a ReadAhead holds
  FileHandle file_;
  std::uint64_t size_ = 0;
  std::thread reader_;
  unsigned readers_ = 1;  // threads that read parts of a large index at once
  std::uint64_t partBytes_ = kPartBytes;
  std::atomic<bool> stop_{false};
  Problem problem_;  // why the file could not be read
  // Each part's, in the file's order, until Match: in blocks, never moved
  // and never held twice as a vector that grows would be.
  std::vector<std::deque<Found>> found_;
  const Plan* plan_ = nullptr;  // once matched
  // Each input's, once matched: made without its bytes set, which each
  // matching thread sets for the inputs of its part's places.
  std::unique_ptr<Where[]> where_;
  std::atomic<std::size_t> setAside_{0};
  std::atomic<std::size_t> older_{0};
};

}  // namespace tolvanex_cli

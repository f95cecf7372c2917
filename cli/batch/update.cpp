// The old index read in parts at once, its records matched to the plan's
// inputs by hash, and read again, a batch at a time, as the run needs them.
#include "batch/update.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>

namespace tolvanex_cli {

OldIndex::OldIndex(IndexFormat format) : format_(format) {
  static std::atomic<std::uint64_t> made{0};
  id_ = ++made;
}

std::unique_ptr<OldIndex> OldIndex::Start(const NativePath& path, IndexFormat format,
                                          unsigned threads, std::uint64_t partBytes) {
  std::unique_ptr<OldIndex> old(new OldIndex(format));
  old->partBytes_ = partBytes > 0 ? partBytes : 1;
  // Each record is read whole here: a part for each of two thirds of the
  // run's threads, at most 16, beside the walk, which takes the rest (on 15
  // cores, 10 parts take an update of 100,000 inputs in 66 ms, 15 in 77).
  old->readers_ = std::clamp(threads - threads / 3, 1u, 16u);
  old->reader_ = std::thread([index = old.get(), path] { index->Read(path); });
  return old;
}

OldIndex::~OldIndex() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  Close();
}

void OldIndex::Close() { CloseFile(file_); }

void OldIndex::Read(const NativePath& path) {
  try {
    ReadAll(path);
  } catch (const std::bad_alloc&) {
    problem_ = ProblemSaying("out of memory");
  }
}

void OldIndex::ReadAll(const NativePath& path) {
  const Problem opened = OpenForReading(path, file_, size_);
  // No index yet: an ordinary first run.
  if (opened.missing) return;
  if (opened.Any()) {
    problem_ = opened;
    return;
  }
  // A large JSON Lines index is read in parts at once, each taking the
  // lines that start in it; a CSV row may hold line breaks, so a CSV index
  // is read from its start.
  const std::size_t parts =
      format_ == IndexFormat::kCsv
          ? 1
          : static_cast<std::size_t>(std::clamp<std::uint64_t>(size_ / partBytes_, 1, readers_));
  found_.assign(parts, {});
  std::vector<std::deque<Found>>& found = found_;
  std::vector<Problem> problems(parts);
  const auto part = [&](std::size_t k) {
    try {
      problems[k] =
          ReadPart(size_ / parts * k, k + 1 == parts ? size_ : size_ / parts * (k + 1), found[k]);
    } catch (const std::bad_alloc&) {
      problems[k] = ProblemSaying("out of memory");
    }
  };
  std::vector<std::thread> others;
  for (std::size_t k = 1; k < parts; ++k) others.emplace_back(part, k);
  part(0);
  for (std::thread& other : others) other.join();
  for (std::size_t k = 0; k < parts; ++k) {
    if (!problem_.Any()) problem_ = std::move(problems[k]);
  }
}

Problem OldIndex::ReadPart(std::uint64_t from, std::uint64_t to, std::deque<Found>& found) {
  // The file in reads of 256 KiB; a line that runs past a read is kept for
  // the next, up to the longest a record may be. From a cold disk the lines
  // of one read are checked while the system reads ahead the next: reads of
  // 1 MiB left an update of 1,000 inputs waiting 1 ms more for its index.
  constexpr std::size_t kChunk = 256 << 10;
  const bool csv = format_ == IndexFormat::kCsv;
  std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_)), '\0');
  std::string pending;   // the line under way, where it began in an earlier read
  bool tooLong = false;  // the line under way is longer than any record: not held
  LineEnds ends(format_);
  bool header = csv;  // a CSV index starts with its header row
  bool trusted = true;
  bool older = false;  // an older format's header
  std::string input;
  CarryFacts facts;
  CarryRoom room;
  // A line whole (its LF on), or one too long to be held (`whole` false).
  const auto take = [&](std::string_view line, std::uint64_t at, bool whole) {
    const std::size_t lines = 1 + ends.Breaks();
    if (whole && !line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (header) {
      header = false;
      // Another header: an index of another shape, none of whose records is trusted.
      trusted = whole && IsIndexHeader(format_, line);
      older = whole && IsOlderIndexHeader(format_, line);
      return;
    }
    if (whole && line.empty() && !csv) return;  // a blank line
    // A JSON Lines record of an analysed input is checked whole once, here,
    // on the reading's threads, and what decides whether it is carried over
    // is kept. Any other is read again when its input's turn comes.
    Found kept{0, at, static_cast<std::uint32_t>(line.size()), static_cast<std::uint32_t>(lines)};
    if (whole && trusted && !csv && ReadJsonCarryFacts(line, facts, room)) {
      kept.hash = ShownHash(facts.input);
      kept.lines |= kChecked | (facts.fullScan ? kFullScan : 0) | (facts.hasReport ? kReport : 0);
      found.push_back(kept);
      return;
    }
    if (!whole || !trusted || !ReadRecordInput(format_, line, input)) {
      setAside_ += lines;
      if (older) older_ += lines;
      return;
    }
    kept.hash = ShownHash(input);
    found.push_back(kept);
  };
  // A part after the first starts with the first line that starts in it:
  // after the line end at or after from - 1.
  std::uint64_t read = from > 0 ? from - 1 : 0;  // the next byte to read
  std::uint64_t lineAt = read;                   // where the line under way starts
  bool skipping = from > 0;
  while (read < size_ && !stop_) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - read));
    if (const Problem problem = ReadFileAt(file_, read, n, chunk.data()); problem.Any()) {
      return problem;
    }
    const std::string_view bytes(chunk.data(), n);
    std::size_t at = 0;
    if (skipping) {
      const std::size_t end = bytes.find('\n');
      if (end == std::string_view::npos) {
        read += n;
        // No line end before `to`: no line starts in this part.
        if (read >= to) return {};
        continue;
      }
      at = end + 1;
      lineAt = read + at;
      skipping = false;
    }
    while (at < n) {
      // A line that starts at `to` or after is the next part's.
      if (lineAt >= to) return {};
      const std::size_t length = ends.Find(bytes.substr(at));
      if (length == std::string_view::npos) {
        // The line goes on past this read.
        if (!tooLong && pending.size() + (n - at) <= kMostLineBytes) {
          pending.append(bytes, at, n - at);
        } else {
          tooLong = true;
          pending = {};
        }
        break;
      }
      const std::string_view rest = bytes.substr(at, length);
      if (tooLong || pending.size() + length > kMostLineBytes) {
        take({}, lineAt, false);
      } else if (pending.empty()) {
        take(rest, lineAt, true);
      } else {
        pending.append(rest);
        take(pending, lineAt, true);
      }
      pending.clear();
      tooLong = false;
      at += length;
      lineAt = read + at;
    }
    read += n;
  }
  // The last line, cut short or without its LF.
  if (!stop_ && lineAt < to && (tooLong || !pending.empty())) take(pending, lineAt, !tooLong);
  return {};
}

Problem OldIndex::Match(const Plan& plan) {
  reader_.join();
  if (problem_.Any()) return problem_;
  const std::size_t inputs = plan.entries.size();
  where_.reset(new Where[inputs]);
  // Records come mostly in the plan's order, one for each input: the r-th
  // record of the file is first held to input r, the parts on threads at
  // once. The others are then taken in the file's order: each first for
  // the input after the last one found, else looked for by hash, which is
  // made the first time it is needed. The hash finds an input, its record
  // tells (when it is read) whether it is the input's own.
  std::vector<std::size_t> firsts(found_.size() + 1);  // the place of each part's first record
  for (std::size_t k = 0; k < found_.size(); ++k) firsts[k + 1] = firsts[k] + found_[k].size();
  // The inputs past the last place, none of whose records is in a part.
  const auto noRecord = [](Where* from, Where* to) { std::fill(from, to, Where{0, 0, 0}); };
  noRecord(where_.get() + std::min(firsts.back(), inputs), where_.get() + inputs);
  // A part whose records all went to their places is let go at once.
  const auto hold = [&](std::size_t k) {
    std::size_t r = firsts[k];
    // The inputs of this part's places, the first time they are touched.
    noRecord(where_.get() + std::min(r, inputs), where_.get() + std::min(firsts[k + 1], inputs));
    try {
      std::string shown;
      bool all = true;
      for (Found& found : found_[k]) {
        if (r < inputs && InputShownHash(plan, r, shown) == found.hash) {
          where_[r] = {found.offset, found.length, found.lines};
          found.lines |= kPlaced;
        } else {
          all = false;
        }
        ++r;
      }
      if (all) found_[k] = {};
    } catch (const std::bad_alloc&) {
      // Out of memory for a path: the rest of the part is taken one by one.
    }
  };
  std::vector<std::thread> others;
  for (std::size_t k = 1; k < found_.size(); ++k) others.emplace_back(hold, k);
  if (!found_.empty()) hold(0);
  for (std::thread& other : others) other.join();
  std::vector<HashedIndex> hashed;
  std::string shown;
  std::size_t next = 0;
  const auto planIndex = [&](std::uint64_t hash) -> std::optional<std::size_t> {
    if (next < inputs && InputShownHash(plan, next, shown) == hash) return next++;
    if (hashed.empty() && inputs > 0) {
      hashed.resize(inputs);
      for (std::size_t i = 0; i < inputs; ++i) {
        hashed[i] = {InputShownHash(plan, i, shown), static_cast<std::uint32_t>(i)};
      }
      std::sort(hashed.begin(), hashed.end());
    }
    const auto at = std::lower_bound(hashed.begin(), hashed.end(), HashedIndex{hash, 0});
    if (at == hashed.end() || at->hash != hash) return std::nullopt;
    next = at->index + 1;
    return at->index;
  };
  for (std::size_t k = 0; k < found_.size(); ++k) {
    std::deque<Found>& part = found_[k];
    std::size_t r = firsts[k];
    // A part let go: each of its records went to its place.
    if (part.empty() && firsts[k + 1] > firsts[k]) next = firsts[k + 1];
    for (const Found& found : part) {
      if ((found.lines & kPlaced) != 0) {
        next = ++r;
        continue;
      }
      ++r;
      const std::optional<std::size_t> i = planIndex(found.hash);
      if (!i) continue;  // an input no longer found
      Where& where = where_[*i];
      if (where.length == 0) {
        where = {found.offset, found.length, found.lines};
      } else {
        setAside_ += where.length == kTwice ? 1 : 2;
        where.length = kTwice;
      }
    }
    // Each part let go once taken: the two are never held whole at once.
    part = {};
  }
  found_ = {};
  plan_ = &plan;
  return {};
}

bool OldIndex::FoundLine(std::size_t i, std::string_view& line, ReadAhead& ahead) const {
  const Where& where = where_[i];
  if (where.length == 0 || where.length == kTwice) return false;
  constexpr std::size_t kAhead = 16384;
  const auto held = [&] {
    return ahead.index == id_ && where.offset >= ahead.start &&
           where.offset - ahead.start + where.length <= ahead.bytes.size();
  };
  if (!held()) {
    ahead.index = 0;
    // A long record, or a file cut shorter since it was scanned: the record alone.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kAhead, size_ - where.offset));
    const bool whole = where.length <= n;
    ahead.bytes.resize(whole ? n : where.length);
    if (!whole || ReadFileAt(file_, where.offset, n, ahead.bytes.data()).Any()) {
      ahead.bytes.resize(where.length);
      if (ReadFileAt(file_, where.offset, where.length, ahead.bytes.data()).Any()) return false;
    }
    ahead.index = id_;
    ahead.start = where.offset;
  }
  line = std::string_view(ahead.bytes)
             .substr(static_cast<std::size_t>(where.offset - ahead.start), where.length);
  return true;
}

OldIndex::Known OldIndex::FactsOf(std::size_t i, CarryFacts& facts, std::string_view& line,
                                  ReadAhead& ahead) {
  const Where& where = where_[i];
  if (where.length == 0 || where.length == kTwice) return Known::kNone;
  if (!Checked(i)) return Known::kAsk;
  if (!FoundLine(i, line, ahead)) return Known::kNone;
  // The record checked whole was found by the hash of its input: it is the
  // input's own only when its input says so.
  if (!ReadJsonCarryHead(line, facts)) return Known::kAsk;
  if (!InputShownAs(*plan_, i, facts.input, ahead.shown)) return Known::kNone;
  facts.fullScan = (where.lines & kFullScan) != 0;
  return Known::kFacts;
}

void OldIndex::AddCarriedLines(std::size_t first, std::size_t end, ResultFile& index) const {
  for (std::size_t i = first; i < end;) {
    // The lines that follow one another, each after the LF of the one before.
    const std::uint64_t from = where_[i].offset;
    std::uint64_t to = from + where_[i].length;
    for (++i; i < end && where_[i].offset == to + 1; ++i) to += 1 + where_[i].length;
    // The last line of the file may have no LF of its own.
    const bool endsWithLf = to < size_;
    index.AddFrom(file_, from, to - from + (endsWithLf ? 1 : 0));
    if (!endsWithLf) index.Add("\n");
  }
}

bool OldIndex::Record(std::size_t i, IndexRecord& record, std::string_view& line,
                      ReadAhead& ahead) {
  if (!FoundLine(i, line, ahead)) return false;
  if (!ReadIndexRecord(format_, line, record)) {
    const std::uint32_t lines = where_[i].lines & kLineCount;
    setAside_ += lines;
    if (IsOlderIndexRecord(format_, line)) older_ += lines;
    return false;
  }
  // A record found by the hash of its input is the input's own only when
  // its input says so.
  return InputShownAs(*plan_, i, record.input, ahead.shown);
}

}  // namespace tolvanex_cli

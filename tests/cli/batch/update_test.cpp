// The old index an update starts from: each input's record found, wherever
// the parts it is read in begin and end; rubbish and inputs found twice set
// aside.
#include "batch/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "mp3_fixture.h"
#include "plan_support.h"
#include "platform/result_file.h"

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;

TEST(OldIndex, EachRecordIsFoundWhereverThePartsBegin) {
  fixture::TempDir dir;
  fs::create_directories(dir.File("lib"));
  for (int i = 0; i < 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.mp3", i);
    fixture::WriteBytes(dir.File("lib") / name, {});
  }
  const Plan plan = MakePlan(batch_test::Options(fs::path(), {dir.File("lib")}), nullptr);
  ASSERT_EQ(plan.entries.size(), 200u);
  // Records of several lengths; input 7 twice, input 11 never, 20 and 21
  // swapped, a rubbish line now and then, the last line without its end.
  std::vector<std::string> lines(plan.entries.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    IndexRecord record;
    record.input = ShownPath(InputPath(plan, i));
    record.error = std::string(1 + i * 7 % 90, 'x');
    lines[i] = IndexLine(IndexFormat::kJsonLines, record);
  }
  std::string records;
  std::size_t rubbish = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t k = i == 20 ? 21 : i == 21 ? 20 : i;
    if (k == 11) continue;
    records += lines[k];
    if (k == 7) records += lines[k];
    if (i % 40 == 39) {
      records += "{\"rubbish\n";
      ++rubbish;
    }
  }
  records.pop_back();
  const fs::path path = dir.File("index.jsonl");
  // Blank lines ahead move where the four parts begin against the records:
  // each record's start meets a part's start once as they grow by 1 to 4/3
  // of the longest record.
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  // Then, a few times, a line of rubbish ahead longer than a read (1 MB):
  // whole parts begin and end inside it, and take no line.
  const std::size_t shifts = longest * 4 / 3 + 4;
  const std::string longRubbish = "{" + std::string(5u << 19, 'x') + "\n";
  for (std::size_t run = 0; run < shifts + 4; ++run) {
    const bool lead = run >= shifts;
    const std::size_t blank = lead ? run - shifts : run;
    const std::string text = std::string(blank, '\n') + (lead ? longRubbish : "") + records;
    fixture::WriteBytes(path, fixture::Bytes(text.begin(), text.end()));
    for (const std::uint64_t partBytes : {OldIndex::kPartBytes, std::uint64_t{1}}) {
      const auto old = OldIndex::Start(path.native(), IndexFormat::kJsonLines, 16, partBytes);
      const Problem problem = old->Match(plan);
      ASSERT_FALSE(problem.Any()) << problem.Reason();
      OldIndex::ReadAhead ahead;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line;
        IndexRecord record;
        const bool found = old->Record(i, record, line, ahead);
        ASSERT_EQ(found, i != 7 && i != 11) << i << " with " << blank << " blank lines";
        if (found) {
          EXPECT_EQ(line, lines[i].substr(0, lines[i].size() - 1)) << i;
        }
      }
      EXPECT_EQ(old->SetAside(), rubbish + 2 + (lead ? 1 : 0)) << blank << " blank lines";
    }
  }
}

// A library of `count` empty inputs, lib/000.mp3 on, and a record of each
// as the index writes it, telling `error`.
struct Library {
  fixture::TempDir dir;
  Plan plan;
  std::vector<std::string> lines[2];  // JSON Lines, CSV

  explicit Library(std::size_t count,
                   const std::string& error = "Error: Could not read MP3 file or invalid format") {
    fs::create_directories(dir.File("lib"));
    for (std::size_t i = 0; i < count; ++i) {
      std::string name = std::to_string(i);
      name = std::string(3 - std::min<std::size_t>(name.size(), 3), '0') + name + ".mp3";
      fixture::WriteBytes(dir.File("lib") / name, {});
    }
    plan = MakePlan(batch_test::Options(fs::path(), {dir.File("lib")}), nullptr);
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
      IndexRecord record;
      record.input = ShownPath(InputPath(plan, i));
      record.error = error;
      lines[0].push_back(IndexLine(IndexFormat::kJsonLines, record));
      lines[1].push_back(IndexLine(IndexFormat::kCsv, record));
    }
  }

  // The old index `text` in `format` read for the plan; the inputs whose
  // records it kept, each checked to be that input's line as written.
  std::vector<std::size_t> Kept(IndexFormat format, const std::string& text, std::size_t& setAside,
                                std::uint64_t partBytes = OldIndex::kPartBytes) {
    const fs::path path = dir.File(format == IndexFormat::kCsv ? "index.csv" : "index.jsonl");
    fixture::WriteBytes(path, fixture::Bytes(text.begin(), text.end()));
    const auto old = OldIndex::Start(path.native(), format, 16, partBytes);
    const Problem problem = old->Match(plan);
    EXPECT_FALSE(problem.Any()) << problem.Reason();
    std::vector<std::size_t> kept;
    OldIndex::ReadAhead ahead;
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
      IndexRecord record;
      std::string_view line;
      if (!old->Record(i, record, line, ahead)) continue;
      kept.push_back(i);
      const std::string& written = lines[format == IndexFormat::kCsv ? 1 : 0][i];
      EXPECT_EQ(std::string(line) + "\n", written) << i;
    }
    setAside = old->SetAside();
    return kept;
  }
};

std::vector<std::size_t> AllBut(std::size_t count, std::initializer_list<std::size_t> left) {
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::find(left.begin(), left.end(), i) == left.end()) all.push_back(i);
  }
  return all;
}

// A line longer than any record is set aside whole, never held: the
// records after it are read as if it were not there, in one part or many.
TEST(OldIndex, ALineLongerThanAnyRecordIsSetAsideUnheld) {
  Library library(20);
  for (const IndexFormat format : {IndexFormat::kJsonLines, IndexFormat::kCsv}) {
    const bool csv = format == IndexFormat::kCsv;
    const std::vector<std::string>& lines = library.lines[csv ? 1 : 0];
    // Input 5's line, grown past the longest a record may be.
    std::string text = IndexHeader(format);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i != 5) {
        text += lines[i];
        continue;
      }
      const std::string& line = lines[i];
      text += line.substr(0, line.size() - (csv ? 2 : 1)) +
              std::string(kMostLineBytes + (3u << 20), csv ? 'x' : ' ') + (csv ? "\r\n" : "\n");
    }
    // And a last line, cut short, just as long.
    text += std::string(kMostLineBytes + 1, 'z');
    for (const std::uint64_t partBytes : {OldIndex::kPartBytes, std::uint64_t{1} << 20}) {
      std::size_t setAside = 0;
      EXPECT_EQ(library.Kept(format, text, setAside, partBytes), AllBut(20, {5}));
      EXPECT_EQ(setAside, 2u);
    }
  }
}

// An index of many reads: each record that runs past the end of one read
// is taken whole from the next, in one part or many.
TEST(OldIndex, ARecordAcrossTwoReadsIsKeptWhole) {
  Library library(1000, "Error: " + std::string(400, 'e'));
  for (const IndexFormat format : {IndexFormat::kJsonLines, IndexFormat::kCsv}) {
    // More than a read of the file's.
    std::string text = IndexHeader(format);
    for (const std::string& line : library.lines[format == IndexFormat::kCsv ? 1 : 0]) {
      text += line;
    }
    ASSERT_GT(text.size(), std::size_t{300} << 10);
    for (const std::uint64_t partBytes : {OldIndex::kPartBytes, std::uint64_t{100} << 10}) {
      std::size_t setAside = 0;
      EXPECT_EQ(library.Kept(format, text, setAside, partBytes), AllBut(1000, {}));
      EXPECT_EQ(setAside, 0u);
    }
  }
}

// One stray quote sets aside its own row, not the rows after it; a quoted
// cell left open sets aside the rows it took in, each counted.
TEST(OldIndex, AStrayQuoteSetsAsideItsRowAlone) {
  Library library(100);
  const std::vector<std::string>& rows = library.lines[1];
  std::string text = IndexHeader(IndexFormat::kCsv);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // What goes in where: a quote in lib/003".mp3, a cell after a closing
    // quote, a quote left open in row 50's report until row 52's input.
    const std::string& row = rows[i];
    const std::size_t at = i == 3    ? row.find(".mp3")
                           : i == 7  ? row.find(",,")
                           : i == 50 ? row.find(",,") + 1
                           : i == 52 ? row.find(',')
                                     : row.size();
    const char* inserted = i == 3 || i == 52 ? "\"" : i == 7 ? ",\"x\"y" : i == 50 ? "\"open" : "";
    text += row.substr(0, at) + inserted + row.substr(at);
  }
  std::size_t setAside = 0;
  EXPECT_EQ(library.Kept(IndexFormat::kCsv, text, setAside), AllBut(100, {3, 7, 50, 51, 52}));
  EXPECT_EQ(setAside, 5u);
}

// A line that only starts like a record of an input is none: an input not
// reached keeps no such line, and it is counted.
TEST(OldIndex, AnInputKeepsOnlyARecordThatReadsBack) {
  Library library(10);
  for (const IndexFormat format : {IndexFormat::kJsonLines, IndexFormat::kCsv}) {
    const bool csv = format == IndexFormat::kCsv;
    std::vector<std::string> lines = library.lines[csv ? 1 : 0];
    // Input 2: its input, then rubbish; input 4: a figure the writer would
    // write otherwise; input 6: cut short at the file's end.
    const std::size_t end = csv ? 2 : 1;
    lines[2] = lines[2].substr(0, lines[2].find(',') + 1) + (csv ? "x\r\n" : "\"x\"}\n");
    const std::string result = csv ? ",1," : ":1,";
    lines[4].replace(lines[4].find(result), 3, csv ? ",01," : ":01,");
    std::string text = IndexHeader(format);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i != 6) text += lines[i];
    }
    text += lines[6].substr(0, lines[6].size() - end - 3);
    std::size_t setAside = 0;
    EXPECT_EQ(library.Kept(format, text, setAside), AllBut(10, {2, 4, 6})) << text;
    EXPECT_EQ(setAside, 3u);
  }
}

// Carried lines go out as they are, a stretch of them in one piece, into a
// new file or over the old one: left as it is where they are its very
// bytes in their very places, whichever file they were read from.
TEST(OldIndex, CarriedLinesAreCopiedAsTheyAre) {
  Library library(12);
  // Lines of 400 KB: a stretch of three is more than one read of the copy.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < library.plan.entries.size(); ++i) {
    IndexRecord record;
    record.input = ShownPath(InputPath(library.plan, i));
    record.error = std::string(400000 + i, 'x');
    lines.push_back(IndexLine(IndexFormat::kJsonLines, record));
  }
  std::string inOrder;
  for (const std::string& line : lines) inOrder += line;
  // Out of order: rubbish after input 4, inputs 8 and 9 swapped, the last
  // line without its LF.
  std::string shuffled;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    shuffled += lines[i == 8 ? 9 : i == 9 ? 8 : i];
    if (i == 4) shuffled += "{\"rubbish\"}\n";
  }
  shuffled.pop_back();
  // The same but for one byte in the first line.
  std::string otherByte = inOrder;
  otherByte[otherByte.find("xxx")] = 'y';
  const fs::path oldPath = library.dir.File("old.jsonl");
  const fs::path copyPath = library.dir.File("copy.jsonl");
  struct Case {
    const std::string* old;   // the old index read
    const std::string* copy;  // the file the new index replaces; none: the old index
  };
  for (const Case& c :
       {Case{&shuffled, &inOrder}, Case{&inOrder, nullptr}, Case{&inOrder, &inOrder},
        Case{&shuffled, nullptr}, Case{&inOrder, &otherByte}}) {
    const fs::path& target = c.copy != nullptr ? copyPath : oldPath;
    const bool unchanged = *(c.copy != nullptr ? c.copy : c.old) == inOrder;
    fixture::WriteBytes(oldPath, fixture::Bytes(c.old->begin(), c.old->end()));
    if (c.copy != nullptr) {
      fixture::WriteBytes(copyPath, fixture::Bytes(c.copy->begin(), c.copy->end()));
    }
    const auto old = OldIndex::Start(oldPath.native(), IndexFormat::kJsonLines, 4);
    ASSERT_FALSE(old->Match(library.plan).Any());
    // Input 2 is analysed again: its line comes from the run.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i != 2) old->MarkCarried(i);
    }
    EXPECT_FALSE(old->Carried(2));
    auto index = ResultFile::Open(target.native(), {}, true);
    ASSERT_TRUE(index.Ok()) << index.problem().Reason();
    old->AddCarriedLines(0, 2, **index);
    (*index)->Add(lines[2]);
    old->AddCarriedLines(3, lines.size(), **index);
    old->Close();  // as a run does, before the new index takes its place
    const Problem problem = (*index)->Finish();
    ASSERT_FALSE(problem.Any()) << problem.Reason();
    EXPECT_EQ((*index)->Unchanged(), unchanged) << target;
    const fixture::Bytes bytes = fixture::ReadBytes(target);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == inOrder) << target;
  }
}

}  // namespace
}  // namespace tolvanex_cli

// The old index an update starts from: each input's record found, wherever
// the parts it is read in begin and end; rubbish and inputs found twice set
// aside.
#include "batch/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mp3_fixture.h"
#include "plan_support.h"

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
    record.error = std::string(i * 7 % 90, 'x');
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
      for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line;
        const bool found = old->Line(i, line);
        ASSERT_EQ(found, i != 7 && i != 11) << i << " with " << blank << " blank lines";
        if (found) {
          EXPECT_EQ(line, lines[i].substr(0, lines[i].size() - 1)) << i;
        }
      }
      EXPECT_EQ(old->SetAside(), rubbish + 2 + (lead ? 1 : 0)) << blank << " blank lines";
    }
  }
}

}  // namespace
}  // namespace tolvanex_cli

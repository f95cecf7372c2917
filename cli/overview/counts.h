// The page's figures over the rows added so far: the counts, the bins and
// the distinct values its charts draw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "overview/charts.h"
#include "overview/row.h"

namespace tolvanex_cli {

class Counts {
 public:
  Counts();

  // A row's part; a failure counts as an input, and its stream's problems
  // and its tags when they were read, only.
  void Add(OverviewRow& row);

  std::size_t Inputs() const { return inputs_; }
  std::size_t Analysed() const { return ok_; }
  std::size_t SampledVbr() const { return sampledVbr_; }
  std::size_t WithStream() const { return streamFound_; }
  std::size_t InMode(std::size_t mode) const { return modes_[mode]; }
  // Inputs whose stream was looked for, failures included; those with any
  // problem, and with each (of kStreamProblemNames, by place).
  std::size_t StreamExamined() const { return streamExamined_; }
  // Of those, the inputs whose figures a full scan made.
  std::size_t FullScans() const { return fullScans_; }
  std::size_t WithProblems() const { return withProblems_; }
  std::size_t WithProblem(std::size_t problem) const { return problems_[problem]; }
  // Inputs whose tags were read, failures included; of those, the inputs
  // with any tag, with each tag version (of kTagVersionNames, by place), and
  // with a tag field (a TagField).
  std::size_t TagsRead() const { return tagsRead_; }
  std::size_t Tagged() const { return tagged_; }
  std::size_t WithTagVersion(std::size_t version) const { return versions_[version]; }
  std::size_t WithTagField(TagField field) const;
  // Of the inputs whose tags were read, those without a genre.
  std::size_t WithoutGenre() const { return tagsRead_ - WithTagField(kTagGenre); }

  // The charts' bars.
  std::vector<Bar> BitrateBars() const;
  std::vector<Bar> ModeBars() const;
  std::vector<Bar> DurationBars() const;
  std::vector<Bar> SampleRateBars() const;
  std::vector<Bar> ChannelBars() const;
  // The genres by name: an input of several counts in each, one without in none.
  std::vector<Bar> GenreBars() const;
  std::vector<Bar> EncoderBars() const;

 private:
  struct Count {
    std::string name;
    std::size_t count;
  };
  void AddTags(const OverviewRow& row);

  std::size_t inputs_ = 0;
  std::size_t ok_ = 0;
  std::size_t sampledVbr_ = 0;
  std::size_t streamFound_ = 0;
  std::array<std::size_t, 4> modes_{};
  std::size_t streamExamined_ = 0;
  std::size_t fullScans_ = 0;
  std::size_t withProblems_ = 0;
  std::array<std::size_t, kStreamProblemCount> problems_{};
  std::size_t tagsRead_ = 0;
  std::size_t tagged_ = 0;
  std::array<std::size_t, kTagVersionCount> versions_{};
  std::array<std::size_t, kTagFieldCount> tagFields_{};
  std::vector<std::size_t> bitrates_;
  std::vector<std::size_t> durations_;
  std::vector<std::pair<std::int32_t, std::size_t>> sampleRates_;
  std::vector<std::pair<std::int32_t, std::size_t>> channels_;
  std::vector<Count> encoders_;
  std::size_t otherEncoders_ = 0;
  std::vector<Count> genres_;
  std::size_t otherGenres_ = 0;
};

}  // namespace tolvanex_cli

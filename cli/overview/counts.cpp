// Counting the rows, binning their figures, and the bars that show them.
#include "overview/counts.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tolvanex_cli {
namespace {

// Bit rates (kbps, rounded) and durations (seconds) by their bins' lower edges.
constexpr std::array<int, 9> kBitrateEdges{0, 64, 96, 128, 160, 192, 224, 256, 320};
constexpr std::array<double, 10> kDurationEdges{0, 60, 120, 180, 240, 300, 420, 600, 1200, 3600};

// `edges` must ascend. A bin includes its lower edge but not its upper one, so 128 falls in the
// bin of 128 to 159 and 127 in the one before. The last bin has no upper end.
template <typename Value, std::size_t N>
std::size_t BinOf(const std::array<Value, N>& edges, Value value) {
  std::size_t bin = 0;
  while (bin + 1 < N && value >= edges[bin + 1]) ++bin;
  return bin;
}

// Distinct sample rates, channel counts and encoders kept apart; the rest
// counted together.
constexpr std::size_t kMostValues = 32;
// An encoder or genre first met after its list is full goes to the others, however common it turns
// out to be.
constexpr std::size_t kMostEncoders = 64;
constexpr std::size_t kEncodersShown = 12;
constexpr std::size_t kMostGenres = 256;
constexpr std::size_t kGenresShown = 12;

template <typename Key>
bool CountValue(std::vector<std::pair<Key, std::size_t>>& counts, const Key& key) {
  for (auto& [value, count] : counts) {
    if (value == key) {
      ++count;
      return true;
    }
  }
  if (counts.size() >= kMostValues) return false;
  counts.emplace_back(key, 1);
  return true;
}

// The values in ascending order, the odd ones (0) last as `oddLabel`.
std::vector<Bar> ValueBars(std::vector<std::pair<std::int32_t, std::size_t>> counts,
                           const char* oddLabel) {
  // Sorts a copy, so the stored order stays. Values of 0 or below form a group after the rest: 0,
  // 48000, 44100 becomes 44100, 48000, 0.
  std::sort(counts.begin(), counts.end(), [](const auto& x, const auto& y) {
    return (x.first <= 0) != (y.first <= 0) ? x.first > 0 : x.first < y.first;
  });
  std::vector<Bar> bars;
  for (const auto& [value, count] : counts) {
    bars.push_back({value > 0 ? std::to_string(value) : oddLabel, count});
  }
  return bars;
}

// The most common names, the rest as "(others)"; `none` names the empty one.
template <typename Count>
std::vector<Bar> MostCommon(std::vector<Count> counts, std::size_t shown, std::size_t other,
                            const char* none) {
  // Stable, so names with equal counts keep their order of arrival and the same input gives the
  // same chart.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const Count& x, const Count& y) { return x.count > y.count; });
  std::vector<Bar> bars;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    // The empty name keeps its own bar whatever its rank, so there can be one bar more than
    // `shown` before the others. `other` comes in with the count of untracked names and gathers
    // the lower ranks here.
    if (k >= shown && !counts[k].name.empty()) {
      other += counts[k].count;
      continue;
    }
    bars.push_back({counts[k].name.empty() ? none : counts[k].name, counts[k].count});
  }
  if (other > 0) bars.push_back({"(others)", other});
  return bars;
}

}  // namespace

Counts::Counts() : bitrates_(kBitrateEdges.size(), 0), durations_(kDurationEdges.size(), 0) {}

// Stream and tag figures count for failures too; those after the `ok` test only for inputs
// analysed. The row's encoder may be moved out, so the caller should not read it afterwards.
void Counts::Add(OverviewRow& row) {
  ++inputs_;
  if (row.streamExamined) {
    ++streamExamined_;
    fullScans_ += row.fullScan ? 1 : 0;
    withProblems_ += row.problems != 0 ? 1 : 0;
    for (std::size_t k = 0; k < problems_.size(); ++k) {
      problems_[k] += (row.problems & tolvanex::kStreamProblemNames[k].bit) != 0 ? 1 : 0;
    }
  }
  if (row.tagsRead) AddTags(row);
  if (!row.ok) return;
  ++ok_;
  sampledVbr_ += row.sampledVbr ? 1 : 0;
  // A mode out of range counts as unknown instead of indexing past the array.
  ++modes_[std::min<std::size_t>(row.mode, 3)];
  if (row.streamFound) {
    ++streamFound_;
    // Rounded before binning, so 127.6 becomes 128 and leaves the bin of 96 to 127. The clamp
    // below comes before the cast because converting a double beyond int's range is undefined
    // behaviour.
    const double kbps = std::isfinite(row.streamBitrate) ? std::round(row.streamBitrate) : 0;
    ++bitrates_[BinOf(kBitrateEdges, kbps < 0 ? 0 : kbps > 1e6 ? 1000000 : static_cast<int>(kbps))];
    const double seconds = std::isfinite(row.streamDuration) ? row.streamDuration : 0;
    ++durations_[BinOf(kDurationEdges, seconds)];
  }
  // Beyond the few values kept apart, a rate or a channel count counts as
  // an odd one (0).
  if (!CountValue(sampleRates_, row.sampleRate)) CountValue(sampleRates_, std::int32_t{0});
  if (!CountValue(channels_, row.channels)) CountValue(channels_, std::int32_t{0});
  const auto known = std::find_if(encoders_.begin(), encoders_.end(),
                                  [&row](const Count& c) { return c.name == row.encoder; });
  if (known != encoders_.end()) {
    ++known->count;
  } else if (encoders_.size() < kMostEncoders) {
    encoders_.push_back({std::move(row.encoder), 1});
  } else {
    ++otherEncoders_;
  }
}

void Counts::AddTags(const OverviewRow& row) {
  ++tagsRead_;
  tagged_ += row.tagVersions != 0 ? 1 : 0;
  for (std::size_t k = 0; k < versions_.size(); ++k) {
    versions_[k] += (row.tagVersions & tolvanex::kTagVersionNames[k].bit) != 0 ? 1 : 0;
  }
  for (std::size_t k = 0; k < tagFields_.size(); ++k) tagFields_[k] += (row.tagFields >> k) & 1u;
  // Each of several genres counts; the same one twice, once.
  constexpr std::string_view kBetween = "; ";
  std::vector<std::string_view> seen;
  // "Rock; Pop; Rock" counts Rock and Pop once each. The last piece has no separator after it, so
  // both lengths are clamped to what is left, which empties `rest` and ends the loop.
  for (std::string_view rest = row.genre; !rest.empty();) {
    const std::size_t end = std::min(rest.find(kBetween), rest.size());
    const std::string_view genre = rest.substr(0, end);
    rest.remove_prefix(std::min(end + kBetween.size(), rest.size()));
    if (genre.empty() || std::find(seen.begin(), seen.end(), genre) != seen.end()) continue;
    seen.push_back(genre);
    const auto known = std::find_if(genres_.begin(), genres_.end(),
                                    [genre](const Count& c) { return c.name == genre; });
    if (known != genres_.end()) {
      ++known->count;
    } else if (genres_.size() < kMostGenres) {
      genres_.push_back({std::string(genre), 1});
    } else {
      ++otherGenres_;
    }
  }
}

std::size_t Counts::WithTagField(TagField field) const {
  for (std::size_t k = 0; k < tagFields_.size(); ++k) {
    // Bit k of a row's `tagFields` is counted at index k, so field 4 reads index 2. A value that
    // is not one of these single bits gives 0.
    if (field == 1u << k) return tagFields_[k];
  }
  return 0;
}

std::vector<Bar> Counts::BitrateBars() const {
  std::vector<Bar> bars;
  for (std::size_t k = 0; k < kBitrateEdges.size(); ++k) {
    // Edges 64 and 96 give "64–95": the upper end is one less because rates were rounded to whole
    // numbers before binning.
    std::string label = k == 0 ? "< " + std::to_string(kBitrateEdges[1])
                        : k + 1 == kBitrateEdges.size()
                            ? "\xE2\x89\xA5 " + std::to_string(kBitrateEdges[k])
                            : std::to_string(kBitrateEdges[k]) + "\xE2\x80\x93" +
                                  std::to_string(kBitrateEdges[k + 1] - 1);
    bars.push_back({std::move(label), bitrates_[k]});
  }
  return bars;
}

std::vector<Bar> Counts::ModeBars() const {
  // Shown in another order than they are stored: index 1 is ABR and 2 is VBR.
  return {{"CBR", modes_[0]}, {"VBR", modes_[2]}, {"ABR", modes_[1]}, {"unknown", modes_[3]}};
}

std::vector<Bar> Counts::DurationBars() const {
  const auto minutes = [](double seconds) {
    return std::to_string(static_cast<int>(seconds / 60));
  };
  std::vector<Bar> bars;
  for (std::size_t k = 0; k < kDurationEdges.size(); ++k) {
    // Neighbours share an edge, "7–10" then "10–20", as durations are not rounded; exactly 600
    // seconds falls in the second.
    std::string label =
        k == 0 ? "< 1"
        : k + 1 == kDurationEdges.size()
            ? "\xE2\x89\xA5 " + minutes(kDurationEdges[k])
            : minutes(kDurationEdges[k]) + "\xE2\x80\x93" + minutes(kDurationEdges[k + 1]);
    bars.push_back({std::move(label), durations_[k]});
  }
  return bars;
}

std::vector<Bar> Counts::SampleRateBars() const { return ValueBars(sampleRates_, "other"); }

std::vector<Bar> Counts::ChannelBars() const { return ValueBars(channels_, "other"); }

std::vector<Bar> Counts::GenreBars() const {
  // AddTags skips empty genres, so "(none)" does not arise here; EncoderBars shows it for inputs
  // whose encoder is empty.
  return MostCommon(genres_, kGenresShown, otherGenres_, "(none)");
}

// The most common encoders, the rest as "(others)".
std::vector<Bar> Counts::EncoderBars() const {
  return MostCommon(encoders_, kEncodersShown, otherEncoders_, "(none)");
}

}  // namespace tolvanex_cli

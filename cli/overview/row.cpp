// A record made into the page's row, its counts' part and its failure item.
#include "overview/row.h"

#include <array>
#include <cstring>
#include <string_view>

#include "overview/columns.h"
#include "overview/html.h"
#include "platform/paths.h"

namespace tolvanex_cli {
namespace {

std::uint8_t ModeOf(const char* mode) {
  for (std::uint8_t k = 0; k < 3; ++k) {
    if (mode != nullptr && std::strcmp(mode, kBitrateModes[k]) == 0) return k;
  }
  return 3;
}

void AppendRow(std::string& out, const RowFacts& facts) {
  char separator = '[';
  for (const Column& column : kColumns) {
    out += separator;
    separator = ',';
    if (facts.record.ok || column.forFailure == Column::ForFailure::kOwn) {
      column.write(out, facts);
    } else {
      out += column.forFailure == Column::ForFailure::kNull ? "null" : "\"\"";
    }
  }
  out += ']';
}

// The failure's item in the page's list.
std::string FailureItem(std::string_view name, std::string_view tip, std::string_view why) {
  std::string f = "<li><bdi class=\"name\"";
  if (!tip.empty()) {
    f += " title=\"";
    AppendHtml(f, tip);
    f += '"';
  }
  f += '>';
  AppendHtml(f, name);
  f += "</bdi>: <bdi class=\"why\">";
  AppendHtml(f, why);
  f += "</bdi></li>";
  return f;
}

// The bits that have a word.
constexpr std::uint32_t KnownProblems() {
  std::uint32_t known = 0;
  for (const tolvanex::StreamProblemName& problem : tolvanex::kStreamProblemNames) {
    known |= problem.bit;
  }
  return known;
}

}  // namespace

OverviewRow MakeOverviewRow(const IndexRecord& record) {
  OverviewRow row;
  row.ok = record.ok;
  // A failure's stream may have been read too: its problems count.
  row.streamExamined = record.stream.examined;
  row.fullScan = record.stream.examined && record.stream.fullScan;
  row.problems = record.stream.examined ? record.stream.problems & KnownProblems() : 0;
  std::string name;
  std::string tip;
  ShowBytes(record.input, kPathsAreUtf16, name, tip);
  row.json.reserve(200 + name.size() + tip.size() + (record.ok ? 160 : record.error.size()));
  static const std::array<std::string, 5> kNoTags;
  if (!record.ok) {
    std::string why;
    std::string whyTip;
    ShowBytes(record.error, kPathsAreUtf16, why, whyTip);
    AppendRow(row.json, {record, name, tip, why, kNoTags, {}, 3});
    row.failure = FailureItem(name, tip, why);
    return row;
  }
  const tolvanex::SampledFigures& a = record.figures;
  const tolvanex::EncoderFigures& s = record.stream;
  row.id3v1 = a.hasId3v1;
  row.id3v2 = a.hasId3v2;
  row.sampledVbr = a.isVbr;
  row.streamFound = s.found;
  row.mode = ModeOf(s.bitrateMode);
  row.sampleRate = a.sampleRate;
  row.channels = a.channels;
  row.streamBitrate = s.found ? s.streamBitrate : 0;
  row.streamDuration = s.found ? s.streamDurationSeconds : 0;
  row.encoder = ShownTag(s.encoder);
  const std::array<std::string, 5> tags{ShownTag(a.title), ShownTag(a.artist), ShownTag(a.album),
                                        ShownTag(a.year), ShownTag(a.genre)};
  for (std::size_t k = 0; k < tags.size(); ++k) {
    if (!tags[k].empty()) row.tags = static_cast<std::uint8_t>(row.tags | (1u << k));
  }
  AppendRow(row.json, {record, name, tip, {}, tags, row.encoder, row.mode});
  return row;
}

}  // namespace tolvanex_cli

// A record made into the page's row, its counts' part and its failure item.
#include "overview/row.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "overview/columns.h"
#include "overview/html.h"
#include "platform/paths.h"

namespace tolvanex_cli {
namespace {

// Gives the place in kBitrateModes, which Counts and the page use as an index. A null pointer or a
// word not among the first three gives 3, for unknown.
std::uint8_t ModeOf(const char* mode) {
  for (std::uint8_t k = 0; k < 3; ++k) {
    if (mode != nullptr && std::strcmp(mode, kBitrateModes[k]) == 0) return k;
  }
  return 3;
}

// Writes one cell for each column, whatever the record holds, because the script finds cells by
// their place. For a failure, a column marked kOwn still writes its own value, and the others get
// null or an empty string to keep the later cells in position.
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
  // The name and the reason each sit in a bdi element, so that right-to-left text in one can't
  // reorder the other or the colon between them. All three texts are escaped here and must come in
  // unescaped.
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
  // Used as a mask on a record's bits, so that a problem without a word is not counted: with known
  // bits 0111, a record's 1010 leaves 0010.
  std::uint32_t known = 0;
  for (const tolvanex::StreamProblemName& problem : tolvanex::kStreamProblemNames) {
    known |= problem.bit;
  }
  return known;
}

// The same mask for the tag versions.
constexpr std::uint32_t KnownVersions() {
  std::uint32_t known = 0;
  for (const tolvanex::TagVersionName& version : tolvanex::kTagVersionNames) known |= version.bit;
  return known;
}

// The tags as the page shows them, each on one line.
ShownTags ShownTagsOf(const tolvanex::PlayerTagFigures& t) {
  // Unread tags give empty strings throughout. The list below is matched by position, so its order
  // must follow the members of ShownTags.
  if (!t.examined) return {};
  return {ShownText(t.title),       ShownText(t.artist), ShownText(t.album),
          ShownText(t.albumArtist), ShownText(t.year),   ShownText(t.track),
          ShownText(t.disc),        ShownText(t.genre),  ShownText(t.comment)};
}

}  // namespace

OverviewRow MakeOverviewRow(const IndexRecord& record) {
  OverviewRow row;
  row.ok = record.ok;
  // A failure's stream and tags may have been read too: they count.
  row.streamExamined = record.stream.examined;
  // Tied to `examined`, so that full scans are counted only among the streams looked for, as the
  // page's wording requires.
  row.fullScan = record.stream.examined && record.stream.fullScan;
  row.problems = record.stream.examined ? record.stream.problems & KnownProblems() : 0;
  const tolvanex::PlayerTagFigures& t = record.tags;
  const ShownTags tags = ShownTagsOf(t);
  row.tagsRead = t.examined;
  if (t.examined) {
    row.tagVersions = t.versions & KnownVersions();
    // Whether a field is set is judged by the tag itself, not by its shown form. Cover art has no
    // text and brings its own flag.
    const std::pair<bool, TagField> fields[] = {{!t.title.empty(), kTagTitle},
                                                {!t.artist.empty(), kTagArtist},
                                                {!t.album.empty(), kTagAlbum},
                                                {!t.genre.empty(), kTagGenre},
                                                {t.coverArt, kTagCoverArt}};
    for (const auto& [set, bit] : fields) {
      if (set) row.tagFields = static_cast<std::uint8_t>(row.tagFields | bit);
    }
    row.genre = tags.genre;
  }
  std::string name;
  std::string tip;
  ShowBytes(record.input, kPathsAreUtf16, name, tip);
  row.json.reserve(240 + name.size() + tip.size() + (record.ok ? 160 : record.error.size()) +
                   tags.title.size() + tags.artist.size() + tags.album.size() +
                   tags.comment.size());
  if (!record.ok) {
    std::string why;
    std::string whyTip;
    ShowBytes(record.error, kPathsAreUtf16, why, whyTip);
    // A failure has no encoder and the unknown mode, 3. Returning here leaves the sampled and
    // stream figures of the row at their defaults, while the problems and tags set above still
    // count.
    AppendRow(row.json, {record, name, tip, why, tags, {}, 3});
    row.failure = FailureItem(name, tip, why);
    return row;
  }
  const tolvanex::SampledFigures& a = record.figures;
  const tolvanex::EncoderFigures& s = record.stream;
  row.sampledVbr = a.isVbr;
  row.streamFound = s.found;
  row.mode = ModeOf(s.bitrateMode);
  row.sampleRate = a.sampleRate;
  row.channels = a.channels;
  // A stream that was not found gives 0 for both figures, whatever the record holds in them.
  row.streamBitrate = s.found ? s.streamBitrate : 0;
  row.streamDuration = s.found ? s.streamDurationSeconds : 0;
  row.encoder = ShownTag(s.encoder);
  // Comes after the encoder and mode are set, since the table's cells are written from those same
  // values.
  AppendRow(row.json, {record, name, tip, {}, tags, row.encoder, row.mode});
  return row;
}

}  // namespace tolvanex_cli

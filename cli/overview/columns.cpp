// The table's columns and how each cell is written.
#include "overview/columns.h"

#include "overview/html.h"
#include "overview/row.h"
#include "text/json.h"
#include "text/numbers.h"

namespace tolvanex_cli {
namespace {

using Failure = Column::ForFailure;

void Text(std::string& out, std::string_view text) {
  AppendJsonString(out, text, JsonStyle::kHtmlSafe);
}

// The words of the tag versions in `versions`, a space between.
std::string TagVersionWords(std::uint32_t versions) {
  std::string words;
  for (const tolvanex::TagVersionName& version : tolvanex::kTagVersionNames) {
    if ((versions & version.bit) == 0) continue;
    if (!words.empty()) words += ' ';
    words += version.word;
  }
  return words;
}

// A stream figure, null where the stream's first frame was not found.
void StreamFigure(std::string& out, const RowFacts& f, double value) {
  if (f.record.stream.found) {
    AppendFigure(out, value);
  } else {
    out += "null";
  }
}

}  // namespace

const std::array<Column, kColumnCount> kColumns{{
    {"input", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.name); }},
    {"tip", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.tip); }},
    {"result", Failure::kOwn,
     [](std::string& out, const RowFacts& f) { out += f.record.ok ? '1' : '0'; }},
    {"streamDuration", Failure::kNull,
     [](std::string& out, const RowFacts& f) {
       StreamFigure(out, f, f.record.stream.streamDurationSeconds);
     }},
    {"sampledDuration", Failure::kNull,
     [](std::string& out, const RowFacts& f) {
       AppendFigure(out, f.record.figures.durationSeconds);
     }},
    {"streamBitrate", Failure::kNull,
     [](std::string& out, const RowFacts& f) {
       StreamFigure(out, f, f.record.stream.streamBitrate);
     }},
    {"sampledBitrate", Failure::kNull,
     [](std::string& out, const RowFacts& f) {
       AppendNumber(out, f.record.figures.averageBitrate);
     }},
    {"mode", Failure::kEmptyText,
     [](std::string& out, const RowFacts& f) { Text(out, kBitrateModes[f.mode]); }},
    {"sampledVbr", Failure::kNull,
     [](std::string& out, const RowFacts& f) { out += f.record.figures.isVbr ? '1' : '0'; }},
    {"sampleRate", Failure::kNull,
     [](std::string& out, const RowFacts& f) { AppendNumber(out, f.record.figures.sampleRate); }},
    {"channels", Failure::kNull,
     [](std::string& out, const RowFacts& f) { AppendNumber(out, f.record.figures.channels); }},
    // The tags as a player shows them: a failure's too, when they were read.
    {"title", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.tags.title); }},
    {"artist", Failure::kOwn,
     [](std::string& out, const RowFacts& f) { Text(out, f.tags.artist); }},
    {"album", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.tags.album); }},
    {"albumArtist", Failure::kOwn,
     [](std::string& out, const RowFacts& f) { Text(out, f.tags.albumArtist); }},
    {"year", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.tags.year); }},
    {"track", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.tags.track); }},
    {"disc", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.tags.disc); }},
    {"genre", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.tags.genre); }},
    {"comment", Failure::kOwn,
     [](std::string& out, const RowFacts& f) { Text(out, f.tags.comment); }},
    // 1 for a picture frame; null when the tags were not read.
    {"coverArt", Failure::kOwn,
     [](std::string& out, const RowFacts& f) {
       out += !f.record.tags.examined ? "null" : f.record.tags.coverArt ? "1" : "0";
     }},
    // The tags found, as their words; empty for none, or when not read.
    {"tagVersions", Failure::kOwn,
     [](std::string& out, const RowFacts& f) {
       Text(out, TagVersionWords(f.record.tags.examined ? f.record.tags.versions : 0));
     }},
    {"encoder", Failure::kEmptyText,
     [](std::string& out, const RowFacts& f) { Text(out, f.encoder); }},
    {"reason", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.why); }},
    // The stream's problems as words, a failure's too; empty for none, or
    // when the stream was not looked for.
    {"streamProblems", Failure::kOwn,
     [](std::string& out, const RowFacts& f) {
       Text(out, StreamProblemWords(f.record.stream.examined ? f.record.stream.problems : 0));
     }},
    // What made the stream figures: "full" or "headers"; empty when the
    // stream was not looked for.
    {"scan", Failure::kOwn,
     [](std::string& out, const RowFacts& f) {
       Text(out, !f.record.stream.examined ? "" : f.record.stream.fullScan ? "full" : "headers");
     }},
}};

std::string ColumnNamesJson() {
  std::string names = "[";
  for (const Column& column : kColumns) {
    if (names.size() > 1) names += ',';
    Text(names, column.name);
  }
  return names += ']';
}

}  // namespace tolvanex_cli

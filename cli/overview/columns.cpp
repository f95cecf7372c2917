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
    {"title", Failure::kEmptyText,
     [](std::string& out, const RowFacts& f) { Text(out, f.tags[0]); }},
    {"artist", Failure::kEmptyText,
     [](std::string& out, const RowFacts& f) { Text(out, f.tags[1]); }},
    {"album", Failure::kEmptyText,
     [](std::string& out, const RowFacts& f) { Text(out, f.tags[2]); }},
    {"year", Failure::kEmptyText,
     [](std::string& out, const RowFacts& f) { Text(out, f.tags[3]); }},
    {"genre", Failure::kEmptyText,
     [](std::string& out, const RowFacts& f) { Text(out, f.tags[4]); }},
    {"encoder", Failure::kEmptyText,
     [](std::string& out, const RowFacts& f) { Text(out, f.encoder); }},
    {"reason", Failure::kOwn, [](std::string& out, const RowFacts& f) { Text(out, f.why); }},
    // A bit each: 1 for ID3v1, 2 for ID3v2.
    {"id3", Failure::kNull,
     [](std::string& out, const RowFacts& f) {
       AppendNumber(out, (f.record.figures.hasId3v1 ? 1 : 0) + (f.record.figures.hasId3v2 ? 2 : 0));
     }},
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

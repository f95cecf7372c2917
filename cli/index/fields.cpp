// The index's field table, and a record taken from the cells of a line.
#include "index/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "text/numbers.h"
#include "text/rfc3339.h"
#include "text/utf8.h"

namespace tolvanex_cli {
namespace {

using tolvanex::EncoderFigures;

// A cell left at its defaults is an absent one: the record has no such field. A null cell says
// that the field is there but holds no value. ReadCells and the field readers treat the two
// differently.
Cell Absent() { return {}; }
Cell Null() { return {Cell::Kind::kNull}; }
// The cell views the text and does not copy it, so the record or the static table behind the view
// must outlive the cell.
Cell Text(std::string_view text) { return {Cell::Kind::kText, text}; }
// These braces fill the cell's members by position. The seconds share the member that plain
// integers use, and AppendBare takes them from there; a change in the order of the members would
// silently move the values.
Cell Time(std::int64_t seconds, std::uint32_t nanoseconds) {
  return {Cell::Kind::kTime, {}, seconds, 0, 0, false, nanoseconds};
}
Cell Integer(std::int64_t value) { return {Cell::Kind::kInteger, {}, value}; }
Cell Unsigned(std::uint64_t value) { return {Cell::Kind::kUnsigned, {}, 0, value}; }
Cell Real(double value) { return {Cell::Kind::kReal, {}, 0, 0, value}; }
Cell Boolean(bool value) { return {Cell::Kind::kBoolean, {}, 0, 0, 0, value}; }

// A tag is a fixed array that may be filled to its last byte with no NUL, so the length is bounded
// by N. A first byte of NUL means no tag and is written as null, not as an empty text.
template <std::size_t N>
Cell TagCell(const char (&text)[N]) {
  return text[0] == '\0' ? Null() : Text(std::string_view(text, strnlen(text, N)));
}

// Latin-1 tag bytes are written as their UTF-8, which can be longer than
// the field they came from: those bytes again, when every letter of `text`
// is Latin-1, they fit, and they are not UTF-8 themselves (or they would
// have been written as they are).
bool ReadLatin1Tag(char* field, std::size_t size, std::string_view text) {
  // Each letter of the text becomes one byte of the field, so length counts letters while at
  // counts UTF-8 bytes.
  std::size_t length = 0;
  char32_t code = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t sequence = Utf8SequenceAt(text, at, code);
    // A sequence of 0 has to stop the loop, since at would not move on. One byte of the field is
    // kept for the closing NUL: a field of 4 bytes takes three letters, and the fourth is refused
    // at length 3.
    if (sequence == 0 || code > 0xFF || length + 1 >= size) return false;
    field[length++] = static_cast<char>(static_cast<std::uint8_t>(code));
    at += sequence;
  }
  // For a field of 4 bytes, the text C3 83 C2 A9 turns into the bytes C3 A9. Those are UTF-8, so
  // the writer would have put out two bytes, not four, and the text is refused.
  return !IsUtf8(std::string_view(field, length));
}

// The inverse of TagCell with WrittenText. A Latin-1 tag whose UTF-8 form is short enough comes
// back as that UTF-8, so the field's bytes may differ from those first analysed, yet the same text
// is written for it again.
template <std::size_t N>
bool ReadTag(char (&field)[N], const Cell& cell) {
  // The whole field is cleared first: this is what ends the copied text with a NUL and what makes
  // a null cell an empty tag.
  std::memset(field, 0, N);
  if (cell.kind == Cell::Kind::kNull) return true;
  // An empty tag is written as null, so an empty text is none of the writer's. A NUL inside would
  // make TagCell cut the text short the next time it is written.
  if (cell.kind != Cell::Kind::kText || cell.text.empty() ||
      cell.text.find('\0') != std::string_view::npos) {
    return false;
  }
  // A text of N bytes or more leaves no room for the NUL. It can only be right if it grew when its
  // Latin-1 bytes were turned into UTF-8.
  if (cell.text.size() >= N) return ReadLatin1Tag(field, N, cell.text);
  std::memcpy(field, cell.text.data(), cell.text.size());
  return true;
}

// Takes a signed or an unsigned cell for a member of any integer type, as long as the value fits.
// A -1 for an unsigned member is refused here, where a bare cast would turn it into a huge count.
// On failure the member keeps its value.
template <typename Int>
bool ReadInteger(Int& value, const Cell& cell) {
  if (cell.kind == Cell::Kind::kInteger && std::in_range<Int>(cell.integer)) {
    value = static_cast<Int>(cell.integer);
    return true;
  }
  if (cell.kind == Cell::Kind::kUnsigned && std::in_range<Int>(cell.unsignedValue)) {
    value = static_cast<Int>(cell.unsignedValue);
    return true;
  }
  return false;
}

// The counterpart of AppendBare, which writes nothing for a value that is not finite. An infinity
// and a NaN both come back as NaN, and are null again when written.
bool ReadReal(double& value, const Cell& cell) {
  if (cell.kind == Cell::Kind::kNull) {
    value = std::numeric_limits<double>::quiet_NaN();  // a figure no number could hold
    return true;
  }
  if (cell.kind != Cell::Kind::kReal) return false;
  value = cell.real;
  return true;
}

bool ReadBoolean(bool& value, const Cell& cell) {
  if (cell.kind != Cell::Kind::kBoolean) return false;
  value = cell.boolean;
  return true;
}

// A number of the stream, null where the stream's first frame was not found.
template <typename Get>
Cell StreamNumber(const IndexRecord& r, Get get) {
  // The figures are not touched when no stream was found, so whatever they hold then cannot pass
  // for a measured zero.
  return r.stream.found ? get(r.stream) : Null();
}

constexpr std::array<const char*, 3> kHeaders{"Xing", "Info", "VBRI"};
constexpr std::array<const char*, 3> kVersions{"1", "2", "2.5"};
// What made the stream figures: the headers' counts, or a walk of every frame.
constexpr std::array<const char*, 2> kScans{"headers", "full"};

// Every code but 10 and 20 is written as "2.5", and the streamVersion reader turns that word back
// into 25.
const char* VersionWord(std::int32_t versionCode) {
  return versionCode == 10 ? kVersions[0] : versionCode == 20 ? kVersions[1] : kVersions[2];
}

// The words of the bits of `set` that `names` has, in its order, joined
// by one space.
template <typename Names>
std::string JoinWords(std::size_t set, const Names& names) {
  // Bits that no name has are dropped without a sign. A set of no known bits gives an empty text,
  // which ReadWordSet reads back as 0.
  std::string joined;
  for (const auto& name : names) {
    if ((set & name.bit) == 0) continue;
    if (!joined.empty()) joined += ' ';
    joined += name.word;
  }
  return joined;
}

// The bits a list of words names: each once, in the order of `names`.
template <typename Names>
bool ReadWordSet(std::uint32_t& bits, const Names& names, const Cell& cell) {
  if (cell.kind != Cell::Kind::kWords) return false;
  bits = 0;
  std::string_view words = cell.text;
  // This index only moves forward, which is what enforces the order. With names a, b, c, the list
  // "a c" takes a, skips b and takes c; in "c a" the search for a starts past c and runs out. "a
  // a" fails in the same way.
  std::size_t next = 0;  // the first name the next word may be
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    // When no space is left, find gives npos and substr takes all the rest, so the last word needs
    // no case of its own.
    const std::string_view word = words.substr(0, space);
    while (next < std::size(names) && word != names[next].word) ++next;
    if (next == std::size(names)) return false;
    bits |= names[next++].bit;
    if (space == std::string_view::npos) break;
    words.remove_prefix(space + 1);
    if (words.empty()) return false;  // a space at the end
  }
  return true;
}

// The problem words of every set of problems.
constexpr std::size_t kProblemSets = std::size_t{1} << std::size(tolvanex::kStreamProblemNames);
// The table is built on the first call, which the language makes safe for several threads at once,
// and then stays unchanged. Cells can therefore view its strings without a copy. Its size doubles
// with each name added, and the names' bits must be the lowest ones, without gaps, for a set to
// serve as the index.
const std::array<std::string, kProblemSets>& ProblemWords() {
  static const std::array<std::string, kProblemSets> words = [] {
    std::array<std::string, kProblemSets> all;
    for (std::size_t set = 0; set < kProblemSets; ++set) {
      all[set] = JoinWords(set, tolvanex::kStreamProblemNames);
    }
    return all;
  }();
  return words;
}

// The one of `words` that `cell` holds.
template <std::size_t N>
bool ReadWord(const char*& word, const std::array<const char*, N>& words, const Cell& cell) {
  if (cell.kind != Cell::Kind::kText) return false;
  for (const char* candidate : words) {
    if (cell.text == candidate) {
      // The pointer kept is the table's own, not one into the cell's text, so it outlives the line
      // being read. It also lets the scan and streamVersion readers compare pointers instead of
      // letters.
      word = candidate;
      return true;
    }
  }
  return false;
}

// A player's text: null for none, else UTF-8 of at most the bytes the
// library gives, with no NUL in it.
Cell PlayerCell(const std::string& text) { return text.empty() ? Null() : Text(text); }

// Unlike ReadTag there is no way back from Latin-1 here: a text that is not UTF-8 is refused. An
// empty one is refused too, since PlayerCell writes that as null.
bool ReadPlayerText(std::string& field, const Cell& cell) {
  field.clear();
  if (cell.kind == Cell::Kind::kNull) return true;
  if (cell.kind != Cell::Kind::kText || cell.text.empty() ||
      cell.text.size() >= tolvanex::kPlayerTagTextSize ||
      cell.text.find('\0') != std::string_view::npos || !IsUtf8(cell.text)) {
    return false;
  }
  field = cell.text;
  return true;
}

// The tag versions' words of every set, joined by one space.
constexpr std::size_t kVersionSets = std::size_t{1} << std::size(tolvanex::kTagVersionNames);
// Built once and viewed by cells just as ProblemWords is, with the same need for bits that start
// at the lowest and leave no gaps.
const std::array<std::string, kVersionSets>& VersionWords() {
  static const std::array<std::string, kVersionSets> words = [] {
    std::array<std::string, kVersionSets> all;
    for (std::size_t set = 0; set < kVersionSets; ++set) {
      all[set] = JoinWords(set, tolvanex::kTagVersionNames);
    }
    return all;
  }();
  return words;
}

// A time is written from a time cell but arrives as text, since CsvCell leaves its parsing to this
// reader.
bool ReadModified(IndexRecord& r, const Cell& c) {
  return c.kind == Cell::Kind::kText &&
         ReadRfc3339(c.text, r.modifiedSeconds, r.modifiedNanoseconds);
}

}  // namespace

// The mask keeps the index inside the table: with three names there are 8 entries and the mask is
// 7, so a set of 9 gives the words of 1. The view stays valid for the rest of the run.
std::string_view StreamProblemWords(std::uint32_t problems) {
  return ProblemWords()[problems & (kProblemSets - 1)];
}

// Every field of a record, in its order.
const std::array<Field, kFieldCount> kFields{{
    {"input", Kind::kPath, Presence::kAlways, [](const IndexRecord& r) { return Text(r.input); },
     [](IndexRecord& r, const Cell& c) {
       // The readers here may store a value before they check it, so a record is of no use once
       // one of them has returned false.
       r.input = c.text;
       return c.kind == Cell::Kind::kText && !c.text.empty();
     }},
    {"report", Kind::kPath, Presence::kAlways,
     [](const IndexRecord& r) { return r.report ? Text(*r.report) : Null(); },
     [](IndexRecord& r, const Cell& c) {
       // Null is a valid state of its own, an input without a report. An empty path is not and
       // fails below.
       if (c.kind == Cell::Kind::kNull) {
         r.report.reset();
         return true;
       }
       r.report = c.text;
       return c.kind == Cell::Kind::kText && !c.text.empty();
     }},
    {"result", Kind::kInteger, Presence::kAlways,
     [](const IndexRecord& r) { return Integer(r.ok ? kSuccessCode : kFailureCode); },
     [](IndexRecord& r, const Cell& c) {
       std::int32_t result = 0;
       // The order of the table matters from here on: ok has to be known before error is read and
       // before ReadCells decides whether the analysed fields may be there.
       r.ok = ReadInteger(result, c) && result == kSuccessCode;
       return r.ok || result == kFailureCode;
     }},
    {"error", Kind::kPath, Presence::kAlways,
     [](const IndexRecord& r) { return r.ok ? Null() : Text(r.error); },
     [](IndexRecord& r, const Cell& c) {
       r.error = c.text;
       // Null and a text exclude each other by result: a success must have no error, and a failure
       // must say what went wrong.
       return r.ok ? c.kind == Cell::Kind::kNull : c.kind == Cell::Kind::kText && !c.text.empty();
     }},
    {"fileSize", Kind::kUnsigned, Presence::kExamined,
     [](const IndexRecord& r) { return Unsigned(r.fileSize); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.fileSize, c); }},
    {"modified", Kind::kTime, Presence::kExamined,
     [](const IndexRecord& r) { return Time(r.modifiedSeconds, r.modifiedNanoseconds); },
     ReadModified},
    {"id3v1", Kind::kBoolean, Presence::kAnalysed,
     [](const IndexRecord& r) { return Boolean(r.figures.hasId3v1); },
     [](IndexRecord& r, const Cell& c) { return ReadBoolean(r.figures.hasId3v1, c); }},
    {"id3v2", Kind::kBoolean, Presence::kAnalysed,
     [](const IndexRecord& r) { return Boolean(r.figures.hasId3v2); },
     [](IndexRecord& r, const Cell& c) { return ReadBoolean(r.figures.hasId3v2, c); }},
    {"title", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.title); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.title, c); }},
    {"artist", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.artist); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.artist, c); }},
    {"album", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.album); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.album, c); }},
    {"year", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.year); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.year, c); }},
    {"genre", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.genre); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.genre, c); }},
    {"playerTitle", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return PlayerCell(r.tags.title); },
     [](IndexRecord& r, const Cell& c) { return ReadPlayerText(r.tags.title, c); }},
    {"playerArtist", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return PlayerCell(r.tags.artist); },
     [](IndexRecord& r, const Cell& c) { return ReadPlayerText(r.tags.artist, c); }},
    {"playerAlbum", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return PlayerCell(r.tags.album); },
     [](IndexRecord& r, const Cell& c) { return ReadPlayerText(r.tags.album, c); }},
    {"playerAlbumArtist", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return PlayerCell(r.tags.albumArtist); },
     [](IndexRecord& r, const Cell& c) { return ReadPlayerText(r.tags.albumArtist, c); }},
    {"playerYear", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return PlayerCell(r.tags.year); },
     [](IndexRecord& r, const Cell& c) { return ReadPlayerText(r.tags.year, c); }},
    {"playerTrack", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return PlayerCell(r.tags.track); },
     [](IndexRecord& r, const Cell& c) { return ReadPlayerText(r.tags.track, c); }},
    {"playerDisc", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return PlayerCell(r.tags.disc); },
     [](IndexRecord& r, const Cell& c) { return ReadPlayerText(r.tags.disc, c); }},
    {"playerGenre", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return PlayerCell(r.tags.genre); },
     [](IndexRecord& r, const Cell& c) { return ReadPlayerText(r.tags.genre, c); }},
    {"playerComment", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return PlayerCell(r.tags.comment); },
     [](IndexRecord& r, const Cell& c) { return ReadPlayerText(r.tags.comment, c); }},
    {"coverArt", Kind::kBoolean, Presence::kOpened,
     [](const IndexRecord& r) { return Boolean(r.tags.coverArt); },
     [](IndexRecord& r, const Cell& c) { return ReadBoolean(r.tags.coverArt, c); }},
    {"tagVersions", Kind::kWords, Presence::kOpened,
     [](const IndexRecord& r) {
       // The mask drops bits without a name and keeps the index in the table. The cell views a
       // string of that static table, so nothing is built for each record.
       return Cell{Cell::Kind::kWords, VersionWords()[r.tags.versions & (kVersionSets - 1)]};
     },
     [](IndexRecord& r, const Cell& c) {
       return ReadWordSet(r.tags.versions, tolvanex::kTagVersionNames, c);
     }},
    {"sampleRate", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.sampleRate); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.sampleRate, c); }},
    {"channels", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.channels); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.channels, c); }},
    {"averageBitrate", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.averageBitrate); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.averageBitrate, c); }},
    {"minimumBitrate", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.minBitrate); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.minBitrate, c); }},
    {"maximumBitrate", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.maxBitrate); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.maxBitrate, c); }},
    {"vbr", Kind::kBoolean, Presence::kAnalysed,
     [](const IndexRecord& r) { return Boolean(r.figures.isVbr); },
     [](IndexRecord& r, const Cell& c) { return ReadBoolean(r.figures.isVbr, c); }},
    {"durationSeconds", Kind::kReal, Presence::kAnalysed,
     [](const IndexRecord& r) { return Real(r.figures.durationSeconds); },
     [](IndexRecord& r, const Cell& c) { return ReadReal(r.figures.durationSeconds, c); }},
    {"totalFrames", Kind::kUnsigned, Presence::kAnalysed,
     [](const IndexRecord& r) { return Unsigned(r.figures.totalFrames); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.totalFrames, c); }},
    {"totalSamples", Kind::kUnsigned, Presence::kAnalysed,
     [](const IndexRecord& r) { return Unsigned(r.figures.totalSamples); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.totalSamples, c); }},
    {"fileBitrate", Kind::kReal, Presence::kAnalysed,
     [](const IndexRecord& r) { return Real(r.figures.fileBitrateKbps); },
     [](IndexRecord& r, const Cell& c) { return ReadReal(r.figures.fileBitrateKbps, c); }},
    {"dataRate", Kind::kReal, Presence::kAnalysed,
     [](const IndexRecord& r) { return Real(r.figures.dataRateKBps); },
     [](IndexRecord& r, const Cell& c) { return ReadReal(r.figures.dataRateKBps, c); }},
    {"streamHeader", Kind::kWord, Presence::kOpened,
     [](const IndexRecord& r) {
       return r.stream.header != nullptr ? Text(r.stream.header) : Null();
     },
     [](IndexRecord& r, const Cell& c) {
       // Cleared first, so that a null cell leaves no header and counts as read.
       r.stream.header = nullptr;
       return c.kind == Cell::Kind::kNull || ReadWord(r.stream.header, kHeaders, c);
     }},
    {"encoder", Kind::kText, Presence::kOpened,
     [](const IndexRecord& r) { return TagCell(r.stream.encoder); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.stream.encoder, c); }},
    {"bitrateMode", Kind::kWord, Presence::kOpened,
     [](const IndexRecord& r) {
       // A mode that was not set still gets a word, so this cell is not null in a record whose
       // stream was looked for.
       return Text(r.stream.bitrateMode != nullptr ? r.stream.bitrateMode : "unknown");
     },
     [](IndexRecord& r, const Cell& c) {
       // ReadWord takes text alone, so an empty cell here fails the record when the stream was
       // looked for.
       return ReadWord(r.stream.bitrateMode, kBitrateModes, c);
     }},
    {"streamFrames", Kind::kUnsigned, Presence::kOpened,
     [](const IndexRecord& r) {
       return StreamNumber(r, [](const EncoderFigures& s) { return Unsigned(s.streamFrames); });
     },
     [](IndexRecord& r, const Cell& c) {
       // This is the first of the stream's numbers in the table, and it alone decides whether a
       // stream was found. The readers after it check their nulls against that, so it must stay
       // ahead of them.
       r.stream.found = c.kind != Cell::Kind::kNull;
       return !r.stream.found || ReadInteger(r.stream.streamFrames, c);
     }},
    {"streamSamples", Kind::kUnsigned, Presence::kOpened,
     [](const IndexRecord& r) {
       return StreamNumber(r, [](const EncoderFigures& s) { return Unsigned(s.streamSamples); });
     },
     [](IndexRecord& r, const Cell& c) {
       // A null is accepted only when streamFrames was null as well; one missing figure of a
       // stream that was found fails the record.
       return c.kind == Cell::Kind::kNull ? !r.stream.found
                                          : ReadInteger(r.stream.streamSamples, c);
     }},
    {"streamDurationSeconds", Kind::kReal, Presence::kOpened,
     [](const IndexRecord& r) {
       return StreamNumber(r,
                           [](const EncoderFigures& s) { return Real(s.streamDurationSeconds); });
     },
     [](IndexRecord& r, const Cell& c) {
       return c.kind == Cell::Kind::kNull ? !r.stream.found
                                          : ReadReal(r.stream.streamDurationSeconds, c);
     }},
    {"streamBitrate", Kind::kReal, Presence::kOpened,
     [](const IndexRecord& r) {
       return StreamNumber(r, [](const EncoderFigures& s) { return Real(s.streamBitrate); });
     },
     [](IndexRecord& r, const Cell& c) {
       return c.kind == Cell::Kind::kNull ? !r.stream.found : ReadReal(r.stream.streamBitrate, c);
     }},
    {"durationExact", Kind::kBoolean, Presence::kOpened,
     [](const IndexRecord& r) { return Boolean(r.stream.found && r.stream.durationExact); },
     [](IndexRecord& r, const Cell& c) { return ReadBoolean(r.stream.durationExact, c); }},
    {"encoderDelay", Kind::kUnsigned, Presence::kOpened,
     [](const IndexRecord& r) {
       // The delay and the padding share one flag, so they are written both as numbers or both as
       // null.
       return r.stream.found && r.stream.hasEncoderDelay ? Unsigned(r.stream.encoderDelay) : Null();
     },
     [](IndexRecord& r, const Cell& c) {
       // The flag is set from the delay's cell, which therefore has to come before the padding's.
       r.stream.hasEncoderDelay = c.kind != Cell::Kind::kNull;
       return !r.stream.hasEncoderDelay || ReadInteger(r.stream.encoderDelay, c);
     }},
    {"encoderPadding", Kind::kUnsigned, Presence::kOpened,
     [](const IndexRecord& r) {
       return r.stream.found && r.stream.hasEncoderDelay ? Unsigned(r.stream.encoderPadding)
                                                         : Null();
     },
     [](IndexRecord& r, const Cell& c) {
       // The padding must agree with the delay: a delay of 576 with a null padding is refused, and
       // so is a padding after a null delay.
       return c.kind == Cell::Kind::kNull
                  ? !r.stream.hasEncoderDelay
                  : r.stream.hasEncoderDelay && ReadInteger(r.stream.encoderPadding, c);
     }},
    {"streamProblems", Kind::kWords, Presence::kOpened,
     [](const IndexRecord& r) {
       return Cell{Cell::Kind::kWords, StreamProblemWords(r.stream.problems)};
     },
     [](IndexRecord& r, const Cell& c) {
       return ReadWordSet(r.stream.problems, tolvanex::kStreamProblemNames, c);
     }},
    {"scan", Kind::kWord, Presence::kOpened,
     [](const IndexRecord& r) { return Text(kScans[r.stream.fullScan ? 1 : 0]); },
     [](IndexRecord& r, const Cell& c) {
       const char* word = nullptr;
       if (!ReadWord(word, kScans, c)) return false;
       // Comparing pointers is enough, because ReadWord hands back an entry of kScans itself.
       r.stream.fullScan = word == kScans[1];
       return true;
     }},
    {"streamSampleRate", Kind::kInteger, Presence::kOpened,
     [](const IndexRecord& r) {
       return StreamNumber(r, [](const EncoderFigures& s) { return Integer(s.sampleRate); });
     },
     [](IndexRecord& r, const Cell& c) {
       return c.kind == Cell::Kind::kNull ? !r.stream.found : ReadInteger(r.stream.sampleRate, c);
     }},
    {"streamChannels", Kind::kInteger, Presence::kOpened,
     [](const IndexRecord& r) {
       return StreamNumber(r, [](const EncoderFigures& s) { return Integer(s.channels); });
     },
     [](IndexRecord& r, const Cell& c) {
       return c.kind == Cell::Kind::kNull ? !r.stream.found : ReadInteger(r.stream.channels, c);
     }},
    {"streamVersion", Kind::kWord, Presence::kOpened,
     [](const IndexRecord& r) {
       return StreamNumber(
           r, [](const EncoderFigures& s) { return Text(VersionWord(s.versionCode)); });
     },
     [](IndexRecord& r, const Cell& c) {
       // Null has to be settled first, since ReadWord would refuse it even where no stream was
       // found.
       if (c.kind == Cell::Kind::kNull) return !r.stream.found;
       const char* word = nullptr;
       if (!ReadWord(word, kVersions, c)) return false;
       // The reverse of VersionWord: "1" gives 10, "2" gives 20 and "2.5" gives 25.
       r.stream.versionCode = word == kVersions[0] ? 10 : word == kVersions[1] ? 20 : 25;
       return true;
     }},
    {"streamLayer", Kind::kInteger, Presence::kOpened,
     [](const IndexRecord& r) {
       return StreamNumber(r, [](const EncoderFigures& s) { return Integer(s.layer); });
     },
     [](IndexRecord& r, const Cell& c) {
       return c.kind == Cell::Kind::kNull ? !r.stream.found : ReadInteger(r.stream.layer, c);
     }},
}};

// The cell a record writes for `field`, as its presence has it.
Cell CellOf(const Field& field, const IndexRecord& record) {
  // Each group of fields hangs on its own flag. A failed input can thus still have its size and
  // time, or its stream's fields, while the analysed ones are absent.
  if (field.presence == Presence::kExamined && !record.examined) return Absent();
  if (field.presence == Presence::kAnalysed && !record.ok) return Absent();
  if (field.presence == Presence::kOpened && !record.stream.examined) return Absent();
  return field.write(record);
}

// Checks which cells may be there together, and leaves each value to its field's reader. The cells
// are not const because an empty CSV cell, which cannot tell absent from null, is changed in place
// to what it must mean. On false the record may be half filled.
bool ReadCells(Cells& cells, IndexRecord& record, bool csv) {
  // Nothing of an earlier record may survive, since fields that are absent are not read at all.
  record = IndexRecord{};
  bool examinedSeen = false;
  // A stream's cells come together: in CSV, where any of them is not empty.
  bool streamSeen = false;
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    // The opened fields get a pass of their own because the first of them can be empty in CSV
    // while a later one is not. With no player tags, playerTitle is empty but coverArt still says
    // "false", and that shows the stream was looked for.
    if (kFields[k].presence != Presence::kOpened) continue;
    const bool absent = cells[k].kind == Cell::Kind::kAbsent;
    // The first opened cell sets the flag. Outside CSV each later one must match it: if the first
    // is present and the next absent, both sides of the comparison below are true and the record
    // is refused.
    if (!streamSeen) record.stream.examined = !absent;
    if (csv) {
      record.stream.examined = record.stream.examined || !absent;
    } else if (absent == record.stream.examined) {
      return false;
    }
    streamSeen = true;
  }
  // The tags were read where the stream was looked for.
  record.tags.examined = record.stream.examined;
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    const Field& field = kFields[k];
    const Cell& cell = cells[k];
    const bool absent = cell.kind == Cell::Kind::kAbsent;
    switch (field.presence) {
      case Presence::kAlways:
        if (absent || !field.read(record, cell)) return false;
        break;
      case Presence::kExamined:
        // fileSize and modified come together, or not at all; a report
        // always has them.
        if (!examinedSeen) record.examined = !absent;
        // The first examined field sets the flag and the next must match. A fileSize with no
        // modified gives examined true and absent true, which fails.
        if (absent != !record.examined || (record.ok && absent)) return false;
        if (!absent && !field.read(record, cell)) return false;
        examinedSeen = true;
        break;
      case Presence::kAnalysed:
        // In a CSV row of a success, an empty cell can only stand for null. The reader then
        // decides: a title becomes empty and a duration NaN, while a sampleRate is refused because
        // ReadInteger takes no null.
        if (csv && absent && record.ok) {
          cells[k].kind = Cell::Kind::kNull;
          if (!field.read(record, cells[k])) return false;
          break;
        }
        // In the other cases an analysed field is there exactly when the input succeeded, so a
        // title in a failed record is refused.
        if (absent != !record.ok) return false;
        if (!absent && !field.read(record, cell)) return false;
        break;
      case Presence::kOpened:
        // Every input analysed had its stream looked for; none unopened did.
        if (record.stream.examined ? !record.examined : record.ok) return false;
        // With no stream looked for, the first pass has shown all these cells to be absent, and
        // the record keeps its defaults.
        if (!record.stream.examined) break;
        // Only CSV gets here with an absent cell. An empty list of words is a set of no bits, so
        // it stays a list; the rest become null, which a boolean such as coverArt refuses.
        if (absent) {
          cells[k].kind = field.kind == Kind::kWords ? Cell::Kind::kWords : Cell::Kind::kNull;
          cells[k].text = {};
        }
        if (!field.read(record, cells[k])) return false;
        break;
    }
  }
  return examinedSeen;
}

// Tells whether anything was appended. Text, words, null and absent cells append nothing, and
// AppendCsvRow relies on that to leave an empty cell.
bool AppendBare(std::string& out, const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kInteger:
      AppendNumber(out, cell.integer);
      return true;
    case Cell::Kind::kUnsigned:
      AppendNumber(out, cell.unsignedValue);
      return true;
    case Cell::Kind::kReal: {
      // This check has to come before WriteFigure, which would add ".0" to the letters of an
      // infinity.
      if (!std::isfinite(cell.real)) return false;
      char text[kFigureRoom];
      out.append(text, WriteFigure(text, cell.real));
      return true;
    }
    case Cell::Kind::kBoolean:
      out += cell.boolean ? "true" : "false";
      return true;
    case Cell::Kind::kTime:
      AppendRfc3339(out, cell.integer, cell.nanoseconds);
      return true;
    default:
      return false;
  }
}

// Gives the shortest digits that read back as the same double, and returns their length; no NUL is
// added. The value must be finite. The two bytes held back from to_chars are room for the ".0"
// below.
std::size_t WriteFigure(char* text, double value) {
  // The shortest form is at most 24 bytes ("-2.2250738585072014e-308").
  char* end = std::to_chars(text, text + kFigureRoom - 2, value).ptr;
  // A whole number would otherwise look like an integer: 320 becomes "320.0", while 128.5 and
  // 1e+30 stay as they are.
  if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
    *end++ = '.';
    *end++ = '0';
  }
  return static_cast<std::size_t>(end - text);
}

// Paths keep their bytes even when they are not UTF-8, so that they still name the same file.
// Other text that is not UTF-8 is taken as Latin-1: the byte E9 is written as C3 A9. The result
// may view `converted`, which must outlive it.
std::string_view WrittenText(const Field& field, const Cell& cell, std::string& converted) {
  if (field.kind == Kind::kPath || IsUtf8(cell.text)) return cell.text;
  converted = Latin1AsUtf8(cell.text);
  return converted;
}

}  // namespace tolvanex_cli

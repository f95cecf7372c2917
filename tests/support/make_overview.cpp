// Writes an overview page from synthetic records, as a run would.
//   tolvanex_make_overview PAGE.html
//     a table of records (hostile names, failures, every mode, several
//     rates, stream problems, a failure's among them, figures of a full
//     scan and of the headers, the tags as a player shows them); the
//     records go to standard output as JSON, for a test to compare the
//     page with: names, reasons and tag texts as hex of their bytes,
//     problems and tag versions as their words, the scan as its word.
//   tolvanex_make_overview --synthetic N PAGE.html
//     N records like a library's; the page's size goes to standard output.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "overview/page.h"
#include "overview/row.h"

namespace {

using tolvanex_cli::IndexRecord;

// Fills a fixed-size text field. At most N - 1 bytes are copied over a zeroed field, so the text
// is terminated even when it is too long; the cut counts bytes and may fall inside a UTF-8
// character.
template <std::size_t N>
void Set(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// ID3's default encoding as a player shows it.
std::string Latin1AsUtf8(std::string_view text) {
  std::string utf8;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison below as
    // ASCII.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      // The top two bits go into the first byte and the low six into the second: 0xE9 becomes 0xC3
      // 0xA9.
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// The few values from which Analysed derives a whole record.
struct Figures {
  const char *mode;  // null: no stream figures
  double streamKbps;
  double seconds;
  int sampleRate;
  int channels;
  const char *encoder;
};

// Builds the record of a successful run. Report figures, player tags and stream figures come from
// the same arguments, so they agree with each other apart from rounding and the 0.026 seconds
// added below. Without a mode the record is still ok, but its stream counts as not found.
IndexRecord Analysed(std::string_view input, const Figures &f, std::string_view title,
                     std::string_view artist, std::string_view album, bool v1, bool v2,
                     std::uint32_t problems = 0, bool fullScan = false) {
  IndexRecord r;
  r.input = input;
  r.report = std::string(input) + ".txt";
  r.ok = true;
  r.examined = true;
  // 1 kbps is 125 bytes a second, so 128 kbps over 210.5 seconds gives 3368000 bytes.
  r.fileSize = static_cast<std::uint64_t>(f.streamKbps * f.seconds * 125.0);
  tolvanex::SampledFigures &a = r.figures;
  a.fileSize = r.fileSize;
  a.hasId3v1 = v1;
  a.hasId3v2 = v2;
  Set(a.title, title);
  Set(a.artist, artist);
  Set(a.album, album);
  if (v1 || v2) Set(a.year, "2001");
  if (v1) Set(a.genre, "17");
  // The tags as a player shows them: the same texts in UTF-8 (the one
  // Latin-1 title made UTF-8), a genre by name where the report has a number.
  tolvanex::PlayerTagFigures &t = r.tags;
  t.examined = true;
  const auto utf8 = [](std::string_view text) {
    // A byte 0xE9 marks the title as Latin-1; other text is taken to be UTF-8 already and kept. A
    // new UTF-8 title must therefore not contain that byte, or it would be encoded twice.
    return text.find('\xE9') == std::string_view::npos ? std::string(text) : Latin1AsUtf8(text);
  };
  t.title = utf8(title);
  t.artist = std::string(artist);
  t.album = std::string(album);
  if (v1 || v2) t.year = "2001";
  if (v1) t.genre = "Rock";
  // A starting value from the two flags; Table replaces it for some records.
  t.versions = (v2 ? tolvanex::kTagId3v23 : 0u) | (v1 ? tolvanex::kTagId3v11 : 0u);
  a.sampleRate = f.sampleRate;
  a.channels = f.channels;
  // Adding 0.5 before the cast rounds to the nearest whole number: 187.4 gives 187.
  a.averageBitrate = static_cast<std::int32_t>(f.streamKbps + 0.5);
  a.minBitrate = a.averageBitrate;
  a.maxBitrate = a.averageBitrate;
  a.isVbr = f.mode != nullptr && std::strcmp(f.mode, "VBR") == 0;
  // Slightly longer than the stream's own duration, so that the page shows which of the two it
  // uses: 210.526 against 210.5 seconds.
  a.durationSeconds = f.seconds + 0.026;
  // The cast drops a partial frame: 210.5 seconds at 44100 Hz give 8058 frames, and the samples
  // are then 8058 * 1152 = 9282816.
  a.totalFrames = static_cast<std::uint64_t>(f.seconds * f.sampleRate / 1152.0);
  a.totalSamples = a.totalFrames * 1152;
  tolvanex::EncoderFigures &s = r.stream;
  s.examined = true;
  s.fullScan = fullScan;
  // The pointer decides, not the word: Synthetic passes the mode "unknown" as text, and such a
  // record keeps its stream figures.
  s.found = f.mode != nullptr;
  // A record without a stream gets kNoStream whatever problems the caller passed, so the two
  // cannot contradict each other.
  s.problems = s.found ? problems : problems | tolvanex::kNoStream;
  s.parts = (problems & tolvanex::kConcatenated) != 0 ? 2 : 1;
  s.bitrateMode = f.mode != nullptr ? f.mode : "unknown";
  if (s.found) {
    s.versionCode = f.sampleRate >= 32000 ? 10 : 20;
    s.layer = 3;
    s.sampleRate = f.sampleRate;
    s.channels = f.channels;
    // Every mode but CBR gets Xing, "unknown" included.
    s.header = std::strcmp(f.mode, "CBR") == 0 ? "Info" : "Xing";
    Set(s.encoder, f.encoder);
    s.streamFrames = a.totalFrames;
    s.streamSamples = a.totalSamples;
    s.streamDurationSeconds = f.seconds;
    s.streamBitrate = f.streamKbps;
    s.durationExact = true;
  }
  return r;
}

// A failure; one whose input was opened had its stream looked for, and a
// first frame found unless there is no stream.
IndexRecord Failed(std::string_view input, std::string_view error, bool opened = false,
                   std::uint32_t problems = 0, bool fullScan = false) {
  IndexRecord r;
  r.input = input;
  r.report = std::string(input) + ".txt";
  r.error = error;
  r.examined = opened;
  tolvanex::EncoderFigures &s = r.stream;
  s.examined = opened;
  r.tags.examined = opened;
  // A full scan counts only when the input was opened.
  s.fullScan = opened && fullScan;
  s.problems = problems;
  s.bitrateMode = "unknown";
  // The problem bits decide whether a first frame is reported, so a caller states the lack of a
  // stream once, through kNoStream.
  s.found = opened && (problems & tolvanex::kNoStream) == 0;
  if (s.found) {
    s.parts = 1;
    s.versionCode = 10;
    s.layer = 3;
    s.sampleRate = 44100;
    s.channels = 2;
  }
  return r;
}

// The fixed records of the default run. Their order matters: the tags below are attached by
// position.
std::vector<IndexRecord> Table() {
  const Figures cbr128{"CBR", 128, 210.5, 44100, 2, "LAME3.100"};
  const Figures cbr320{"CBR", 320, 245.1, 44100, 2, "LAME3.100"};
  const Figures vbr{"VBR", 187.4, 301.2, 48000, 2, "LAME3.99r"};
  const Figures abr{"ABR", 160, 95.0, 32000, 1, "LAME3.98"};
  const Figures low{"CBR", 64, 28.0, 22050, 1, ""};
  // A null mode makes the record one without stream figures; with 0 seconds its size and frame
  // count are 0 as well.
  const Figures none{nullptr, 0, 0, 22050, 1, ""};
  const Figures book{"VBR", 96.2, 4520.0, 44100, 1, "LAME3.100"};
  // New records belong at the end, since the indices further down count from here. Some strings
  // are split, or spell a letter as an escape, because a hex escape takes in every hex digit after
  // it: a following b or a would become part of the number.
  std::vector<IndexRecord> records{
      Analysed("Music/Arvo P\xC3\xA4rt/Spiegel im Spiegel.mp3", cbr128, "Spiegel im Spiegel",
               "Arvo P\xC3\xA4rt", "Alina", false, true),
      Analysed("Music/Zebra Quartet/First.mp3", vbr, "First light", "Zebra Quartet", "Stripes",
               true, true, tolvanex::kGaps, true),
      Analysed("Music/Zebra Quartet/Second.mp3", cbr320, "Second wind", "Zebra Quartet", "Stripes",
               true, true, tolvanex::kConcatenated),
      Analysed("Music/Zebra Quartet/Third.mp3", abr, "Third time", "Zebra Quartet", "Stripes",
               false, true),
      Analysed("Voice/memo.mp3", low, "", "", "", false, false),
      Analysed("Voice/no stream figures.mp3", none, "", "", "", false, false),
      Analysed("Books/Long book.mp3", book, "Chapter 1", "A Reader", "The Book", false, true,
               tolvanex::kLeadingJunk | tolvanex::kTruncated),
      Analysed("Hostile/<img src=x onerror=\"window.__pwned=1\">.mp3", cbr128,
               "</script><script>window.__pwned=2</script>", "<!-- & 'quotes' \"double\"",
               "<b id=\"injected\">bold</b>", true, false),
      Analysed("Hostile/\"><b id=\"injected\">bold</b>&amp;.mp3", vbr,
               "a\xE2\x80\xA8"
               "b\xE2\x80\xA9"
               "c",
               "<style>body{display:none}</style>", "]</script>", false, true),
      Analysed("Hostile/\xE2\x80\xAEgpj.mp3", cbr128, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
               "\xD9\x85\xD9\x88\xD8\xB3\xD9\x8A\xD9\x82\xD9\x89", "", false, true),
      Analysed("Hostile/\xD9\x85\xD9\x88\xD8\xB3\xD9\x8A\xD9\x82\xD9\x89 1.mp3", abr, "", "", "",
               false, false),
      Analysed("Latin-1/caf\xE9/\xFF\xFE.mp3", cbr128, "Caf\xE9 cr\xE8me", "", "", true, false),
      Failed("Broken/<script>window.__pwned=3</script>.mp3",
             "Error: 'Broken/<script>window.__pwned=3</script>.mp3' holds no "
             "MPEG audio",
             true, tolvanex::kNoStream),
      Failed("Broken/n\xE9\x61nt.mp3",
             "Error: cannot open 'Broken/n\xE9\x61nt.mp3': Permission denied"),
      Failed("Broken/line\nbreak & tab\t.mp3", "Error: cannot open it: No such file or directory"),
      Failed("Broken/Zebra & Co.mp3", "Error: cannot write 'out/Zebra & Co.mp3.txt': Disk full",
             true, tolvanex::kTrailingData, true),
  };
  // Genres and cover art as a player finds them: several genres, a name
  // too long for a chart's label, a hostile one; tag versions of each kind.
  const struct {
    // Index into records: 0 is the first entry above and 8 the second hostile one.
    std::size_t at;
    const char *genre;
    bool coverArt;
    std::uint32_t versions;
  } tags[] = {
      {0, "Classical", true, tolvanex::kTagId3v24},
      {1, "Jazz; Chamber Music", true, tolvanex::kTagId3v24 | tolvanex::kTagId3v1},
      {2, "Jazz", true, tolvanex::kTagId3v23 | tolvanex::kTagId3v11},
      {3, "Jazz", false, tolvanex::kTagId3v22},
      {6, "Progressive Electronic Chamber Folk", false, tolvanex::kTagId3v24Appended},
      {8, "</script><b id=\"injected\">Noise</b>", false, tolvanex::kTagId3v23},
  };
  for (const auto &t : tags) {
    records[t.at].tags.genre = t.genre;
    records[t.at].tags.coverArt = t.coverArt;
    // Replaces the bits set by Analysed rather than adding to them: record 3 had ID3v2.3 and now
    // has only ID3v2.2.
    records[t.at].tags.versions = t.versions;
  }
  // A failure whose tags were read.
  records[12].tags.title = "Broken title";
  // Record 12 is the failure that was opened but held no stream, so its tags already count as
  // read. Only the player tags get a title; the report figures stay empty.
  records[12].tags.versions = tolvanex::kTagId3v23;
  return records;
}

// A library's records, varied from one seed: mostly CBR and VBR, a few
// failures.
std::vector<IndexRecord> Synthetic(std::size_t count) {
  std::vector<IndexRecord> records;
  records.reserve(count);
  // A fixed start value makes repeated runs with the same count give the same records.
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t range) {
    // Unsigned arithmetic wraps modulo 2 to the 32nd, which the generator relies on.
    seed = seed * 1664525u + 1013904223u;
    // The lowest bit of seed simply alternates, because the factor and the addend are both odd.
    // Dropping eight bits keeps that pattern out of the small ranges, such as next(2).
    return (seed >> 8) % range;
  };
  // CBR and VBR are listed twice, so each has two chances in six and the other modes one.
  const char *const modes[] = {"CBR", "CBR", "VBR", "VBR", "ABR", "unknown"};
  const double rates[] = {96, 128, 160, 192, 256, 320};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string artist = "Artist " + std::to_string(i / 120);
    // Twelve tracks make an album and ten albums an artist. Record 130 is track 11 of album 10 by
    // artist 1, with the year 1980; years start again at 1970 after 50 albums.
    const std::string album =
        "Album " + std::to_string(i / 12) + " (" + std::to_string(1970 + i / 12 % 50) + ")";
    const std::string title = "Track title number " + std::to_string(i % 12 + 1);
    // Tracks 1 to 9 get a leading zero, so that names sort in track order.
    const std::string input = "Library/" + artist + "/" + album + "/" + (i % 12 < 9 ? "0" : "") +
                              std::to_string(i % 12 + 1) + " " + title + ".mp3";
    // About three records in a hundred are failures.
    if (next(100) < 3) {
      records.push_back(
          Failed(input, "Error: '" + input + "' holds no MPEG audio", true, tolvanex::kNoStream));
      continue;
    }
    const char *mode = modes[next(6)];
    // Only VBR gets a fraction, 0.0 to 19.9 kbps on top of the listed rate. Lengths run from 120
    // to 419.999 seconds.
    const Figures f{mode,
                    rates[next(6)] + (mode[0] == 'V' ? next(200) / 10.0 : 0),
                    120 + next(300000) / 1000.0,
                    next(10) < 8 ? 44100 : 48000,
                    2,
                    "LAME3.100"};
    records.push_back(Analysed(input, f, title, artist, album, next(2) == 0, true));
  }
  return records;
}

// Writes bytes as a quoted string of hex digits, so "A" becomes "41". Names here may hold quotes,
// control characters or bytes that are not UTF-8, which could not stand in JSON as they are.
void Hex(std::string &out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : bytes) {
    // Without the cast a byte such as 0xE9 could be negative and index before the table.
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  out += '"';
}

// What a test compares the page with, one record a line.
std::string Described(const std::vector<IndexRecord> &records) {
  std::string out = "[\n";
  for (const IndexRecord &r : records) {
    out += "{\"input\":";
    Hex(out, r.input);
    out += ",\"ok\":";
    out += r.ok ? "true" : "false";
    out += ",\"error\":";
    Hex(out, r.error);
    out += ",\"artist\":";
    Hex(out, r.figures.artist);
    out += ",\"id3v1\":";
    // For a failure the report's figures do not count, so flags are false, the mode is empty and
    // the bit rate null, whatever the record holds.
    out += r.ok && r.figures.hasId3v1 ? "true" : "false";
    out += ",\"id3v2\":";
    out += r.ok && r.figures.hasId3v2 ? "true" : "false";
    out += ",\"mode\":\"";
    out += r.ok ? r.stream.bitrateMode : "";
    out += "\",\"vbr\":";
    out += r.ok && r.figures.isVbr ? "true" : "false";
    out += ",\"streamBitrate\":";
    // std::to_string writes six decimals, so 187.4 appears as 187.400000.
    out += r.ok && r.stream.found ? std::to_string(r.stream.streamBitrate) : "null";
    out += ",\"tags\":{\"read\":";
    out += r.tags.examined ? "true" : "false";
    // The first pair spells out its type so that the others can be plain braces. The texts are
    // held by pointer and not copied.
    for (const auto &[name, text] : {std::pair{"title", &r.tags.title},
                                     {"artist", &r.tags.artist},
                                     {"album", &r.tags.album},
                                     {"genre", &r.tags.genre}}) {
      out += ",\"";
      out += name;
      out += "\":";
      Hex(out, *text);
    }
    out += ",\"coverArt\":";
    out += r.tags.coverArt ? "true" : "false";
    out += ",\"versions\":\"";
    for (const tolvanex::TagVersionName &name : tolvanex::kTagVersionNames) {
      if ((r.tags.versions & name.bit) == 0) continue;
      // A quote at the end means that no word has been added since the opening one, so the first
      // word gets no space before it.
      if (out.back() != '"') out += ' ';
      out += name.word;
    }
    out += "\"}";
    out += ",\"problems\":\"";
    for (const tolvanex::StreamProblemName &name : tolvanex::kStreamProblemNames) {
      // Bits of a stream that was not looked for are left out.
      if (!r.stream.examined || (r.stream.problems & name.bit) == 0) continue;
      if (out.back() != '"') out += ' ';
      out += name.word;
    }
    out += "\",\"scan\":\"";
    out += !r.stream.examined ? "" : r.stream.fullScan ? "full" : "headers";
    out += '"';
    // JSON allows no comma after the last element; comparing addresses finds it, which works
    // because the loop variable is a reference.
    out += &r == &records.back() ? "}\n" : "},\n";
  }
  return out += "]\n";
}

}  // namespace

// Builds the records, turns each into a page row, writes the page and then reports on standard
// output. Exit status 2 means wrong usage, 1 a page that could not be opened or written.
int main(int argc, char **argv) {
  const bool synthetic = argc == 4 && std::strcmp(argv[1], "--synthetic") == 0;
  if (argc != 2 && !synthetic) {
    std::fputs("usage: tolvanex_make_overview [--synthetic N] PAGE.html\n", stderr);
    return 2;
  }
  const std::vector<IndexRecord> records = synthetic ? Synthetic(std::stoul(argv[2])) : Table();
  tolvanex_cli::Overview overview(true);
  for (const IndexRecord &record : records) overview.Add(tolvanex_cli::MakeOverviewRow(record));
  // The page is the last argument in both forms of the command. Plain auto makes path a string of
  // its own instead of a reference into a temporary.
  const auto path = tolvanex_cli::PathFromText(argv[argc - 1]).native();
  auto file = tolvanex_cli::ResultFile::Open(path, {});
  if (!file.Ok()) {
    std::fprintf(stderr, "tolvanex_make_overview: %s\n", file.problem().Reason().c_str());
    return 1;
  }
  // Checked before anything is printed, so standard output stays empty when the page could not be
  // written.
  if (const tolvanex_cli::Problem problem = overview.WriteTo(**file); problem.Any()) {
    std::fprintf(stderr, "tolvanex_make_overview: %s\n", problem.Reason().c_str());
    return 1;
  }
  if (synthetic) {
    std::printf("%zu records: %zu bytes\n", records.size(), overview.Page().size());
  } else {
    std::fputs(Described(records).c_str(), stdout);
  }
  return 0;
}

// The batch index's records: text fields escaped as JSON and as RFC 4180
// CSV, tag bytes as UTF-8, paths as their bytes, figures written so that
// they read back exactly, and records read back as they were written.
#include "index/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "index/csv.h"
#include "index/fields.h"
#include "index/json_lines.h"
#include "platform/paths.h"

namespace tolvanex_cli {
namespace {

void Rates(tolvanex::SampledFigures& a) {
  const double size = static_cast<double>(a.fileSize);
  a.fileBitrateKbps = a.durationSeconds > 0 ? size * 8.0 / (a.durationSeconds * 1000.0) : 0;
  a.dataRateKBps = a.durationSeconds > 0 ? size * (1.0 / 1024.0) / a.durationSeconds : 0;
}

// A report's record: its figures (their two rates as the report computes
// them) and a LAME stream's.
IndexRecord Record(const char* input = "in.mp3") {
  IndexRecord r;
  r.input = input;
  r.report = "out/in.mp3.txt";
  r.ok = true;
  r.examined = true;
  r.fileSize = 83400;
  r.modifiedSeconds = 1797883865;  // 2026-12-21T20:11:05Z
  r.modifiedNanoseconds = 123456789;
  tolvanex::SampledFigures& a = r.figures;
  std::memset(&a, 0, sizeof a);
  a.fileSize = 83400;
  a.totalFrames = 199;
  a.totalSamples = 199 * 1152;
  a.durationSeconds = 199.0 * 1152.0 / 44100.0;
  a.averageBitrate = a.minBitrate = a.maxBitrate = 128;
  a.sampleRate = 44100;
  a.channels = 2;
  a.hasId3v2 = true;
  std::strcpy(a.year, "1999");
  std::strcpy(a.genre, "17");
  Rates(a);
  tolvanex::EncoderFigures& s = r.stream;
  s.examined = true;
  s.parts = 1;
  s.found = true;
  s.versionCode = 10;
  s.layer = 3;
  s.sampleRate = 44100;
  s.channels = 2;
  s.bitrateKbps = 128;
  s.header = "Info";
  std::strcpy(s.encoder, "LAME3.100");
  s.bitrateMode = "CBR";
  s.streamFrames = 198;
  s.streamSamples = 198 * 1152 - 576 - 1000;
  s.streamDurationSeconds = static_cast<double>(s.streamSamples) / 44100.0;
  s.streamBitrate = 128.0;
  s.durationExact = true;
  s.hasEncoderDelay = true;
  s.encoderDelay = 576;
  s.encoderPadding = 1000;
  tolvanex::PlayerTagFigures& t = r.tags;
  t.examined = true;
  t.title = "Nacht \"Fahrt\"";
  t.artist = "Gr\xc3\xbc\xc3\x9f";
  t.year = "1999";
  t.track = "3/12";
  t.genre = "Rock; Pop";
  t.comment = "one\ntwo";
  t.coverArt = true;
  t.versions = tolvanex::kTagId3v23 | tolvanex::kTagId3v11;
  return r;
}

// A failure: one that could be opened had its stream looked for, and none found.
IndexRecord Failure(const char* input, const char* error, bool examined) {
  IndexRecord r;
  r.input = input;
  r.report = std::string("out/") + input + ".txt";
  r.error = error;
  r.examined = examined;
  r.fileSize = 9000;
  r.modifiedSeconds = 0;
  r.modifiedNanoseconds = 1;
  r.stream.examined = examined;
  r.tags.examined = examined;
  if (examined) r.stream.problems = tolvanex::kNoStream;
  r.stream.bitrateMode = "unknown";
  return r;
}

// A stream looked for and not found.
tolvanex::EncoderFigures NoStream() {
  tolvanex::EncoderFigures s{};
  s.examined = true;
  s.problems = tolvanex::kNoStream;
  s.bitrateMode = "unknown";
  return s;
}

TEST(BatchIndex, ATitleAsJsonAndAsCsv) {
  struct Case {
    const char* name;
    const char* title;  // the tag's bytes
    const char* json;   // the title's JSON value
    const char* csv;    // its CSV cell
  };
  const Case cases[] = {
      {"plain", "Night Drive", "\"Night Drive\"", "Night Drive"},
      {"comma", "A, B", "\"A, B\"", "\"A, B\""},
      {"quotes", "say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \"\"hi\"\"\""},
      {"line breaks", "one\ntwo\r", "\"one\\ntwo\\r\"", "\"one\ntwo\r\""},
      {"backslash and tab", "a\\b\tc", "\"a\\\\b\\tc\"", "a\\b\tc"},
      {"control byte", "bell\x07", "\"bell\\u0007\"", "bell\x07"},
      {"UTF-8 kept", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "\"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac\"",
       "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac"},
      {"Latin-1 read as such", "Gr\xfc\xdf", "\"Gr\xc3\xbc\xc3\x9f\"", "Gr\xc3\xbc\xc3\x9f"},
      {"UTF-16 bytes as Latin-1",
       "\xff\xfe"
       "C",
       "\"\xc3\xbf\xc3\xbe"
       "C\"",
       "\xc3\xbf\xc3\xbe"
       "C"},
      {"an overlong form is not UTF-8", "\xc0\xaf", "\"\xc3\x80\xc2\xaf\"", "\xc3\x80\xc2\xaf"},
      {"a surrogate is not UTF-8", "\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xc2\x80\"",
       "\xc3\xad\xc2\xa0\xc2\x80"},
      {"not set", "", "null", ""},
  };
  for (const Case& c : cases) {
    IndexRecord r = Record();
    std::strncpy(r.figures.title, c.title, sizeof r.figures.title - 1);
    const std::string json = IndexLine(IndexFormat::kJsonLines, r);
    EXPECT_NE(json.find(std::string(",\"title\":") + c.json + ",\"artist\":null,"),
              std::string::npos)
        << c.name << ": " << json;
    const std::string csv = IndexLine(IndexFormat::kCsv, r);
    EXPECT_NE(csv.find(std::string(",false,true,") + c.csv + ",,,1999,17,"), std::string::npos)
        << c.name << ": " << csv;
  }
}

TEST(BatchIndex, WholeRecordsOfAReportAndOfFailures) {
  const IndexRecord a = Record();
  EXPECT_EQ(IndexLine(IndexFormat::kJsonLines, a),
            "{\"input\":\"in.mp3\",\"report\":\"out/in.mp3.txt\",\"result\":999,\"error\":null,"
            "\"fileSize\":83400,\"modified\":\"2026-12-21T20:11:05.123456789Z\","
            "\"id3v1\":false,\"id3v2\":true,\"title\":null,\"artist\":null,"
            "\"album\":null,\"year\":\"1999\",\"genre\":\"17\","
            "\"playerTitle\":\"Nacht \\\"Fahrt\\\"\",\"playerArtist\":\"Gr\xc3\xbc\xc3\x9f\","
            "\"playerAlbum\":null,\"playerAlbumArtist\":null,\"playerYear\":\"1999\","
            "\"playerTrack\":\"3/12\",\"playerDisc\":null,\"playerGenre\":\"Rock; Pop\","
            "\"playerComment\":\"one\\ntwo\",\"coverArt\":true,"
            "\"tagVersions\":[\"ID3v2.3\",\"ID3v1.1\"],\"sampleRate\":44100,\"channels\":2,"
            "\"averageBitrate\":128,\"minimumBitrate\":128,\"maximumBitrate\":128,\"vbr\":false,"
            "\"durationSeconds\":5.198367346938776,\"totalFrames\":199,\"totalSamples\":229248,"
            "\"fileBitrate\":128.34798994974872,\"dataRate\":15.667479241912687,"
            "\"streamHeader\":\"Info\",\"encoder\":\"LAME3.100\",\"bitrateMode\":\"CBR\","
            "\"streamFrames\":198,\"streamSamples\":226520,"
            "\"streamDurationSeconds\":5.136507936507937,\"streamBitrate\":128.0,"
            "\"durationExact\":true,\"encoderDelay\":576,\"encoderPadding\":1000,"
            "\"streamProblems\":[],\"scan\":\"headers\",\"streamSampleRate\":44100,"
            "\"streamChannels\":2,\"streamVersion\":\"1\",\"streamLayer\":3}\n");
  EXPECT_EQ(
      IndexLine(IndexFormat::kCsv, a),
      "in.mp3,out/in.mp3.txt,999,,83400,2026-12-21T20:11:05.123456789Z,false,true,,,,1999,"
      "17,\"Nacht \"\"Fahrt\"\"\",Gr\xc3\xbc\xc3\x9f,,,1999,3/12,,Rock; Pop,\"one\ntwo\",true,"
      "ID3v2.3 ID3v1.1,44100,2,128,128,128,false,5.198367346938776,199,229248,128.34798994974872,"
      "15.667479241912687,Info,LAME3.100,CBR,198,226520,5.136507936507937,128.0,true,576,"
      "1000,,headers,44100,2,1,3\r\n");
  // An input that was examined has its size, its time and its stream's
  // fields; one never opened has none of them.
  const IndexRecord noAudio =
      Failure("a, b.mp3", "Error: Could not read MP3 file or invalid format", true);
  EXPECT_EQ(IndexLine(IndexFormat::kJsonLines, noAudio),
            "{\"input\":\"a, b.mp3\",\"report\":\"out/a, b.mp3.txt\",\"result\":1,"
            "\"error\":\"Error: Could not read MP3 file or invalid format\",\"fileSize\":9000,"
            "\"modified\":\"1970-01-01T00:00:00.000000001Z\",\"playerTitle\":null,"
            "\"playerArtist\":null,\"playerAlbum\":null,\"playerAlbumArtist\":null,"
            "\"playerYear\":null,\"playerTrack\":null,\"playerDisc\":null,\"playerGenre\":null,"
            "\"playerComment\":null,\"coverArt\":false,\"tagVersions\":[],\"streamHeader\":null,"
            "\"encoder\":null,\"bitrateMode\":\"unknown\",\"streamFrames\":null,"
            "\"streamSamples\":null,\"streamDurationSeconds\":null,\"streamBitrate\":null,"
            "\"durationExact\":false,\"encoderDelay\":null,\"encoderPadding\":null,"
            "\"streamProblems\":[\"noStream\"],\"scan\":\"headers\",\"streamSampleRate\":null,"
            "\"streamChannels\":null,\"streamVersion\":null,\"streamLayer\":null}\n");
  EXPECT_EQ(IndexLine(IndexFormat::kCsv, noAudio),
            "\"a, b.mp3\",\"out/a, b.mp3.txt\",1,Error: Could not read MP3 file or invalid format,"
            "9000,1970-01-01T00:00:00.000000001Z,,,,,,,,,,,,,,,,,false,,,,,,,,,,,,,,,unknown,,,,,"
            "false,,,noStream,"
            "headers,,,,\r\n");
  const IndexRecord missing = Failure("a, b.mp3", "Error: Cannot open file 'a, b.mp3'", false);
  EXPECT_EQ(IndexLine(IndexFormat::kJsonLines, missing),
            "{\"input\":\"a, b.mp3\",\"report\":\"out/a, b.mp3.txt\",\"result\":1,"
            "\"error\":\"Error: Cannot open file 'a, b.mp3'\"}\n");
  EXPECT_EQ(IndexLine(IndexFormat::kCsv, missing),
            "\"a, b.mp3\",\"out/a, b.mp3.txt\",1,\"Error: Cannot open file 'a, b.mp3'\""
            ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n");
  // No report in an index-only run; no stream figures where no first frame was found.
  IndexRecord bare = Record();
  bare.report.reset();
  bare.stream = NoStream();
  const std::string json = IndexLine(IndexFormat::kJsonLines, bare);
  EXPECT_EQ(json.rfind("{\"input\":\"in.mp3\",\"report\":null,", 0), 0u) << json;
  EXPECT_NE(json.find("\"streamHeader\":null,\"encoder\":null,\"bitrateMode\":\"unknown\","
                      "\"streamFrames\":null,\"streamSamples\":null,\"streamDurationSeconds\":null,"
                      "\"streamBitrate\":null,\"durationExact\":false,\"encoderDelay\":null,"
                      "\"encoderPadding\":null,\"streamProblems\":[\"noStream\"],"
                      "\"scan\":\"headers\",\"streamSampleRate\":null,\"streamChannels\":null,"
                      "\"streamVersion\":null,\"streamLayer\":null}"),
            std::string::npos)
      << json;
  EXPECT_EQ(IndexHeader(IndexFormat::kCsv),
            "input,report,result,error,fileSize,modified,id3v1,id3v2,title,artist,album,year,genre,"
            "playerTitle,playerArtist,playerAlbum,playerAlbumArtist,playerYear,playerTrack,"
            "playerDisc,playerGenre,playerComment,coverArt,tagVersions,sampleRate,channels,"
            "averageBitrate,minimumBitrate,maximumBitrate,vbr,durationSeconds,"
            "totalFrames,totalSamples,fileBitrate,dataRate,streamHeader,encoder,bitrateMode,"
            "streamFrames,streamSamples,streamDurationSeconds,streamBitrate,durationExact,"
            "encoderDelay,encoderPadding,streamProblems,scan,streamSampleRate,streamChannels,"
            "streamVersion,streamLayer\r\n");
  EXPECT_EQ(IndexHeader(IndexFormat::kJsonLines), "");
}

// The figures are the doubles the report rounds, in their shortest exact
// form, whole numbers too with a point: one column, one type.
TEST(BatchIndex, FiguresReadBackAsTheSameDoubles) {
  IndexRecord r = Record();
  for (const double duration : {0.1 + 0.2, 1e-7, 123456789.125, 2.5e15, 0.0, 3.0, 100.0, 1e21}) {
    r.figures.durationSeconds = duration;
    Rates(r.figures);
    const std::string json = IndexLine(IndexFormat::kJsonLines, r);
    const std::size_t at = json.find("\"durationSeconds\":") + 18;
    const std::string text = json.substr(at, json.find(',', at) - at);
    EXPECT_EQ(std::stod(text), duration) << text;
    EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
    const std::string csv = IndexLine(IndexFormat::kCsv, r);
    EXPECT_NE(csv.find("," + text + ","), std::string::npos) << csv;
    if (duration == 0.0) {
      EXPECT_NE(json.find("\"fileBitrate\":0.0,\"dataRate\":0.0,"), std::string::npos) << json;
    }
  }
  r.fileSize = r.figures.fileSize = ~0ull;
  r.figures.totalFrames = r.figures.totalSamples = ~0ull;
  EXPECT_NE(IndexLine(IndexFormat::kJsonLines, r).find("\"fileSize\":18446744073709551615,"),
            std::string::npos);
}

// A path is bytes: in JSON each byte that is not UTF-8 comes back through
// surrogateescape; in CSV the bytes are as they are. Tag text is not a path.
TEST(BatchIndex, PathsKeepTheirBytes) {
  struct Case {
    const char* name;
    const char* input;
    const char* json;
    const char* csv;
  };
  const Case cases[] = {
      {"UTF-8", "caf\xc3\xa9.mp3", "\"caf\xc3\xa9.mp3\"", "caf\xc3\xa9.mp3"},
      {"Latin-1", "caf\xe9.mp3", "\"caf\\udce9.mp3\"", "caf\xe9.mp3"},
      {"a stray continuation byte", "a\x80\xff.mp3", "\"a\\udc80\\udcff.mp3\"", "a\x80\xff.mp3"},
      {"a cut-short sequence", "\xe6\x97.mp3", "\"\\udce6\\udc97.mp3\"", "\xe6\x97.mp3"},
      {"quotes and a backslash", "a\"b\\c.mp3", "\"a\\\"b\\\\c.mp3\"", "\"a\"\"b\\c.mp3\""},
  };
  for (const Case& c : cases) {
    const std::string json = IndexLine(IndexFormat::kJsonLines, Record(c.input));
    EXPECT_EQ(json.rfind(std::string("{\"input\":") + c.json + ",", 0), 0u)
        << c.name << ": " << json;
    const IndexRecord failure =
        Failure(c.input, (std::string("Error: Cannot open file '") + c.input + "'").c_str(), false);
    EXPECT_NE(IndexLine(IndexFormat::kJsonLines, failure).find(std::string(c.json).substr(1)),
              std::string::npos)
        << c.name << ": the path in the error";
    const std::string csv = IndexLine(IndexFormat::kCsv, Record(c.input));
    EXPECT_EQ(csv.rfind(std::string(c.csv) + ",", 0), 0u) << c.name << ": " << csv;
  }
}

// What a record reads back as, written again: the same line.
std::string Again(IndexFormat format, const std::string& line, bool& read) {
  IndexRecord back;
  const std::string_view text(line);
  read = format == IndexFormat::kJsonLines ? ReadJsonRecord(text.substr(0, text.size() - 1), back)
                                           : ReadCsvRecord(text, back);
  return read ? IndexLine(format, back) : std::string();
}

TEST(BatchIndex, RecordsReadBackAsTheyWereWritten) {
  std::vector<IndexRecord> records = {
      Record(), Record("caf\xe9.mp3"), Record("a, \"b\"\n.mp3"),
      Failure("x.mp3", "Error: Could not read MP3 file or invalid format", true),
      Failure("caf\xe9.mp3", "Error: Cannot open file 'caf\xe9.mp3'", false)};
  IndexRecord noReport = Record();
  noReport.report.reset();
  noReport.stream = NoStream();
  noReport.figures.durationSeconds = std::nan("");  // written as null
  records.push_back(noReport);
  IndexRecord tags = Record();
  std::strcpy(tags.figures.title, "Gr\xc3\xbc\xc3\x9f, \"\xe2\x82\xac\"\r\n");
  std::strcpy(tags.figures.artist, "\x01\\");
  records.push_back(tags);
  // Latin-1 tags that fill their fields: their UTF-8 is twice as long.
  IndexRecord full = Record();
  std::memset(full.figures.album, '\xe9', sizeof full.figures.album - 1);
  std::memset(full.figures.year, '\xa9', sizeof full.figures.year - 1);
  std::memcpy(full.stream.encoder, "LAME\xb3.100", 9);
  records.push_back(full);
  // Figures of a full scan, a report's and a failure's.
  IndexRecord scanned = Record();
  scanned.stream.fullScan = true;
  scanned.stream.problems = tolvanex::kGaps;
  records.push_back(scanned);
  IndexRecord scannedFailure =
      Failure("x.mp3", "Error: Could not read MP3 file or invalid format", true);
  scannedFailure.stream.fullScan = true;
  records.push_back(scannedFailure);
  for (const IndexFormat format : {IndexFormat::kJsonLines, IndexFormat::kCsv}) {
    for (const IndexRecord& record : records) {
      const std::string line = IndexLine(format, record);
      bool read = false;
      EXPECT_EQ(Again(format, line, read), line);
      EXPECT_TRUE(read) << line;
    }
  }
  std::string row = IndexHeader(IndexFormat::kCsv);
  EXPECT_TRUE(IsCsvHeader(std::string_view(row).substr(0, row.size() - 2)));
  EXPECT_FALSE(IsCsvHeader("input,report,result,error,fileSize,id3v1"));
}

// Where lines end, found a piece at a time: a CSV row's quoted line breaks
// are inside it; a quote where the writer writes none ends the row at the
// next LF, so that one damaged row takes in no other.
TEST(BatchIndex, LinesEndWhereTheWriterEndsThem) {
  const std::string csv = IndexLine(IndexFormat::kCsv, Record("a\r\nb.mp3"));
  LineEnds ends(IndexFormat::kCsv);
  EXPECT_EQ(ends.Find(csv + "next\r\n"), csv.size()) << "a line break inside quotes";
  EXPECT_EQ(ends.Breaks(), 2u) << "the input's and the comment's";
  LineEnds cut(IndexFormat::kCsv);
  EXPECT_EQ(cut.Find(csv.substr(0, csv.size() - 1)), std::string::npos) << "cut short";
  EXPECT_EQ(cut.Find("\n,next\r\n"), 1u) << "a row ends in the next read";
  for (const char* stray : {"in\"x.mp3,1\r\n", "\"in.mp3\"x,1\r\n"}) {
    LineEnds damaged(IndexFormat::kCsv);
    EXPECT_EQ(damaged.Find(std::string(stray) + "next.mp3,\"\r\n"), std::strlen(stray)) << stray;
  }
  // Byte by byte, the ends are where they are in one piece.
  const std::string rows = csv + "\"open\r\nrow,\"\"\"\r\n" + csv;
  LineEnds whole(IndexFormat::kCsv);
  LineEnds pieces(IndexFormat::kCsv);
  std::vector<std::size_t> atOnce;
  for (std::size_t at = 0, n = 0;
       (n = whole.Find(std::string_view(rows).substr(at))) != std::string::npos; at += n) {
    atOnce.push_back(at + n);
  }
  std::vector<std::size_t> byByte;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (pieces.Find(std::string_view(rows).substr(at, 1)) == 1) byByte.push_back(at + 1);
  }
  EXPECT_EQ(byByte, atOnce);
  EXPECT_EQ(atOnce, (std::vector<std::size_t>{csv.size(), rows.size() - csv.size(), rows.size()}));
  LineEnds json(IndexFormat::kJsonLines);
  EXPECT_EQ(json.Find("{\"a\":\"\"\"}\nnext"), 10u);
}

// Anything but a whole record this index writes is not taken.
TEST(BatchIndex, DamagedRecordsAreNotTaken) {
  const std::string json = IndexLine(IndexFormat::kJsonLines, Record());
  const std::string whole = json.substr(0, json.size() - 1);
  bool read = false;
  Again(IndexFormat::kJsonLines, json, read);
  ASSERT_TRUE(read);
  IndexRecord back;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_FALSE(ReadJsonRecord(whole.substr(0, length), back)) << "cut at " << length;
  }
  const auto replaced = [&whole](const std::string& from, const std::string& to) {
    std::string line = whole;
    line.replace(line.find(from), from.size(), to);
    return line;
  };
  const std::string damaged[] = {
      "rubbish",
      "",
      "[" + whole + "]",
      whole + "x",
      replaced("\"fileSize\":83400", "\"fileSize\":\"83400\""),
      replaced("\"fileSize\":83400", "\"fileSize\":-1"),
      replaced("\"fileSize\":83400", "\"fileSize\":83400.5"),
      replaced("\"channels\":2", "\"channels\":99999999999"),
      replaced("\"vbr\":false", "\"vbr\":0"),
      replaced("\"result\":999", "\"result\":998"),
      replaced("\"title\":null", "\"title\":{}"),
      replaced("\"modified\":\"2026-12-21T20:11:05.123456789Z\"",
               "\"modified\":\"2026-12-21 20:11:05Z\""),
      replaced("\"modified\":\"2026-12-21T20:11:05.123456789Z\"",
               "\"modified\":\"2026-02-30T20:11:05.123456789Z\""),
      replaced("\"bitrateMode\":\"CBR\"", "\"bitrateMode\":\"cbr\""),
      replaced(",\"modified\":\"2026-12-21T20:11:05.123456789Z\"", ""),
      replaced(",\"dataRate\":15.667479241912687", ""),
      replaced("\"id3v1\":false,\"id3v2\":true", "\"id3v2\":true,\"id3v1\":false"),
      replaced("\"input\":\"in.mp3\",", "\"input\":\"in.mp3\",\"input\":\"in.mp3\","),
      replaced("}", ",\"extra\":1}"),
      replaced("\"in.mp3\"", "\"in.mp3\\q\""),
      // Numbers out of range, or not as the writer writes them: no 0 in
      // their place, no other form of them.
      replaced("\"fileSize\":83400", "\"fileSize\":18446744073709551616"),
      replaced("\"fileSize\":83400", "\"fileSize\":99999999999999999999"),
      replaced("\"dataRate\":15.667479241912687", "\"dataRate\":1e999"),
      replaced("\"dataRate\":15.667479241912687", "\"dataRate\":1e-400"),
      replaced("\"sampleRate\":44100", "\"sampleRate\":044100"),
      replaced("\"sampleRate\":44100", "\"sampleRate\":44100.0"),
      replaced("\"streamBitrate\":128.0", "\"streamBitrate\":.5"),
      replaced("\"streamBitrate\":128.0", "\"streamBitrate\":5."),
      replaced("\"streamBitrate\":128.0", "\"streamBitrate\":128"),
      replaced("\"streamBitrate\":128.0", "\"streamBitrate\":1.28e2"),
      // Fields that go together: no stream frames beside other stream figures.
      replaced("\"streamFrames\":198", "\"streamFrames\":null"),
      // Texts the writer would write otherwise.
      replaced("\"title\":null", "\"title\":\"\\ud800\""),
      replaced("\"title\":null", "\"title\":\"\xff\xfe\""),
      replaced("\"title\":null", "\"title\":\"\""),
      replaced("\"in.mp3\"", "\"\\u0069n.mp3\""),
      replaced("\"in.mp3\"", "\"in.mp3\\/\""),
      replaced("\"input\":", "\"input\": "),
      replaced("\"report\"", " \"report\""),
      whole + "\r",
  };
  for (const std::string& line : damaged) EXPECT_FALSE(ReadJsonRecord(line, back)) << line;

  // A tag too long for its field is taken only as Latin-1 bytes that would
  // be written as the same text again.
  const auto titled = [&whole, &replaced](const std::string& title) {
    return replaced("\"title\":null", "\"title\":\"" + title + "\"");
  };
  std::string latin1;  // é 127 times: Latin-1 bytes of the whole field
  std::string tooMany;
  std::string wide;       // € does not fit a byte
  std::string utf8Again;  // Ã© is the UTF-8 of é, which would be written as é
  for (int k = 0; k < 127; ++k) latin1 += "\xc3\xa9";
  for (int k = 0; k < 128; ++k) tooMany += "\xc3\xa9";
  for (int k = 0; k < 43; ++k) wide += "\xe2\x82\xac";
  for (int k = 0; k < 63; ++k) utf8Again += "\xc3\x83\xc2\xa9";
  EXPECT_TRUE(ReadJsonRecord(titled(latin1), back));
  EXPECT_EQ(std::string(back.figures.title), std::string(127, '\xe9'));
  for (const std::string& title : {tooMany, wide, utf8Again}) {
    EXPECT_FALSE(ReadJsonRecord(titled(title), back)) << title;
  }

  const std::string csv = IndexLine(IndexFormat::kCsv, Record());
  const std::string csvDamaged[] = {
      "rubbish\r\n",
      csv.substr(0, csv.size() / 2) + "\r\n",
      "\"in.mp3,out/in.mp3.txt\r\n",
      std::string(csv).replace(csv.find(",false,true,"), 12, ",FALSE,true,"),
      csv.substr(0, csv.size() - 2) + ",extra\r\n",
      std::string(csv).replace(csv.find(",83400,"), 7, ",big,"),
  };
  for (const std::string& row : csvDamaged) EXPECT_FALSE(ReadCsvRecord(row, back)) << row;
}

// A line without escapes is read a shorter way than one with them: both
// ways take the same lines, as the same records, and an update's check of
// a line takes none that they do not. Each byte of lines of the
// shapes an index holds is changed, left out or doubled, in turn.
TEST(BatchIndex, LinesWithoutEscapesReadAsTheLongWayReadsThem) {
  IndexRecord plain = Record();
  plain.tags.title = "Nacht Fahrt";
  plain.tags.comment = "one two";
  IndexRecord latin1 = plain;  // a tag longer than its field as UTF-8
  std::memset(latin1.figures.title, '\xe9', sizeof latin1.figures.title - 1);
  IndexRecord noStream = plain;
  noStream.stream = NoStream();
  noStream.report.reset();
  const IndexRecord records[] = {plain, latin1, noStream,
                                 Failure("bad.mp3", "no frame found", true)};
  const char changes[] = {'1', '"', '\\'};
  std::size_t plainLines = 0;
  for (const IndexRecord& record : records) {
    std::string whole = IndexLine(IndexFormat::kJsonLines, record);
    whole.pop_back();
    ASSERT_EQ(whole.find('\\'), std::string::npos) << whole;
    std::vector<std::string> lines{whole};
    for (std::size_t at = 0; at < whole.size(); ++at) {
      for (const char change : changes) {
        if (whole[at] != change) lines.push_back(std::string(whole).replace(at, 1, 1, change));
      }
      lines.push_back(std::string(whole).erase(at, 1));
      lines.push_back(std::string(whole).insert(at, 1, whole[at]));
    }
    // An update's check of an analysed input's record takes it only where
    // the reader does, and tells what the record says.
    CarryFacts facts;
    CarryFacts head;
    CarryRoom room;
    ASSERT_EQ(ReadJsonCarryFacts(whole, facts, room), record.ok) << whole;
    for (const std::string& line : lines) {
      IndexRecord quick;
      IndexRecord slow;
      const bool read = ReadJsonRecord(line, quick);
      ASSERT_EQ(read, ReadJsonRecordWhole(line, slow)) << line;
      if (ReadJsonCarryFacts(line, facts, room)) {
        ASSERT_TRUE(read && quick.ok && quick.examined) << line;
        ASSERT_TRUE(ReadJsonCarryHead(line, head)) << line;
        for (const CarryFacts& told : {facts, head}) {
          EXPECT_EQ(told.input, quick.input);
          EXPECT_EQ(told.hasReport, quick.report.has_value());
          EXPECT_EQ(told.fileSize, quick.fileSize);
          EXPECT_EQ(told.modifiedSeconds, quick.modifiedSeconds);
          EXPECT_EQ(told.modifiedNanoseconds, quick.modifiedNanoseconds);
        }
        EXPECT_EQ(facts.fullScan, quick.stream.fullScan);
      }
      if (!read) continue;
      ++plainLines;
      EXPECT_EQ(IndexLine(IndexFormat::kJsonLines, quick), line + "\n");
      EXPECT_EQ(IndexLine(IndexFormat::kJsonLines, slow), line + "\n");
    }
  }
  // Changes a record survives: digits of its figures, and the like.
  EXPECT_GT(plainLines, std::size(records));
}

// An update's check takes the lines of the usual shapes at once, as the
// reader takes them, with what they say; it leaves a line of a rarer form
// to the check field by field, which takes it too.
TEST(BatchIndex, ACarriedRecordOfTheUsualShapesIsCheckedAtOnce) {
  IndexRecord plain = Record();
  plain.tags.title = "Nacht Fahrt";
  plain.tags.comment = "one two";
  struct Case {
    const char* name;
    void (*change)(IndexRecord&);
    bool atOnce;  // taken at once; else field by field
  };
  const Case cases[] = {
      {"a report's", [](IndexRecord&) {}, true},
      {"index only", [](IndexRecord& r) { r.report.reset(); }, true},
      {"no stream", [](IndexRecord& r) { r.stream = NoStream(); }, true},
      {"no delay", [](IndexRecord& r) { r.stream.hasEncoderDelay = false; }, true},
      {"full scan, no header, VBR",
       [](IndexRecord& r) {
         r.stream.fullScan = true;
         r.stream.header = nullptr;
         r.stream.bitrateMode = "VBR";
       },
       true},
      {"every word",
       [](IndexRecord& r) {
         r.tags.versions = r.stream.problems = 63;
         r.stream.versionCode = 25;
       },
       true},
      {"figures of every form",
       [](IndexRecord& r) {
         r.figures.durationSeconds = std::nan("");
         r.figures.fileBitrateKbps = 1e+21;
         r.figures.dataRateKBps = 0.0001;
         r.stream.streamBitrate = -0.5;
       },
       true},
      {"negative and nine digits",
       [](IndexRecord& r) {
         r.figures.minBitrate = -1;
         r.figures.sampleRate = 999999999;
         r.stream.encoderDelay = 999999999;
         r.fileSize = 9999999999999999999u;
       },
       true},
      {"no tags",
       [](IndexRecord& r) {
         r.tags = {};
         r.tags.examined = true;
         std::memset(r.figures.year, 0, sizeof r.figures.year);
       },
       true},
      {"UTF-8 tags filling their fields",
       [](IndexRecord& r) {
         std::memset(r.figures.title, 'a', sizeof r.figures.title - 1);
         std::strcpy(r.figures.album, "Gr\xc3\xbc\xc3\x9f");
         std::strcpy(r.stream.encoder, "LAME3.99r");
         r.tags.comment = std::string(tolvanex::kPlayerTagTextSize - 1, 'c');
       },
       true},
      {"a Latin-1 tag", [](IndexRecord& r) { std::memset(r.figures.title, '\xe9', 127); }, false},
      {"ten digits", [](IndexRecord& r) { r.figures.sampleRate = 2147483647; }, false},
      {"a delay of ten", [](IndexRecord& r) { r.stream.encoderPadding = 4294967295u; }, false},
      {"twenty digits", [](IndexRecord& r) { r.stream.streamSamples = 18446744073709551615u; },
       false},
  };
  for (const Case& c : cases) {
    IndexRecord record = plain;
    c.change(record);
    std::string line = IndexLine(IndexFormat::kJsonLines, record);
    line.pop_back();
    ASSERT_EQ(line.find('\\'), std::string::npos) << c.name;
    IndexRecord read;
    ASSERT_TRUE(ReadJsonRecord(line, read)) << c.name;
    CarryFacts facts;
    CarryRoom room;
    EXPECT_EQ(ReadJsonCarryFactsAtOnce(line, facts, room), c.atOnce) << c.name;
    CarryFacts checked;
    ASSERT_TRUE(ReadJsonCarryFacts(line, checked, room)) << c.name;
    if (c.atOnce) {
      EXPECT_EQ(facts.input, read.input);
      EXPECT_EQ(facts.hasReport, read.report.has_value()) << c.name;
      EXPECT_EQ(facts.fileSize, read.fileSize) << c.name;
      EXPECT_EQ(facts.modifiedSeconds, read.modifiedSeconds);
      EXPECT_EQ(facts.modifiedNanoseconds, read.modifiedNanoseconds);
      EXPECT_EQ(facts.fullScan, read.stream.fullScan) << c.name;
    }
  }
  // A found stream's figure is a number: null only where none was found.
  std::string line = IndexLine(IndexFormat::kJsonLines, plain);
  line.pop_back();
  const std::size_t at = line.find("\"streamBitrate\":") + 16;
  line.replace(at, line.find(',', at) - at, "null");
  IndexRecord read;
  CarryFacts facts;
  CarryRoom room;
  EXPECT_FALSE(ReadJsonRecord(line, read));
  EXPECT_FALSE(ReadJsonCarryFactsAtOnce(line, facts, room));
  EXPECT_FALSE(ReadJsonCarryFacts(line, facts, room));
}

// An update's check of a record holds each figure to the writer's form of
// its double: it takes a line exactly where the reader does, at once as
// field by field, also in a room that checked other lines before, for
// figures of every size in their writer's form and in forms the writer
// does not write.
TEST(BatchIndex, ACarriedRecordsFiguresAreTheWritersForms) {
  std::vector<std::string> tokens = {"0.0",
                                     "-0.0",
                                     "1.0",
                                     "10.0",
                                     "100.0",
                                     "100000.0",
                                     "1000000.0",
                                     "1e+06",
                                     "0.5",
                                     "0.0001",
                                     "1e-04",
                                     "0.001",
                                     "0.00012",
                                     "0.000123",
                                     "1.23e-05",
                                     "0.0000123",
                                     "1.50",
                                     "01.5",
                                     "1.5e2",
                                     "150.0",
                                     "1.5e+02",
                                     "123456789012345.0",
                                     "1234567890123456.0",
                                     "1e+15",
                                     "1e+16",
                                     "0.30000000000000004",
                                     "0.3",
                                     "0.1",
                                     "229.8776",
                                     "229.87760",
                                     "-229.8776",
                                     "9.999999999999999",
                                     "99999.99999999999",
                                     "1e+21",
                                     "1e21",
                                     "100000000000000000000.0",
                                     "2.5e+15",
                                     "2500000000000000.0",
                                     "-0.5",
                                     "5.",
                                     ".5",
                                     "0.5e0",
                                     "00.5",
                                     "1.0e+00"};
  // The writer's forms of doubles of every size, and the same with a zero
  // more, a last digit one off, the point moved.
  std::uint64_t bits = 0x9E3779B97F4A7C15u;
  for (int k = 0; k < 400; ++k) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    const double scale = std::pow(10.0, static_cast<int>(bits % 26) - 9);
    const double value = k % 3 == 0 ? static_cast<double>(bits >> 40) / 1000.0
                                    : static_cast<double>(bits >> 11) / 9007199254740992.0 * scale;
    std::string written;
    AppendBare(written, Cell{Cell::Kind::kReal, {}, 0, 0, k % 7 == 0 ? -value : value});
    tokens.push_back(written);
    if (written.find('e') == std::string::npos) tokens.push_back(written + "0");
    std::string off = written;
    char& last = off.back();
    last = last == '9' ? '8' : static_cast<char>(last + 1);
    tokens.push_back(off);
    const std::size_t point = written.find('.');
    if (point != std::string::npos && point + 2 < written.size()) {
      std::string moved = written;
      std::swap(moved[point], moved[point + 1]);
      tokens.push_back(moved);
    }
  }
  // Decimals of 1 to 15 significant digits, of every size: the writer's
  // form of each, and its fixed and its scientific forms.
  for (int k = 0; k < 600; ++k) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    const int digits = 1 + k % 15;
    const int power = static_cast<int>(bits % 47) - 21;
    std::string decimal = std::to_string(bits >> 8).substr(0, static_cast<std::size_t>(digits));
    decimal.insert(1, ".");
    decimal += "e" + std::to_string(power);
    const double value = std::strtod(decimal.c_str(), nullptr);
    std::string written;
    AppendBare(written, Cell{Cell::Kind::kReal, {}, 0, 0, k % 5 == 0 ? -value : value});
    tokens.push_back(written);
    char form[400];
    std::snprintf(form, sizeof form, "%.*e", digits - 1, value);
    tokens.push_back(form);
    std::snprintf(form, sizeof form, "%.*f", std::max(0, digits - 1 - power), value);
    tokens.push_back(form);
  }
  // A record whose strings have no escapes, which the check takes.
  IndexRecord plain = Record();
  plain.tags.title = "Nacht Fahrt";
  plain.tags.comment = "one two";
  const std::string whole = IndexLine(IndexFormat::kJsonLines, plain);
  const std::size_t at = whole.find("\"durationSeconds\":") + 18;
  const std::size_t end = whole.find(',', at);
  CarryRoom shared;
  std::size_t taken = 0;
  for (const std::string& token : tokens) {
    const std::string line =
        whole.substr(0, at) + token + whole.substr(end, whole.size() - end - 1);
    IndexRecord record;
    const bool read = ReadJsonRecord(line, record) && record.ok;
    CarryFacts facts;
    CarryRoom room;
    EXPECT_EQ(ReadJsonCarryFacts(line, facts, room), read) << token;
    EXPECT_EQ(ReadJsonCarryFacts(line, facts, shared), read) << token;
    EXPECT_EQ(ReadJsonCarryFactsAtOnce(line, facts, room), read) << token;
    taken += read ? 1 : 0;
  }
  // Most of them are the writer's forms.
  EXPECT_GT(taken, 1000u);
  EXPECT_LT(taken, tokens.size() - 1000);
}

// A CSV row with one cell in its place; its cells hold no comma.
// The place of the field `name` in a row.
std::size_t FieldAt(std::string_view name) {
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    if (kFields[k].name == name) return k;
  }
  ADD_FAILURE() << name;
  return 0;
}

std::string WithCell(std::string row, std::size_t k, const std::string& cell) {
  std::size_t start = 0;
  for (std::size_t n = 0; n < k; ++n) start = row.find(',', start) + 1;
  const std::size_t end = std::min(row.find(',', start), row.size() - 2);
  return row.replace(start, end - start, cell);
}

// Each CSV row is read on its own: a cell that is refused, empty or out of
// range takes nothing from the row read before it on the thread, and a
// refused row leaves nothing behind for the next.
TEST(BatchIndex, CsvRowsAreReadEachOnItsOwn) {
  IndexRecord record = Record();
  record.stream.problems = tolvanex::kTrailingData;
  const std::string good = IndexLine(IndexFormat::kCsv, record);
  IndexRecord back;
  ASSERT_TRUE(ReadCsvRecord(good, back));
  const std::size_t fileSize = FieldAt("fileSize"), result = FieldAt("result"),
                    durationSeconds = FieldAt("durationSeconds"),
                    streamBitrate = FieldAt("streamBitrate"),
                    streamProblems = FieldAt("streamProblems"), scan = FieldAt("scan"),
                    streamLayer = FieldAt("streamLayer");
  const std::string failure =
      IndexLine(IndexFormat::kCsv,
                Failure("x.mp3", "Error: Could not read MP3 file or invalid format", true));
  const std::string rows[] = {
      WithCell(good, fileSize, "\"\""),
      WithCell(good, fileSize, "99999999999999999999"),
      WithCell(good, fileSize, "083400"),
      WithCell(good, durationSeconds, "1e999"),
      WithCell(good, durationSeconds, "\"\""),
      WithCell(good, streamBitrate, "128"),
      WithCell(good, streamProblems, "trailingData trailingData"),
      WithCell(good, streamProblems, "\"trailingData\""),
      WithCell(good, scan, "partial"),
      WithCell(good, streamLayer, ""),
      WithCell(good, result, "\"\""),
      WithCell(good, result, ""),
      WithCell(good, 0, "\"in.mp3\""),
      good.substr(0, good.size() - 2) + "\n",
      good.substr(0, good.size() - 2),
      // An error cell grown long, then the row cut a cell short.
      WithCell(failure, 3, std::string(100, 'e')).substr(0, failure.rfind(',')) + "\r\n",
  };
  for (const std::string& row : rows) {
    EXPECT_FALSE(ReadCsvRecord(row, back)) << row;
    ASSERT_TRUE(ReadCsvRecord(good, back)) << "after " << row;
    EXPECT_EQ(IndexLine(IndexFormat::kCsv, back), good);
  }
}

// The stream's problems as their words in order, the scan that made its
// figures, and its first frame's figures: null where no stream was found,
// absent where the input was never opened; each read back as written,
// failures too.
TEST(BatchIndex, StreamProblemsAndTheFirstFrameReadBack) {
  struct Case {
    const char* name;
    IndexRecord record;
    const char* json;  // how the JSON line ends
    const char* csv;   // how the CSV row ends
  };
  IndexRecord mpeg2 = Record();
  mpeg2.stream.versionCode = 20;
  mpeg2.stream.layer = 2;
  mpeg2.stream.sampleRate = 22050;
  mpeg2.stream.channels = 1;
  mpeg2.stream.problems = tolvanex::kLeadingJunk | tolvanex::kTrailingData;
  IndexRecord mpeg25 = Record();
  mpeg25.stream.versionCode = 25;
  mpeg25.stream.sampleRate = 8000;
  mpeg25.stream.problems = tolvanex::kConcatenated | tolvanex::kTruncated;
  mpeg25.stream.parts = 2;
  IndexRecord noStream = Record();
  noStream.stream = NoStream();
  // A full scan's figures, bytes between its frames found.
  IndexRecord gaps = Record();
  gaps.stream.fullScan = true;
  gaps.stream.problems = tolvanex::kLeadingJunk | tolvanex::kGaps;
  // Too short for the sampled scan, its stream read all the same, in full.
  IndexRecord shortStream =
      Failure("short.mp3", "Error: Could not read MP3 file or invalid format", true);
  shortStream.stream = Record().stream;
  shortStream.stream.problems = tolvanex::kTruncated;
  shortStream.stream.fullScan = true;
  const Case cases[] = {
      {"none", Record(),
       ",\"streamProblems\":[],\"scan\":\"headers\",\"streamSampleRate\":44100,"
       "\"streamChannels\":2,\"streamVersion\":\"1\",\"streamLayer\":3}\n",
       ",576,1000,,headers,44100,2,1,3\r\n"},
      {"MPEG-2 layer II", mpeg2,
       ",\"streamProblems\":[\"leadingJunk\",\"trailingData\"],\"scan\":\"headers\","
       "\"streamSampleRate\":22050,\"streamChannels\":1,\"streamVersion\":\"2\","
       "\"streamLayer\":2}\n",
       ",1000,leadingJunk trailingData,headers,22050,1,2,2\r\n"},
      {"MPEG-2.5", mpeg25,
       ",\"streamProblems\":[\"concatenated\",\"truncated\"],\"scan\":\"headers\","
       "\"streamSampleRate\":8000,\"streamChannels\":2,\"streamVersion\":\"2.5\","
       "\"streamLayer\":3}\n",
       ",1000,concatenated truncated,headers,8000,2,2.5,3\r\n"},
      {"no stream", noStream,
       ",\"durationExact\":false,\"encoderDelay\":null,\"encoderPadding\":null,"
       "\"streamProblems\":[\"noStream\"],\"scan\":\"headers\",\"streamSampleRate\":null,"
       "\"streamChannels\":null,\"streamVersion\":null,\"streamLayer\":null}\n",
       ",unknown,,,,,false,,,noStream,headers,,,,\r\n"},
      {"a full scan with gaps", gaps,
       ",\"streamProblems\":[\"leadingJunk\",\"gaps\"],\"scan\":\"full\","
       "\"streamSampleRate\":44100,\"streamChannels\":2,\"streamVersion\":\"1\","
       "\"streamLayer\":3}\n",
       ",1000,leadingJunk gaps,full,44100,2,1,3\r\n"},
      {"a failure with its stream", shortStream,
       ",\"modified\":\"1970-01-01T00:00:00.000000001Z\",\"playerTitle\":null,"
       "\"playerArtist\":null,\"playerAlbum\":null,\"playerAlbumArtist\":null,"
       "\"playerYear\":null,\"playerTrack\":null,\"playerDisc\":null,\"playerGenre\":null,"
       "\"playerComment\":null,\"coverArt\":false,\"tagVersions\":[],\"streamHeader\":\"Info\","
       "\"encoder\":\"LAME3.100\",\"bitrateMode\":\"CBR\",\"streamFrames\":198,"
       "\"streamSamples\":226520,\"streamDurationSeconds\":5.136507936507937,"
       "\"streamBitrate\":128.0,\"durationExact\":true,\"encoderDelay\":576,"
       "\"encoderPadding\":1000,\"streamProblems\":[\"truncated\"],\"scan\":\"full\","
       "\"streamSampleRate\":44100,\"streamChannels\":2,\"streamVersion\":\"1\","
       "\"streamLayer\":3}\n",
       ",1970-01-01T00:00:00.000000001Z,,,,,,,,,,,,,,,,,false,,,,,,,,,,,,,Info,LAME3.100,"
       "CBR,198,226520,"
       "5.136507936507937,128.0,true,576,1000,truncated,full,44100,2,1,3\r\n"},
      {"a failure never opened", Failure("gone.mp3", "Error: Cannot open file 'gone.mp3'", false),
       ",\"error\":\"Error: Cannot open file 'gone.mp3'\"}\n",
       ",Error: Cannot open file 'gone.mp3',,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"},
  };
  for (const Case& c : cases) {
    for (const IndexFormat format : {IndexFormat::kJsonLines, IndexFormat::kCsv}) {
      const std::string line = IndexLine(format, c.record);
      const std::string end = format == IndexFormat::kCsv ? c.csv : c.json;
      EXPECT_TRUE(line.ends_with(end)) << c.name << ": " << line;
      bool read = false;
      EXPECT_EQ(Again(format, line, read), line) << c.name;
      EXPECT_TRUE(read) << c.name << ": " << line;
    }
  }
  // Every set of problems, by each scan: its words in their order, and back.
  ASSERT_EQ(std::size(tolvanex::kStreamProblemNames), 6u);
  for (std::uint32_t set = 0; set < 1u << 7; ++set) {
    IndexRecord r = Record();
    r.stream.problems = set & 63;
    r.stream.fullScan = set >= 64;
    std::string json;
    std::string csv;
    for (const tolvanex::StreamProblemName& name : tolvanex::kStreamProblemNames) {
      if ((r.stream.problems & name.bit) == 0) continue;
      json += std::string(json.empty() ? "" : ",") + "\"" + name.word + "\"";
      csv += std::string(csv.empty() ? "" : " ") + name.word;
    }
    for (const IndexFormat format : {IndexFormat::kJsonLines, IndexFormat::kCsv}) {
      const std::string line = IndexLine(format, r);
      const std::string scan = r.stream.fullScan ? "full" : "headers";
      const std::string cell = format == IndexFormat::kCsv
                                   ? ",1000," + csv + "," + scan + ",44100,"
                                   : "\"streamProblems\":[" + json + "],\"scan\":\"" + scan + "\",";
      EXPECT_NE(line.find(cell), std::string::npos) << set << ": " << line;
      IndexRecord back;
      const std::string_view text(line);
      ASSERT_TRUE(ReadIndexRecord(format, text.substr(0, text.size() - 1), back)) << line;
      EXPECT_EQ(back.stream.problems, r.stream.problems);
      EXPECT_EQ(back.stream.fullScan, r.stream.fullScan);
    }
  }
}

// Stream fields the writer would not write are not taken: problem words
// out of order, twice, unknown, quoted, empty or spaced; a scan other than
// "headers" or "full"; the stream's fields in part; a report's record
// without them, or a record of an input never opened with them.
TEST(BatchIndex, StreamFieldsReadOnlyAsWritten) {
  IndexRecord base = Record();
  base.stream.problems = tolvanex::kLeadingJunk | tolvanex::kTruncated;
  const std::string json = IndexLine(IndexFormat::kJsonLines, base);
  const std::string csv = IndexLine(IndexFormat::kCsv, base);
  IndexRecord back;
  ASSERT_TRUE(ReadJsonRecord(std::string_view(json).substr(0, json.size() - 1), back));
  ASSERT_TRUE(ReadCsvRecord(csv, back));
  const std::string words = "[\"leadingJunk\",\"truncated\"]";
  const auto inJson = [&json](const std::string& from, const std::string& to) {
    std::string line = json.substr(0, json.size() - 1);
    const std::size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
  };
  const auto problems = [&inJson, &words](const std::string& to) {
    return inJson("\"streamProblems\":" + words, "\"streamProblems\":" + to);
  };
  const std::size_t stream = json.find(",\"streamHeader\":");
  const std::string missing = IndexLine(
      IndexFormat::kJsonLines, Failure("gone.mp3", "Error: Cannot open file 'gone.mp3'", false));
  const std::string jsonCases[] = {
      problems("[\"truncated\",\"leadingJunk\"]"),
      problems("[\"leadingJunk\",\"leadingJunk\",\"truncated\"]"),
      problems("[\"leadingJunk\",\"truncated\",\"cutShort\"]"),
      problems("[\"leadingjunk\",\"truncated\"]"),
      problems("[\"leadingJunk truncated\"]"),
      problems("[\"leadingJunk\",\"truncated \"]"),
      problems("[\"\",\"leadingJunk\",\"truncated\"]"),
      problems("[\"leadingJunk\",\"\\u0074runcated\"]"),
      problems("[\"leadingJunk\", \"truncated\"]"),
      problems("[\"leadingJunk\",\"truncated\",]"),
      problems("[[\"leadingJunk\"],\"truncated\"]"),
      problems("[ ]"),
      problems("\"leadingJunk truncated\""),
      problems("null"),
      problems("{}"),
      inJson("\"streamVersion\":\"1\"", "\"streamVersion\":1"),
      inJson("\"streamVersion\":\"1\"", "\"streamVersion\":\"2.0\""),
      inJson("\"streamLayer\":3", "\"streamLayer\":\"3\""),
      inJson("\"streamSampleRate\":44100", "\"streamSampleRate\":null"),
      inJson("\"scan\":\"headers\"", "\"scan\":\"Headers\""),
      inJson("\"scan\":\"headers\"", "\"scan\":\"header\""),
      inJson("\"scan\":\"headers\"", "\"scan\":\"full \""),
      inJson("\"scan\":\"headers\"", "\"scan\":\"\\u0066ull\""),
      inJson("\"scan\":\"headers\"", "\"scan\":\"\""),
      inJson("\"scan\":\"headers\"", "\"scan\":null"),
      inJson("\"scan\":\"headers\"", "\"scan\":true"),
      inJson("\"scan\":\"headers\"", "\"scan\":1"),
      inJson("\"scan\":\"headers\"", "\"scan\":[\"full\"]"),
      // The stream's fields in part.
      inJson(",\"streamProblems\":" + words, ""),
      inJson(",\"scan\":\"headers\"", ""),
      inJson(",\"streamLayer\":3", ""),
      inJson(",\"streamHeader\":\"Info\"", ""),
      // A report's record without them, and an input never opened with them.
      json.substr(0, stream) + "}",
      missing.substr(0, missing.size() - 2) + json.substr(stream, json.size() - 1 - stream),
  };
  for (const std::string& line : jsonCases) EXPECT_FALSE(ReadJsonRecord(line, back)) << line;

  const std::size_t streamHeader = FieldAt("streamHeader"), bitrateMode = FieldAt("bitrateMode"),
                    durationExact = FieldAt("durationExact"),
                    streamProblems = FieldAt("streamProblems"), scan = FieldAt("scan"),
                    streamVersion = FieldAt("streamVersion");
  std::string noStreamCells = csv;
  for (std::size_t k = streamHeader; k < kFieldCount; ++k) {
    noStreamCells = WithCell(noStreamCells, k, "");
  }
  const std::string csvCases[] = {
      WithCell(csv, streamProblems, "truncated leadingJunk"),
      WithCell(csv, streamProblems, "leadingJunk leadingJunk truncated"),
      WithCell(csv, streamProblems, "leadingJunk truncated cutShort"),
      WithCell(csv, streamProblems, "\"leadingJunk truncated\""),
      WithCell(csv, streamProblems, "\"\""),
      WithCell(csv, streamProblems, "leadingJunk truncated "),
      WithCell(csv, streamProblems, " leadingJunk truncated"),
      WithCell(csv, streamProblems, "leadingJunk  truncated"),
      WithCell(csv, streamProblems, "leadingJunk\ttruncated"),
      WithCell(csv, streamVersion, "1.0"),
      WithCell(csv, scan, "Full"),
      WithCell(csv, scan, "\"full\""),
      WithCell(csv, scan, "full "),
      WithCell(csv, scan, "full headers"),
      WithCell(csv, scan, "true"),
      // The stream's cells in part: those every stream has, empty.
      WithCell(csv, bitrateMode, ""),
      WithCell(csv, durationExact, ""),
      WithCell(csv, scan, ""),
      // A report's row without them, and an input never opened with one.
      noStreamCells,
      WithCell(IndexLine(IndexFormat::kCsv,
                         Failure("gone.mp3", "Error: Cannot open file 'gone.mp3'", false)),
               streamProblems, "noStream"),
  };
  for (const std::string& row : csvCases) EXPECT_FALSE(ReadCsvRecord(row, back)) << row;
}

// The player's tag fields as the writer writes them, and nothing else: the
// versions each once and in order, text that is UTF-8 and not empty, of
// the reader's length at most, a boolean cover art, all of them or none.
TEST(BatchIndex, PlayerTagFieldsReadOnlyAsWritten) {
  const IndexRecord base = Record();
  const std::string json = IndexLine(IndexFormat::kJsonLines, base);
  const std::string csv = IndexLine(IndexFormat::kCsv, base);
  IndexRecord back;
  ASSERT_TRUE(ReadJsonRecord(std::string_view(json).substr(0, json.size() - 1), back));
  EXPECT_EQ(back.tags.title, base.tags.title);
  EXPECT_EQ(back.tags.comment, base.tags.comment);
  EXPECT_EQ(back.tags.versions, base.tags.versions);
  EXPECT_TRUE(back.tags.examined && back.tags.coverArt);
  ASSERT_TRUE(ReadCsvRecord(csv, back));
  EXPECT_EQ(back.tags.genre, "Rock; Pop");

  // The longest text the reader gives reads back; one byte more does not.
  IndexRecord longest = Record();
  longest.tags.album = std::string(tolvanex::kPlayerTagTextSize - 1, 'a');
  for (const IndexFormat format : {IndexFormat::kJsonLines, IndexFormat::kCsv}) {
    bool read = false;
    const std::string line = IndexLine(format, longest);
    EXPECT_EQ(Again(format, line, read), line);
    EXPECT_TRUE(read);
    longest.tags.album += 'a';
    Again(format, IndexLine(format, longest), read);
    EXPECT_FALSE(read);
    longest.tags.album.pop_back();
  }

  const auto inJson = [&json](const std::string& from, const std::string& to) {
    std::string line = json.substr(0, json.size() - 1);
    const std::size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
  };
  const std::string versions = "\"tagVersions\":[\"ID3v2.3\",\"ID3v1.1\"]";
  const std::string jsonCases[] = {
      inJson(versions, "\"tagVersions\":[\"ID3v1.1\",\"ID3v2.3\"]"),
      inJson(versions, "\"tagVersions\":[\"ID3v2.3\",\"ID3v2.3\"]"),
      inJson(versions, "\"tagVersions\":[\"ID3v2.5\"]"),
      inJson(versions, "\"tagVersions\":[\"id3v2.3\"]"),
      inJson(versions, "\"tagVersions\":\"ID3v2.3\""),
      inJson(versions, "\"tagVersions\":null"),
      inJson("\"coverArt\":true", "\"coverArt\":1"),
      inJson("\"coverArt\":true", "\"coverArt\":null"),
      inJson("\"playerAlbum\":null", "\"playerAlbum\":\"\""),
      inJson("\"playerAlbum\":null", "\"playerAlbum\":\"a\\u0000b\""),
      inJson("\"playerAlbum\":null", "\"playerAlbum\":17"),
      inJson("\"playerYear\":\"1999\"", "\"playerYear\":1999"),
      // The tag fields in part.
      inJson(",\"playerDisc\":null", ""),
      inJson("," + versions, ""),
  };
  for (const std::string& line : jsonCases) EXPECT_FALSE(ReadJsonRecord(line, back)) << line;
  const std::size_t album = FieldAt("playerAlbum"), coverArt = FieldAt("coverArt"),
                    tagVersions = FieldAt("tagVersions");
  const std::string csvCases[] = {
      WithCell(csv, tagVersions, "ID3v1.1 ID3v2.3"),
      WithCell(csv, tagVersions, "ID3v2.3  ID3v1.1"),
      WithCell(csv, tagVersions, "\"ID3v2.3 ID3v1.1\""),
      WithCell(csv, tagVersions, "ID3v2.4 appended"),
      WithCell(csv, coverArt, ""),
      WithCell(csv, coverArt, "yes"),
      WithCell(csv, album, "\"\""),
      WithCell(csv, album, "Gr\xfc\xdf"),
  };
  for (const std::string& row : csvCases) EXPECT_FALSE(ReadCsvRecord(row, back)) << row;
}

// Records and CSV headers of the older formats, before the stream's fields,
// before its scan and before the player's tag fields, are told apart from those of this one and
// from damage; none of their records is read.
TEST(BatchIndex, OlderFormatsAreToldApart) {
  const auto without = [](std::string line, const std::string& from, const std::string& to) {
    const std::size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? line : line.erase(at, line.find(to, at) - at);
  };
  std::string header = IndexHeader(IndexFormat::kCsv);
  header.resize(header.size() - 2);
  EXPECT_FALSE(IsOlderIndexHeader(IndexFormat::kCsv, header));
  EXPECT_FALSE(
      IsOlderIndexHeader(IndexFormat::kCsv, without(header, ",scan", ",streamSampleRate")));
  EXPECT_FALSE(IsOlderIndexHeader(IndexFormat::kCsv, without(header, ",scan", ",streamVersion")));
  EXPECT_FALSE(IsOlderIndexHeader(IndexFormat::kJsonLines, header));
  // Before the player's tag fields, in each of the three.
  const std::string noPlayer = without(header, ",playerTitle", ",sampleRate");
  EXPECT_TRUE(IsOlderIndexHeader(IndexFormat::kCsv, noPlayer));
  EXPECT_TRUE(
      IsOlderIndexHeader(IndexFormat::kCsv, without(noPlayer, ",scan", ",streamSampleRate")));
  EXPECT_TRUE(
      IsOlderIndexHeader(IndexFormat::kCsv, noPlayer.substr(0, noPlayer.find(",streamProblems"))));
  EXPECT_FALSE(IsOlderIndexHeader(IndexFormat::kCsv, without(header, ",playerTitle", ",coverArt")));

  std::string json = IndexLine(IndexFormat::kJsonLines, Record());
  json.pop_back();
  const std::string noPlayerJson = without(json, ",\"playerTitle\":", ",\"sampleRate\":");
  const std::string previous = without(noPlayerJson, ",\"scan\":", ",\"streamSampleRate\":");
  const std::string first = noPlayerJson.substr(0, noPlayerJson.find(",\"streamProblems\":")) + "}";
  std::string failed =
      IndexLine(IndexFormat::kJsonLines,
                Failure("x.mp3", "Error: Could not read MP3 file or invalid format", true));
  failed.pop_back();
  IndexRecord back;
  for (const std::string& line : {noPlayerJson, previous, first,
                                  without(failed, ",\"playerTitle\":", ",\"streamHeader\":")}) {
    EXPECT_TRUE(IsOlderIndexRecord(IndexFormat::kJsonLines, line)) << line;
    EXPECT_FALSE(ReadJsonRecord(line, back)) << line;
  }
  EXPECT_FALSE(IsOlderIndexRecord(IndexFormat::kJsonLines, json));
  EXPECT_FALSE(IsOlderIndexRecord(IndexFormat::kJsonLines, json.substr(0, json.size() / 2)));
}

// The longest record a real library can make fits the longest line an
// index may hold: a failure whose input, report and error hold the longest
// path the system opens (4,096 bytes on Linux; 32,767 UTF-16 units on
// Windows), each byte or unit written as a six-byte escape.
TEST(BatchIndex, TheLongestRecordFitsTheLongestLine) {
  std::string path;
  for (std::size_t k = 0; k < (kPathsAreUtf16 ? 32767u : 4096u); ++k) {
    path += kPathsAreUtf16 ? "\xed\xa0\x80" : "\xff";  // a lone surrogate; a byte not UTF-8
  }
  IndexRecord failure = Failure(path.c_str(), "", true);
  failure.report = path;
  failure.error = "Error: Cannot open file '" + path + "': File name too long";
  const std::string line = IndexLine(IndexFormat::kJsonLines, failure);
  EXPECT_GT(line.size(), path.size() * (kPathsAreUtf16 ? 2 : 6) * 3);
  EXPECT_LT(line.size(), kMostLineBytes);
  EXPECT_LT(IndexLine(IndexFormat::kCsv, failure).size(), kMostLineBytes);
}

}  // namespace
}  // namespace tolvanex_cli

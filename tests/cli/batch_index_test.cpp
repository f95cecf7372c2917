// The batch index's records: text fields escaped as JSON and as RFC 4180
// CSV, tag bytes as UTF-8, figures written so that they read back exactly.
#include "batch_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tolvanex_cli {
namespace {

// Both rates fall to 0 when the duration is 0, so no division by zero reaches the index. For the
// sample record, 83400 * 8 / (5.198367... * 1000) gives 128.34798994974872 kbps. Keep the grouping
// of the operations: the expected lines hold every digit, and another order can round the last one
// differently.
void Rates(tolvanex::SampledFigures& a) {
  const double size = static_cast<double>(a.fileSize);
  a.fileBitrateKbps = a.durationSeconds > 0 ? size * 8.0 / (a.durationSeconds * 1000.0) : 0;
  a.dataRateKBps = a.durationSeconds > 0 ? size * (1.0 / 1024.0) / a.durationSeconds : 0;
}

// The figures of a report, its two rates as the report computes them.
tolvanex::SampledFigures Record() {
  tolvanex::SampledFigures a;
  // Clearing the whole struct makes every text field an empty string and every flag false, so a
  // test sets only what it wants to see in the record.
  std::memset(&a, 0, sizeof a);
  a.fileSize = 83400;
  a.totalFrames = 199;
  a.totalSamples = 199 * 1152;
  // 199 frames of 1152 samples make 229248 samples, which at 44100 Hz last 5.198367346938776
  // seconds.
  a.durationSeconds = 199.0 * 1152.0 / 44100.0;
  a.averageBitrate = a.minBitrate = a.maxBitrate = 128;
  a.sampleRate = 44100;
  a.channels = 2;
  a.hasId3v2 = true;
  std::strcpy(a.year, "1999");
  std::strcpy(a.genre, "17");
  // Comes last because it reads the file size and the duration set above.
  Rates(a);
  return a;
}

// The record only points at the figures, and the line is built within the same expression, so the
// pointer is never held after the caller's figures are gone.
std::string Line(IndexFormat format, const tolvanex::SampledFigures& a,
                 const char* input = "in.mp3") {
  return IndexLine(format, {input, "out/in.mp3.txt", true, "", &a});
}

TEST(BatchIndex, ATitleAsJsonAndAsCsv) {
  struct Case {
    const char* name;
    const char* title;  // the tag's bytes
    const char* json;   // the title's JSON value
    const char* csv;    // its CSV cell
  };
  // Some literals are split before a "C" because a hex escape takes in every hex digit after it:
  // \xfeC would be read as one escape too large for a char.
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
    tolvanex::SampledFigures a = Record();
    // Copies at most one byte less than the field holds; the zeros from Record() then end the
    // string.
    std::strncpy(a.title, c.title, sizeof a.title - 1);
    const std::string json = Line(IndexFormat::kJsonLines, a);
    // The fields on both sides are part of the search, so the value must match from end to end and
    // not merely contain the expected text.
    EXPECT_NE(json.find(std::string(",\"title\":") + c.json + ",\"artist\":null,"),
              std::string::npos)
        << c.name << ": " << json;
    const std::string csv = Line(IndexFormat::kCsv, a);
    // The title stands between the two ID3 flags and the empty artist and album cells, which pins
    // down its column as well as its quoting.
    EXPECT_NE(csv.find(std::string(",false,true,") + c.csv + ",,,1999,17,"), std::string::npos)
        << c.name << ": " << csv;
  }
}

TEST(BatchIndex, WholeRecordsOfAReportAndOfAFailure) {
  const tolvanex::SampledFigures a = Record();
  EXPECT_EQ(Line(IndexFormat::kJsonLines, a),
            "{\"input\":\"in.mp3\",\"report\":\"out/in.mp3.txt\",\"result\":999,\"error\":null,"
            "\"fileSize\":83400,\"id3v1\":false,\"id3v2\":true,\"title\":null,\"artist\":null,"
            "\"album\":null,\"year\":\"1999\",\"genre\":\"17\",\"sampleRate\":44100,\"channels\":2,"
            "\"averageBitrate\":128,\"minimumBitrate\":128,\"maximumBitrate\":128,\"vbr\":false,"
            "\"durationSeconds\":5.198367346938776,\"totalFrames\":199,\"totalSamples\":229248,"
            "\"fileBitrate\":128.34798994974872,\"dataRate\":15.667479241912687}\n");
  // No error is an empty cell here and null in JSON. The row ends in CR LF, the JSON line in LF
  // alone.
  EXPECT_EQ(Line(IndexFormat::kCsv, a),
            "in.mp3,out/in.mp3.txt,999,,83400,false,true,,,,1999,17,44100,2,128,128,128,false,"
            "5.198367346938776,199,229248,128.34798994974872,15.667479241912687\r\n");
  // A failure has no figures, hence the null pointer in place of their address.
  const IndexRecord failure{"a, b.mp3", "out/a, b.mp3.txt", false,
                            "Error: Cannot open file 'a, b.mp3'", nullptr};
  EXPECT_EQ(IndexLine(IndexFormat::kJsonLines, failure),
            "{\"input\":\"a, b.mp3\",\"report\":\"out/a, b.mp3.txt\",\"result\":1,"
            "\"error\":\"Error: Cannot open file 'a, b.mp3'\"}\n");
  // JSON leaves out the fields a failure lacks, but a CSV row keeps its width: 4 cells are filled
  // and 19 commas add the empty rest of the 23 columns.
  EXPECT_EQ(IndexLine(IndexFormat::kCsv, failure),
            "\"a, b.mp3\",\"out/a, b.mp3.txt\",1,\"Error: Cannot open file 'a, b.mp3'\""
            ",,,,,,,,,,,,,,,,,,,\r\n");
  EXPECT_EQ(IndexHeader(IndexFormat::kCsv),
            "input,report,result,error,fileSize,id3v1,id3v2,title,artist,album,year,genre,"
            "sampleRate,channels,averageBitrate,minimumBitrate,maximumBitrate,vbr,durationSeconds,"
            "totalFrames,totalSamples,fileBitrate,dataRate\r\n");
  EXPECT_EQ(IndexHeader(IndexFormat::kJsonLines), "");
}

// The figures are the doubles the report rounds, in their shortest exact
// form, whole numbers too with a point: one column, one type.
TEST(BatchIndex, FiguresReadBackAsTheSameDoubles) {
  tolvanex::SampledFigures a = Record();
  // 0.1 + 0.2 needs 17 digits to read back exactly, 3.0 and 100.0 would lose their point in a
  // plain shortest form, 1e-7 and 1e21 are far from 1, and 0.0 takes the zero branch of Rates().
  for (const double duration : {0.1 + 0.2, 1e-7, 123456789.125, 2.5e15, 0.0, 3.0, 100.0, 1e21}) {
    a.durationSeconds = duration;
    Rates(a);
    const std::string json = Line(IndexFormat::kJsonLines, a);
    // 18 is the length of the key with its quotes and colon, so the position is that of the
    // figure's first character.
    const std::size_t at = json.find("\"durationSeconds\":") + 18;
    const std::string text = json.substr(at, json.find(',', at) - at);
    EXPECT_EQ(std::stod(text), duration) << text;
    EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
    const std::string csv = Line(IndexFormat::kCsv, a);
    EXPECT_NE(csv.find("," + text + ","), std::string::npos) << csv;
    if (duration == 0.0) {
      EXPECT_NE(json.find("\"fileBitrate\":0.0,\"dataRate\":0.0}"), std::string::npos) << json;
    }
  }
  // The largest 64-bit count, 2^64 - 1, must come out digit for digit; a detour through a double
  // would round it to 18446744073709551616.
  a.fileSize = ~0ull;
  a.totalFrames = a.totalSamples = ~0ull;
  EXPECT_NE(Line(IndexFormat::kJsonLines, a).find("\"fileSize\":18446744073709551615,"),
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
    const tolvanex::SampledFigures a = Record();
    const std::string json = Line(IndexFormat::kJsonLines, a, c.input);
    // A reverse search limited to position 0 can match only at the start, so this asks whether the
    // line begins with the text.
    EXPECT_EQ(json.rfind(std::string("{\"input\":") + c.json + ",", 0), 0u)
        << c.name << ": " << json;
    const IndexRecord failure{c.input, "r.txt", false,
                              std::string("Error: Cannot open file '") + c.input + "'", nullptr};
    EXPECT_NE(IndexLine(IndexFormat::kJsonLines, failure).find(std::string(c.json).substr(1)),
              std::string::npos)
        << c.name << ": the path in the error";
    const std::string csv = Line(IndexFormat::kCsv, a, c.input);
    EXPECT_EQ(csv.rfind(std::string(c.csv) + ",", 0), 0u) << c.name << ": " << csv;
  }
}

TEST(BatchIndex, FormatsByNameAndByExtension) {
  EXPECT_EQ(IndexFormatOfFile("library.jsonl"), IndexFormat::kJsonLines);
  EXPECT_EQ(IndexFormatOfFile("out/LIBRARY.CSV"), IndexFormat::kCsv);
  // Only the last extension counts, so index.csv.gz is no CSV, and a bare "csv" has no extension
  // at all.
  for (const char* name : {"index.json", "index.txt", "csv", "index.csv.gz", ""}) {
    EXPECT_FALSE(IndexFormatOfFile(name).has_value()) << name;
  }
  // Here the name of the format itself is looked up, without a dot or a file name; "json" is
  // refused as .json is above.
  EXPECT_EQ(IndexFormatNamed("jsonl"), IndexFormat::kJsonLines);
  EXPECT_EQ(IndexFormatNamed("csv"), IndexFormat::kCsv);
  EXPECT_FALSE(IndexFormatNamed("json").has_value());
}

}  // namespace
}  // namespace tolvanex_cli

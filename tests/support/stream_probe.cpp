// tolvanex_stream_probe [--full-scan] FILE: analyses FILE as the library
// does, with the stream figures (those of a full scan with --full-scan),
// and prints them as one JSON object (null for an unknown figure), with the
// sampled duration beside them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/full_scan.h"
#include "analysis/stream_analysis.h"
#include "mp3_fixture.h"
#include "tolvanex/report_call.h"

namespace {

// Writes no comma before the name, unlike PrintNumber and PrintReal; callers put ", " ahead of it
// except for the object's first member.
void PrintString(const char* name, const char* text) {
  std::printf("\"%s\": ", name);
  if (text == nullptr) {
    std::fputs("null", stdout);
    return;
  }
  std::putchar('"');
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      std::printf("\\%c", c);
    } else if (c < 0x20) {
      std::printf("\\u%04x", c);
    } else {
      std::putchar(c);
    }
  }
  std::putchar('"');
}

void PrintNumber(const char* name, bool known, unsigned long long value) {
  if (known) {
    std::printf(", \"%s\": %llu", name, value);
  } else {
    std::printf(", \"%s\": null", name);
  }
}

void PrintReal(const char* name, bool known, double value) {
  if (known) {
    // 17 significant digits are enough to read back the same double.
    std::printf(", \"%s\": %.17g", name, value);
  } else {
    std::printf(", \"%s\": null", name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The option counts only with a file after it: "--full-scan" alone makes argc 2 and is taken as
  // the file name.
  const bool fullScan = argc == 3 && std::strcmp(argv[1], "--full-scan") == 0;
  if (argc != 2 && !fullScan) {
    std::fputs("usage: tolvanex_stream_probe [--full-scan] FILE\n", stderr);
    return 2;
  }
  const char* file = argv[argc - 1];
  tolvanex::Mp3Analysis analysis{};
  tolvanex::StreamFigures s{};
#if defined(_WIN32)
  const fixture::PathString name = fixture::PathText(file);
  const bool ok = tolvanex::AnalyzeMp3File(name.c_str(), file, analysis, &s);
#else
  const bool ok = tolvanex::AnalyzeMp3File(file, file, analysis, &s);
#endif
  // Runs even when the analysis failed, and updates s in place, so the stream figures below are
  // then those of the scan, while ok and the sampled duration stay from the analysis. The whole
  // file is held in memory; one that cannot be opened gives an empty vector.
  if (fullScan) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    tolvanex::FullScanStream(tolvanex::MemorySource(bytes.data(), bytes.size()), s);
  }
  // Without a first frame the dependent figures are printed as null, so that a zero left from the
  // initialisation is not taken for a measurement.
  const bool f = s.hasFirstFrame;
  std::putchar('{');
  PrintString("file", file);
  std::printf(", \"analysisOk\": %s", ok ? "true" : "false");
  PrintReal("sampledDurationSeconds", ok, analysis.durationSeconds);
  std::printf(", \"firstFrame\": %s", f ? "true" : "false");
  PrintNumber("firstFrameOffset", f, s.firstFrameOffset);
  PrintNumber("firstFrameLength", f, s.firstFrameLength);
  std::fputs(", ", stdout);
  // Codes other than 10 and 20 are printed as "2.5".
  PrintString("version", !f                    ? nullptr
                         : s.versionCode == 10 ? "1"
                         : s.versionCode == 20 ? "2"
                                               : "2.5");
  PrintNumber("layer", f, static_cast<unsigned long long>(s.layer));
  PrintNumber("sampleRate", f, static_cast<unsigned long long>(s.sampleRate));
  PrintNumber("channels", f, static_cast<unsigned long long>(s.channels));
  PrintNumber("bitrateKbps", f, static_cast<unsigned long long>(s.bitrateKbps));
  std::fputs(", ", stdout);
  PrintString("vbrHeader", tolvanex::VbrHeaderName(s.vbrHeader));
  PrintNumber("headerFrames", s.hasHeaderFrames, s.headerFrames);
  PrintNumber("headerBytes", s.hasHeaderBytes, s.headerBytes);
  std::fputs(", ", stdout);
  // The four encoder figures stand or fall with the LAME tag, apart from whether a first frame was
  // found.
  PrintString("encoder", s.hasLameTag ? s.encoder : nullptr);
  PrintNumber("lameMethod", s.hasLameTag, s.lameMethod);
  PrintNumber("encoderDelay", s.hasLameTag, s.encoderDelay);
  PrintNumber("encoderPadding", s.hasLameTag, s.encoderPadding);
  PrintNumber("streamFrames", f, s.streamFrames);
  PrintNumber("streamSamples", f, s.streamSamples);
  PrintReal("streamDurationSeconds", f, s.streamDurationSeconds);
  PrintReal("streamBitrate", f, s.streamBitrate);
  std::fputs(", ", stdout);
  PrintString("bitrateMode", f ? tolvanex::BitrateModeName(s.bitrateMode) : nullptr);
  std::printf(", \"durationExact\": %s", s.durationExact ? "true" : "false");
  std::printf(", \"fullScan\": %s", s.fullScan ? "true" : "false");
  std::printf(", \"parts\": %u, \"streamProblems\": [", s.parts);
  // Empty until one name has been printed, so two set bits give "a", "b" and none gives [].
  const char* comma = "";
  for (const tolvanex::StreamProblemName& name : tolvanex::kStreamProblemNames) {
    if ((s.problems & name.bit) == 0) continue;
    std::printf("%s\"%s\"", comma, name.word);
    comma = ", ";
  }
  std::puts("]}");
  // A failed analysis also exits with 0; callers read analysisOk for the outcome, and 2 is kept
  // for wrong usage.
  return 0;
}

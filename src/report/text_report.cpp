/*
 * Lays out an analysis as labelled lines of plain text in a caller's buffer, then hands the text
 * to the platform's file writers. FormatReport sends each piece through a ReportText, which
 * appends it and cuts at kReportCapacity. WriteReport and WriteReportFile both format into a
 * buffer on their own stack and differ only in the writer they call. The text has no terminating
 * zero, so the returned length must travel with it.
 */
#include "report/text_report.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text_file.h"

namespace tolvanex {
namespace {

constexpr std::string_view kBanner =
    "================================================================================\n";

// Appends to a fixed buffer; the capacity covers the largest possible report.
struct ReportText {
  char* data;
  std::size_t size;

  void Put(std::string_view text) {
    // `size` never passes kReportCapacity, so the subtraction cannot wrap. With 3070 of 3072 bytes
    // used, a 5-byte text is cut to 2, and later calls copy nothing.
    const std::size_t n =
        text.size() < kReportCapacity - size ? text.size() : kReportCapacity - size;
    std::memcpy(data + size, text.data(), n);
    size += n;
  }
  template <typename Integer>
  void PutInteger(Integer value) {
    // Enough for a 64-bit integer, which takes at most 20 characters with its sign.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    Put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }
  // Like printf's "%.Nf", but never with the locale's decimal separator.
  void PutFixed(double value, int decimals) {
    // Fixed notation writes out every digit: the largest double has 309 before the point, so with
    // a sign, the point and 4 decimals it takes 315.
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    Put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }
  // Like printf's "%02d".
  void PutTwoDigits(std::int64_t value) {
    // 7 becomes "07"; 123 and negative values are printed as they are.
    if (value >= 0 && value < 10) Put("0");
    PutInteger(value);
  }
};

template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  // The search stops at the array's end, so a field filled to its last byte without a terminator
  // is still read within bounds.
  return std::string_view(field, strnlen(field, N));
}

template <std::size_t N>
std::string_view TagOrNotSet(const char (&field)[N]) {
  return field[0] == '\0' ? std::string_view("[Not Set]") : FieldText(field);
}

std::string_view YesNo(std::uint8_t flag) { return flag != 0 ? "Yes" : "No"; }

}  // namespace

// A zero duration has no rate; the report prints 0.00 rather than divide by zero.
double FileBitrateKbps(const Mp3Analysis& a) {
  const double duration = a.durationSeconds;
  // Here a kilobit is 1000 bits: 4,800,000 bytes over 200 s give 38,400,000 / 200,000 = 192. A
  // negative or NaN duration fails the comparison too and gives 0.
  return duration > 0.0 ? static_cast<double>(a.fileSize) * 8.0 / (duration * 1000.0) : 0.0;
}

double DataRateKBps(const Mp3Analysis& a) {
  const double duration = a.durationSeconds;
  // Here a kilobyte is 1024 bytes: 4,800,000 bytes over 200 s give 4687.5 / 200 = 23.4375, printed
  // as 23.44.
  return duration > 0.0 ? static_cast<double>(a.fileSize) * (1.0 / 1024.0) / duration : 0.0;
}

std::size_t FormatReport(const Mp3Analysis& a, char* out) {
  ReportText r{out, 0};
  const double fileSize = static_cast<double>(a.fileSize);
  const double duration = a.durationSeconds;

  r.Put(kBanner);
  r.Put("                          MP3 FILE ANALYSIS REPORT\n");
  r.Put(kBanner);
  r.Put("Source File:                    ");
  r.Put(FieldText(a.sourcePath));
  r.Put("\n\nFILE INFORMATION\n----------------\n");
  r.Put("File Size:                      ");
  r.PutInteger(a.fileSize);
  r.Put(" bytes (");
  // A megabyte is 1024 * 1024 bytes here, so 4,800,000 bytes print as 4.58.
  r.PutFixed(fileSize * (1.0 / 1048576.0), 2);
  r.Put(" MB)\n\nMETADATA (ID3 TAGS)\n-------------------\n");
  r.Put("ID3v1 Tag Present:              ");
  r.Put(YesNo(a.hasId3v1));
  r.Put("\nID3v2 Tag Present:              ");
  r.Put(YesNo(a.hasId3v2));
  r.Put("\n\nTitle:                          ");
  r.Put(TagOrNotSet(a.title));
  r.Put("\nArtist:                         ");
  r.Put(TagOrNotSet(a.artist));
  r.Put("\nAlbum:                          ");
  r.Put(TagOrNotSet(a.album));
  r.Put("\nYear:                           ");
  r.Put(TagOrNotSet(a.year));
  r.Put("\nGenre:                          ");
  r.Put(TagOrNotSet(a.genre));
  r.Put("\n\nAUDIO PROPERTIES\n----------------\n");
  r.Put("Sample Rate:                    ");
  r.PutInteger(a.sampleRate);
  r.Put(" Hz\nChannels:                       ");
  r.PutInteger(a.channels);
  r.Put(a.channels == 1 ? " (Mono)\n" : " (Stereo)\n");
  r.Put("Average Bitrate:                ");
  r.PutInteger(a.averageBitrate);
  r.Put(" kbps\nMinimum Bitrate:                ");
  r.PutInteger(a.minBitrate);
  r.Put(" kbps\nMaximum Bitrate:                ");
  r.PutInteger(a.maxBitrate);
  r.Put(" kbps\nBitrate Type:                   ");
  r.Put(a.isVbr != 0 ? "Variable (VBR)" : "Constant (CBR)");
  r.Put("\n\nDURATION INFORMATION\n--------------------\n");

  // The casts drop fractions instead of rounding, so no part can show 60. For 3725.9 s: 1 hour
  // leaves 125.9, 2 minutes leave 5.9, and the line reads "01:02:05 (3725.90 seconds)". Hours are
  // not wrapped at 24.
  const auto hours = static_cast<std::int64_t>(duration / 3600.0);
  const double afterHours = duration - static_cast<double>(hours) * 3600.0;
  const auto minutes = static_cast<std::int64_t>(afterHours / 60.0);
  const auto seconds = static_cast<std::int64_t>(afterHours - static_cast<double>(minutes) * 60.0);
  r.Put("Total Duration:                 ");
  r.PutTwoDigits(hours);
  r.Put(":");
  r.PutTwoDigits(minutes);
  r.Put(":");
  r.PutTwoDigits(seconds);
  r.Put(" (");
  r.PutFixed(duration, 2);
  r.Put(" seconds)\nTotal Frames:                   ");
  r.PutInteger(a.totalFrames);
  r.Put(" frames\nTotal Samples:                  ");
  r.PutInteger(a.totalSamples);
  r.Put(" samples\nSamples Per Frame:              1152 samples (typical MPEG)\n");
  r.Put("\nCALCULATED STATISTICS\n---------------------\n");
  r.Put("Approximate File Bitrate:       ");
  r.PutFixed(FileBitrateKbps(a), 2);
  r.Put(" kbps\nApproximate Data Rate:          ");
  r.PutFixed(DataRateKBps(a), 2);
  r.Put(" KB/s\n");
  // Without a positive sample rate the whole line is left out, which also avoids dividing by zero.
  if (a.sampleRate > 0) {
    r.Put("Time per Frame:                 ");
    r.PutFixed(static_cast<double>(kSamplesPerFrame) / static_cast<double>(a.sampleRate), 4);
    r.Put(" seconds\n");
  }
  r.Put("\n");
  r.Put(kBanner);
  // ReportLastLines repeats this line and the banner after it; change both together.
  r.Put("END OF REPORT\n");
  r.Put(kBanner);
  return r.size;
}

std::string_view ReportLastLines() {
  // Built once, on the first call, and kept until the program ends, so the returned view stays
  // valid between calls.
  static const std::string lines = std::string("END OF REPORT\n").append(kBanner);
  return lines;
}

bool WriteReport(const FileNameChar* reportName, const Mp3Analysis& analysis,
                 const FileIdentity& input) {
  // The text is complete in memory before the writer opens a file, so formatting needs no file
  // clean-up.
  char text[kReportCapacity];
  const std::size_t length = FormatReport(analysis, text);
  return WriteTextFile(reportName, text, length, input);
}

WriteStatus WriteReportFile(std::intptr_t folder, const FileNameChar* reportName,
                            const Mp3Analysis& analysis, const FileIdentity& input) {
  char text[kReportCapacity];
  const std::size_t length = FormatReport(analysis, text);
  return WriteNewTextFile(folder, reportName, text, length, input);
}

}  // namespace tolvanex

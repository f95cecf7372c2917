// The plain-text report of one analysed file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/mp3_analysis.h"
#include "platform/file_identity.h"
#include "platform/file_name.h"
#include "platform/text_file.h"

namespace tolvanex {

// Room for the longest report: fixed text, a 255-byte path, full tag fields
// and the widest figures any file gives (under 2400 bytes in all). The text
// is built on the caller's stack; a record no file can give (a duration of
// 1e-290 s, say) has its report cut at this size, never written past it.
inline constexpr std::size_t kReportCapacity = 3072;

// The report's two calculated rates, before they are rounded to two
// decimals: the file bit rate in kbps and the data rate in KB/s; 0 for a
// zero duration.
double FileBitrateKbps(const Mp3Analysis& analysis);
double DataRateKBps(const Mp3Analysis& analysis);

// Writes the report text into `out` (at least kReportCapacity bytes) and
// returns its length. Reads only `analysis`; independent of the C locale.
std::size_t FormatReport(const Mp3Analysis& analysis, char* out);

// The last lines of every report FormatReport writes, with "\n" line ends.
std::string_view ReportLastLines();

// Creates or truncates the file `reportName` and writes the report to it in
// text mode. Returns false when the file cannot be opened, is the input that
// `input` identifies (by any name; it is left untouched), a write fails or
// closing it fails.
bool WriteReport(const FileNameChar* reportName, const Mp3Analysis& analysis,
                 const FileIdentity& input);

// The same report written as WriteNewTextFile writes: in the open folder
// `folder` or at a whole path, never through a link, never over `input`, and
// removed again when a write fails.
WriteStatus WriteReportFile(std::intptr_t folder, const FileNameChar* reportName,
                            const Mp3Analysis& analysis, const FileIdentity& input);

}  // namespace tolvanex

// One input as the index tells it: data only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tolvanex/report_call.h"

namespace tolvanex_cli {

// The stream's bit-rate modes as the library words them; the last where no
// header says.
inline constexpr std::array<const char*, 4> kBitrateModes{"CBR", "ABR", "VBR", "unknown"};

// A stream's problems as their words, in their order, a space between;
// empty for none. Bits without a word are left out.
std::string_view StreamProblemWords(std::uint32_t problems);

struct IndexRecord {
  std::string input;                  // the path's bytes as shown (WTF-8 on Windows)
  std::optional<std::string> report;  // its report's path; none in an index-only run
  bool ok = false;                    // result 999; otherwise 1
  std::string error;                  // for result 1: the failure line, and why
  bool examined = false;              // the input could be opened: its size and time are known
  std::uint64_t fileSize = 0;
  std::int64_t modifiedSeconds = 0;  // since 1970-01-01 UTC
  std::uint32_t modifiedNanoseconds = 0;
  tolvanex::SampledFigures figures{};  // for result 999: the report's figures
  tolvanex::EncoderFigures stream{};   // once opened: the stream's
  tolvanex::PlayerTagFigures tags{};   // once opened: the tags as a player shows them
};

}  // namespace tolvanex_cli

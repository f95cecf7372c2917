// Times as RFC 3339 UTC with nanoseconds: 2026-12-21T20:11:05.123456789Z.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvanex_cli {

// `seconds` since 1970-01-01 UTC and `nanoseconds` after them; a year
// outside four digits takes as many as it needs, with a sign before year 0.
void AppendRfc3339(std::string& out, std::int64_t seconds, std::uint32_t nanoseconds);
std::string Rfc3339(std::int64_t seconds, std::uint32_t nanoseconds);

// The time in `text` when it is exactly what AppendRfc3339 writes for it
// (four-digit years only); false, with the outputs not to be used, for
// anything else.
bool ReadRfc3339(std::string_view text, std::int64_t& seconds, std::uint32_t& nanoseconds);

}  // namespace tolvanex_cli

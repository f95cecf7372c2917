// The player tag reader over an arbitrary file image: every field valid
// UTF-8 and zero-terminated inside its buffer, only known tag versions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "tags/player_tags.h"

namespace {

// Valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(const char* text, std::size_t n) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = p[i];
    std::size_t more = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= more; ++k) {
      if (i + k >= n || p[i + k] < low || p[i + k] > high) return false;
      low = 0x80;
      high = 0xBF;
    }
    i += more + 1;
  }
  return true;
}

void CheckText(const char* text) {
  const std::size_t n = strnlen(text, tolvanex::kPlayerTextSize);
  if (n == tolvanex::kPlayerTextSize || !IsUtf8(text, n)) std::abort();
}

// The record is too big for the fuzzer's stack frame: one for the run.
tolvanex::PlayerTags tags;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvanex;
  if (!ReadPlayerTags(MemorySource(data, size), tags)) return 0;
  for (const char* text : {tags.title, tags.artist, tags.album, tags.albumArtist, tags.year,
                           tags.track, tags.disc, tags.genre, tags.comment}) {
    CheckText(text);
  }
  std::uint32_t known = 0;
  for (const PlayerTagVersionWord& w : kPlayerTagVersionWords) known |= w.bit;
  if ((tags.tagVersions & ~known) != 0) std::abort();
  return 0;
}

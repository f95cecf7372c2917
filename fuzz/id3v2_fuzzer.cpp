// The ID3v2 stage: the frame search over arbitrary tag data, and the whole
// stage over an arbitrary file start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tags/id3v2.h"

namespace {

struct Fields {
  char title[tolvanex::kTagTextSize];
  char artist[tolvanex::kTagTextSize];
  char album[tolvanex::kTagTextSize];
  char year[tolvanex::kYearSize];
};

// Tag text never fills its field: the terminator stays inside.
void CheckTerminated(const Fields& f) {
  if (f.title[127] != 0 || f.artist[127] != 0 || f.album[127] != 0 || f.year[4] != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvanex;
  Fields f{};
  if (size <= kMaxId3v2TagSize) {
    CopyId3v2TextFrames(data, static_cast<std::uint32_t>(size), {f.title, f.artist, f.album, f.year});
    CheckTerminated(f);
  }
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  Fields g{};
  Id3v2Header header{};
  const bool taken = ReadId3v2Tag(file, header, {g.title, g.artist, g.album, g.year});
  long position = std::ftell(file);
  std::fclose(file);
  CheckTerminated(g);
  if (taken && (header.tagSize > kMaxId3v2TagSize || position != static_cast<long>(10 + header.tagSize))) {
    std::abort();
  }
  if (!taken && (g.title[0] != 0 || g.artist[0] != 0 || g.album[0] != 0 || g.year[0] != 0)) std::abort();
  return 0;
}

// The ID3v2 stage: the frame search over arbitrary tag data, and the whole
// stage over an arbitrary file start.
#include <cstdint>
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
    CopyId3v2TextFrames(data, static_cast<std::uint32_t>(size),
                        {f.title, f.artist, f.album, f.year});
    CheckTerminated(f);
  }
  Fields g{};
  Id3v2Header header{};
  const bool taken =
      ReadId3v2Tag(MemorySource(data, size), header, {g.title, g.artist, g.album, g.year});
  CheckTerminated(g);
  // A taken tag lies wholly inside the input.
  if (taken && (header.tagSize > kMaxId3v2TagSize || 10 + std::uint64_t{header.tagSize} > size)) {
    std::abort();
  }
  if (!taken && (g.title[0] != 0 || g.artist[0] != 0 || g.album[0] != 0 || g.year[0] != 0))
    std::abort();
  return 0;
}

#include "tags/id3v1.h"

#include <charconv>
#include <cstring>

#include "tags/tag_bytes.h"

namespace tolvanex {
namespace {

template <std::size_t N>
void CopyField(char (&dest)[N], const std::uint8_t* raw, std::size_t offset) {
  // Widths are 30 (4 for the year); the last byte of each field is its terminator.
  CopyTagText(dest, raw + offset, N - 1, N - 1);
  dest[N - 1] = '\0';
}

template <std::size_t N>
void FillIfEmpty(char (&field)[N], const char* text) {
  if (field[0] != '\0') return;
  const std::size_t length = strnlen(text, N - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

}  // namespace

bool ReadId3v1Tag(const ByteSource& source, Id3v1Tag& tag) {
  std::uint8_t raw[kId3v1TagSize];
  if (source.size < kId3v1TagSize ||
      !ReadAt(source, source.size - kId3v1TagSize, raw, sizeof raw) ||
      std::memcmp(raw, "TAG", 3) != 0) {
    return false;
  }
  CopyField(tag.title, raw, 3);
  CopyField(tag.artist, raw, 33);
  CopyField(tag.album, raw, 63);
  CopyField(tag.year, raw, 93);
  CopyField(tag.comment, raw, 97);
  tag.genre = raw[127];
  return true;
}

void MergeId3v1Fields(const Id3v1Tag& tag, Mp3Analysis& analysis) {
  FillIfEmpty(analysis.title, tag.title);
  FillIfEmpty(analysis.artist, tag.artist);
  FillIfEmpty(analysis.album, tag.album);
  FillIfEmpty(analysis.year, tag.year);
  if (analysis.genre[0] == '\0') {
    const auto end = std::to_chars(analysis.genre, analysis.genre + kGenreSize - 1, tag.genre).ptr;
    *end = '\0';
  }
}

}  // namespace tolvanex

#include "tags/id3v1.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "tags/tag_bytes.h"

namespace tolvanex {
namespace {

// The tag's text fields: where each lies in the 128 bytes, its width, where
// it goes in the decoded tag and the record field it fills (none for the
// comment, which is read but not used).
struct TextField {
  std::size_t offset;
  std::size_t width;
  std::size_t inTag;  // offsetof in Id3v1Tag
  char* (*record)(Mp3Analysis&);
};

constexpr std::array<TextField, 5> kTextFields{{
    {3, 30, offsetof(Id3v1Tag, title), [](Mp3Analysis& a) { return a.title; }},
    {33, 30, offsetof(Id3v1Tag, artist), [](Mp3Analysis& a) { return a.artist; }},
    {63, 30, offsetof(Id3v1Tag, album), [](Mp3Analysis& a) { return a.album; }},
    {93, 4, offsetof(Id3v1Tag, year), [](Mp3Analysis& a) { return a.year; }},
    {97, 30, offsetof(Id3v1Tag, comment), nullptr},
}};
constexpr std::size_t kGenreOffset = 127;

// Each tag field holds its width and a terminator, and fits its record field.
static_assert(sizeof(Id3v1Tag::title) == 31 && sizeof(Id3v1Tag::year) == 5 &&
              sizeof(Id3v1Tag::comment) == 31);
static_assert(sizeof(Mp3Analysis::title) > 30 && sizeof(Mp3Analysis::year) > 4);

}  // namespace

bool ReadId3v1Tag(const ByteSource& source, Id3v1Tag& tag) {
  std::uint8_t raw[kId3v1TagSize];
  if (source.size < kId3v1TagSize ||
      !ReadAt(source, source.size - kId3v1TagSize, raw, sizeof raw) ||
      std::memcmp(raw, "TAG", 3) != 0) {
    return false;
  }
  for (const TextField& field : kTextFields) {
    char* text = reinterpret_cast<char*>(&tag) + field.inTag;
    CopyTagText(text, raw + field.offset, field.width, field.width);
    text[field.width] = '\0';
  }
  tag.genre = raw[kGenreOffset];
  return true;
}

void MergeId3v1Fields(const Id3v1Tag& tag, Mp3Analysis& analysis) {
  for (const TextField& field : kTextFields) {
    if (field.record == nullptr) continue;
    char* into = field.record(analysis);
    if (into[0] != '\0') continue;
    const char* text = reinterpret_cast<const char*>(&tag) + field.inTag;
    const std::size_t length = strnlen(text, field.width);
    std::memcpy(into, text, length);
    into[length] = '\0';
  }
  if (analysis.genre[0] == '\0') {
    const auto end = std::to_chars(analysis.genre, analysis.genre + kGenreSize - 1, tag.genre).ptr;
    *end = '\0';
  }
}

}  // namespace tolvanex

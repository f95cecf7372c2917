/*
 * Turns the caller's UTF-16 paths into UTF-8 and takes native names as they are, both into a
 * NarrowPath. ConvertPath tries one ASCII pass first; if that stops early, it walks the path once
 * to check and measure it and again to write it. Up to 199 bytes go into the fixed buffer, longer
 * text into overLong, whose emptiness is what Fits tests.
 */
#include <cstdint>
#include <cstring>

#include "platform/path_conversion.h"

namespace tolvanex {
namespace {

constexpr bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Calls `emit` with each code point of `wide`; false at an unpaired surrogate.
template <typename Emit>
bool ForEachCodePoint(const char16_t* wide, Emit emit) {
  for (const char16_t* p = wide; *p != 0; ++p) {
    char32_t unit = *p;
    if (IsHighSurrogate(unit)) {
      // At the end of the path p[1] is the terminator, which is no low surrogate, so a lone high
      // surrogate fails here too.
      if (!IsLowSurrogate(p[1])) return false;
      // Each half carries ten bits: D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
      ++p;
    } else if (IsLowSurrogate(unit)) {
      return false;
    }
    emit(unit);
  }
  return true;
}

constexpr std::size_t Utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes no terminator and returns the position after the last byte; the caller provides the room.
// U+00E9 takes two bytes, C3 A9.
char* PutUtf8(char32_t c, char* out) {
  const auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
  switch (Utf8Length(c)) {
    case 1:
      *out++ = byte(c);
      break;
    case 2:
      *out++ = byte(0xC0 | (c >> 6));
      *out++ = byte(0x80 | (c & 0x3F));
      break;
    case 3:
      *out++ = byte(0xE0 | (c >> 12));
      *out++ = byte(0x80 | ((c >> 6) & 0x3F));
      *out++ = byte(0x80 | (c & 0x3F));
      break;
    default:
      *out++ = byte(0xF0 | (c >> 18));
      *out++ = byte(0x80 | ((c >> 12) & 0x3F));
      *out++ = byte(0x80 | ((c >> 6) & 0x3F));
      *out++ = byte(0x80 | (c & 0x3F));
      break;
  }
  return out;
}

}  // namespace

void ConvertPath(const TolvanexPathChar* wide, NarrowPath& out) {
  out.text[0] = '\0';
  out.overLong.clear();
  if (wide == nullptr) return;
  // Most paths are ASCII and fit: one pass copies them.
  std::size_t ascii = 0;
  while (ascii < kNarrowPathSize - 1 && wide[ascii] != 0 && wide[ascii] < 0x80) {
    out.text[ascii] = static_cast<char>(wide[ascii]);
    ++ascii;
  }
  // The index is at most 199 here, the last place in text, so the terminator has room.
  if (wide[ascii] == 0) {
    out.text[ascii] = '\0';
    return;
  }
  // Drops the ASCII start already copied, so that an unpaired surrogate further on leaves an empty
  // path and not a shortened one.
  out.text[0] = '\0';
  std::size_t length = 0;
  if (!ForEachCodePoint(wide, [&](char32_t c) { length += Utf8Length(c); })) return;
  char* end = out.text;
  if (length >= kNarrowPathSize) {
    out.overLong.assign(length, '\0');
    end = out.overLong.data();
  }
  ForEachCodePoint(wide, [&](char32_t c) { end = PutUtf8(c, end); });
  if (out.Fits()) *end = '\0';
}

const FileNameChar* FileNameOf(const TolvanexPathChar*, const NarrowPath& narrow) {
  return narrow.text;
}

// Unlike ConvertPath, this needs a name that is not null.
void NarrowFormOf(const FileNameChar* name, NarrowPath& out) {
  out.overLong.clear();
  const std::size_t length = std::strlen(name);
  if (length < kNarrowPathSize) {
    std::memcpy(out.text, name, length + 1);
  } else {
    out.text[0] = '\0';
    out.overLong.assign(name, length);
  }
}

}  // namespace tolvanex

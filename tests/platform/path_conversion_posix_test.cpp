/*
 * Checks ConvertPath's UTF-16 to UTF-8 conversion into a NarrowPath: by table for characters of
 * one to four bytes and for lone surrogates, then for a null pointer, then for lengths on both
 * sides of a 199-byte limit. Each conversion gets a NarrowPath of its own, so no state passes
 * between cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/path_conversion.h"

namespace tolvanex {
namespace {

TEST(ConvertPath, Utf16ToUtf8) {
  struct Case {
    std::u16string wide;
    std::string narrow;
  };
  const Case cases[] = {
      {u"", ""},
      {u"music/song.mp3", "music/song.mp3"},
      {u"caf\u00e9.mp3", "caf\xc3\xa9.mp3"},
      {u"\u65e5\u672c\u8a9e.mp3", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.mp3"},
      {u"\U0001F3B5.mp3", "\xf0\x9f\x8e\xb5.mp3"},  // a surrogate pair joined
      {u"\u07ff\u0800\uffff", "\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
      // An unpaired surrogate makes the whole path fail to convert.
      {std::u16string(u"a") + char16_t(0xD800) + u"b", ""},
      {std::u16string(u"a") + char16_t(0xDC00), ""},
      {std::u16string(u"a") + char16_t(0xD83C), ""},
  };
  for (const Case& c : cases) {
    NarrowPath out;
    ConvertPath(c.wide.c_str(), out);
    EXPECT_TRUE(out.Fits());
    EXPECT_EQ(std::string(out.Text()), c.narrow);
  }
}

TEST(ConvertPath, NullIsEmpty) {
  NarrowPath out;
  ConvertPath(nullptr, out);
  EXPECT_TRUE(out.Fits());
  EXPECT_STREQ(out.Text(), "");
}

TEST(ConvertPath, LongPathsAreKeptWholeNeverCut) {
  for (std::size_t bytes : {199u, 200u, 1000u}) {
    // Two-byte characters so that the limit falls inside one of them too.
    std::u16string wide(bytes / 2, u'\u00e9');
    // For 199, integer division gives 99 two-byte characters, 198 bytes, and the x adds the last;
    // 200 and 1000 need no x.
    if (bytes % 2 != 0) wide += u'x';
    NarrowPath out;
    ConvertPath(wide.c_str(), out);
    EXPECT_EQ(std::string(out.Text()).size(), bytes);
    EXPECT_EQ(out.Fits(), bytes <= 199) << bytes;
    // Past the limit the text field stays empty, so the whole path is found only through Text().
    if (!out.Fits()) {
      EXPECT_STREQ(out.text, "");
    }
  }
}

}  // namespace
}  // namespace tolvanex

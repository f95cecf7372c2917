/*
 * Checks that Utf8ToUtf16 returns the matching UTF-16 for well-formed input and an optional
 * without a value for malformed input.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8ToUtf16, ConvertsWellFormedText) {
  EXPECT_EQ(tolvanex_cli::Utf8ToUtf16("a.mp3"), std::u16string(u"a.mp3"));
  EXPECT_EQ(tolvanex_cli::Utf8ToUtf16("caf\xc3\xa9"), std::u16string(u"caf\u00e9"));
  EXPECT_EQ(tolvanex_cli::Utf8ToUtf16("\xe6\x97\xa5"), std::u16string(u"\u65e5"));
  EXPECT_EQ(tolvanex_cli::Utf8ToUtf16("\xf0\x9f\x8e\xb5"), std::u16string(u"\U0001F3B5"));
  EXPECT_EQ(tolvanex_cli::Utf8ToUtf16(""), std::u16string());
}

TEST(Utf8ToUtf16, RefusesMalformedText) {
  // Among these are cut-short sequences, two overlong forms of '/', the surrogate U+D800 and
  // U+110000, one past the last code point.
  for (const char* bad : {"\xff", "\xc3", "a\xe6\x97", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                          "\xf4\x90\x80\x80", "\x80", "\xc3\x28"}) {
    EXPECT_FALSE(tolvanex_cli::Utf8ToUtf16(bad).has_value()) << bad;
  }
}

}  // namespace

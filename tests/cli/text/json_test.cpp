// The one JSON string escaper, plain and safe inside an HTML <script>, and
// a path's bytes in a form that reads back as the same bytes.
#include "text/json.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvanex_cli {
namespace {

TEST(JsonString, PlainAndSafeInAPage) {
  struct Case {
    const char* text;
    const char* plain;
    const char* htmlSafe;
  };
  const Case cases[] = {
      {"a \"b\" \\ c", R"("a \"b\" \\ c")", R"("a \"b\" \\ c")"},
      {"\n\r\t\x01", R"("\n\r\t\u0001")", R"("\n\r\t\u0001")"},
      {"</script><!--&", R"("</script><!--&")", R"("\u003c/script\u003e\u003c!--\u0026")"},
      // U+2028 and U+2029, which older scripts took for line ends; U+2020 is none.
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c\xE2\x80\xA0",
       "\"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c\xE2\x80\xA0\"",
       "\"a\\u2028b\\u2029c\xE2\x80\xA0\""},
      {"\xE2\x80", "\"\xE2\x80\"", "\"\xE2\x80\""},  // cut short: as it is
      {"", "\"\"", "\"\""},
  };
  for (const Case& c : cases) {
    std::string plain;
    std::string safe;
    AppendJsonString(plain, c.text);
    AppendJsonString(safe, c.text, JsonStyle::kHtmlSafe);
    EXPECT_EQ(plain, c.plain) << c.text;
    EXPECT_EQ(safe, c.htmlSafe) << c.text;
  }
}

TEST(JsonString, PathBytesEscapedToReadBack) {
  std::string out;
  AppendJsonPath(out, "caf\xe9/\xc3\xa9\"\n.mp3", false);
  EXPECT_EQ(out, "\"caf\\udce9/\xc3\xa9\\\"\\n.mp3\"");
  out.clear();
  AppendJsonPath(out, "\xed\xa0\x80x", true);  // a Windows name's lone surrogate
  EXPECT_EQ(out, R"("\ud800x")");
  out.clear();
  AppendJsonPath(out, "\xed\xa0\x80x", false);  // on POSIX, three bytes of no encoding
  EXPECT_EQ(out, R"("\udced\udca0\udc80x")");
}

}  // namespace
}  // namespace tolvanex_cli

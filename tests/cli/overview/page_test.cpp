// The overview page: its counts, its failures, names and tags as text
// whatever bytes they hold, nothing loaded from outside the page, the
// table's rows as one JSON array, the stream problems' counts and cells, the
// tags as a player shows them (their cells, counts and genres), the charts'
// bins and the wording of an index-only run.
#include "overview/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "mp3_fixture.h"
#include "overview/columns.h"
#include "overview/row.h"

namespace tolvanex_cli {
namespace {

using namespace tolvanex;

// Deduces the field's size from the array itself, so a caller can't pass a wrong one. Text too
// long for the field is cut to N - 1 bytes: "12345" in a field of four becomes "123" and its
// terminator.
template <std::size_t N>
void Set(char (&field)[N], const char* text) {
  // Zeroing the whole field first gives the text its terminator, since the copy below writes at
  // most N - 1 bytes and none for the '\0'. It also leaves no tail of a longer text set before.
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

// Builds a record with two sets of figures that tests can tell apart: those of the report's sample
// in figures and those of the stream in stream. The examined flags of stream and tags are not
// touched here; a test that needs them sets them itself or goes through WithTags.
IndexRecord Analysed(const char* input, const char* mode = "CBR", double kbps = 128,
                     double seconds = 200) {
  IndexRecord r;
  r.input = input;
  r.report = std::string(input) + ".txt";
  r.ok = true;
  r.examined = true;
  r.figures.sampleRate = 44100;
  r.figures.channels = 2;
  // The cast drops the fraction, while the stream's bitrate keeps it: 187.456 is 187 here and is
  // shown as 187.46 from the stream.
  r.figures.averageBitrate = static_cast<std::int32_t>(kbps);
  // The added 0.026 s keeps the sampled duration different from the stream's, so a cell filled
  // from the wrong one fails: 301.2 gives 301.226, shown as 301.23.
  r.figures.durationSeconds = seconds + 0.026;
  // Only "VBR" sets the flag; an "ABR" or "unknown" record starts with it false.
  r.figures.isVbr = std::strcmp(mode, "VBR") == 0;
  r.stream.found = true;
  r.stream.bitrateMode = mode;
  r.stream.streamBitrate = kbps;
  r.stream.streamDurationSeconds = seconds;
  Set(r.stream.encoder, "LAME3.100");
  return r;
}

// Sets the names and the error and nothing else, so ok and every figure keep the values a new
// IndexRecord has.
IndexRecord Failed(const char* input, const char* error) {
  IndexRecord r;
  r.input = input;
  r.report = std::string(input) + ".txt";
  r.error = error;
  return r;
}

// The tags as a player shows them, read.
IndexRecord WithTags(IndexRecord r, const char* title, const char* artist, const char* album,
                     const char* genre, bool coverArt = false, std::uint32_t versions = 0) {
  // Tags count as read only with tags.examined set, and the stream is marked as looked for with
  // them. The record came in by value, so the caller's own copy stays unread.
  r.stream.examined = true;
  r.tags.examined = true;
  r.tags.title = title;
  r.tags.artist = artist;
  r.tags.album = album;
  r.tags.genre = genre;
  r.tags.coverArt = coverArt;
  r.tags.versions = versions;
  return r;
}

// Takes the same path for every test: record to row, row to overview, overview to page. The rows
// go in by the vector's order, which the tests of order and of indexed rows depend on.
std::string PageOf(const std::vector<IndexRecord>& records, bool reportsWritten = true) {
  Overview overview(reportsWritten);
  for (const IndexRecord& record : records) overview.Add(MakeOverviewRow(record));
  return overview.Page();
}

// Counts every place where the part starts, overlapping ones too, as each search resumes one byte
// after the last hit. "</script" holds no "<script", so opening and closing tags can be counted
// apart.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The number an element of the counts shows.
std::string CountOf(const std::string& page, const std::string& id) {
  // The closing quote and the '>' make the id match whole: "count-vbr" does not hit
  // "count-vbr-sampled". They also require the id to be the element's last attribute.
  const std::string start = "id=\"" + id + "\">";
  const std::size_t at = page.find(start);
  // No count reads "(none)", so a missing element fails the comparison with a message that says
  // why, and is not mistaken for a count of 0.
  if (at == std::string::npos) return "(none)";
  const std::size_t from = at + start.size();
  // The text up to the next tag, taken as it is shown, so a grouped count keeps its comma.
  return page.substr(from, page.find('<', from) - from);
}

std::string RowsJson(const std::string& page) {
  const std::string start = "<script type=\"application/json\" id=\"rows\">";
  const std::size_t at = page.find(start) + start.size();
  return page.substr(at, page.find("</script>", at) - at);
}

// A JSON value, as far as the rows use JSON: arrays, strings, numbers, null.
struct Json {
  // Null is the default kind, so the parser leaves a value untouched when it reads null. Only the
  // member that belongs to the kind is filled; the others keep their defaults.
  enum class Kind { kNull, kNumber, kString, kArray } kind = Kind::kNull;
  double number = 0;
  std::string text;
  std::vector<Json> items;
};

// A recursive-descent parser with one cursor, at_, which each method leaves just past what it
// read. It is strict where the page's output must be exact: no white space between tokens, no
// literals but null, and few escapes. Use one parser for one text, as the cursor is never reset.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : s_(text) {}

  // Requires the value to end where the text does, so anything after the closing bracket fails,
  // even a space.
  bool Parse(Json& value) { return Value(value) && at_ == s_.size(); }

 private:
  // Picks the kind of value by its first character; whatever is not null, a string or an array has
  // to be a number. Returns false on the first thing it can't read, with v possibly filled in
  // part.
  bool Value(Json& v) {
    // Comes first because the lines below index the text at the cursor, and compare throws when
    // its position is past the end.
    if (at_ >= s_.size()) return false;
    if (s_.compare(at_, 4, "null") == 0) {
      at_ += 4;
      return true;
    }
    if (s_[at_] == '"') {
      v.kind = Json::Kind::kString;
      return String(v.text);
    }
    if (s_[at_] == '[') {
      v.kind = Json::Kind::kArray;
      ++at_;
      // An empty array is taken here because the loop below expects a value before each ']' or
      // ','. The comma operator steps over the bracket and then returns true.
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      for (;;) {
        // The element is added first and parsed in place. Nested arrays grow only their own items,
        // so the reference from back() stays valid through the recursion.
        v.items.emplace_back();
        if (!Value(v.items.back()) || at_ >= s_.size()) return false;
        // Takes the character after the element: ']' ends the array, and anything but ',' is an
        // error. In "[1,2]" the loop runs twice. In "[1,]" the second round meets ']' where a
        // value must start, finds no digits and fails.
        if (s_[at_++] == ']') return true;
        if (s_[at_ - 1] != ',') return false;
      }
    }
    const std::size_t start = at_;
    while (at_ < s_.size() && std::strchr("-0123456789.eE+", s_[at_]) != nullptr) ++at_;
    // An empty run means the character starts no value at all, as with true, a stray comma or a
    // space. It also keeps stod from being handed an empty string, on which it throws.
    if (at_ == start) return false;
    v.kind = Json::Kind::kNumber;
    v.number = std::stod(s_.substr(start, at_ - start));
    return true;
  }

  // Appends one code point as UTF-8: the lead byte holds the top bits and the length, and each
  // byte after it six more bits under 0x80. This lets the tests compare escaped text with plain
  // byte strings.
  static void PutUtf8(std::string& out, unsigned c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // For U+00E9 the top bits are 3, giving C3, and the low six are 0x29, giving A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Code points from U+10000 up reach this branch from a surrogate pair. U+1F600 becomes F0 9F
      // 98 80.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // Expects the cursor on the opening quote and leaves it past the closing one. The text is
  // appended to out with its escapes undone.
  bool String(std::string& out) {
    ++at_;
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == '"') return true;
      // JSON forbids raw control characters in a string, so a name's tab or line break that got
      // through unchanged fails here. The cast matters where char is signed: a UTF-8 byte such as
      // 0xC3 would be negative and be refused as well.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        // Bytes of UTF-8 outside escapes go through one by one, unchanged and unchecked.
        out += c;
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      if (e == '"' || e == '\\' || e == '/') {
        out += e;
      } else if (e == 'u' && at_ + 4 <= s_.size()) {
        unsigned unit = static_cast<unsigned>(std::stoul(s_.substr(at_, 4), nullptr, 16));
        at_ += 4;
        if (unit >= 0xD800 && unit <= 0xDBFF && s_.compare(at_, 2, "\\u") == 0) {
          const unsigned low =
              static_cast<unsigned>(std::stoul(s_.substr(at_ + 2, 4), nullptr, 16));
          // Each half carries ten bits, counted from 0x10000. For D83D and DE00 that is 0x10000 +
          // 0xF400 + 0x200 = 0x1F600.
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          // Steps over the second escape whole: the backslash, the u and four digits.
          at_ += 6;
        }
        PutUtf8(out, unit);
      } else {
        return false;  // the rows need no other escape
      }
    }
    // Reached when the text ran out before a closing quote.
    return false;
  }

  // A reference, not a copy, so the text must live as long as the parser. The calls that pass a
  // temporary are sound because they parse within the same expression.
  const std::string& s_;
  std::size_t at_ = 0;
};

// Reads the table's rows back out of a finished page. It returns a value, so it can't use the
// ASSERT macros, which need a void function. After a failed parse it still returns what was read,
// and callers that index the result should check its size first.
std::vector<Json> Rows(const std::string& page) {
  Json rows;
  EXPECT_TRUE(JsonParser(RowsJson(page)).Parse(rows)) << RowsJson(page);
  EXPECT_EQ(rows.kind, Json::Kind::kArray);
  return rows.items;
}

// A column's place in the rows.
std::size_t ColumnAt(std::string_view name) {
  // Searching by name keeps the tests right when columns are moved or added. The name must be one
  // of kColumns; any other fails the test and gives an index past the last column.
  const auto at = std::find_if(kColumns.begin(), kColumns.end(),
                               [name](const Column& column) { return column.name == name; });
  EXPECT_NE(at, kColumns.end()) << name;
  return static_cast<std::size_t>(at - kColumns.begin());
}

// Seven inputs, five analysed and two failed. The mode the stream gives and the sample's VBR flag
// are counted apart, each under its own id.
TEST(Overview, CountsTheRecords) {
  std::vector<IndexRecord> records{Analysed("a.mp3", "CBR"),      Analysed("b.mp3", "VBR"),
                                   Analysed("c.mp3", "VBR"),      Analysed("d.mp3", "ABR"),
                                   Analysed("e.mp3", "unknown"),  Failed("f.mp3", "no audio"),
                                   Failed("g.mp3", "cannot open")};
  // With these two changes the signs disagree: the stream's mode counts b and c, the sample's flag
  // b and d. Both counts are 2, whereas a count needing both signs would be 1 and one taking
  // either would be 3.
  records[2].figures.isVbr = false;  // the report's sample saw no change of rate
  records[3].figures.isVbr = true;
  struct Case {
    const char* id;
    const char* count;
  };
  const Case cases[] = {{"count-inputs", "7"},
                        {"count-ok", "5"},
                        {"count-failed", "2"},
                        {"count-vbr", "2"},
                        {"count-vbr-sampled", "2"}};
  const std::string page = PageOf(records);
  for (const Case& c : cases) EXPECT_EQ(CountOf(page, c.id), c.count) << c.id;
  EXPECT_NE(page.find("reports written"), std::string::npos);

  // Thousands grouped.
  const std::vector<IndexRecord> many(1234, Analysed("x.mp3"));
  EXPECT_EQ(CountOf(PageOf(many), "count-inputs"), "1,234");
}

// The tags as a player shows them are counted among the inputs whose tags
// were read, failures among them; the report's own tag fields are not.
TEST(Overview, CountsTheTagsAsAPlayerShowsThem) {
  // This record has tag fields from the report only and its tags were not read, so it may add to
  // no count below, not even to those of missing titles or covers.
  IndexRecord reportOnly = Analysed("report only.mp3");
  Set(reportOnly.figures.title, "Report title");
  Set(reportOnly.figures.artist, "Report artist");
  reportOnly.figures.hasId3v1 = true;
  IndexRecord unread = Analysed("unread.mp3");
  unread.tags.title = "never read";  // not counted: the tags were not read
  unread.tags.versions = kTagId3v23;
  const std::vector<IndexRecord> records{
      WithTags(Analysed("a.mp3"), "A", "Artist", "Album", "Rock", true, kTagId3v23 | kTagId3v1),
      WithTags(Analysed("b.mp3"), "B", "", "Album", "", false, kTagId3v24),
      WithTags(Analysed("c.mp3"), "", "Artist", "", "Jazz", true, kTagId3v22),
      WithTags(Analysed("d.mp3"), "", "", "", "", false, kTagId3v24Appended | kTagId3v11),
      WithTags(Analysed("e.mp3"), "", "", "", "", false, 0),
      WithTags(Failed("f.mp3", "Error: no MPEG audio"), "F", "", "", "", false, kTagId3v23),
      Failed("g.mp3", "Error: cannot open"),
      reportOnly,
      unread,
  };
  struct Case {
    const char* id;
    const char* count;
  };
  // Six inputs had their tags read, a to f. Five of them carry some version of tag, e having none.
  // An input with two versions counts in both, so the six version counts add up to 7, not 5. The
  // missing fields include those of e and of the failed f: no cover in b, d, e and f makes 4.
  const Case cases[] = {
      {"count-tagged", "5"},
      {"count-tag-ID3v2.2", "1"},
      {"count-tag-ID3v2.3", "2"},
      {"count-tag-ID3v2.4", "1"},
      {"count-tag-ID3v2.4-appended", "1"},
      {"count-tag-ID3v1", "1"},
      {"count-tag-ID3v1.1", "1"},
      {"count-no-cover", "4"},
      {"count-no-title", "3"},
      {"count-no-artist", "4"},
      {"count-no-album", "4"},
      {"count-no-genre", "4"},
  };
  const std::string page = PageOf(records);
  for (const Case& c : cases) EXPECT_EQ(CountOf(page, c.id), c.count) << c.id;
  EXPECT_NE(page.find("<p class=\"muted\" id=\"tags-kind\">Tags as a player shows them (every "
                      "ID3v2 version and encoding, ID3v1 where ID3v2 is silent), counted among "
                      "the 6 inputs whose tags were read, failed ones included; the report's own "
                      "tag fields are in the index.</p>"),
            std::string::npos);
  // The report's fields, kept in the index, are not on the page.
  EXPECT_EQ(page.find("Report title"), std::string::npos);
  EXPECT_EQ(page.find("Report artist"), std::string::npos);
  EXPECT_EQ(page.find("never read"), std::string::npos);
  // The search minds case, so the ids written "count-tag-ID3v1" don't match; only an id for the
  // report's own ID3v1 flag would.
  EXPECT_EQ(page.find("count-id3v1"), std::string::npos);

  // None read: every count 0.
  const std::string none = PageOf({Analysed("a.mp3"), Failed("b.mp3", "Error: no audio")});
  // The elements must be there and say 0: one left out would read "(none)" and fail. The two
  // unread inputs must not pass for inputs without a cover or a genre.
  for (const char* id : {"count-tagged", "count-no-cover", "count-no-genre", "count-tag-ID3v1"}) {
    EXPECT_EQ(CountOf(none, id), "0") << id;
  }
  EXPECT_NE(none.find("counted among the 0 inputs whose tags were read"), std::string::npos);
}

TEST(Overview, ListsEachFailureWithItsReason) {
  const std::string page =
      PageOf({Failed("one.mp3", "Error: no MPEG audio"), Analysed("two.mp3"),
              Failed("three.mp3", "Error: cannot open 'three.mp3': Permission denied")});
  // The whole item is compared, markup included. The name and the reason each sit in a bdi
  // element, so right-to-left text in one can't reorder the other.
  const std::size_t first = page.find(
      "<li><bdi class=\"name\">one.mp3</bdi>: <bdi class=\"why\">Error: no MPEG audio</bdi></li>");
  const std::size_t second = page.find(
      "<li><bdi class=\"name\">three.mp3</bdi>: <bdi class=\"why\">Error: cannot open "
      "&#39;three.mp3&#39;: Permission denied</bdi></li>");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  // Failures are listed in the order they were added, although an analysed input stood between
  // them.
  EXPECT_LT(first, second);
  // Counts list items in the whole page, so this also holds the page to using li for failures
  // alone.
  EXPECT_EQ(Occurrences(page, "<li>"), 2u);
  // The analysed input's name does stand in the table's JSON; the closing tag in the search limits
  // the check to names shown in the failures list.
  EXPECT_EQ(page.find("two.mp3</bdi>"), std::string::npos);

  const std::string none = PageOf({Analysed("two.mp3")});
  EXPECT_NE(none.find("<p>No input failed.</p>"), std::string::npos);
  EXPECT_EQ(none.find("<li>"), std::string::npos);

  // The list makes room for its last number's digits.
  for (const auto& [count, digits] : {std::pair{2, "1"}, {9, "1"}, {10, "2"}, {123, "3"}}) {
    // The counts stand on both sides of the step from one digit to two: nine failures need one
    // digit, ten need two.
    const std::vector<IndexRecord> failures(static_cast<std::size_t>(count),
                                            Failed("x.mp3", "Error: no audio"));
    EXPECT_NE(PageOf(failures).find(std::string("<ol style=\"--digits:") + digits + "\"><li>"),
              std::string::npos)
        << count;
  }
}

// Sends each name through its three forms: the text in the failures list, the title attribute
// there and the two strings in the table's row. The list needs HTML escapes and the rows need JSON
// ones, so the same bytes look different in each. Later parts do the same for a lone surrogate,
// for tags and for a failure's reason.
TEST(Overview, HostileNamesShowAsText) {
  struct Case {
    const char* input;  // the name's bytes
    const char* html;   // as the failures list shows it
    const char* tip;    // its title attribute there; null for none
    const char* json;   // its two strings in the table's row
  };
  const Case cases[] = {
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;", nullptr,
       R"("\u003cimg src=x onerror=alert(1)\u003e","")"},
      {"</script><!--", "&lt;/script&gt;&lt;!--", nullptr, R"("\u003c/script\u003e\u003c!--","")"},
      {"a&b \"q\" 'x'", "a&amp;b &quot;q&quot; &#39;x&#39;", nullptr, R"("a\u0026b \"q\" 'x'","")"},
      // Right-to-left text is kept; a mark that turns the text after it is shown.
      {"\xD9\x85\xD9\x88\xD8\xB3\xD9\x8A\xD9\x82\xD9\x89.mp3",
       "\xD9\x85\xD9\x88\xD8\xB3\xD9\x8A\xD9\x82\xD9\x89.mp3", nullptr,
       "\"\xD9\x85\xD9\x88\xD8\xB3\xD9\x8A\xD9\x82\xD9\x89.mp3\",\"\""},
      {"\xE2\x80\xAEgpj.mp3", "[U+202E]gpj.mp3", "\\u202egpj.mp3",
       R"("[U+202E]gpj.mp3","\\u202egpj.mp3")"},
      // Each byte that is no part of UTF-8 as U+FFFD; the bytes in the tip.
      {"caf\xE9.mp3", "caf\xEF\xBF\xBD.mp3", "caf\\xe9.mp3",
       "\"caf\xEF\xBF\xBD.mp3\",\"caf\\\\xe9.mp3\""},
      {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD", "cut\\xe2\\x82",
       "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\",\"cut\\\\xe2\\\\x82\""},
      {"back\\slash\xFF", "back\\slash\xEF\xBF\xBD", "back\\\\slash\\xff",
       "\"back\\\\slash\xEF\xBF\xBD\",\"back\\\\\\\\slash\\\\xff\""},
      // Control characters as their pictures.
      {"tab\there\n", "tab\xE2\x90\x89here\xE2\x90\x8A", "tab\\x09here\\x0a",
       "\"tab\xE2\x90\x89here\xE2\x90\x8A\",\"tab\\\\x09here\\\\x0a\""},
      {"line\xE2\x80\xA8sep", "line\xE2\x80\xA8sep", nullptr, R"("line\u2028sep","")"},
  };
  for (const Case& c : cases) {
    // Made without a page, so the row's own HTML and JSON strings can be compared byte by byte
    // before anything else is put around them.
    const OverviewRow row = MakeOverviewRow(Failed(c.input, "Error: no audio"));
    std::string item = "<li><bdi class=\"name\"";
    // A title attribute is expected only where the shown name differs from the bytes given;
    // otherwise the item must have none, and the '>' follows at once.
    if (c.tip != nullptr) item += std::string(" title=\"") + c.tip + "\"";
    item += std::string(">") + c.html + "</bdi>";
    EXPECT_EQ(row.failure.substr(0, item.size()), item) << c.input;
    // Compares only the start of the row: the bracket, hence the + 1, and the first two strings.
    // The figures after them are not this test's matter.
    EXPECT_EQ(row.json.substr(0, std::strlen(c.json) + 1), std::string("[") + c.json) << c.input;

    // The same name once more, now through a whole page and the parser, to see that the escapes
    // undo to the text the list shows.
    const std::vector<Json> rows = Rows(PageOf({Failed(c.input, "x")}));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_GE(rows[0].items.size(), 2u);
    // The name as a person reads it: the list's text, entities undone.
    std::string shown = c.html;
    // The ampersand comes last on purpose. Undone first, "&amp;lt;" would turn into "&lt;" and
    // then wrongly into "<".
    for (const auto& [entity, character] : {std::pair{"&lt;", "<"},
                                            {"&gt;", ">"},
                                            {"&quot;", "\""},
                                            {"&#39;", "'"},
                                            {"&amp;", "&"}}) {
      for (std::size_t at = shown.find(entity); at != std::string::npos; at = shown.find(entity)) {
        shown.replace(at, std::strlen(entity), character);
      }
    }
    EXPECT_EQ(rows[0].items[0].text, shown) << c.input;
  }

  // A lone surrogate's three bytes: on Windows (WTF-8) one unit of a name,
  // elsewhere three bytes that are no UTF-8.
  const OverviewRow lone = MakeOverviewRow(Failed("\xED\xA0\x80x", "x"));
  EXPECT_EQ(lone.json.substr(0, lone.json.find(",0,")),
            kPathsAreUtf16
                ? "[\"\xEF\xBF\xBDx\",\"\\\\ud800x\""
                : "[\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx\",\"\\\\xed\\\\xa0\\\\x80x\"");

  // Tags too; nothing of them is markup in the page, in the table or in
  // the genres' chart.
  const IndexRecord tagged =
      WithTags(Analysed("</script><script>alert(1)</script>.mp3"),
               "</script><!--<script>alert(2)</script>", "Caf\xC3\xA9 & \"cr\xC3\xA8me\"",
               "<style>body{display:none}</style>", "<script>alert(4)</script>; <img src=z>");
  const std::string page =
      PageOf({tagged, Failed("<b id=\"x\">&amp;</b>", "<img src=y onerror=alert(3)>")});
  // The two script elements are the rows' JSON block and the page's own code. Any tag or name let
  // through as markup would raise one of these counts.
  EXPECT_EQ(Occurrences(page, "<script"), 2u);
  EXPECT_EQ(Occurrences(page, "</script"), 2u);
  EXPECT_EQ(Occurrences(page, "<style"), 1u);
  // Looked for on its own because "<!--" inside a script element changes how an HTML parser finds
  // that element's end. The doctype's "<!" does not match.
  EXPECT_EQ(Occurrences(page, "<!--"), 0u);
  EXPECT_EQ(Occurrences(page, "<img"), 0u);
  // The space after the b keeps the page's own bdi elements from matching.
  EXPECT_EQ(Occurrences(page, "<b "), 0u);
  const std::vector<Json> rows = Rows(page);
  ASSERT_EQ(rows.size(), 2u);
  // Escaping must lose nothing: read back from the JSON, the hostile text is the same as the
  // tag's, byte for byte.
  EXPECT_EQ(rows[0].items[ColumnAt("title")].text, "</script><!--<script>alert(2)</script>");
  EXPECT_EQ(rows[0].items[ColumnAt("artist")].text, "Caf\xC3\xA9 & \"cr\xC3\xA8me\"");
  EXPECT_EQ(rows[0].items[ColumnAt("genre")].text, "<script>alert(4)</script>; <img src=z>");
  // The name held the letters "&amp;" itself, so they must stay as they are; undoing entities here
  // would change the name.
  EXPECT_EQ(rows[1].items[0].text, "<b id=\"x\">&amp;</b>");
  EXPECT_EQ(rows[1].items[ColumnAt("reason")].text, "<img src=y onerror=alert(3)>");
  // The genre field holds two genres parted by a semicolon, so the first gets a bar of its own
  // with a count of 1.
  EXPECT_NE(page.find("<title>&lt;script&gt;alert(4)&lt;/script&gt;: 1</title>"),
            std::string::npos);
}

// Searches the finished page for anything that could make a browser fetch something, with reports
// and without, as the wording differs between the two.
TEST(Overview, LoadsNothingFromOutside) {
  std::vector<IndexRecord> records;
  for (const char* mode : {"CBR", "VBR", "ABR", "unknown"})
    records.push_back(Analysed("a.mp3", mode));
  records.push_back(Failed("b.mp3", "Error: no audio"));
  for (const bool reports : {true, false}) {
    std::string page = PageOf(records, reports);
    // Lowering the case of the whole page lets one spelling of each reference catch them all. The
    // cast to unsigned char is needed because tolower is undefined for negative values, which
    // UTF-8 bytes are where char is signed.
    std::transform(page.begin(), page.end(), page.begin(), [](char c) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    for (const char* reference : {"src=", "href=", "url(", "@import", "<link", "<img", "<iframe",
                                  "<object", "<embed", "fetch(", "xmlhttprequest", "://"}) {
      EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    }
    // "http" only in the page's own policy, which forbids any outside resource.
    EXPECT_EQ(Occurrences(page, "http"), Occurrences(page, "http-equiv"));
    EXPECT_EQ(Occurrences(page, "http-equiv"), 1u);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  }
}

// Reads three records back from the page: one with every tag set, a failure and one without a
// stream. Columns are checked for their kind in every row first, then cell by cell.
TEST(Overview, RowsAreOneJsonArray) {
  IndexRecord tagged = WithTags(Analysed("Music/one.mp3", "VBR", 187.456, 301.2), "Title", "Artist",
                                "", "Rock; Pop", true, kTagId3v23 | kTagId3v1);
  tagged.tags.albumArtist = "Various";
  tagged.tags.year = "2001";
  tagged.tags.track = "3/12";
  tagged.tags.disc = "1";
  tagged.tags.comment = "Ripped";
  Set(tagged.figures.genre, "255");  // the report's genre: none
  IndexRecord bare = Analysed("two.mp3");
  // The record keeps its 128 kbps and 200 s, so the null stream cells expected below show that
  // found decides whether they are given, not the numbers.
  bare.stream.found = false;
  bare.stream.bitrateMode = "unknown";
  bare.stream.encoder[0] = '\0';
  const std::vector<IndexRecord> records{tagged, Failed("three.mp3", "Error: no audio"), bare};
  const std::vector<Json> rows = Rows(PageOf(records));
  ASSERT_EQ(rows.size(), 3u);
  using K = Json::Kind;
  // These columns hold a string in every row, empty when there is nothing to say and never null.
  // Number columns use null for that, so the script can tell text from figures by column.
  const char* const texts[] = {"input",          "tip",         "mode",        "title",   "artist",
                               "album",          "albumArtist", "year",        "track",   "disc",
                               "genre",          "comment",     "tagVersions", "encoder", "reason",
                               "streamProblems", "scan"};
  for (const Json& row : rows) {
    ASSERT_EQ(row.kind, K::kArray);
    ASSERT_EQ(row.items.size(), kColumnCount);
    for (const char* text : texts) EXPECT_EQ(row.items[ColumnAt(text)].kind, K::kString) << text;
    EXPECT_EQ(row.items[ColumnAt("result")].kind, K::kNumber);
  }
  // Each cell by its column's name: the figures, the tags as a player
  // shows them, the stream's problems and scan.
  struct Cell {
    std::size_t row;
    const char* column;
    K kind;
    double number;
    const char* text;
  };
  // Durations and bitrates are rounded to two decimals: 301.226 gives 301.23, 187.456 gives 187.46
  // and 200.026 gives 200.03. A cover is 1 when there is one, but null when the tags were not
  // read, which is not the same as having none.
  const Cell cells[] = {
      {0, "input", K::kString, 0, "Music/one.mp3"},
      {0, "tip", K::kString, 0, ""},
      {0, "result", K::kNumber, 1, nullptr},
      {0, "streamDuration", K::kNumber, 301.2, nullptr},
      {0, "sampledDuration", K::kNumber, 301.23, nullptr},
      {0, "streamBitrate", K::kNumber, 187.46, nullptr},
      {0, "sampledBitrate", K::kNumber, 187, nullptr},
      {0, "mode", K::kString, 0, "VBR"},
      {0, "sampledVbr", K::kNumber, 1, nullptr},
      {0, "sampleRate", K::kNumber, 44100, nullptr},
      {0, "channels", K::kNumber, 2, nullptr},
      {0, "title", K::kString, 0, "Title"},
      {0, "artist", K::kString, 0, "Artist"},
      {0, "album", K::kString, 0, ""},
      {0, "albumArtist", K::kString, 0, "Various"},
      {0, "year", K::kString, 0, "2001"},
      {0, "track", K::kString, 0, "3/12"},
      {0, "disc", K::kString, 0, "1"},
      {0, "genre", K::kString, 0, "Rock; Pop"},
      {0, "comment", K::kString, 0, "Ripped"},
      {0, "coverArt", K::kNumber, 1, nullptr},
      {0, "tagVersions", K::kString, 0, "ID3v2.3 ID3v1"},
      {0, "encoder", K::kString, 0, "LAME3.100"},
      {0, "streamProblems", K::kString, 0, ""},
      {1, "result", K::kNumber, 0, nullptr},
      {1, "streamDuration", K::kNull, 0, nullptr},
      {1, "reason", K::kString, 0, "Error: no audio"},
      {1, "coverArt", K::kNull, 0, nullptr},  // its tags not read
      {1, "tagVersions", K::kString, 0, ""},
      {1, "scan", K::kString, 0, ""},
      {2, "streamDuration", K::kNull, 0, nullptr},  // no stream figures
      {2, "streamBitrate", K::kNull, 0, nullptr},
      {2, "sampledDuration", K::kNumber, 200.03, nullptr},
      {2, "mode", K::kString, 0, "unknown"},
      {2, "encoder", K::kString, 0, ""},
      {2, "genre", K::kString, 0, ""},
      {2, "coverArt", K::kNull, 0, nullptr},
      {2, "scan", K::kString, 0, ""},  // the stream not looked for
  };
  for (const Cell& c : cells) {
    // Row by position in records, cell by the name of its column.
    const Json& cell = rows[c.row].items[ColumnAt(c.column)];
    EXPECT_EQ(cell.kind, c.kind) << c.row << ' ' << c.column;
    if (c.kind == K::kNumber) {
      EXPECT_DOUBLE_EQ(cell.number, c.number) << c.row << ' ' << c.column;
    }
    if (c.text != nullptr) {
      EXPECT_EQ(cell.text, c.text) << c.row << ' ' << c.column;
    }
  }

  // The same record makes the same row.
  EXPECT_EQ(MakeOverviewRow(tagged).json, MakeOverviewRow(tagged).json);
}

// The tags' cells as a player shows them, each on one line: a failure's
// too when they were read; none when they were not.
TEST(Overview, TagCellsAreThePlayersOnOneLine) {
  // Each case gives the three cells expected from one record; genre and versions are empty strings
  // where there is nothing to show.
  struct Case {
    const char* what;
    IndexRecord record;
    const char* title;
    const char* genre;
    const char* versions;
  };
  // Filled in both places, the player's tags and the report's fields, but never marked as read, so
  // all three of its cells must be empty.
  IndexRecord unread = Analysed("unread.mp3");
  unread.tags.title = "not read";
  unread.tags.genre = "Rock";
  Set(unread.figures.title, "Report title");
  Set(unread.figures.genre, "17");
  // Some literals are split in two because a hex escape takes every hex digit after it: "\xBC"
  // directly followed by "es" would read the e as part of the number.
  const Case cases[] = {
      {"UTF-8 of any script",
       WithTags(Analysed("a.mp3"), "\xE6\x9D\xB1\xE4\xBA\xAC \xC3\x86r\xC3\xB8", "", "",
                "Bl\xC3\xBC"
                "es",
                false, kTagId3v24),
       "\xE6\x9D\xB1\xE4\xBA\xAC \xC3\x86r\xC3\xB8",
       "Bl\xC3\xBC"
       "es",
       "ID3v2.4"},
      {"line breaks as pictures", WithTags(Analysed("b.mp3"), "one\ntwo\r", "", "", "", false, 0),
       "one\xE2\x90\x8Atwo\xE2\x90\x8D", "", ""},
      {"a direction mark spelt out",
       WithTags(Analysed("c.mp3"),
                "\xE2\x80\xAE"
                "evil",
                "", "", "", false, kTagId3v1),
       "[U+202E]evil", "", "ID3v1"},
      {"a failure's, read",
       WithTags(Failed("d.mp3", "Error: no MPEG audio"), "Kept", "", "", "Jazz", false,
                kTagId3v23 | kTagId3v24Appended),
       "Kept", "Jazz", "ID3v2.3 ID3v2.4-appended"},
      {"not read, the report's fields set", unread, "", "", ""},
  };
  for (const Case& c : cases) {
    const std::vector<Json> rows = Rows(PageOf({c.record}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].items[ColumnAt("title")].text, c.title) << c.what;
    EXPECT_EQ(rows[0].items[ColumnAt("genre")].text, c.genre) << c.what;
    EXPECT_EQ(rows[0].items[ColumnAt("tagVersions")].text, c.versions) << c.what;
  }
}

// A genre is a name a tag gives: none is counted where no tag gives one,
// the report's number (255 for none, 17 for Rock) never.
TEST(Overview, CountsOnlyGenresThatAreOnes) {
  // Nine inputs in all. The first four differ only in the report's genre field, which must change
  // nothing.
  std::vector<IndexRecord> records;
  for (const char* report : {"255", "17", "", "0"}) {
    IndexRecord none = WithTags(Analysed("none.mp3"), "", "", "", "");
    Set(none.figures.genre, report);
    records.push_back(none);
  }
  IndexRecord rock = WithTags(Analysed("rock.mp3"), "", "", "", "Rock");
  Set(rock.figures.genre, "17");
  records.push_back(rock);
  // A genre repeated within one input counts once: Jazz comes to 1, while Rock comes to 2 with the
  // input above.
  records.push_back(WithTags(Analysed("two.mp3"), "", "", "", "Jazz; Rock; Jazz"));
  records.push_back(WithTags(Failed("failed.mp3", "Error: no MPEG audio"), "", "", "", "Blues"));
  records.push_back(Analysed("unread.mp3"));  // its tags not read: not counted
  records.push_back(WithTags(Analysed("long.mp3"), "", "", "", "Progressive Electronic Folk"));
  const std::string page = PageOf(records);
  // The four records from the loop. The unread one is left out, although it has no genre either.
  EXPECT_EQ(CountOf(page, "count-no-genre"), "4");
  for (const char* bar :
       {"<title>Rock: 2</title>", "<title>Jazz: 1</title>", "<title>Blues: 1</title>",
        "<title>Progressive Electronic Folk: 1</title>"}) {
    EXPECT_NE(page.find(bar), std::string::npos) << bar;
  }
  // A long name cut short left of its bar, whole in its title.
  EXPECT_NE(page.find(">Progressive E\xE2\x80\xA6</text>"), std::string::npos);
  // The chart's note repeats the count, since inputs without a genre get no bar. It also says why
  // the bars may add up to more than the inputs.
  EXPECT_NE(page.find("4 without a genre (not shown); an input of several genres counts in each."),
            std::string::npos);
  // No number as a genre, in the chart or in the table.
  const std::size_t chart = page.find("<figcaption>Genre (tags)</figcaption>");
  ASSERT_NE(chart, std::string::npos);
  // Limits the next checks to this chart's figure, because other charts have titles that rightly
  // start with digits, such as those of the sample rates.
  const std::string genres = page.substr(chart, page.find("</figure>", chart) - chart);
  // One bar each for Rock, Jazz, Blues and the long name; a fifth would be a number or a bar for
  // no genre.
  EXPECT_EQ(Occurrences(genres, "<title>"), 4u);
  EXPECT_FALSE(std::regex_search(genres, std::regex("<title>[0-9(]"))) << genres;
  for (const Json& row : Rows(page)) {
    const std::string& genre = row.items[ColumnAt("genre")].text;
    // An empty cell is right for inputs without a genre and for the unread one. Any other has to
    // start with a letter, so a "17" or "255" from the report fails.
    EXPECT_TRUE(genre.empty() || std::isalpha(static_cast<unsigned char>(genre[0]))) << genre;
  }
}

// The script finds each cell of a row by the name the page gives its
// column: every name it asks for is one of the page's, which are the rows'.
TEST(Overview, TheScriptFindsEveryCellByName) {
  // Guards the link between the page's column list and its script, which is otherwise only a
  // matter of equal spelling: a renamed column would leave the script looking for a cell that is
  // not there.
  const std::string page = PageOf({Analysed("a.mp3")});
  const std::string start = "var COLUMNS = ";
  const std::size_t at = page.find(start);
  ASSERT_NE(at, std::string::npos);
  Json columns;
  const std::size_t from = at + start.size();
  // The list is written as plain JSON, so the rows' parser reads it too. It ends at the first
  // semicolon, which no column name may therefore contain.
  ASSERT_TRUE(JsonParser(page.substr(from, page.find(';', from) - from)).Parse(columns));
  std::set<std::string> names;
  for (const Json& name : columns.items) names.insert(name.text);
  // A set drops repeats, so a smaller size means two columns share a name and a lookup could give
  // the wrong one.
  EXPECT_EQ(names.size(), columns.items.size()) << "a name given twice";
  ASSERT_EQ(columns.items.size(), Rows(page).front().items.size());
  const std::string script = page.substr(from);
  std::size_t asked = 0;
  // The two ways in which the script names a column: as a "k:" property and as the second argument
  // of cell. A new way of asking needs a pattern here, or its names go unchecked.
  for (const std::regex& pattern :
       {std::regex("k: '(\\w+)'"), std::regex("cell\\(\\w+, '(\\w+)'\\)")}) {
    for (auto match = std::sregex_iterator(script.begin(), script.end(), pattern);
         match != std::sregex_iterator(); ++match, ++asked) {
      EXPECT_TRUE(names.count((*match)[1].str())) << "the script asks for " << (*match)[1];
    }
  }
  const std::size_t searched = script.find("var SEARCHED =");
  ASSERT_NE(searched, std::string::npos);
  // The columns the filter searches are a plain list of quoted names, matched by neither pattern
  // above, so they are read from the declaration up to its closing bracket.
  const std::string list = script.substr(searched, script.find(']', searched) - searched);
  const std::regex quoted("'(\\w+)'");
  for (auto match = std::sregex_iterator(list.begin(), list.end(), quoted);
       match != std::sregex_iterator(); ++match, ++asked) {
    EXPECT_TRUE(names.count((*match)[1].str())) << "the filter searches " << (*match)[1];
  }
  // Without this the test would pass with nothing checked if the script's style changed and the
  // patterns stopped matching.
  EXPECT_GT(asked, 20u);
}

// Records with and without stream problems: whether each was analysed and
// its stream looked for, its problem bits, whether a full scan made its
// figures, and its cells in the table.
struct ProblemCase {
  const char* input;
  bool ok;
  // Separate from ok, as the table holds all four pairings of the two: a failed input may have had
  // its stream read, and an analysed one may not.
  bool examined;
  std::uint32_t problems;
  const char* cell;
  // The defaults fit an input whose figures come from the headers. Cases with a full scan, or with
  // a stream not looked for, give both values.
  bool fullScan = false;
  const char* scan = "headers";
};
const ProblemCase kProblemCases[] = {
    {"clean.mp3", true, true, 0, ""},
    {"text.mp3", true, true, kNoStream, "noStream"},  // analysed, yet no stream
    {"joined.mp3", true, true, kConcatenated | kTrailingData, "concatenated trailingData"},
    {"every.mp3", true, true,
     kGaps | kTrailingData | kTruncated | kConcatenated | kLeadingJunk | kNoStream,
     "noStream leadingJunk concatenated truncated trailingData gaps", true, "full"},
    {"gapped.mp3", true, true, kGaps, "gaps", true, "full"},
    {"odd bit.mp3", true, true, kLeadingJunk | (1u << 20), "leadingJunk"},  // no word, not told
    // A failure whose stream was read; then streams not looked for, their
    // problems and scan unknown.
    {"short.mp3", false, true, kTruncated, "truncated", true, "full"},
    {"unread.mp3", true, false, kNoStream, "", true, ""},
    {"unopened.mp3", false, false, kTruncated, "", false, ""},
};

// Turns the table into records in the same order, so row k of a page belongs to case k.
std::vector<IndexRecord> ProblemRecords() {
  std::vector<IndexRecord> records;
  for (const ProblemCase& c : kProblemCases) {
    IndexRecord r = c.ok ? Analysed(c.input) : Failed(c.input, "Error: no MPEG audio");
    r.stream.examined = c.examined;
    r.stream.problems = c.problems;
    r.stream.fullScan = c.fullScan;
    // Keeps the record consistent: one marked as having no stream must not keep the found flag and
    // mode that Analysed gave it.
    if ((c.problems & kNoStream) != 0) {
      r.stream.found = false;
      r.stream.bitrateMode = "unknown";
    }
    records.push_back(r);
  }
  return records;
}

TEST(Overview, ShowsEachStreamsProblems) {
  const std::vector<Json> rows = Rows(PageOf(ProblemRecords()));
  ASSERT_EQ(rows.size(), std::size(kProblemCases));
  const std::size_t at = ColumnAt("streamProblems");
  const std::size_t scan = ColumnAt("scan");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Stops the test before the row is indexed if it is too short for either column.
    ASSERT_GT(rows[k].items.size(), std::max(at, scan));
    EXPECT_EQ(rows[k].items[at].kind, Json::Kind::kString) << kProblemCases[k].input;
    // The words come in one fixed order whatever the order of the bits: the input with all six
    // names gaps first but shows it last. Problems of a stream not looked for give an empty cell.
    EXPECT_EQ(rows[k].items[at].text, kProblemCases[k].cell) << kProblemCases[k].input;
    EXPECT_EQ(rows[k].items[scan].kind, Json::Kind::kString) << kProblemCases[k].input;
    EXPECT_EQ(rows[k].items[scan].text, kProblemCases[k].scan) << kProblemCases[k].input;
  }
  EXPECT_EQ(StreamProblemWords(0), "");
}

TEST(Overview, CountsStreamProblems) {
  // Seven of the nine inputs had their stream read, and all but clean.mp3 have a problem, which
  // makes 6. The bits set on unread.mp3 and unopened.mp3 must add nothing, so noStream stays at 2,
  // from text.mp3 and every.mp3.
  const std::string page = PageOf(ProblemRecords());
  struct Case {
    const char* id;
    const char* count;
  };
  // Failures and inputs with no stream counted where they were; the
  // problems of each input whose stream was read, failed or not.
  const Case cases[] = {
      {"count-inputs", "9"},
      {"count-ok", "7"},
      {"count-failed", "2"},
      {"count-problems", "6"},
      {"count-problem-noStream", "2"},
      {"count-problem-leadingJunk", "2"},
      {"count-problem-concatenated", "2"},
      {"count-problem-truncated", "2"},
      {"count-problem-trailingData", "2"},
      {"count-problem-gaps", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(CountOf(page, c.id), c.count) << c.id;
  // The class "failed" marks the count as an alarm; it is expected when the count is above zero
  // and must be gone at zero, as checked further down.
  EXPECT_NE(page.find("<div class=\"count failed\"><span class=\"n\" id=\"count-problems\">"),
            std::string::npos);
  // The unread input's full scan is not counted: its stream was not read.
  EXPECT_NE(page.find("counted among the 7 inputs whose stream was read, failed ones included. "
                      "Their stream figures come from a full scan of every frame for 3, the "
                      "headers' counts for the rest (the table's Scan column, under Columns, says "
                      "which).</p>"),
            std::string::npos);
  EXPECT_NE(page.find("title=\"bytes other than zeros between frames (found by a full "
                      "scan)\"><span id=\"count-problem-gaps\">2</span> gaps</span>"),
            std::string::npos);
  // Only the two failures are listed. Analysed inputs with stream problems are counted above but
  // are no failures.
  EXPECT_EQ(Occurrences(page, "<li>"), 2u);
  EXPECT_NE(page.find("<bdi class=\"name\">short.mp3</bdi>"), std::string::npos);

  // The script gets the words in their order.
  const std::string start = "var PROBLEMS = ";
  const std::size_t from = page.find(start) + start.size();
  Json problems;
  ASSERT_TRUE(JsonParser(page.substr(from, page.find(';', from) - from)).Parse(problems));
  // The script's list must match kStreamProblemNames in length and order. Each entry is a pair:
  // the word used in the cells and a text for it, which may not be empty.
  ASSERT_EQ(problems.items.size(), std::size(kStreamProblemNames));
  for (std::size_t k = 0; k < problems.items.size(); ++k) {
    ASSERT_EQ(problems.items[k].items.size(), 2u);
    EXPECT_EQ(problems.items[k].items[0].text, kStreamProblemNames[k].word);
    EXPECT_FALSE(problems.items[k].items[1].text.empty()) << kStreamProblemNames[k].word;
  }

  // None found: every count 0, and not shown as an alarm.
  const std::string clean = PageOf({Analysed("a.mp3"), Failed("b.mp3", "Error: no audio")});
  EXPECT_EQ(CountOf(clean, "count-problems"), "0");
  EXPECT_EQ(CountOf(clean, "count-problem-truncated"), "0");
  // With no stream read at all, the sentence on where the figures come from is left out, not
  // written with a 0.
  EXPECT_EQ(clean.find("whose stream was read"), std::string::npos);
  EXPECT_NE(clean.find("<div class=\"count\"><span class=\"n\" id=\"count-problems\">"),
            std::string::npos);

  // Where the figures come from, when one scan made them all.
  for (const bool full : {false, true}) {
    // Failures take part here too: both records are marked as read, so the sentence speaks of 2
    // inputs. With one source for all, it names that source alone and gives no split.
    std::vector<IndexRecord> records{Analysed("a.mp3"), Failed("b.mp3", "Error: no audio")};
    for (IndexRecord& r : records) {
      r.stream.examined = true;
      r.stream.fullScan = full;
    }
    const std::string one = PageOf(records);
    EXPECT_NE(one.find(std::string("counted among the 2 inputs whose stream was read, failed ones "
                                   "included. Their stream figures come from ") +
                       (full ? "a full scan of every frame" : "the headers' counts") +
                       " (the table's Scan column, under Columns, says which).</p>"),
              std::string::npos)
        << full;
  }
}

// The figures sit on the edges of the bins, so a wrong comparison or rounding moves an input to
// its neighbour. A lower edge belongs to its bin: 60 s is in 1–2 minutes and 3600 s in 60 and
// over, while 3599 s stays in 20–60.
TEST(Overview, ChartsBinTheFigures) {
  IndexRecord noStream = Analysed("n.mp3");
  noStream.stream.found = false;
  noStream.stream.bitrateMode = "unknown";
  // Bitrates are rounded before binning and durations are not. So 127.6 joins 128 in the bin
  // 128–159, which makes 2, while 59.9 s stays under one minute.
  const std::string page = PageOf({
      Analysed("a.mp3", "CBR", 127.6, 59.9),  // 128 kbps when rounded; under a minute
      Analysed("b.mp3", "CBR", 128, 60),
      Analysed("c.mp3", "VBR", 63.2, 3599),
      Analysed("d.mp3", "CBR", 320, 3600),
      noStream,
      Failed("e.mp3", "Error: no audio"),
  });
  EXPECT_EQ(Occurrences(page, "<svg "), 7u);
  // The input without a stream still counts in the charts of mode, sample rate and encoder, hence
  // the 5 for 44100 and for LAME3.100. The failure counts in none of them.
  for (const char* bin : {
           "<title>&lt; 64: 1</title>",
           "<title>128\xE2\x80\x93"
           "159: 2</title>",
           "<title>\xE2\x89\xA5 320: 1</title>",
           "<title>&lt; 1: 1</title>",
           "<title>1\xE2\x80\x93"
           "2: 1</title>",
           "<title>20\xE2\x80\x93"
           "60: 1</title>",
           "<title>\xE2\x89\xA5 60: 1</title>",
           "<title>CBR: 3</title>",
           "<title>VBR: 1</title>",
           "<title>unknown: 1</title>",
           "<title>44100: 5</title>",
           "<title>LAME3.100: 5</title>",
       }) {
    EXPECT_NE(page.find(bin), std::string::npos) << bin;
  }
  // This note accounts for the input missing from the bitrate and duration bars. The failure is
  // not part of its number.
  EXPECT_NE(page.find("1 without stream figures"), std::string::npos);
  EXPECT_NE(page.find(">kbps<"), std::string::npos);
  EXPECT_NE(page.find(">minutes<"), std::string::npos);
  EXPECT_NE(page.find(">Hz<"), std::string::npos);
}

// When no reports were asked for, the page may not claim any. The same records are used for both
// kinds of run, so only the flag given to Overview can make the difference.
TEST(Overview, IndexOnlyRunsSayAnalysed) {
  const std::vector<IndexRecord> records{Analysed("a.mp3"), Failed("b.mp3", "Error: no audio")};
  const std::string indexOnly = PageOf(records, false);
  // The wording is also given as an attribute, apart from the text shown beside the count, so both
  // have to change together.
  EXPECT_NE(indexOnly.find("data-ok=\"analysed\""), std::string::npos);
  EXPECT_NE(indexOnly.find("<span class=\"what\">analysed</span>"), std::string::npos);
  EXPECT_NE(indexOnly.find("no report asked for"), std::string::npos);
  // Searches for each phrase that speaks of a report as made, anywhere in the page, its script and
  // attributes included.
  EXPECT_EQ(indexOnly.find("reports written"), std::string::npos);
  EXPECT_EQ(indexOnly.find("with a report"), std::string::npos);
  EXPECT_EQ(indexOnly.find("report written"), std::string::npos);

  const std::string withReports = PageOf(records, true);
  EXPECT_NE(withReports.find("data-ok=\"report written\""), std::string::npos);
  EXPECT_NE(withReports.find("<span class=\"what\">reports written</span>"), std::string::npos);
}

// Compares the page written to a file with the one built in memory, for a page large enough to
// need several writes.
TEST(Overview, WrittenWholeInPlace) {
  Overview overview(true);
  // The length of the name is what makes the page big: 6000 rows of at least 210 bytes are about
  // 1.26 million, above the 1,048,576 checked below.
  const std::string name = "Music/" + std::string(200, 'n') + ".mp3";
  for (int k = 0; k < 6000; ++k) overview.Add(MakeOverviewRow(Analysed(name.c_str())));
  overview.Add(MakeOverviewRow(Failed("b.mp3", "Error: no audio")));
  fixture::TempDir dir;
  const std::filesystem::path path = dir.File("overview.html");
  auto file = ResultFile::Open(path.native(), {});
  // The test stops here if the file can't be opened, because the next step dereferences it.
  ASSERT_TRUE(file.Ok()) << file.problem().Reason();
  const Problem problem = overview.WriteTo(**file);
  ASSERT_FALSE(problem.Any()) << problem.Reason();
  const fixture::Bytes bytes = fixture::ReadBytes(path);
  const std::string written(bytes.begin(), bytes.end());
  // Built after the writing, so it also shows that WriteTo leaves the overview complete and
  // usable.
  const std::string page = overview.Page();
  EXPECT_GT(page.size(), 1u << 20);  // more than one buffer of the file's
  // Byte for byte, so a lost, doubled or reordered piece at a buffer's edge shows up.
  EXPECT_EQ(written, page);
  EXPECT_EQ(page.substr(0, 15), "<!DOCTYPE html>");
  // The last eight characters, line break included; a page cut short would not end with them.
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

}  // namespace
}  // namespace tolvanex_cli

/*
 * Turns index records into one HTML page of counts, failures, bar charts and a sortable table.
 * MakeOverviewRow does the text work for one record, leaving finished JSON and HTML plus a few
 * figures, and touches no shared state. Overview::Add then appends a row's text to the stored
 * pieces and updates the tallies. Write sends the page to a sink in page order, with its totals
 * taken from those tallies, so it belongs after the last Add. Page collects that output in a
 * string, while FinishOverview sends it to a file that OpenOverview opened.
 */
#include "overview.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "text.h"

namespace tolvanex_cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// High half first: 0xE9 gives \xe9. The length is fixed at two digits, so a letter or digit that
// follows isn't read into the escape.
void AppendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Printable ASCII: text the page shows as it is.
bool IsPlain(std::string_view bytes) {
  // The casts matter where char is signed: bytes from 0x80 up would compare as negative. An empty
  // text counts as plain too.
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
}

// The marks that set the direction of the text after them: shown in a name,
// they could make it read as another ("gpj.mp3" after U+202E).
bool IsBidiControl(char32_t c) {
  // All of these lie below U+10000, so four hex digits are enough where ShowBytes writes the
  // number.
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// `bytes` as the page shows them: a byte that is no part of well-formed
// UTF-8 as U+FFFD (a WTF-8 lone surrogate, with `wtf8`, as one), a control
// character as its picture (U+2400 on), a direction mark as its number
// ([U+202E]). When any was replaced, `tip` spells the name out: the text as
// it is, the rest as \xe9 (or \ud800, \u202e) escapes.
void ShowBytes(std::string_view bytes, bool wtf8, std::string& shown, std::string& tip) {
  // Cleared first, so a caller may pass reused strings, and an empty tip means that nothing was
  // replaced.
  shown.clear();
  tip.clear();
  if (IsPlain(bytes)) {
    shown.assign(bytes);
    return;
  }
  shown.reserve(bytes.size() + 8);
  // The spelling is built alongside, since whether it is needed is known only at the end; one
  // replacement anywhere makes the whole of it the tip.
  std::string spelt;
  spelt.reserve(bytes.size() + 16);
  bool replaced = false;
  char32_t code = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x20 || byte == 0x7F) {
      // The pictures run in step with the codes they stand for: a line feed, 0x0A, becomes U+240A.
      // Delete lies outside that run and has its own, U+2421.
      AppendUtf8(shown, byte == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + byte);
      AppendByteEscape(spelt, byte);
      replaced = true;
      ++at;
      continue;
    }
    if (byte < 0x80) {
      shown += bytes[at];
      // Doubled in the spelling, so that a name holding the four characters \x41 reads \\x41 there
      // and differs from an escaped byte. Doubling alone isn't a replacement and brings no tip.
      if (byte == '\\') spelt += '\\';
      spelt += bytes[at];
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceAt(bytes, at, code);
    if (length > 0 && IsBidiControl(code)) {
      shown += "[U+";
      // Shifts of 12, 8, 4 and 0 take the digits from the top: 0x202E gives 2, 0, 2, E.
      for (int shift = 12; shift >= 0; shift -= 4) shown += kUpperHex[(code >> shift) & 0xF];
      shown += ']';
      AppendUnitEscape(spelt, code);
      replaced = true;
      at += length;
      continue;
    }
    if (length > 0) {
      shown.append(bytes, at, length);
      spelt.append(bytes, at, length);
      at += length;
      continue;
    }
    // What is left is malformed. Outside the surrogate case the loop moves on by one byte, so the
    // first two bytes of a cut-off three-byte sequence show as two U+FFFD, and decoding starts
    // afresh at the next byte.
    replaced = true;
    shown += kReplacement;
    unsigned unit = 0;
    if (wtf8 && LoneSurrogateAt(bytes, at, unit) > 0) {
      AppendUnitEscape(spelt, unit);
      // A lone surrogate takes three bytes but is one unit of the name, hence one mark and one
      // escape for all three.
      at += 3;
      continue;
    }
    AppendByteEscape(spelt, byte);
    ++at;
  }
  if (replaced) tip = std::move(spelt);
}

// Tag bytes (UTF-8, or Latin-1 made UTF-8) as the page shows them.
template <std::size_t N>
std::string TagText(const char (&field)[N]) {
  // A field filled to its last byte has no terminator; the search then returns the end and the
  // text is all N bytes.
  const std::string_view bytes(field,
                               static_cast<std::size_t>(std::find(field, field + N, '\0') - field));
  std::string shown;
  std::string tip;
  // Plain text skips the conversion. A string made for the view lives until the end of this
  // statement, so the view holds throughout ShowBytes. The tip is dropped: tags are shown without
  // a spelling.
  ShowBytes(IsPlain(bytes) ? bytes : std::string_view(AsUtf8(bytes)), false, shown, tip);
  return shown;
}

// Text in HTML, as text whatever it holds.
void AppendHtml(std::string& out, std::string_view text) {
  // Start of the run not yet copied. Characters without an entity just extend it and an entity
  // flushes it, so text with nothing to escape goes out in one append.
  std::size_t plain = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char* entity = nullptr;
    switch (text[k]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      // Both quote marks are escaped because the result also goes into attribute values, such as a
      // failure's title and a chart's aria-label.
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
    out.append(text, plain, k - plain);
    out += entity;
    plain = k + 1;
  }
  out.append(text, plain, text.size() - plain);
}

// Valid UTF-8 as a JSON string that no HTML parser takes for markup: `<`,
// `>` and `&` escaped, so that neither "</script" nor "<!--" can appear.
void AppendPageJson(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto byte = static_cast<unsigned char>(text[k]);
    // U+2028 and U+2029, which are E2 80 A8 and E2 80 A9 in UTF-8; older JavaScript takes them for
    // line ends within a string literal. The length is tested first, so that the two bytes after
    // this one exist.
    const bool separator = byte == 0xE2 && k + 2 < text.size() && text[k + 1] == '\x80' &&
                           (text[k + 2] == '\xA8' || text[k + 2] == '\xA9');
    if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != '<' && byte != '>' && byte != '&' &&
        !separator) {
      continue;
    }
    out.append(text, plain, k - plain);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += text[k];
    } else {
      AppendUnitEscape(out, separator ? (text[k + 2] == '\xA8' ? 0x2028u : 0x2029u) : byte);
      // With the loop's own step this passes all three bytes, and the next run starts after the
      // last of them.
      if (separator) k += 2;
    }
    plain = k + 1;
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
}

// A figure to two places, trailing zeros left off; null when it is none.
void AppendFigure(std::string& out, double value) {
  // JSON has no NaN or infinity. The bound also keeps the digits within the buffer: 1e15 needs 16
  // digits, and with a sign, the point and two places that makes 20 of the 40 characters.
  if (!std::isfinite(value) || std::fabs(value) > 1e15) {
    out += "null";
    return;
  }
  char digits[40];
  // to_chars ignores the locale, so the decimal mark is a point, as JSON requires.
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2).ptr;
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  while (text.back() == '0') text.remove_suffix(1);
  // With the zeros gone, 128.50 is 128.5 and 200.00 is "200.", which loses its point here. The
  // point also stops the loop above, so the zeros of 200 itself stay.
  if (text.back() == '.') text.remove_suffix(1);
  // A small negative such as -0.001 rounds to -0.00 and is down to -0 by now.
  if (text == "-0") text = "0";
  out += text;
}

// A count with its thousands grouped: 10,000.
std::string Grouped(std::size_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an insertion doesn't move the positions still to come: 1234567
  // becomes 1234,567 and then 1,234,567. Three digits or fewer pass unchanged.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

// The same order as the bits of a row's tags and the tags array in MakeOverviewRow; the chart
// pairs names and counts by index alone.
constexpr std::array<const char*, 5> kTagNames{"title", "artist", "album", "year", "genre"};

// Bit rates (kbps, rounded) and durations (seconds) by their bins' lower edges.
constexpr std::array<int, 9> kBitrateEdges{0, 64, 96, 128, 160, 192, 224, 256, 320};
// A bin runs from its edge up to but not including the next, and the last has no upper end. The
// tallies are sized from these arrays and the chart labels made from them, so a changed edge
// carries through.
constexpr std::array<double, 10> kDurationEdges{0, 60, 120, 180, 240, 300, 420, 600, 1200, 3600};

// Finds the last edge not above the value; the edges must ascend. Among the bit rates 127 gives
// bin 2, 128 gives bin 3, and 400 stops at the last, 8. A value below the first edge lands in bin
// 0.
template <typename Value, std::size_t N>
std::size_t BinOf(const std::array<Value, N>& edges, Value value) {
  std::size_t bin = 0;
  while (bin + 1 < N && value >= edges[bin + 1]) ++bin;
  return bin;
}

// The index in kBitrateModes, found by comparing text. A null or unlisted word gives 3, the place
// of "unknown", so the result is a valid index into that array.
std::uint8_t ModeOf(const char* mode) {
  for (std::uint8_t k = 0; k < 3; ++k) {
    if (mode != nullptr && std::strcmp(mode, kBitrateModes[k]) == 0) return k;
  }
  return 3;
}

// Distinct sample rates, channel counts and encoders kept apart; the rest
// counted together.
constexpr std::size_t kMostValues = 32;
// The first 64 distinct names met are counted singly, later ones together. Of those kept, the
// chart draws the 12 commonest and adds the other named ones to its "(others)" bar.
constexpr std::size_t kMostEncoders = 64;
constexpr std::size_t kEncodersShown = 12;

// A linear search over a short list that keeps the order of first sight. False means that the list
// is full and the key isn't in it; nothing was counted then.
template <typename Key>
bool CountValue(std::vector<std::pair<Key, std::size_t>>& counts, const Key& key) {
  for (auto& [value, count] : counts) {
    if (value == key) {
      ++count;
      return true;
    }
  }
  if (counts.size() >= kMostValues) return false;
  counts.emplace_back(key, 1);
  return true;
}

// One bar of a chart.
struct Bar {
  std::string label;
  std::size_t value;
};

// The axis of counts: round steps from 0 to at least `most`.
std::size_t AxisStep(std::size_t most) {
  // Tries 1, 2, 5, 10, 20, 50 and so on until four steps reach `most`, so the axis has at most
  // four. For 7, a step of 1 reaches just 4 and 2 reaches 8, so the step is 2; for 30 it is 10.
  std::size_t step = 1;
  for (;;) {
    for (const std::size_t factor : {1, 2, 5}) {
      if (most <= step * factor * 4) return step * factor;
    }
    step *= 10;
  }
}

// A horizontal bar chart as inline SVG: a row for each bar with its label
// (`unit` above them), the value axis below with its ticks and `valueUnit`.
// With `percentOf`, bars are shares of it and the axis runs 0 to 100 %.
void AppendBarChart(std::string& out, std::string_view title, std::string_view unit,
                    std::string_view valueUnit, const std::vector<Bar>& bars,
                    std::size_t percentOf = 0) {
  constexpr int kWidth = 400;
  constexpr int kLabelRight = 92;
  constexpr int kBarLeft = 98;
  // Bars end at 98 + 236 = 334 at most, which leaves 66 units on the right for the value beside
  // them.
  constexpr int kBarSpan = 236;
  constexpr int kTop = 22;
  constexpr int kRow = 22;
  std::size_t most = 0;
  for (const Bar& bar : bars) most = std::max(most, bar.value);
  // The floor of 1 is for a chart whose bars are all zero. The axis end is then rounded up to
  // whole steps: a highest bar of 7 has step 2 and end 8. With all bars zero the end stays 0, and
  // the tick for 0 is the only one.
  const std::size_t step = percentOf > 0 ? 0 : AxisStep(std::max<std::size_t>(most, 1));
  const std::size_t axisEnd = percentOf > 0 ? percentOf : step * ((most + step - 1) / step);
  const int barsBottom = kTop + static_cast<int>(bars.size()) * kRow;
  const int height = barsBottom + 40;
  const auto x = [&](std::size_t value) {
    // An axis that ends at 0 can't be divided by and puts its values at the left edge. Otherwise 7
    // on an axis to 8 is 0.875 of 236, or 206.5, rounded to 207, which makes x 305.
    const double share =
        axisEnd > 0 ? static_cast<double>(value) / static_cast<double>(axisEnd) : 0;
    return kBarLeft + static_cast<int>(std::lround(share * kBarSpan));
  };
  const auto number = [&out](int value) { AppendNumber(out, value); };

  out += "<figure class=\"chart\"><figcaption>";
  AppendHtml(out, title);
  out += "</figcaption><svg viewBox=\"0 0 ";
  number(kWidth);
  out += ' ';
  number(height);
  out += "\" role=\"img\" aria-label=\"";
  AppendHtml(out, title);
  out += "\"><text class=\"unit\" x=\"";
  number(kLabelRight);
  out += "\" y=\"14\" text-anchor=\"end\">";
  AppendHtml(out, unit);
  out += "</text>";
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const Bar& bar = bars[k];
    const int y = kTop + static_cast<int>(k) * kRow;
    // A share shows as its percentage, its counts in the bar's title.
    std::string value = Grouped(bar.value);
    std::string told = value;
    if (percentOf > 0) {
      // With 3 of 8 inputs the share is 37.5, rounded to 38: the row shows "38 %" and its title "3
      // of 8 (38 %)".
      const double share = static_cast<double>(bar.value) * 100.0 / static_cast<double>(percentOf);
      value = std::to_string(std::lround(share)) + " %";
      told = Join({told, " of ", Grouped(percentOf), " (", value, ")"});
    }
    out += "<g><title>";
    AppendHtml(out, bar.label);
    out += ": ";
    // Needs no escaping, being made of digits, commas and fixed words.
    out += told;
    out += "</title><text x=\"";
    number(kLabelRight);
    out += "\" y=\"";
    number(y + 15);
    out += "\" text-anchor=\"end\">";
    AppendHtml(out, bar.label);
    out += "</text>";
    // The full-width track comes before the bar, since SVG paints later shapes over earlier ones.
    if (percentOf > 0) {
      out += "<rect class=\"rest\" x=\"";
      number(kBarLeft);
      out += "\" y=\"";
      number(y + 3);
      out += "\" width=\"";
      number(kBarSpan);
      out += "\" height=\"16\"/>";
    }
    out += "<rect class=\"bar\" x=\"";
    number(kBarLeft);
    out += "\" y=\"";
    number(y + 3);
    out += "\" width=\"";
    // A count above zero is at least one unit wide: 1 on an axis to 1,000 would round to 0 and
    // look like none.
    number(std::max(x(bar.value) - kBarLeft, bar.value > 0 ? 1 : 0));
    out += "\" height=\"16\"/><text class=\"value\" x=\"";
    // Percentages line up in one column past the track; counts follow the end of their own bar.
    number((percentOf > 0 ? kBarLeft + kBarSpan : x(bar.value)) + 4);
    out += "\" y=\"";
    number(y + 15);
    out += "\">";
    out += value;
    out += "</text></g>";
  }
  // The value axis and its ticks.
  out += "<path class=\"axis\" d=\"M";
  number(kBarLeft);
  out += ' ';
  number(kTop);
  out += "V";
  number(barsBottom + 2);
  out += "H";
  number(kBarLeft + kBarSpan);
  out += "\"/>";
  // The axis end is a whole multiple of the step, so the division is exact and the last tick sits
  // at the end. In percent mode the step is 0 and must not be divided by.
  const std::size_t ticks = percentOf > 0 ? 4 : (axisEnd / step);
  for (std::size_t t = 0; t <= ticks; ++t) {
    const std::size_t value = percentOf > 0 ? percentOf * t / 4 : step * t;
    // Percent ticks are placed by quarters of the span, at 98, 157, 216, 275 and 334. Going
    // through x() would shift them when the total doesn't divide by four: a quarter of 6 inputs is
    // 1 in whole numbers.
    const int tx = percentOf > 0 ? kBarLeft + static_cast<int>(t) * kBarSpan / 4 : x(value);
    out += "<path class=\"axis\" d=\"M";
    number(tx);
    out += ' ';
    number(barsBottom + 2);
    out += "v4\"/><text class=\"tick\" x=\"";
    number(tx);
    out += "\" y=\"";
    number(barsBottom + 18);
    out += "\" text-anchor=\"middle\">";
    out += percentOf > 0 ? std::to_string(t * 25) : Grouped(value);
    out += "</text>";
  }
  out += "<text class=\"unit\" x=\"";
  number(kBarLeft + kBarSpan / 2);
  out += "\" y=\"";
  number(barsBottom + 35);
  out += "\" text-anchor=\"middle\">";
  AppendHtml(out, percentOf > 0 ? Join({"% of ", valueUnit}) : std::string(valueUnit));
  out += "</text></svg>";
}

// Closes the figure that AppendBarChart leaves open, so the two are called in pairs. The note is
// escaped as text, and an empty one leaves no paragraph.
void EndChart(std::string& out, std::string_view note) {
  if (!note.empty()) {
    out += "<p class=\"note\">";
    AppendHtml(out, note);
    out += "</p>";
  }
  out += "</figure>";
}

// The label is escaped, but the id and the detail are written as they are, so they must be
// finished markup. `alarm` only adds the class that colours the number.
void AppendCount(std::string& out, std::string_view id, std::string_view label, std::size_t value,
                 std::string_view detail = {}, bool alarm = false) {
  out += alarm ? "<div class=\"count failed\">" : "<div class=\"count\">";
  out += "<span class=\"n\" id=\"";
  out += id;
  out += "\">";
  out += Grouped(value);
  out += "</span> <span class=\"what\">";
  AppendHtml(out, label);
  out += "</span>";
  if (!detail.empty()) {
    out += "<span class=\"detail\">";
    out += detail;  // markup of the page's own
    out += "</span>";
  }
  out += "</div>";
}

// Goes out unescaped between the style tags. Colours are variables with a second set for dark
// mode, and the charts take theirs through the classes bar, rest, axis, unit and tick. The class
// names must match those written by the C++ code and by the script.
constexpr std::string_view kStyle = R"css(
:root{color-scheme:light dark;--bg:#fbfbfa;--fg:#1c1e21;--muted:#5c6066;--line:#d8dbdf;--card:#f0f2f4;--bar:#2f6db0;--rest:#dfe6ee;--fail:#b3261e}
@media (prefers-color-scheme:dark){:root{--bg:#141619;--fg:#e4e6e8;--muted:#a2a7ad;--line:#353a40;--card:#1e2125;--bar:#71a9e6;--rest:#2a323c;--fail:#f2958c}}
*{box-sizing:border-box}
html{background:var(--bg);color:var(--fg)}
body{margin:0 auto;max-width:1280px;padding:16px;background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;overflow-wrap:break-word}
h1{font-size:1.5em;margin:0 0 4px}h2{font-size:1.2em;margin:28px 0 8px}
p{margin:6px 0}.muted,.note{color:var(--muted)}.note{font-size:.88em;margin:2px 0 0}
.counts{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,150px),1fr));gap:8px}
.count{background:var(--card);border-radius:8px;padding:10px 12px}
.count .n{display:block;font-size:1.6em;font-weight:600;font-variant-numeric:tabular-nums}
.count .detail{display:block;color:var(--muted);font-size:.88em}
.count.failed .n{color:var(--fail)}
#failures ol{margin:0;padding-left:1.6em;max-height:24em;overflow:auto}
#failures li{margin:2px 0;overflow-wrap:anywhere}.why{color:var(--muted)}
.charts{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,380px),1fr));gap:12px}
.chart{margin:0;background:var(--card);border-radius:8px;padding:10px 12px}
.chart figcaption{font-weight:600;margin-bottom:4px}
.chart svg{display:block;width:100%;height:auto;font-size:12px}
svg text{fill:var(--fg)}svg .unit,svg .tick{fill:var(--muted)}
svg .bar{fill:var(--bar)}svg .rest{fill:var(--rest)}svg .axis{stroke:var(--muted);fill:none}
.tools{display:flex;flex-wrap:wrap;gap:8px 16px;align-items:center;margin:8px 0}
.tools input{font:inherit;padding:4px 8px;min-width:min(100%,16em);background:var(--bg);color:var(--fg);border:1px solid var(--line);border-radius:6px}
.wrap{overflow-x:auto;max-width:100%;border:1px solid var(--line);border-radius:8px}
table{border-collapse:collapse;font-size:.88em;min-width:100%}
th,td{padding:4px 8px;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
th{position:sticky;top:0;background:var(--card);white-space:nowrap}
th button{font:inherit;font-weight:600;color:inherit;background:none;border:0;padding:0;cursor:pointer;text-align:left}
th button small{display:block;font-weight:400;color:var(--muted)}
th[aria-sort=ascending] .h::after{content:" \25B2"}th[aria-sort=descending] .h::after{content:" \25BC"}
td{unicode-bidi:plaintext}td.num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
td{max-width:24em}td.name{min-width:16em;max-width:30em;overflow-wrap:anywhere}
tr.fail td{color:var(--fail)}
button.more{font:inherit;margin:8px 0;padding:4px 12px;color:var(--fg);background:var(--card);border:1px solid var(--line);border-radius:6px;cursor:pointer}
)css";

// Builds the table from the rows: sorted by a click on a header (again for
// the other way; empty cells last), filtered by text, shown a page at a time.
constexpr std::string_view kScript = R"js(
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('rows').textContent);
  var section = document.getElementById('inputs');
  var okWord = section.getAttribute('data-ok');
  var collator = new Intl.Collator(undefined, {numeric: true, sensitivity: 'base'});
  function two(n) { return (n < 10 ? '0' : '') + n; }
  function duration(v) {
    var m = Math.floor(v / 60), s = (v - m * 60).toFixed(2), h = Math.floor(m / 60);
    if (s.length < 5) s = '0' + s;
    return (h ? h + ':' + two(m - h * 60) : m) + ':' + s;
  }
  var C = [
    {h: 'Input', k: 0},
    {h: 'Result', k: 2, n: 1, left: 1, f: function (v) { return v ? okWord : 'failed'; }},
    {h: 'Duration', s: 'stream', k: 3, n: 1, f: duration},
    {h: 'Duration', s: 'sampled', k: 4, n: 1, f: duration},
    {h: 'Bit rate', s: 'stream, kbps', k: 5, n: 1},
    {h: 'Bit rate', s: 'sampled, kbps', k: 6, n: 1},
    {h: 'Mode', s: 'stream', k: 7},
    {h: 'VBR', s: 'sampled', k: 8, n: 1, f: function (v) { return v ? 'yes' : 'no'; }},
    {h: 'Sample rate', s: 'Hz', k: 9, n: 1},
    {h: 'Channels', k: 10, n: 1},
    {h: 'ID3', k: 18, n: 1, left: 1, f: function (v) { return ['none', 'v1', 'v2', 'v1, v2'][v]; }},
    {h: 'Title', k: 11}, {h: 'Artist', k: 12}, {h: 'Album', k: 13}, {h: 'Year', k: 14},
    {h: 'Genre', k: 15}, {h: 'Encoder', s: 'stream', k: 16}, {h: 'Reason', k: 17}
  ];
  var PAGE = 500, shown = PAGE, order = [], sortAt = -1, sortDir = 1, hay = [];
  function empty(v) { return v === null || v === ''; }
  function haystack(i) {
    if (hay[i] === undefined) {
      var r = data[i];
      hay[i] = [r[0], r[2] ? okWord : 'failed', r[7], r[11], r[12], r[13], r[14], r[15], r[16],
                r[17]].join('\n').toLowerCase();
    }
    return hay[i];
  }
  function compare(c, a, b) {
    var x = data[a][c.k], y = data[b][c.k], xe = empty(x), ye = empty(y);
    if (xe || ye) return xe === ye ? a - b : (xe ? 1 : -1);
    var d = c.n ? x - y : collator.compare(x, y);
    return d ? d * sortDir : a - b;
  }
  var tools = document.createElement('div');
  tools.className = 'tools';
  var filter = document.createElement('input');
  filter.type = 'search';
  filter.id = 'filter';
  filter.placeholder = 'Filter by text';
  filter.setAttribute('aria-label', 'Filter the inputs by text');
  var status = document.createElement('span');
  status.id = 'status';
  status.className = 'muted';
  status.setAttribute('aria-live', 'polite');
  tools.appendChild(filter);
  tools.appendChild(status);
  var wrap = document.createElement('div');
  wrap.className = 'wrap';
  var table = document.createElement('table');
  table.id = 'table';
  var head = table.createTHead().insertRow();
  var body = table.createTBody();
  var more = document.createElement('button');
  more.type = 'button';
  more.className = 'more';
  C.forEach(function (c, k) {
    var th = document.createElement('th');
    th.scope = 'col';
    var b = document.createElement('button');
    b.type = 'button';
    var label = document.createElement('span');
    label.className = 'h';
    label.textContent = c.h;
    b.appendChild(label);
    if (c.s) {
      var small = document.createElement('small');
      small.textContent = c.s;
      b.appendChild(small);
    }
    b.addEventListener('click', function () {
      sortDir = sortAt === k ? -sortDir : 1;
      sortAt = k;
      for (var j = 0; j < head.cells.length; j++) head.cells[j].removeAttribute('aria-sort');
      th.setAttribute('aria-sort', sortDir > 0 ? 'ascending' : 'descending');
      update();
    });
    th.appendChild(b);
    head.appendChild(th);
  });
  function cells(r) {
    var tr = document.createElement('tr');
    if (!r[2]) tr.className = 'fail';
    for (var k = 0; k < C.length; k++) {
      var c = C[k], v = r[c.k], td = document.createElement('td');
      if (!empty(v)) td.textContent = c.f ? c.f(v) : String(v);
      if (c.n && !c.left) td.className = 'num';
      if (k === 0) {
        td.className = 'name';
        if (r[1]) td.title = r[1];
      }
      tr.appendChild(td);
    }
    return tr;
  }
  function render() {
    var n = Math.min(shown, order.length), rows = document.createDocumentFragment();
    for (var j = 0; j < n; j++) rows.appendChild(cells(data[order[j]]));
    body.textContent = '';
    body.appendChild(rows);
    var of = order.length === data.length ? data.length + ' inputs'
                                          : order.length + ' of ' + data.length + ' inputs match';
    status.textContent = n < order.length ? 'showing ' + n + ', ' + of : of;
    more.hidden = n >= order.length;
    more.textContent = 'Show ' + Math.min(PAGE, order.length - n) + ' more';
  }
  function update() {
    var q = filter.value.trim().toLowerCase();
    order = [];
    for (var i = 0; i < data.length; i++) if (!q || haystack(i).indexOf(q) >= 0) order.push(i);
    if (sortAt >= 0) {
      var c = C[sortAt];
      order.sort(function (a, b) { return compare(c, a, b); });
    }
    shown = PAGE;
    render();
  }
  filter.addEventListener('input', update);
  more.addEventListener('click', function () { shown += PAGE; render(); });
  wrap.appendChild(table);
  section.appendChild(tools);
  section.appendChild(wrap);
  section.appendChild(more);
  update();
})();
)js";

}  // namespace

// Builds a JSON array of 19 values that the script reads by position, the k numbers of its column
// list. Success and failure must fill the same places: 0 name, 1 tip, 2 result, 3 to 6 durations
// and bit rates, 7 mode, 8 VBR, 9 sample rate, 10 channels, 11 to 15 tags, 16 encoder, 17 reason,
// 18 ID3.
OverviewRow MakeOverviewRow(const IndexRecord& record) {
  OverviewRow row;
  row.ok = record.ok;
  std::string name;
  std::string tip;
  ShowBytes(record.input, kPathsAreUtf16, name, tip);
  std::string& j = row.json;
  j.reserve(200 + name.size() + tip.size() + (record.ok ? 160 : record.error.size()));
  j += '[';
  AppendPageJson(j, name);
  j += ',';
  AppendPageJson(j, tip);
  if (!record.ok) {
    std::string why;
    std::string whyTip;
    ShowBytes(record.error, kPathsAreUtf16, why, whyTip);
    // Places 2 to 16 of a failed row: result 0, then null for numbers and "" for texts. The script
    // shows null and "" as blank cells and sorts them last. The reason takes place 17 and a null
    // place 18.
    j += ",0,null,null,null,null,\"\",null,null,null,\"\",\"\",\"\",\"\",\"\",\"\",";
    AppendPageJson(j, why);
    j += ",null]";
    std::string& f = row.failure;
    // The bdi element keeps a right-to-left name from reordering the text after it.
    f += "<li><bdi class=\"name\"";
    if (!tip.empty()) {
      f += " title=\"";
      AppendHtml(f, tip);
      f += '"';
    }
    f += '>';
    AppendHtml(f, name);
    f += "</bdi>: <bdi class=\"why\">";
    AppendHtml(f, why);
    f += "</bdi></li>";
    // The figures below are left as they started; Add reads none of them when ok is false.
    return row;
  }
  const tolvanex::SampledFigures& a = record.figures;
  const tolvanex::EncoderFigures& s = record.stream;
  row.id3v1 = a.hasId3v1;
  row.id3v2 = a.hasId3v2;
  row.sampledVbr = a.isVbr;
  row.streamFound = s.found;
  row.mode = ModeOf(s.bitrateMode);
  row.sampleRate = a.sampleRate;
  row.channels = a.channels;
  // Zero stands in where no stream was found. Add uses these two only when streamFound is set, and
  // the JSON gets null in their places.
  row.streamBitrate = s.found ? s.streamBitrate : 0;
  row.streamDuration = s.found ? s.streamDurationSeconds : 0;
  row.encoder = TagText(s.encoder);
  const std::string tags[] = {TagText(a.title), TagText(a.artist), TagText(a.album),
                              TagText(a.year), TagText(a.genre)};
  for (std::size_t k = 0; k < 5; ++k) {
    // Bit k stands for tag k: a title and a year alone give 1 + 8 = 9. An empty text leaves its
    // bit clear.
    if (!tags[k].empty()) row.tags = static_cast<std::uint8_t>(row.tags | (1u << k));
  }
  j += ",1,";
  if (s.found) {
    AppendFigure(j, s.streamDurationSeconds);
  } else {
    j += "null";
  }
  j += ',';
  AppendFigure(j, a.durationSeconds);
  j += ',';
  if (s.found) {
    AppendFigure(j, s.streamBitrate);
  } else {
    j += "null";
  }
  j += ',';
  AppendNumber(j, a.averageBitrate);
  j += ",\"";
  // Needs no escaping: the words are constants, and ModeOf keeps the index within the four.
  j += kBitrateModes[row.mode];
  j += a.isVbr ? "\",1," : "\",0,";
  AppendNumber(j, a.sampleRate);
  j += ',';
  AppendNumber(j, a.channels);
  for (const std::string& tag : tags) {
    j += ',';
    AppendPageJson(j, tag);
  }
  j += ',';
  AppendPageJson(j, row.encoder);
  j += ",\"\",";
  // A number from 0 to 3, which the script uses as an index into its list of none, v1, v2 and
  // both.
  AppendNumber(j, (a.hasId3v1 ? 1 : 0) + (a.hasId3v2 ? 2 : 0));
  j += ']';
  return row;
}

// The tallies get one slot for each edge, so what BinOf returns is a valid index into them.
Overview::Overview(bool reportsWritten)
    : reportsWritten_(reportsWritten),
      bitrates_(kBitrateEdges.size(), 0),
      durations_(kDurationEdges.size(), 0) {}

// Text is kept in blocks of at least 1 MiB instead of one growing string, so stored text isn't
// copied again as more arrives. A block is left when the next text wouldn't fit its capacity; a
// text above 1 MiB gets a block of its own size. No text is split between blocks.
void Overview::Pieces::Append(std::string_view text) {
  constexpr std::size_t kPiece = 1 << 20;
  if (pieces.empty() || pieces.back().size() + text.size() > pieces.back().capacity()) {
    pieces.emplace_back().reserve(std::max(kPiece, text.size()));
  }
  pieces.back() += text;
  size += text.size();
}

// The table and the failure list keep the order of these calls. A failed row counts in inputs_ but
// not in ok_, so their difference is the number of failures and can't drop below zero.
void Overview::Add(OverviewRow&& row) {
  // The comma goes before a row, except the first, so none trails, which JSON wouldn't allow.
  // Write adds the brackets.
  if (inputs_ > 0) rows_.Append(",");
  rows_.Append(row.json);
  ++inputs_;
  if (!row.ok) {
    failures_.Append(row.failure);
    return;
  }
  ++ok_;
  id3v1_ += row.id3v1 ? 1 : 0;
  id3v2_ += row.id3v2 ? 1 : 0;
  sampledVbr_ += row.sampledVbr ? 1 : 0;
  // Counted with or without stream figures, so the four modes add up to ok_. The bit rates and
  // durations below take only rows with a stream.
  ++modes_[std::min<std::size_t>(row.mode, 3)];
  for (std::size_t k = 0; k < tags_.size(); ++k) tags_[k] += (row.tags >> k) & 1u;
  if (row.streamFound) {
    ++streamFound_;
    // Rounded before it is binned, in line with the whole numbers of the labels: 127.6 becomes 128
    // and counts from 128 up. NaN and infinity count as 0.
    const double kbps = std::isfinite(row.streamBitrate) ? std::round(row.streamBitrate) : 0;
    // Held between 0 and 1,000,000 before the cast, as converting a double beyond the range of int
    // is undefined.
    ++bitrates_[BinOf(kBitrateEdges, kbps < 0 ? 0 : kbps > 1e6 ? 1000000 : static_cast<int>(kbps))];
    const double seconds = std::isfinite(row.streamDuration) ? row.streamDuration : 0;
    ++durations_[BinOf(kDurationEdges, seconds)];
  }
  // Beyond the few values kept apart, a rate or a channel count counts as
  // an odd one (0).
  if (!CountValue(sampleRates_, row.sampleRate)) CountValue(sampleRates_, std::int32_t{0});
  if (!CountValue(channels_, row.channels)) CountValue(channels_, std::int32_t{0});
  const auto known = std::find_if(encoders_.begin(), encoders_.end(),
                                  [&row](const Count& c) { return c.name == row.encoder; });
  if (known != encoders_.end()) {
    ++known->count;
  } else if (encoders_.size() < kMostEncoders) {
    // The row's last use of the name, which the search above has already compared, so it can be
    // moved out.
    encoders_.push_back({std::move(row.encoder), 1});
  } else {
    ++otherEncoders_;
  }
}

// The sink gets the page's bytes in order, in pieces that may end within a tag or a character, so
// it must simply append them. The tallies are left as they are.
template <typename Sink>
void Overview::Write(Sink&& sink) const {
  const std::size_t failed = inputs_ - ok_;
  const char* const okWord = reportsWritten_ ? "report written" : "analysed";
  // Large pieces go out a slice at a time.
  const auto put = [&sink](const Pieces& text) {
    constexpr std::size_t kSlice = 256 * 1024;
    for (const std::string_view piece : text.pieces) {
      for (std::size_t at = 0; at < piece.size(); at += kSlice) sink(piece.substr(at, kSlice));
    }
  };
  std::string out;
  out.reserve(64 * 1024);
  // The policy lets the page load nothing from elsewhere: styles and scripts only inline, images
  // only as data URLs. A font or script added by address would be blocked.
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
      "form-action 'none'\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"color-scheme\" content=\"light dark\">"
      "<meta name=\"generator\" content=\"tolvanex\"><title>Tolvanex overview: ";
  out += Grouped(inputs_);
  out += inputs_ == 1 ? " input" : " inputs";
  out += "</title><style>";
  out += kStyle;
  out += "</style></head><body><header><h1>Tolvanex overview</h1><p class=\"muted\">";
  out += reportsWritten_
             ? "A report for each input, and what the index holds of it."
             : "Each input analysed, with no report asked for: what the index holds of it.";
  out +=
      " Figures marked <em>stream</em> come from the stream's own headers (its first frame, "
      "a Xing, Info or VBRI header, the LAME tag); those marked <em>sampled</em> are the "
      "report's, from the frames it sampled.</p></header>";

  // The counts.
  out += "<section id=\"counts\"><h2>Counts</h2><div class=\"counts\">";
  AppendCount(out, "count-inputs", "inputs", inputs_);
  AppendCount(out, "count-ok", reportsWritten_ ? "reports written" : "analysed", ok_);
  AppendCount(out, "count-failed", "failed", failed, {}, failed > 0);
  // The tagged inputs are a part of ok_, so the difference can't go below zero: 7 of 10 shows as
  // 7, with "3 without" under it.
  const auto withWithout = [&out, this](std::string_view tag, std::string_view id,
                                        std::size_t with) {
    AppendCount(out, Join({"count-", id}), Join({"with ", tag}), with,
                Join({"<span id=\"count-no-", id, "\">", Grouped(ok_ - with), "</span> without"}));
  };
  withWithout("an ID3v1 tag", "id3v1", id3v1_);
  withWithout("an ID3v2 tag", "id3v2", id3v2_);
  // Index 2 is VBR in kBitrateModes. The count from the headers and the sampled one have different
  // sources and can differ.
  AppendCount(out, "count-vbr", "VBR (stream headers)", modes_[2],
              Join({"<span id=\"count-vbr-sampled\">", Grouped(sampledVbr_),
                    "</span> VBR as sampled by the report"}));
  out += "</div>";
  if (ok_ > 0) {
    out += "<p class=\"note\">Tags and VBR are counted among the ";
    out += Grouped(ok_);
    out += reportsWritten_ ? " inputs with a report." : " analysed inputs.";
    out += "</p>";
  }
  out += "</section>";

  // The failures.
  out += "<section id=\"failures\"><h2>Failures</h2>";
  if (failed == 0) {
    out += "<p>No input failed.</p></section>";
  } else {
    out += "<ol>";
    // What is built so far must go out before the stored failures, which reach the sink directly;
    // it is then cleared so that it isn't sent twice.
    sink(out);
    out.clear();
    put(failures_);
    out += "</ol></section>";
  }

  // The charts.
  out += "<section id=\"charts\"><h2>Charts</h2><p class=\"muted\">Of the ";
  out += Grouped(ok_);
  out += reportsWritten_ ? " inputs with a report" : " analysed inputs";
  out +=
      ". Bit rate, mode, duration and encoder come from the stream headers; sample rate, "
      "channels and tags from the report.</p><div class=\"charts\">";
  // Shared by the bit rate and duration charts, the two that leave out inputs without a stream;
  // empty when none lacks one.
  const std::string missing =
      streamFound_ < ok_ ? Grouped(ok_ - streamFound_) + " without stream figures" : std::string();
  {
    std::vector<Bar> bars;
    for (std::size_t k = 0; k < kBitrateEdges.size(); ++k) {
      // The upper number is one below the next edge, as rates are whole when binned: the second
      // label runs from 64 to 95. The byte escapes are UTF-8 for the greater-or-equal sign and the
      // en dash.
      std::string label = k == 0 ? "< " + std::to_string(kBitrateEdges[1])
                          : k + 1 == kBitrateEdges.size()
                              ? "\xE2\x89\xA5 " + std::to_string(kBitrateEdges[k])
                              : std::to_string(kBitrateEdges[k]) + "\xE2\x80\x93" +
                                    std::to_string(kBitrateEdges[k + 1] - 1);
      bars.push_back({std::move(label), bitrates_[k]});
    }
    AppendBarChart(out, "Bit rate (stream headers)", "kbps", "inputs", bars);
    EndChart(out, missing.empty() ? "" : missing + " (not shown).");
  }
  {
    // Drawn in another order than kBitrateModes has, hence the indexes 0, 2, 1, 3.
    const std::vector<Bar> bars{
        {"CBR", modes_[0]}, {"VBR", modes_[2]}, {"ABR", modes_[1]}, {"unknown", modes_[3]}};
    AppendBarChart(out, "Bit-rate mode (stream headers)", "mode", "inputs", bars);
    EndChart(out, Join({"VBR as sampled by the report: ", Grouped(sampledVbr_), "."}));
  }
  {
    std::vector<Bar> bars;
    for (std::size_t k = 0; k < kDurationEdges.size(); ++k) {
      const auto minutes = [](double seconds) {
        return std::to_string(static_cast<int>(seconds / 60));
      };
      // Neighbouring labels share an edge here, as durations aren't whole minutes: 3 to 4, then 4
      // to 5. Exactly 240 seconds counts in the second.
      std::string label =
          k == 0 ? "< 1"
          : k + 1 == kDurationEdges.size()
              ? "\xE2\x89\xA5 " + minutes(kDurationEdges[k])
              : minutes(kDurationEdges[k]) + "\xE2\x80\x93" + minutes(kDurationEdges[k + 1]);
      bars.push_back({std::move(label), durations_[k]});
    }
    AppendBarChart(out, "Duration (stream headers)", "minutes", "inputs", bars);
    EndChart(out, missing.empty() ? "" : missing + ": their duration is missing.");
  }
  // Takes the counts by value, so sorting them leaves the member lists in their order of first
  // sight.
  const auto valueBars = [](std::vector<std::pair<std::int32_t, std::size_t>> counts,
                            const char* oddLabel) {
    std::sort(counts.begin(), counts.end(), [](const auto& x, const auto& y) {
      // Values above zero come first, ascending; zero and below go to the end and take the odd
      // label. So 0, 48000, 44100 is drawn as 44100, 48000, other.
      return (x.first <= 0) != (y.first <= 0) ? x.first > 0 : x.first < y.first;
    });
    std::vector<Bar> bars;
    for (const auto& [value, count] : counts) {
      bars.push_back({value > 0 ? std::to_string(value) : oddLabel, count});
    }
    return bars;
  };
  AppendBarChart(out, "Sample rate (report)", "Hz", "inputs", valueBars(sampleRates_, "other"));
  EndChart(out, "");
  AppendBarChart(out, "Channels (report)", "channels", "inputs", valueBars(channels_, "other"));
  EndChart(out, "");
  {
    std::vector<Bar> bars;
    for (std::size_t k = 0; k < tags_.size(); ++k) bars.push_back({kTagNames[k], tags_[k]});
    // At least 1, because a percentOf of 0 would switch the chart to plain counts.
    AppendBarChart(out, "Tags set (report)", "tag", "inputs", bars, std::max<std::size_t>(ok_, 1));
    EndChart(out, "The share of inputs whose tags set each field.");
  }
  {
    std::vector<Count> encoders = encoders_;
    // Sorts a copy, as Write is const. Names with equal counts stay in the order they were first
    // met, so the same rows in the same order give the same chart.
    std::stable_sort(encoders.begin(), encoders.end(),
                     [](const Count& x, const Count& y) { return x.count > y.count; });
    std::vector<Bar> bars;
    std::size_t other = otherEncoders_;
    for (std::size_t k = 0; k < encoders.size(); ++k) {
      // The nameless entry keeps its own bar even when it ranks below the first 12; other names
      // from there on are added together.
      if (k >= kEncodersShown && !encoders[k].name.empty()) {
        other += encoders[k].count;
        continue;
      }
      bars.push_back({encoders[k].name.empty() ? "(none)" : encoders[k].name, encoders[k].count});
    }
    if (other > 0) bars.push_back({"(others)", other});
    AppendBarChart(out, "Encoder (stream's LAME tag)", "encoder", "inputs", bars);
    EndChart(out, "(none): no LAME tag names one.");
  }
  out += "</div></section>";

  // The table, built by the script from the rows.
  out += "<section id=\"inputs\" data-ok=\"";
  out += okWord;
  // A script element of this type is data that the browser doesn't run; the script below parses
  // its text. The escapes of AppendPageJson keep a name or tag from closing the element early.
  out +=
      "\"><h2>Every input</h2><noscript><p>The table of every input needs scripts, which are "
      "off: the counts, the failures and the charts above are complete without them.</p>"
      "</noscript><script type=\"application/json\" id=\"rows\">[";
  sink(out);
  out.clear();
  put(rows_);
  out += "]</script></section><script>";
  // Must follow the rows and their section: it runs as soon as the parser reaches it and looks
  // both up by id.
  out += kScript;
  out += "</script></body></html>\n";
  sink(out);
}

std::string Overview::Page() const {
  std::string page;
  // Room for the stored text plus an allowance for markup, style, script and charts; a low guess
  // costs just a regrowth.
  page.reserve(rows_.size + failures_.size + 96 * 1024);
  Write([&page](std::string_view piece) { page += piece; });
  return page;
}

void Overview::WriteTo(ResultFile& file) const {
  Write([&file](std::string_view piece) { file.Add(piece); });
}

// Only opens the file; FinishOverview writes the page, when the totals are known.
std::unique_ptr<ResultFile> OpenOverview(const NativePath& path, std::string& problem) {
  return ResultFile::Open("the overview", path, {}, problem);
}

// To be called after the last Add. The result is that of Finish, so it covers putting the file in
// its final state and not just the writing.
bool FinishOverview(const Overview& overview, ResultFile& file) {
  overview.WriteTo(file);
  return file.Finish();
}

}  // namespace tolvanex_cli

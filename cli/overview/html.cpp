// Bytes made text for the page, and the page's HTML escapes.
#include "overview/html.h"

#include <charconv>
#include <cmath>

#include "text/json.h"
#include "text/numbers.h"
#include "text/utf8.h"

namespace tolvanex_cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Writes two hex digits even for a small byte, so 0x0A is spelt \x0a and the digits of an escape
// can't run into the text after it.
void AppendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  AppendHex(out, byte, 2);
}

// Printable ASCII: text the page shows as it is.
bool IsPlain(std::string_view bytes) {
  // An empty string passes. DEL (0x7F) and every byte from 0x80 up fail, so text with accents
  // takes the full path in ShowBytes.
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
}

// The marks that set the direction of the text after them: shown in a name,
// they could make it read as another ("gpj.mp3" after U+202E).
bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// Builds two spellings in one pass: `shown` for the eye and `spelt` for the tip, which is handed
// over only when something was replaced. Both outputs are cleared first, so `bytes` must not view
// into either of them.
void ShowBytes(std::string_view bytes, bool wtf8, std::string& shown, std::string& tip) {
  shown.clear();
  tip.clear();
  if (IsPlain(bytes)) {
    shown.assign(bytes);
    return;
  }
  shown.reserve(bytes.size() + 8);
  std::string spelt;
  spelt.reserve(bytes.size() + 16);
  bool replaced = false;
  char32_t code = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x20 || byte == 0x7F) {
      // The control pictures follow the control codes in order, so 0x0A becomes U+240A. DEL lies
      // outside that run and has its own picture, U+2421.
      AppendUtf8(shown, byte == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + byte);
      AppendByteEscape(spelt, byte);
      replaced = true;
      ++at;
      continue;
    }
    if (byte < 0x80) {
      shown += bytes[at];
      // Doubled in the tip so that a backslash in the text can't be taken for the start of an
      // escape. It doesn't count as a replacement: a name whose only oddity is a backslash gets no
      // tip.
      if (byte == '\\') spelt += '\\';
      spelt += bytes[at];
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceAt(bytes, at, code);
    if (length > 0 && IsBidiControl(code)) {
      shown += "[U+";
      AppendHex(shown, static_cast<unsigned>(code), 4, true);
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
    // Not well-formed here. One byte is replaced at a time, so reading resumes at the next byte:
    // "a", 0xE9, "b" shows as a, U+FFFD, b with the tip a\xe9b.
    replaced = true;
    shown += kReplacement;
    unsigned unit = 0;
    if (wtf8 && LoneSurrogateAt(bytes, at, unit) > 0) {
      AppendUnitEscape(spelt, unit);
      at += 3;
      continue;
    }
    AppendByteEscape(spelt, byte);
    ++at;
  }
  if (replaced) tip = std::move(spelt);
}

std::string ShownTag(std::string_view bytes) {
  std::string shown;
  std::string tip;
  ShowBytes(IsPlain(bytes) ? bytes : std::string_view(AsUtf8(bytes)), false, shown, tip);
  return shown;
}

std::string ShownText(std::string_view utf8) {
  std::string shown;
  std::string tip;
  ShowBytes(utf8, false, shown, tip);
  return shown;
}

// Text in HTML, as text whatever it holds.
void AppendHtml(std::string& out, std::string_view text) {
  // Start of the run not yet copied. Runs between escapes are appended whole: for "a<b" the "a"
  // goes out at k = 1, then the entity, and the last append adds "b".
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

// A figure to two places, trailing zeros left off; null when it is none.
void AppendFigure(std::string& out, double value) {
  // The bound also keeps the text within `digits`: 16 digits, a sign, the point and two places
  // make 20 characters.
  if (!std::isfinite(value) || std::fabs(value) > 1e15) {
    out += "null";
    return;
  }
  char digits[40];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2).ptr;
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  while (text.back() == '0') text.remove_suffix(1);
  // 100.00 loses its zeros down to "100." and then the point. The point also stops the loop above
  // from eating the zeros of 100 itself. A small negative such as -0.001 arrives at "-0", which
  // the next line turns into 0.
  if (text.back() == '.') text.remove_suffix(1);
  if (text == "-0") text = "0";
  out += text;
}

// A count with its thousands grouped: 10,000.
std::string Grouped(std::size_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an insertion never shifts the places still to come: 1234567 becomes
  // 1234,567 and then 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace tolvanex_cli

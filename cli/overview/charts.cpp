// Bar charts as inline SVG, their labels and numbers escaped as HTML.
#include "overview/charts.h"

#include <algorithm>
#include <cmath>

#include "overview/html.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace tolvanex_cli {
namespace {

// The axis of counts: round steps from 0 to at least `most`.
std::size_t AxisStep(std::size_t most) {
  // Candidates climb 1, 2, 5, 10, 20, 50 and so on, and the first whose four steps reach `most`
  // wins, so an axis has at most four steps. For 37, 5 reaches only 20 while 10 reaches 40, so the
  // step is 10.
  std::size_t step = 1;
  for (;;) {
    for (const std::size_t factor : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      if (most <= step * factor * 4) return step * factor;
    }
    step *= 10;
  }
}

// A bar's label as it fits left of its bar: past kLabelLetters letters, cut
// with an ellipsis (the whole in the bar's title).
constexpr std::size_t kLabelLetters = 14;
// The result views either `label` or `cut`, so both must outlive its use.
std::string_view ShortLabel(std::string_view label, std::string& cut) {
  std::size_t letters = 0;
  for (std::size_t at = 0; at < label.size(); ++at) {
    // UTF-8 continuation bytes are skipped, so letters are counted as code points and a cut never
    // splits one.
    if ((static_cast<unsigned char>(label[at]) & 0xC0) == 0x80) continue;
    if (++letters == kLabelLetters) {
      // At the fourteenth letter, look past its last byte: a label ending there fits whole.
      // Otherwise this letter gives way to the ellipsis, so a label of 20 letters shows 13 and the
      // ellipsis, 14 in all.
      std::size_t end = at + 1;
      while (end < label.size() && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) ++end;
      if (end == label.size()) return label;
      cut.assign(label.substr(0, at));
      return cut += "\xE2\x80\xA6";
    }
  }
  return label;
}

}  // namespace

void AppendBarChart(std::string& out, std::string_view title, std::string_view unit,
                    std::string_view valueUnit, const std::vector<Bar>& bars,
                    std::size_t percentOf) {
  constexpr int kWidth = 400;
  constexpr int kLabelRight = 92;
  constexpr int kBarLeft = 98;
  constexpr int kBarSpan = 236;
  constexpr int kTop = 22;
  constexpr int kRow = 22;
  std::size_t most = 0;
  for (const Bar& bar : bars) most = std::max(most, bar.value);
  const std::size_t step = percentOf > 0 ? 0 : AxisStep(std::max<std::size_t>(most, 1));
  // Rounded up to a whole number of steps: 12 gives step 5 and an axis to 15. With all bars at 0
  // the end is 0 too, which the scale below must not divide by.
  const std::size_t axisEnd = percentOf > 0 ? percentOf : step * ((most + step - 1) / step);
  const int barsBottom = kTop + static_cast<int>(bars.size()) * kRow;
  const int height = barsBottom + 40;
  const auto x = [&](std::size_t value) {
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
      const double share = static_cast<double>(bar.value) * 100.0 / static_cast<double>(percentOf);
      // std::lround rounds halves away from zero: 1 of 8 is 12.5, shown as "13 %".
      value = std::to_string(std::lround(share)) + " %";
      told = Join({told, " of ", Grouped(percentOf), " (", value, ")"});
    }
    out += "<g><title>";
    AppendHtml(out, bar.label);
    out += ": ";
    out += told;
    out += "</title><text x=\"";
    number(kLabelRight);
    out += "\" y=\"";
    number(y + 15);
    out += "\" text-anchor=\"end\">";
    // Declared outside the call, since the shortened label may be a view into it.
    std::string cut;
    AppendHtml(out, ShortLabel(bar.label, cut));
    out += "</text>";
    if (percentOf > 0) {
      // The full-length track comes before the bar because SVG paints later elements on top.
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
    // A count above 0 keeps at least one unit of width: 1 on an axis to 1000 rounds to 0 and would
    // vanish.
    number(std::max(x(bar.value) - kBarLeft, bar.value > 0 ? 1 : 0));
    out += "\" height=\"16\"/><text class=\"value\" x=\"";
    // Shares line up past the end of the track, at 338; plain counts follow the end of their own
    // bar.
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
  const std::size_t ticks = percentOf > 0 ? 4 : (axisEnd / step);
  for (std::size_t t = 0; t <= ticks; ++t) {
    const std::size_t value = percentOf > 0 ? percentOf * t / 4 : step * t;
    // Percent ticks are placed by quarters of the span, 59 units each, not through `value`: a
    // quarter of 10 is cut to 2 in whole numbers and would land off the mark.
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

// AppendBarChart has closed the SVG but not the figure, so one call here must follow each chart.
void EndChart(std::string& out, std::string_view note) {
  if (!note.empty()) {
    out += "<p class=\"note\">";
    AppendHtml(out, note);
    out += "</p>";
  }
  out += "</figure>";
}

}  // namespace tolvanex_cli

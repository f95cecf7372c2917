// The page's charts: horizontal bar charts as inline SVG.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanex_cli {

// One bar of a chart.
struct Bar {
  std::string label;
  std::size_t value;
};

// A chart in its figure: a row for each bar with its label (`unit` above
// them), the value axis below with its ticks and `valueUnit`. With
// `percentOf`, bars are shares of it and the axis runs 0 to 100 %. The
// figure stays open for EndChart.
void AppendBarChart(std::string& out, std::string_view title, std::string_view unit,
                    std::string_view valueUnit, const std::vector<Bar>& bars,
                    std::size_t percentOf = 0);

// Closes the chart's figure, with a note under it when there is one.
void EndChart(std::string& out, std::string_view note);

}  // namespace tolvanex_cli

// Plans made from the tests' own folders, and what they hold as text.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "batch/plan.h"
#include "batch/walk.h"

namespace batch_test {

// A path as the tool's arguments give it: UTF-8.
inline std::string Argument(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline tolvanex_cli::PlanRequest Options(const std::filesystem::path& outputDir,
                                         std::initializer_list<std::filesystem::path> paths) {
  tolvanex_cli::PlanRequest request{Argument(outputDir), {}, {}, {}};
  for (const std::filesystem::path& path : paths) request.paths.push_back(Argument(path));
  return request;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each job's input and report, as messages show them.
inline Pairs Inputs(const tolvanex_cli::Plan& plan) {
  Pairs pairs;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    pairs.emplace_back(tolvanex_cli::ShownPath(tolvanex_cli::InputPath(plan, i)),
                       tolvanex_cli::ShownPath(tolvanex_cli::ReportPath(plan, i)));
  }
  return pairs;
}

inline Pairs Shown(
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& paths) {
  Pairs pairs;
  for (const auto& [input, report] : paths) {
    pairs.emplace_back(tolvanex_cli::ShownPath(input.native()),
                       tolvanex_cli::ShownPath(report.native()));
  }
  return pairs;
}

}  // namespace batch_test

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

// Paths below `folder`, '/' between their names, as given and as shown.
inline std::filesystem::path Below(const std::filesystem::path& folder, const std::string& path) {
  return folder / std::filesystem::path(path).make_preferred();
}
inline std::vector<std::string> ShownBelow(const std::filesystem::path& folder,
                                           const std::vector<std::string>& paths) {
  std::vector<std::string> shown;
  for (const std::string& path : paths) shown.push_back(Argument(Below(folder, path)));
  return shown;
}

// A plan of PATHs below `folder`, its reports in `folder`/out.
inline tolvanex_cli::Plan PlanBelow(const std::filesystem::path& folder,
                                    const std::vector<std::string>& paths, unsigned listers = 1) {
  tolvanex_cli::PlanRequest request = Options(folder / "out", {});
  for (const std::string& path : paths) request.paths.push_back(Argument(Below(folder, path)));
  return tolvanex_cli::MakePlan(request, nullptr, listers);
}

// The plan's inputs as messages show them.
inline std::vector<std::string> ShownInputs(const tolvanex_cli::Plan& plan) {
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < plan.entries.size(); ++i)
    shown.push_back(tolvanex_cli::ShownPath(tolvanex_cli::InputPath(plan, i)));
  return shown;
}

}  // namespace batch_test

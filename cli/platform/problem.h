// What went wrong, as every step of the tool that can fail returns it: the
// system's code (and so its reason), a link found where none may be, or the
// tool's own words; and a value or the problem that kept it from being.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tolvanex_cli {

struct Problem {
  int systemError = 0;   // errno, or GetLastError() on Windows
  bool isLink = false;   // a symbolic link (a reparse point) where none is followed
  std::string what{};    // the tool's own words, where the system has none
  bool missing = false;  // with systemError: there is no such file
  bool Any() const { return systemError != 0 || isLink || !what.empty(); }
  // The problem as one phrase: the tool's words, or the system's.
  std::string Reason() const;
};

inline Problem ProblemSaying(std::string what) { return Problem{0, false, std::move(what)}; }

// A step's value, or the problem that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}              // NOLINT: a value is a result
  Result(Problem problem) : problem_(std::move(problem)) {}  // NOLINT: so is a problem
  bool Ok() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  T* operator->() { return &*value_; }
  const Problem& problem() const { return problem_; }

 private:
  std::optional<T> value_;
  Problem problem_;
};

}  // namespace tolvanex_cli

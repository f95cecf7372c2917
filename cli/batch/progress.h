// The progress line of a batch: one line on standard error, rewritten in
// place, only on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace tolvanex_cli {

// Its figures are taken at most every 100 ms; whenever other output has
// cleared it, it is drawn again at once.
class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  Progress(std::size_t total, Clock::time_point start);

  void Update(std::size_t done, std::size_t failed, bool force);
  bool Shown() const { return shown_; }

  // Before other output: blanks the line where that output would land.
  void ClearFor(std::FILE* stream);
  // Blanks the line, so that other output starts on a clean line.
  void Clear();

 private:
  void Compose(std::size_t done, std::size_t failed, double seconds);
  void Draw();
  // The columns the line may take: the terminal's less one, so that it
  // never wraps; 0 below 20 columns, where it is not shown.
  std::size_t Room();

  std::size_t total_;
  Clock::time_point start_;
  bool shown_;
  bool sharesTerminal_;
  std::string text_;
  std::size_t width_ = 0;  // what is on the terminal now
  std::size_t room_ = 0;
  Clock::time_point taken_{};
};

}  // namespace tolvanex_cli

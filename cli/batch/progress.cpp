// The progress line: the counts, the rate and the time left, fitted to the terminal.
#include "batch/progress.h"

#include <algorithm>

#include "platform/console.h"

namespace tolvanex_cli {

Progress::Progress(std::size_t total, Clock::time_point start)
    : total_(total),
      start_(start),
      shown_(IsTerminal(stderr)),
      // Lines to a file or a pipe leave the terminal's line alone.
      sharesTerminal_(shown_ && IsTerminal(stdout)) {}

void Progress::Update(std::size_t done, std::size_t failed, bool force) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (force || text_.empty() || now - taken_ >= std::chrono::milliseconds(100)) {
    taken_ = now;
    Compose(done, failed, std::chrono::duration<double>(now - start_).count());
    Draw();
  } else if (width_ == 0) {
    Draw();
  }
}

void Progress::ClearFor(std::FILE* stream) {
  if (stream == stderr || sharesTerminal_) Clear();
}

void Progress::Clear() {
  if (!shown_ || width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r",
               static_cast<int>(std::min(width_, std::max<std::size_t>(room_, 1))), "");
  width_ = 0;
  std::fflush(stderr);
}

std::size_t Progress::Room() {
  if (TerminalResized() || room_ == 0) {
    const std::size_t columns = TerminalColumns(stderr);
    room_ = columns >= 20 ? columns - 1 : 0;
  }
  return room_;
}

// The longest form that fits: the counts with the rate and the time left
// (which mean something only after a second of the run), the counts, then
// shorter counts.
void Progress::Compose(std::size_t done, std::size_t failed, double seconds) {
  const std::size_t room = Room();
  char line[160];
  const auto fits = [&](int length) {
    return length > 0 && static_cast<std::size_t>(length) <= room &&
           static_cast<std::size_t>(length) < sizeof line;
  };
  int length = 0;
  if (seconds >= 1.0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    length = std::snprintf(line, sizeof line, "%zu/%zu done, %zu failed, %.0f files/s, %.0f s left",
                           done, total_, failed, rate, static_cast<double>(total_ - done) / rate);
  }
  if (!fits(length)) {
    length = std::snprintf(line, sizeof line, "%zu/%zu done, %zu failed", done, total_, failed);
  }
  if (!fits(length))
    length = std::snprintf(line, sizeof line, "%zu/%zu, %zu failed", done, total_, failed);
  if (!fits(length)) length = std::snprintf(line, sizeof line, "%zu/%zu", done, total_);
  text_.assign(line, fits(length) ? static_cast<std::size_t>(length) : 0);
}

// Over what is there: spaces cover the rest of a longer line.
void Progress::Draw() {
  if (text_.empty()) return;
  const std::size_t cover = std::min(width_, std::max(room_, text_.size()));
  const int padding = cover > text_.size() ? static_cast<int>(cover - text_.size()) : 0;
  std::fprintf(stderr, "\r%s%*s", text_.c_str(), padding, "");
  width_ = text_.size() + static_cast<std::size_t>(padding);
  std::fflush(stderr);
}

}  // namespace tolvanex_cli

#include "progress.h"

#include <algorithm>

#include "platform.h"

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
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
  width_ = 0;
  std::fflush(stderr);
}

// A rate and a time left mean something only after a second of the run.
void Progress::Compose(std::size_t done, std::size_t failed, double seconds) {
  char line[160];
  int length = std::snprintf(line, sizeof line, "%zu/%zu done, %zu failed", done, total_, failed);
  if (seconds >= 1.0 && done > 0 && length > 0 && static_cast<std::size_t>(length) < sizeof line) {
    const double rate = static_cast<double>(done) / seconds;
    length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                            ", %.0f files/s, %.0f s left", rate,
                            static_cast<double>(total_ - done) / rate);
  }
  text_.assign(line, length > 0 ? std::min(static_cast<std::size_t>(length), sizeof line - 1) : 0);
}

// Over what is there: spaces cover the rest of a longer line.
void Progress::Draw() {
  const int padding = width_ > text_.size() ? static_cast<int>(width_ - text_.size()) : 0;
  std::fprintf(stderr, "\r%s%*s", text_.c_str(), padding, "");
  width_ = text_.size() + static_cast<std::size_t>(padding);
  std::fflush(stderr);
}

}  // namespace tolvanex_cli

// The index file, written as the run goes to a temporary file beside it and
// put in its place at the end, so that no reader ever meets half an index.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace tolvanex_cli {

class IndexFile {
 public:
  // Starts the temporary file with `header`.
  IndexFile(const std::filesystem::path& index, std::string_view header);

  void Add(std::string_view line);

  // True once the index is in place. False, with a message told and the
  // old index (if any) left as it was, when it cannot be written.
  bool Finish();

 private:
  static constexpr std::streamsize kBufferSize = 1 << 20;
  std::filesystem::path index_;
  std::filesystem::path temporary_;
  std::unique_ptr<char[]> buffer_;
  std::ofstream out_;
};

}  // namespace tolvanex_cli

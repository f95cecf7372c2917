// MP3 fixtures built from bytes, temporary files and small I/O helpers.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tolvanex/tolvanex.h"

namespace fixture {

using Bytes = std::vector<std::uint8_t>;
using Header = std::array<std::uint8_t, 4>;

// MPEG-1 Layer III, 128 kbps, 44100 Hz, joint stereo: 417-byte frames.
inline constexpr Header kCbr128{0xFF, 0xFB, 0x90, 0x64};
inline constexpr std::size_t kCbr128FrameSize = 417;

// `count` frames of `frameSize` bytes: the header, then zero bytes. Zero side
// information and main data decode as silence.
Bytes SilentFrames(std::size_t count, Header header = kCbr128,
                   std::size_t frameSize = kCbr128FrameSize);

// Writes `bytes` at `offset`, growing `image` with zero bytes as needed.
void Put(Bytes& image, std::size_t offset, std::initializer_list<std::uint8_t> bytes);
void Put(Bytes& image, std::size_t offset, std::string_view text);
Bytes Concat(std::initializer_list<Bytes> parts);

// An ID3v2 tag: the 10-byte header with `size` as its syncsafe size, then `body`.
Bytes Id3v2Tag(std::uint32_t size, const Bytes& body, std::uint8_t majorVersion = 3);
// A tag whose size field matches its body.
Bytes Id3v2Tag(const Bytes& body);
// A text frame: identifier, big-endian `size`, two flag bytes, then `body`.
Bytes TextFrame(std::string_view id, std::uint32_t size, const Bytes& body);
// A text frame whose size fits `text` after a Latin-1 encoding byte.
Bytes TextFrame(std::string_view id, std::string_view text);
Bytes Text(std::string_view text);

// The 128-byte ID3v1 tag.
struct Id3v1Fields {
  std::string_view title, artist, album, year, comment;
  std::uint8_t genre;
};
Bytes Id3v1Tag(const Id3v1Fields& fields);

// A directory of its own under the system's temporary directory, removed
// with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Write(const std::string& name, const Bytes& bytes) const;
  std::string Name(const std::string& name) const { return (path_ / name).string(); }
  std::filesystem::path File(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadBytes(const std::filesystem::path& path);
// A text file the library wrote, with the platform's line ends as "\n".
std::string ReadText(const std::filesystem::path& path);

// The report of SilentFrames(200) analysed at `path`.
std::string SilenceReport(const std::string& path);

// Switches the C library to a German locale, whose decimal separator is a
// comma; false when none is installed.
bool SetCommaDecimalLocale();

// A UTF-8 path as the export takes it: UTF-16, in the platform's wide type.
using PathString = std::basic_string<TolvanexPathChar>;
PathString PathText(std::string_view utf8);

}  // namespace fixture

/*
 * Builds MP3 images and tags byte by byte, keeps them in temporary directories, and supplies the
 * expected report of a silent file. The byte builders return plain Bytes, so a test can join them
 * with Concat or overwrite places with Put before using the image from memory or through
 * WriteBytes. File and path helpers throw when they fail, so that a broken fixture does not look
 * like a result of the code under test.
 */
#include "mp3_fixture.h"

#include <atomic>
#include <clocale>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform.h"
#include "text/utf8.h"

namespace fixture {

// Starts from zeros and writes only a header at each multiple of frameSize: with 417 they stand at
// 0, 417, 834 and so on. A frame must be at least as long as its header, or the last copy would
// run past the end.
Bytes SilentFrames(std::size_t count, Header header, std::size_t frameSize) {
  Bytes out(count * frameSize, 0);
  for (std::size_t i = 0; i < count; ++i) {
    std::copy(header.begin(), header.end(),
              out.begin() + static_cast<std::ptrdiff_t>(i * frameSize));
  }
  return out;
}

// Overwrites bytes in place. Where they reach past the end the image grows first, with zeros in
// any gap: two bytes at offset 10 of an empty image make it 12 long.
void Put(Bytes& image, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

void Put(Bytes& image, std::size_t offset, std::string_view text) {
  if (image.size() < offset + text.size()) image.resize(offset + text.size(), 0);
  std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The size is separate from the body, so a test can declare one that does not match. It is stored
// as four groups of seven bits with the top bit clear, as ID3v2 requires: 257 becomes 0, 0, 2, 1.
// Bits above the 28th are dropped.
Bytes Id3v2Tag(std::uint32_t size, const Bytes& body, std::uint8_t majorVersion) {
  const Bytes header{'I',
                     'D',
                     '3',
                     majorVersion,
                     0,
                     0,
                     static_cast<std::uint8_t>((size >> 21) & 0x7F),
                     static_cast<std::uint8_t>((size >> 14) & 0x7F),
                     static_cast<std::uint8_t>((size >> 7) & 0x7F),
                     static_cast<std::uint8_t>(size & 0x7F)};
  return Concat({header, body});
}

// The matching form: the declared size is the body's own.
Bytes Id3v2Tag(const Bytes& body) {
  return Id3v2Tag(static_cast<std::uint32_t>(body.size()), body);
}

// Here the size is a plain big-endian number, as in ID3v2.3, not groups of seven bits: 257 becomes
// 0, 0, 1, 1. It too may differ from the body's real length.
Bytes TextFrame(std::string_view id, std::uint32_t size, const Bytes& body) {
  Bytes out(id.begin(), id.end());
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(size >> shift));
  // Two flag bytes, none set, complete the ten-byte header of a four-letter frame id.
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes TextFrame(std::string_view id, std::string_view text) {
  // The leading 0 is the encoding byte for Latin-1 and counts towards the size, so "Song" gives 5.
  Bytes body{0};
  body.insert(body.end(), text.begin(), text.end());
  return TextFrame(id, static_cast<std::uint32_t>(body.size()), body);
}

// Lays out the fixed 128 bytes of an ID3v1 tag. Longer texts are cut to their field and shorter
// ones leave zeros behind them; the comment ends at byte 126, so Put never makes the tag longer.
Bytes Id3v1Tag(const Id3v1Fields& f) {
  Bytes out(128, 0);
  Put(out, 0, "TAG");
  Put(out, 3, f.title.substr(0, 30));
  Put(out, 33, f.artist.substr(0, 30));
  Put(out, 63, f.album.substr(0, 30));
  Put(out, 93, f.year.substr(0, 4));
  Put(out, 97, f.comment.substr(0, 30));
  out[127] = f.genre;
  return out;
}

TempDir::TempDir() {
  // One random tag per process keeps test programs that run at once apart.
  static const unsigned process = std::random_device{}();
  // Atomic, so directories made on several threads of one process also get different numbers.
  static std::atomic<unsigned> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("tolvanex-test-" + std::to_string(process) + "-" + std::to_string(counter++));
  // Clears what an earlier run with the same name may have left, so the directory starts empty.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The calls below take an error code and so do not throw on a file system error, which in a
  // destructor would end the program.
  std::error_code ignored;
  // Restore write permission that a test may have taken away, then remove.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = Name(name);
  WriteBytes(path, bytes);
  return path;
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also makes the write fail, so one check covers both.
  if (!out) throw std::runtime_error("cannot write fixture " + path.string());
}

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators take each byte as it is, where formatted reading would skip white
  // space.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Passes the bytes through FromTextFile, so a test compares text and not the raw file.
std::string ReadText(const std::filesystem::path& path) {
  const Bytes bytes = ReadBytes(path);
  return FromTextFile(std::string(bytes.begin(), bytes.end()));
}

// The expected report of 83400 bytes and 199 frames, with only the path variable. 199 * 1152 =
// 229248 samples last 5.198 seconds at 44100 Hz; 83400 bytes over that time are 128.35 kbps, or
// 15.67 KB/s with 1024 bytes to the KB. One frame lasts 1152 / 44100 = 0.0261 seconds.
std::string SilenceReport(const std::string& path) {
  const std::string banner(80, '=');
  return banner + "\n                          MP3 FILE ANALYSIS REPORT\n" + banner +
         "\nSource File:                    " + path +
         "\n\n"
         "FILE INFORMATION\n"
         "----------------\n"
         "File Size:                      83400 bytes (0.08 MB)\n"
         "\n"
         "METADATA (ID3 TAGS)\n"
         "-------------------\n"
         "ID3v1 Tag Present:              No\n"
         "ID3v2 Tag Present:              No\n"
         "\n"
         "Title:                          [Not Set]\n"
         "Artist:                         [Not Set]\n"
         "Album:                          [Not Set]\n"
         "Year:                           [Not Set]\n"
         "Genre:                          [Not Set]\n"
         "\n"
         "AUDIO PROPERTIES\n"
         "----------------\n"
         "Sample Rate:                    44100 Hz\n"
         "Channels:                       2 (Stereo)\n"
         "Average Bitrate:                128 kbps\n"
         "Minimum Bitrate:                128 kbps\n"
         "Maximum Bitrate:                128 kbps\n"
         "Bitrate Type:                   Constant (CBR)\n"
         "\n"
         "DURATION INFORMATION\n"
         "--------------------\n"
         "Total Duration:                 00:00:05 (5.20 seconds)\n"
         "Total Frames:                   199 frames\n"
         "Total Samples:                  229248 samples\n"
         "Samples Per Frame:              1152 samples (typical MPEG)\n"
         "\n"
         "CALCULATED STATISTICS\n"
         "---------------------\n"
         "Approximate File Bitrate:       128.35 kbps\n"
         "Approximate Data Rate:          15.67 KB/s\n"
         "Time per Frame:                 0.0261 seconds\n"
         "\n" +
         banner + "\nEND OF REPORT\n" + banner + "\n";
}

// Switches the whole process to the first German locale found, and the caller has to restore the
// old one. When it returns false, nothing has changed.
bool SetCommaDecimalLocale() {
  // Its name in POSIX C libraries and in the Windows one.
  for (const char* name : {"de_DE.UTF-8", "German_Germany.1252"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) return true;
  }
  return false;
}

// Converts through UTF-16 and copies unit by unit. Text that is not UTF-8 throws, so a test does
// not go on with a wrong path.
PathString PathText(std::string_view utf8) {
  const auto converted = tolvanex_cli::Utf8ToUtf16(utf8);
  if (!converted) throw std::runtime_error("fixture path is not UTF-8");
  return PathString(converted->begin(), converted->end());
}

}  // namespace fixture

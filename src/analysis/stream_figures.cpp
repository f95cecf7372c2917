#include "analysis/stream_figures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "analysis/frame_header.h"
#include "analysis/stream_frames.h"
#include "tags/id3v1.h"
#include "tags/tag_bytes.h"

namespace tolvanex {
namespace stream_frames {

// The longest frame any header decodes to, padded: what bounds the one read.
constexpr std::uint32_t LargestFrameLength() {
  std::uint32_t largest = 0;
  for (unsigned version : {0u, 2u, 3u}) {
    for (std::int32_t layer = 1; layer <= 3; ++layer) {
      for (std::uint16_t kbps :
           frame_header::kBitrateKbps[version == 3 ? 0 : 1][static_cast<unsigned>(layer) - 1]) {
        for (std::int32_t rate : frame_header::kSampleRateHz[version]) {
          const FrameHeaderInfo info{frame_header::kVersionCode[version], layer, kbps, rate, 2};
          const std::uint32_t length = FrameLength(info, 1);
          if (length > largest) largest = length;
        }
      }
    }
  }
  return largest;
}
static_assert(kMaxFrameLength == LargestFrameLength());

constexpr std::uint32_t kCrcSize = 2;

// Xing/Info: the tag, a flags word, then each field its flag says is there.
constexpr std::uint32_t kXingFlagsAt = 4;
constexpr std::uint32_t kXingFieldsAt = 8;
constexpr std::uint32_t kXingFramesFlag = 0x1;
constexpr std::uint32_t kXingBytesFlag = 0x2;
constexpr std::uint32_t kXingTocFlag = 0x4;
constexpr std::uint32_t kXingQualityFlag = 0x8;
constexpr std::uint32_t kXingTocSize = 100;

// VBRI, 32 bytes after the frame header: the tag, version, delay, quality,
// then the byte and frame counts.
constexpr std::uint32_t kVbriAt = kHeaderSize + 32;
constexpr std::uint32_t kVbriBytesAt = 10;
constexpr std::uint32_t kVbriFramesAt = 14;
constexpr std::uint32_t kVbriSize = 18;
// Then its table of contents: the entries, their scale, the bytes of an
// entry and the frames each covers, and the entries.
constexpr std::uint32_t kVbriEntriesAt = 18;
constexpr std::uint32_t kVbriScaleAt = 20;
constexpr std::uint32_t kVbriEntryBytesAt = 22;
constexpr std::uint32_t kVbriFramesPerEntryAt = 24;
constexpr std::uint32_t kVbriTocAt = 26;

// LAME tag, after the Xing fields: the encoder's nine bytes, the revision
// and VBR method, and at 21 the 12-bit delay and 12-bit padding; the bytes
// between and after (gain, flags, lengths, CRCs) are not read.
constexpr std::uint32_t kLameEncoderSize = 9;
constexpr std::uint32_t kLameMethodAt = 9;
constexpr std::uint32_t kLameDelayAt = 21;
constexpr std::uint32_t kLamePaddingAt = 22;
constexpr std::uint32_t kLameReadSize = 24;

// Encoders whose tag has the LAME layout: LAME (3.99 alphas wrote "L3.99"),
// and ffmpeg's muxer, which writes its libavcodec or libavformat version.
constexpr std::array<const char*, 4> kLameTagEncoders{"LAME", "L3.99", "Lavc", "Lavf"};

// Where a search or a walk may look: the bytes [offset, offset + size) of
// the source, lent where it holds them, else read into a buffer of its own.
class Fetcher {
 public:
  explicit Fetcher(const ByteSource& source) : source_(source) {}

  // At most `n` bytes at `offset`, fewer at the source's end; false when
  // none are there or they cannot be read. Where the source holds only the
  // first of them, as few as `lent` of them in place rather than a read.
  bool Get(std::uint64_t offset, std::size_t n, const std::uint8_t*& data, std::size_t& size,
           std::size_t lent = SIZE_MAX) {
    if (offset >= source_.size) return false;
    if (n > source_.size - offset) n = static_cast<std::size_t>(source_.size - offset);
    for (std::size_t k = n; k > 0; k /= 2) {
      data = Lend(source_, offset, k);
      size = k;
      if (data != nullptr) return true;
      if (k / 2 < lent) break;
    }
    size = n;
    if (n > ownSize_) {
      own_.reset(new (std::nothrow) std::uint8_t[n]);
      ownSize_ = own_ ? n : 0;
      if (!own_) return false;
    }
    if (!ReadAt(source_, offset, own_.get(), n)) return false;
    data = own_.get();
    return true;
  }

 private:
  const ByteSource& source_;
  std::unique_ptr<std::uint8_t[]> own_;
  std::size_t ownSize_ = 0;
};

constexpr std::uint32_t SlotBytes(std::int32_t layer) { return layer == 1 ? 4 : 1; }

bool SameStream(const FrameHeaderInfo& a, const FrameHeaderInfo& b) {
  return a.versionCode == b.versionCode && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// The longest frame of a stream like `info`: its highest bit rate, padded.
std::uint32_t LargestLengthLike(const FrameHeaderInfo& info) {
  FrameHeaderInfo top = info;
  const unsigned low = info.versionCode == 10 ? 0 : 1;
  top.bitrateKbps = frame_header::kBitrateKbps[low][static_cast<unsigned>(info.layer) - 1][14];
  return FrameLength(top, 1);
}

// A free-format header: what DecodeFrameHeader checks, with bit-rate index 0.
bool DecodeFreeHeader(const std::uint8_t* p, FrameHeaderInfo& info) {
  using namespace frame_header;
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || BitrateIndex(p) != 0) return false;
  const unsigned version = VersionBits(p);
  if (version == 1 || LayerBits(p) == 0 || SampleRateIndex(p) == 3) return false;
  info.versionCode = kVersionCode[version];
  info.layer = 4 - static_cast<std::int32_t>(LayerBits(p));
  info.sampleRate = kSampleRateHz[version][SampleRateIndex(p)];
  info.channels = IsSingleChannel(p) ? 1 : 2;
  info.bitrateKbps = 0;
  return true;
}

// The length of the frame whose header is at `p`, when it is one of the
// stream `shape`; 0 otherwise.
std::uint32_t LengthInStream(const std::uint8_t* p, const Shape& shape) {
  const unsigned padding = frame_header::PaddingBit(p);
  if (shape.free) {
    if (p[0] != 0xFF || p[1] != shape.freeByte1 || (p[2] & 0xFCu) != shape.freeByte2) return 0;
    return (shape.freeSlots + padding) * SlotBytes(shape.info.layer);
  }
  FrameHeaderInfo info{};
  if (!DecodeFrameHeader(p, info) || !SameStream(info, shape.info)) return 0;
  return FrameLength(info, padding);
}

// Frames that follow each other, each next header exactly where the frame
// before ends. Random bytes pass a header's checks at about one position in
// 5,000 and the next header's at about one in 150,000 (the sync, then the
// same version, layer and sample rate), so four frames in a row come by
// chance about once in 10^20 positions: never in a million files searched
// 64 KiB each. A shorter run passes only where it reaches the audio's end
// (two whole frames at least, the last one possibly cut): a real stream of
// a few hundredths of a second is two or three frames.
constexpr std::uint32_t kShortRunFrames = 2;

struct Run {
  std::int32_t firstKbps;  // the first frame's bit rate
  std::uint32_t frames;    // whole frames walked
  std::uint64_t bytes;     // their bytes
  bool sameBitrate;        // all of the first frame's bit-rate index
  bool reachesEnd;         // the walk ended at the audio's end, or in a frame it cuts
  bool outOfBytes;         // it ended where the bytes held end, before the audio does
};

// Walks the frames of `shape` from bytes[at], `n` bytes held, up to `limit`
// frames; `end` is where the audio ends, counted from bytes[0] (it may lie
// past the bytes held).
Run Walk(const std::uint8_t* bytes, std::size_t n, std::size_t at, std::uint64_t end,
         const Shape& shape, std::uint32_t limit) {
  Run run{shape.info.bitrateKbps, 0, 0, true, false, false};
  const unsigned firstIndex = at + kHeaderSize <= n ? frame_header::BitrateIndex(bytes + at) : 0;
  FrameHeaderInfo first{};
  if (!shape.free && at + kHeaderSize <= n && DecodeFrameHeader(bytes + at, first)) {
    run.firstKbps = first.bitrateKbps;
  }
  std::uint64_t position = at;
  while (run.frames < limit) {
    if (position >= end || end - position < kHeaderSize) {
      run.reachesEnd = true;
      return run;
    }
    if (position + kHeaderSize > n) {
      run.outOfBytes = true;
      return run;
    }
    const std::uint8_t* p = bytes + position;
    const std::uint32_t length = LengthInStream(p, shape);
    if (length == 0) return run;
    if (length > end - position) {
      run.reachesEnd = true;  // the last frame, cut short
      return run;
    }
    if (frame_header::BitrateIndex(p) != firstIndex) run.sameBitrate = false;
    ++run.frames;
    run.bytes += length;
    position += length;
  }
  return run;
}

Verdict Judge(const Run& run) {
  if (run.frames >= kRunFrames || (run.reachesEnd && run.frames >= kShortRunFrames)) {
    return Verdict::kYes;
  }
  return run.outOfBytes ? Verdict::kNeedMore : Verdict::kNo;
}

// The stream whose first header is at bytes[at], when frames of it follow
// each other far enough to be one.
Verdict StreamAt(const std::uint8_t* bytes, std::size_t n, std::size_t at, std::uint64_t end,
                 Shape& shape) {
  if (n - at < kHeaderSize) return at >= end ? Verdict::kNo : Verdict::kNeedMore;
  const std::uint8_t* p = bytes + at;
  shape = Shape{};
  if (DecodeFrameHeader(p, shape.info)) {
    shape.largestLength = LargestLengthLike(shape.info);
    return Judge(Walk(bytes, n, at, end, shape, kRunFrames));
  }
  if (!DecodeFreeHeader(p, shape.info)) return Verdict::kNo;
  // Free format: the frame length is the distance to the next header that
  // repeats this one; each distance that could be one is tried.
  shape.free = true;
  shape.freeByte1 = p[1];
  shape.freeByte2 = static_cast<std::uint8_t>(p[2] & 0xFCu);
  const std::uint32_t slot = SlotBytes(shape.info.layer);
  const unsigned padding = frame_header::PaddingBit(p);
  const std::size_t last = std::min<std::size_t>(n - kHeaderSize, at + kMaxFreeFrameLength);
  // Distances past the bytes held, within the audio, are yet to be tried.
  bool more = last < at + kMaxFreeFrameLength && n < end;
  for (std::size_t next = at + kMinFreeFrameLength; next <= last; ++next) {
    if (bytes[next] != 0xFF || bytes[next + 1] != shape.freeByte1 ||
        (bytes[next + 2] & 0xFCu) != shape.freeByte2) {
      continue;
    }
    const std::size_t distance = next - at;
    if (distance % slot != 0 || distance / slot <= padding) continue;
    shape.freeSlots = static_cast<std::uint32_t>(distance / slot - padding);
    shape.largestLength = (shape.freeSlots + 1) * slot;
    const Verdict verdict = Judge(Walk(bytes, n, at, end, shape, kRunFrames));
    if (verdict == Verdict::kNeedMore) more = true;
    if (verdict == Verdict::kYes && !more) {
      const std::uint64_t bitsPerSecond = std::uint64_t{shape.freeSlots} * slot * 8u *
                                          static_cast<std::uint64_t>(shape.info.sampleRate) /
                                          SamplesPerFrame(shape.info.versionCode, shape.info.layer);
      shape.info.bitrateKbps = static_cast<std::int32_t>((bitsPerSecond + 500) / 1000);
      return shape.info.bitrateKbps > 0 ? Verdict::kYes : Verdict::kNo;
    }
  }
  return more ? Verdict::kNeedMore : Verdict::kNo;
}

// The first position below `search` in `bytes` (`n` held) where a stream
// starts; kNeedMore where one may start that the bytes held cannot tell.
Verdict FindStream(const std::uint8_t* bytes, std::size_t n, std::size_t search, std::uint64_t end,
                   std::size_t& at, Shape& shape) {
  const std::size_t last = n < search ? n : search;
  for (std::size_t i = 0; i < last; ++i) {
    const void* sync = std::memchr(bytes + i, 0xFF, last - i);
    if (sync == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(sync) - bytes);
    const Verdict verdict = StreamAt(bytes, n, i, end, shape);
    if (verdict == Verdict::kNo) continue;
    at = i;
    return verdict;
  }
  // Positions below `search` past the bytes held are yet to be searched.
  return n < search && n < end ? Verdict::kNeedMore : Verdict::kNo;
}

bool AllZero(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

bool StartsWith(const std::uint8_t* bytes, std::size_t n, const char* text) {
  const std::size_t length = std::strlen(text);
  return length <= n && std::memcmp(bytes, text, length) == 0;
}

// An ID3v2 tag's length, header to footer, where its ten bytes are one
// (a known version, a syncsafe size); 0 otherwise.
std::uint64_t Id3v2TagLength(const std::uint8_t* p, std::size_t n) {
  if (n < kId3v2HeaderSize || !IsWellFormedId3v2Header(p, "ID3")) return 0;
  return Id3v2TagEnd(DecodeId3v2Header(p));
}

// The LAME tag at `tag`, `n` bytes of the frame left.
void ReadLameTag(const std::uint8_t* tag, std::uint32_t n, PartHeader& h) {
  if (n < kLameReadSize) return;
  bool known = false;
  for (const char* encoder : kLameTagEncoders) known = known || StartsWith(tag, n, encoder);
  if (!known) return;
  h.hasLameTag = true;
  std::size_t k = 0;
  while (k < kLameEncoderSize && tag[k] >= 0x20 && tag[k] < 0x7F) {
    h.encoder[k] = static_cast<char>(tag[k]);
    ++k;
  }
  // The nine bytes are padded with spaces: "LAME3.93 ".
  while (k > 0 && h.encoder[k - 1] == ' ') h.encoder[--k] = '\0';
  h.lameMethod = static_cast<std::uint8_t>(tag[kLameMethodAt] & 0x0Fu);
  h.encoderDelay = static_cast<std::uint16_t>(ReadBigEndian16(tag + kLameDelayAt) >> 4);
  h.encoderPadding = static_cast<std::uint16_t>(ReadBigEndian16(tag + kLamePaddingAt) & 0xFFFu);
}

// The Xing/Info fields at `xing`, `n` bytes of the frame left; a field or
// tag that would run past the frame is left unknown.
void ReadXing(const std::uint8_t* xing, std::uint32_t n, PartHeader& h) {
  h.kind = xing[0] == 'X' ? VbrHeaderKind::kXing : VbrHeaderKind::kInfo;
  if (n < kXingFieldsAt) return;
  const std::uint32_t flags = ReadBigEndian32(xing + kXingFlagsAt);
  std::uint32_t at = kXingFieldsAt;
  if ((flags & kXingFramesFlag) != 0) {
    if (n - at < 4) return;
    h.hasFrames = true;
    h.frames = ReadBigEndian32(xing + at);
    at += 4;
  }
  if ((flags & kXingBytesFlag) != 0) {
    if (n - at < 4) return;
    h.hasBytes = true;
    h.bytes = ReadBigEndian32(xing + at);
    at += 4;
  }
  if ((flags & kXingTocFlag) != 0) {
    if (n - at < kXingTocSize) return;
    h.toc = xing + at;
    at += kXingTocSize;
  }
  if ((flags & kXingQualityFlag) != 0) {
    if (n - at < 4) return;
    at += 4;
  }
  ReadLameTag(xing + at, n - at, h);
}

// An Xing/Info or VBRI frame in the Layer III frame `frame` of `length` bytes.
// The Xing tag follows the side information, and the CRC when there is one;
// LAME writes it where it would be without the CRC, so both are looked at.
void ReadVbrHeader(const std::uint8_t* frame, std::uint32_t length, const FrameHeaderInfo& info,
                   PartHeader& h) {
  const std::uint32_t side =
      kSideInfoSize[info.versionCode == 10 ? 0 : 1][info.channels == 1 ? 1 : 0];
  const std::uint32_t plain = kHeaderSize + side;
  const std::uint32_t candidates[] = {frame_header::HasCrc(frame) ? plain + kCrcSize : plain,
                                      plain};
  for (const std::uint32_t at : candidates) {
    if (at > length || length - at < 4) continue;
    if (StartsWith(frame + at, 4, "Xing") || StartsWith(frame + at, 4, "Info")) {
      ReadXing(frame + at, length - at, h);
      return;
    }
  }
  if (length < kVbriAt || length - kVbriAt < 4 || !StartsWith(frame + kVbriAt, 4, "VBRI")) return;
  h.kind = VbrHeaderKind::kVbri;
  if (length - kVbriAt < kVbriSize) return;
  const std::uint8_t* vbri = frame + kVbriAt;
  h.hasBytes = true;
  h.bytes = ReadBigEndian32(vbri + kVbriBytesAt);
  h.hasFrames = true;
  h.frames = ReadBigEndian32(vbri + kVbriFramesAt);
  if (length - kVbriAt < kVbriTocAt) return;
  h.vbriEntries = ReadBigEndian16(vbri + kVbriEntriesAt);
  h.vbriScale = ReadBigEndian16(vbri + kVbriScaleAt);
  h.vbriEntryBytes = ReadBigEndian16(vbri + kVbriEntryBytesAt);
  h.vbriFramesPerEntry = ReadBigEndian16(vbri + kVbriFramesPerEntryAt);
  const std::uint64_t tocBytes = std::uint64_t{h.vbriEntries} * h.vbriEntryBytes;
  if (h.vbriEntryBytes >= 1 && h.vbriEntryBytes <= 4 && h.vbriEntries > 0 &&
      tocBytes <= length - kVbriAt - kVbriTocAt) {
    h.vbriToc = vbri + kVbriTocAt;
  }
}

std::uint32_t ReadBigEndian(const std::uint8_t* p, std::uint32_t bytes) {
  std::uint32_t value = 0;
  for (std::uint32_t k = 0; k < bytes; ++k) value = (value << 8) | p[k];
  return value;
}

// The frames of a part that `present` of its `counted` bytes hold, through
// its table of contents where it has one, else in proportion.
double FramesPresent(const PartHeader& h, std::uint64_t present) {
  const double frames = static_cast<double>(h.frames);
  const double counted = static_cast<double>(h.bytes);
  if (h.toc != nullptr) {
    // toc[i] is where i % of the duration starts, in 256ths of the bytes.
    const double at = static_cast<double>(present) / counted * 256.0;
    std::size_t i = 0;
    while (i + 1 < kXingTocSize && h.toc[i + 1] <= at) ++i;
    const double from = h.toc[i];
    const double to = i + 1 < kXingTocSize ? h.toc[i + 1] : 256.0;
    const double percent = static_cast<double>(i) + (to > from ? (at - from) / (to - from) : 0.0);
    return frames * std::clamp(percent, 0.0, 100.0) / 100.0;
  }
  if (h.vbriToc != nullptr && h.vbriFramesPerEntry > 0) {
    double sum = 0;
    for (std::uint32_t k = 0; k < h.vbriEntries; ++k) {
      const double entry =
          static_cast<double>(ReadBigEndian(h.vbriToc + k * h.vbriEntryBytes, h.vbriEntryBytes)) *
          h.vbriScale;
      if (sum + entry > static_cast<double>(present)) {
        const double part = entry > 0 ? (static_cast<double>(present) - sum) / entry : 0;
        return std::min(frames, (k + part) * h.vbriFramesPerEntry);
      }
      sum += entry;
    }
    return frames;
  }
  return frames * std::min(1.0, static_cast<double>(present) / counted);
}

// One stream of the file: its first frame at `offset`, and what follows
// from it and from where the audio ends.
struct PartFigures {
  std::uint64_t end;         // where its bytes end (the audio's end for the last)
  std::uint64_t frames;      // whole frames, the header frame not counted
  std::uint64_t samples;     // less delay and padding where known
  double seconds;            // as played
  double frameSeconds;       // of its frames, delay and padding included
  std::uint64_t audioBytes;  // its bytes, the header frame not counted
  bool exact;
  bool truncated;
};

// The figures of the part whose first frame, of `shape` and `headerLength`
// bytes, is at source offset `offset`, the audio ending at `end`. `walk`
// gives the frames after the header frame, and is called only where the
// header's counts do not do, after the last use of `h`'s tables.
template <typename WalkFrames>
PartFigures MeasurePart(std::uint64_t offset, std::uint64_t end, const Shape& shape,
                        const PartHeader& h, std::uint32_t headerLength, WalkFrames walk) {
  PartFigures part{};
  const std::uint32_t samplesPerFrame = SamplesPerFrame(shape.info.versionCode, shape.info.layer);
  const double rate = static_cast<double>(shape.info.sampleRate);
  const std::uint64_t tolerance = shape.largestLength;
  const std::uint32_t skipped = h.kind == VbrHeaderKind::kNone ? 0 : headerLength;

  // The counts are trusted only where they make frames of a size the
  // stream can hold; a frame count alone cannot be checked against the file.
  bool counted = h.hasFrames && h.frames > 0 && h.hasBytes && h.bytes > skipped;
  if (counted) {
    const std::uint64_t perFrame = (h.bytes - skipped) / h.frames;
    counted = perFrame >= kHeaderSize && perFrame <= shape.largestLength;
  }
  const bool framesOnly = !counted && h.hasFrames && h.frames > 0 && !h.hasBytes;
  std::uint64_t countedEnd = counted ? offset + h.bytes : 0;
  // Some encoders count from the start of the file, their own tag included.
  if (counted && countedEnd > end + tolerance && h.bytes + tolerance >= end &&
      h.bytes <= end + tolerance) {
    countedEnd = end;
  }

  part.end = end;
  if (counted && countedEnd + tolerance < end) part.end = countedEnd;
  part.audioBytes = part.end > offset + skipped ? part.end - offset - skipped : 0;
  const bool constant = h.kind == VbrHeaderKind::kInfo ||
                        (h.hasLameTag && kLameMethodMode[h.lameMethod] == BitrateMode::kCbr);
  if ((counted && countedEnd <= end + tolerance) || framesOnly) {
    part.exact = counted;
    part.frames = h.frames;
  } else if (counted && !constant) {
    // Cut short: the frames of the bytes there are, through the header's
    // table of contents (the Xing table counts the header frame's bytes,
    // VBRI's those after it).
    part.truncated = true;
    const std::uint64_t present =
        h.kind == VbrHeaderKind::kVbri ? part.audioBytes : part.end - offset;
    part.frames = static_cast<std::uint64_t>(FramesPresent(h, present));
  } else if (const Run run = walk(); counted) {
    // Cut short at a constant bit rate: exactly its whole frames.
    part.truncated = true;
    const std::int32_t kbps = run.frames > 0 ? run.firstKbps : shape.info.bitrateKbps;
    part.frames =
        FramesInBytes(part.audioBytes, kbps, shape.info.sampleRate, samplesPerFrame, false);
  } else if (run.frames > 0 && !run.sameBitrate) {
    // No count to go by: the bytes at the mean frame size of the frames
    // read, or exactly at the one bit rate when they all have it.
    const double mean = static_cast<double>(run.bytes) / run.frames;
    part.frames = static_cast<std::uint64_t>(static_cast<double>(part.audioBytes) / mean + 0.5);
    part.frameSeconds = static_cast<double>(part.audioBytes) / mean * samplesPerFrame / rate;
  } else {
    const std::int32_t kbps = run.frames > 0 ? run.firstKbps : shape.info.bitrateKbps;
    part.frames =
        FramesInBytes(part.audioBytes, kbps, shape.info.sampleRate, samplesPerFrame, true);
    part.frameSeconds = static_cast<double>(part.audioBytes) * 8.0 / (kbps * 1000.0);
  }
  const bool counts = part.exact || part.truncated || framesOnly;
  if (counts) {
    part.frameSeconds = static_cast<double>(part.frames) * samplesPerFrame / rate;
  }
  part.samples = part.frames * samplesPerFrame;
  if (h.hasLameTag) {
    // A part cut short has lost the padding at its end with it.
    const std::uint64_t trimmed =
        std::uint64_t{h.encoderDelay} + (part.truncated ? 0 : h.encoderPadding);
    part.samples = part.samples > trimmed ? part.samples - trimmed : 0;
  }
  part.seconds =
      counts || h.hasLameTag ? static_cast<double>(part.samples) / rate : part.frameSeconds;
  return part;
}

// Tags at the end of the file, before `end`, each found by its own footer:
// APEv2 ("APETAGEX", its size counting the footer, and a header where its
// flags say so), Lyrics3v2 (its size in six digits, then "LYRICS200") and
// an ID3v2.4 tag appended with its footer ("3DI"). A few at most.
constexpr int kMostEndTags = 4;
constexpr std::uint32_t kApeFooterSize = 32;
constexpr std::uint32_t kApeHasHeader = 0x80000000u;
constexpr std::uint32_t kLyricsEndSize = 15;  // six digits and "LYRICS200"
constexpr std::uint32_t kLyricsBeginSize = 11;

std::uint32_t ReadLittleEndian32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

// The length of the tag that ends at `end`, whose last 32 bytes are
// `tail`; 0 when none ends there.
std::uint64_t EndTagLength(const ByteSource& source, std::uint64_t start, std::uint64_t end,
                           const std::uint8_t (&tail)[kApeFooterSize]) {
  const std::uint64_t room = end - start;
  if (std::memcmp(tail, "APETAGEX", 8) == 0) {
    const std::uint64_t length = std::uint64_t{ReadLittleEndian32(tail + 12)} +
                                 ((ReadLittleEndian32(tail + 20) & kApeHasHeader) != 0 ? 32 : 0);
    return length >= kApeFooterSize && length <= room ? length : 0;
  }
  const std::uint8_t* lyrics = tail + kApeFooterSize - kLyricsEndSize;
  if (std::memcmp(lyrics + 6, "LYRICS200", 9) == 0) {
    std::uint64_t size = 0;
    for (int k = 0; k < 6; ++k) {
      if (lyrics[k] < '0' || lyrics[k] > '9') return 0;
      size = size * 10 + (lyrics[k] - '0');
    }
    const std::uint64_t length = size + kLyricsEndSize;
    std::uint8_t begin[kLyricsBeginSize];
    if (size < kLyricsBeginSize || length > room ||
        !ReadAt(source, end - length, begin, sizeof begin) ||
        std::memcmp(begin, "LYRICSBEGIN", kLyricsBeginSize) != 0) {
      return 0;
    }
    return length;
  }
  const std::uint8_t* footer = tail + kApeFooterSize - kId3v2HeaderSize;
  if (IsWellFormedId3v2Header(footer, "3DI") && footer[3] == 4) {
    // The footer repeats the header, its footer flag included.
    const std::uint64_t length = Id3v2TagEnd(DecodeId3v2Header(footer));
    std::uint8_t id[3];
    if (length > room || !ReadAt(source, end - length, id, sizeof id) ||
        std::memcmp(id, "ID3", 3) != 0) {
      return 0;
    }
    return length;
  }
  return 0;
}

// A part's first read: its first frames, and the frames whose mean size
// estimates a stream no header counts. Then, where no stream starts in it,
// the whole search range.
constexpr std::size_t kFirstRead = 16 * 1024;
constexpr std::size_t kLeastLent = 6 * 1024;
constexpr std::size_t kWalkBytes = 12 * 1024;
constexpr std::size_t kSearchRead =
    kFirstFrameSearch + kRunFrames * kMaxFreeFrameLength + kHeaderSize;
// The streams told apart one after another, and the tags or runs of zeros
// stepped over between two of them.
constexpr std::uint32_t kMostParts = 64;
constexpr int kMostHops = 8;

// Where the next part starts, at or after `at` and before `end`: past
// zeros, an ID3v1 or ID3v2 tag, and other bytes (`junk`) within one read.
bool FindNextPart(Fetcher& fetch, std::uint64_t at, std::uint64_t end, const std::uint8_t*& data,
                  std::size_t& n, std::uint64_t& base, std::size_t& first, Shape& shape,
                  bool& junk) {
  for (int hop = 0; hop < kMostHops && at < end; ++hop) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kFirstRead, end - at));
    if (!fetch.Get(at, want, data, n)) return false;
    std::size_t i = 0;
    while (i < n && data[i] == 0) ++i;
    if (i == n) {
      at += n;
      continue;
    }
    if (n - i >= kId3v1TagSize && std::memcmp(data + i, "TAG", 3) == 0) {
      at += i + kId3v1TagSize;
      continue;
    }
    if (const std::uint64_t tag = Id3v2TagLength(data + i, n - i); tag > 0) {
      at += i + tag;
      continue;
    }
    std::size_t found = 0;
    if (FindStream(data + i, n - i, n - i, end - at - i, found, shape) == Verdict::kYes) {
      junk = junk || found > 0;
      base = at;
      first = i + found;
      return true;
    }
    junk = true;
    return false;
  }
  return false;
}

}  // namespace stream_frames

using namespace stream_frames;

std::uint64_t StreamStartAfterTag(const std::uint8_t (&head)[kId3v2HeaderSize]) {
  return IsId3v2Header(head) ? Id3v2TagEnd(DecodeId3v2Header(head)) : 0;
}

std::uint64_t StreamStart(const ByteSource& source) {
  std::uint8_t head[kId3v2HeaderSize];
  if (!ReadAt(source, 0, head, sizeof head)) return 0;
  return StreamStartAfterTag(head);
}

std::uint64_t AudioEndBefore(const ByteSource& source, std::uint64_t start, std::uint64_t end) {
  if (end > source.size) end = source.size;
  for (int k = 0; k < kMostEndTags && end > start && end - start >= kApeFooterSize; ++k) {
    std::uint8_t tail[kApeFooterSize];
    if (!ReadAt(source, end - kApeFooterSize, tail, sizeof tail)) break;
    const std::uint64_t length = EndTagLength(source, start, end, tail);
    if (length == 0) break;
    end -= length;
  }
  return end;
}

std::uint64_t StreamEnd(const ByteSource& source) {
  std::uint8_t tag[3];
  std::uint64_t end = source.size;
  if (source.size >= kId3v1TagSize &&
      ReadAt(source, source.size - kId3v1TagSize, tag, sizeof tag) &&
      std::memcmp(tag, "TAG", 3) == 0) {
    end -= kId3v1TagSize;
  }
  return AudioEndBefore(source, StreamStart(source), end);
}

bool DecodeStreamFigures(const ByteSource& source, std::uint64_t start, std::uint64_t end,
                         StreamFigures& figures) {
  StreamFigures& f = figures;
  f = StreamFigures{};
  if (end > source.size) end = source.size;
  if (start > end) start = end;
  f.audioStart = start;
  f.audioEnd = end;
  f.problems = stream_problem::kNoStream;
  Fetcher fetch(source);

  // The first read; further ID3v2 tags where the stream should start are
  // tags, not junk.
  std::uint64_t from = start;
  const std::uint8_t* data = nullptr;
  std::size_t n = 0;
  for (int k = 0;; ++k) {
    if (from >= end || k == kMostHops) return false;
    if (!fetch.Get(from, static_cast<std::size_t>(std::min<std::uint64_t>(kFirstRead, end - from)),
                   data, n, kLeastLent)) {
      return false;
    }
    const std::uint64_t tag = Id3v2TagLength(data, n);
    if (tag == 0) break;
    from += tag;
  }

  // The first frame: in the first read, else anywhere in the search range.
  std::size_t at = 0;
  Shape shape{};
  const std::uint64_t room = end - from;
  Verdict first = FindStream(data, n, kFirstFrameSearch, room, at, shape);
  if (first == Verdict::kNeedMore) {
    if (!fetch.Get(from, static_cast<std::size_t>(std::min<std::uint64_t>(kSearchRead, room)), data,
                   n)) {
      return false;
    }
    first = FindStream(data, n, kFirstFrameSearch, room, at, shape);
  }
  if (first != Verdict::kYes) return false;
  f.problems = AllZero(data, at) ? 0 : stream_problem::kLeadingJunk;
  f.hasFirstFrame = true;

  // Each part in turn: its header's counts against the bytes there are,
  // then what follows where it ends.
  std::uint64_t base = from;
  double seconds = 0;
  double frameSeconds = 0;
  std::uint64_t audioBytes = 0;
  bool exact = true;
  while (true) {
    const std::uint32_t headerLength = LengthInStream(data + at, shape);
    PartHeader h{};
    if (shape.info.layer == 3 && headerLength <= n - at) {
      ReadVbrHeader(data + at, headerLength, shape.info, h);
    }
    // The frames walked are those in the kWalkBytes after the header frame
    // (fewer at the audio's end), however many the source happens to hold.
    const std::uint64_t offset = base + at;
    const auto walk = [&]() {
      const std::uint64_t after = offset + (h.kind == VbrHeaderKind::kNone ? 0 : headerLength);
      if (after >= end) return Run{shape.info.bitrateKbps, 0, 0, true, true, false};
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kWalkBytes, end - after));
      if (after < base || after - base + want > n) {
        if (!fetch.Get(after, want, data, n))
          return Run{shape.info.bitrateKbps, 0, 0, true, false, false};
        base = after;
        at = 0;
      }
      const std::size_t from = static_cast<std::size_t>(after - base);
      return Walk(data, from + want, from, end - base, shape, UINT32_MAX);
    };
    const PartFigures part = MeasurePart(offset, end, shape, h, headerLength, walk);
    if (f.parts == 0) {
      f.firstFrameOffset = offset;
      f.firstFrameLength = headerLength;
      f.versionCode = shape.info.versionCode;
      f.layer = shape.info.layer;
      f.sampleRate = shape.info.sampleRate;
      f.channels = shape.info.channels;
      f.bitrateKbps = shape.info.bitrateKbps;
      f.vbrHeader = h.kind;
      f.hasHeaderFrames = h.hasFrames;
      f.headerFrames = h.frames;
      f.hasHeaderBytes = h.hasBytes;
      f.headerBytes = h.bytes;
      f.hasLameTag = h.hasLameTag;
      std::memcpy(f.encoder, h.encoder, sizeof f.encoder);
      f.lameMethod = h.lameMethod;
      f.encoderDelay = h.encoderDelay;
      f.encoderPadding = h.encoderPadding;
    }
    ++f.parts;
    f.streamFrames += part.frames;
    f.streamSamples += part.samples;
    seconds += part.seconds;
    frameSeconds += part.frameSeconds;
    audioBytes += part.audioBytes;
    exact = exact && part.exact;
    if (part.truncated) f.problems |= stream_problem::kTruncated;
    if (part.end >= end) break;
    if (f.parts == kMostParts) {
      // The rest, at this part's rate: an estimate.
      const double rest = static_cast<double>(end - part.end);
      if (part.audioBytes > 0) {
        seconds += rest / static_cast<double>(part.audioBytes) * part.seconds;
        frameSeconds += rest / static_cast<double>(part.audioBytes) * part.frameSeconds;
      }
      audioBytes += end - part.end;
      exact = false;
      break;
    }
    bool junk = false;
    const bool next = FindNextPart(fetch, part.end, end, data, n, base, at, shape, junk);
    if (junk) f.problems |= stream_problem::kTrailingData;
    if (!next) break;
    f.problems |= stream_problem::kConcatenated;
  }

  f.durationExact = exact;
  f.streamDurationSeconds = seconds;
  // The audio's bytes over the time its frames play.
  f.streamBitrate = frameSeconds > 0 ? static_cast<double>(audioBytes) * 8.0 / frameSeconds / 1000.0
                                     : static_cast<double>(f.bitrateKbps);
  f.bitrateMode = f.hasLameTag ? kLameMethodMode[f.lameMethod] : BitrateMode::kUnknown;
  if (f.bitrateMode == BitrateMode::kUnknown) {
    switch (f.vbrHeader) {
      case VbrHeaderKind::kXing:
      case VbrHeaderKind::kVbri:
        f.bitrateMode = BitrateMode::kVbr;
        break;
      case VbrHeaderKind::kInfo:
        f.bitrateMode = BitrateMode::kCbr;
        break;
      case VbrHeaderKind::kNone:
        break;
    }
  }
  return true;
}

bool ReadStreamFigures(const ByteSource& source, StreamFigures& figures) {
  return DecodeStreamFigures(source, StreamStart(source), StreamEnd(source), figures);
}

const char* VbrHeaderName(VbrHeaderKind kind) {
  switch (kind) {
    case VbrHeaderKind::kXing:
      return "Xing";
    case VbrHeaderKind::kInfo:
      return "Info";
    case VbrHeaderKind::kVbri:
      return "VBRI";
    case VbrHeaderKind::kNone:
      break;
  }
  return nullptr;
}

const char* BitrateModeName(BitrateMode mode) {
  switch (mode) {
    case BitrateMode::kCbr:
      return "CBR";
    case BitrateMode::kAbr:
      return "ABR";
    case BitrateMode::kVbr:
      return "VBR";
    case BitrateMode::kUnknown:
      break;
  }
  return "unknown";
}

}  // namespace tolvanex

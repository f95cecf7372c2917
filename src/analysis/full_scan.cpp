#include "analysis/full_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "analysis/frame_header.h"
#include "analysis/stream_frames.h"
#include "tags/id3v1.h"

namespace tolvanex {
namespace {

using namespace stream_frames;

// The bytes of a frame looked at: its header, and an Xing/Info or VBRI
// header with the LAME tag after it.
constexpr std::size_t kLook = 512;
// What deciding whether a stream starts at a position may take: four
// frames of the longest free-format length, padded, and the next header.
constexpr std::size_t kDecide = kRunFrames * (kMaxFreeFrameLength + 4) + kHeaderSize;

// The file's bytes [start, start + length) in a buffer of `size`,
// read in order.
struct Reader {
  const ByteSource& source;
  std::uint64_t end;  // the audio's end: nothing past it is read
  std::uint8_t* data;
  std::size_t size;  // of `data`: the largest read
  std::uint64_t start = 0;
  std::size_t length = 0;
  bool failed = false;

  // At least `need` bytes at `at` held (fewer at the end); false when the
  // read fails.
  bool Hold(std::uint64_t at, std::size_t need) {
    if (at >= start && at - start <= length) {
      const std::size_t held = length - static_cast<std::size_t>(at - start);
      if (held >= need || start + length >= end) return true;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - at));
    if (!ReadAt(source, at, data, n)) {
      failed = true;
      return false;
    }
    start = at;
    length = n;
    return true;
  }
  const std::uint8_t* At(std::uint64_t at) const { return data + (at - start); }
  std::size_t HeldFrom(std::uint64_t at) const {
    return length - static_cast<std::size_t>(at - start);
  }
};

// The lengths of a stream's frames by bit-rate index and padding bit, so
// that the walk looks each frame up instead of working it out; 0 where the
// index makes no frame. What every frame of the stream repeats: the sync,
// version and layer bits of its second byte, its sample-rate index.
struct FrameTable {
  bool free;
  std::uint8_t byte1;  // less the protection bit
  unsigned rateIndex;
  std::array<std::array<std::uint32_t, 2>, 16> lengths;
  const Shape* shape;
};

FrameTable TableOf(const std::uint8_t* header, const Shape& shape) {
  FrameTable t{};
  t.shape = &shape;
  t.free = shape.free;
  if (t.free) return t;
  t.byte1 = static_cast<std::uint8_t>(header[1] & 0xFEu);
  t.rateIndex = frame_header::SampleRateIndex(header);
  const unsigned low = shape.info.versionCode == 10 ? 0 : 1;
  for (unsigned index = 0; index < 16; ++index) {
    FrameHeaderInfo info = shape.info;
    info.bitrateKbps =
        frame_header::kBitrateKbps[low][static_cast<unsigned>(shape.info.layer) - 1][index];
    for (unsigned padding = 0; padding < 2; ++padding) {
      t.lengths[index][padding] = info.bitrateKbps == 0 ? 0 : FrameLength(info, padding);
    }
  }
  return t;
}

std::uint32_t LengthIn(const std::uint8_t* p, const FrameTable& t) {
  if (t.free) return LengthInStream(p, *t.shape);
  if (p[0] != 0xFF || (p[1] & 0xFEu) != t.byte1 ||
      frame_header::SampleRateIndex(p) != t.rateIndex) {
    return 0;
  }
  return t.lengths[frame_header::BitrateIndex(p)][frame_header::PaddingBit(p)];
}

// Whether a Layer III frame may hold an Xing/Info or VBRI header: a letter
// they start with where one of them would be.
bool MayHoldHeader(const std::uint8_t* p, std::size_t held, const FrameHeaderInfo& info) {
  const std::size_t plain =
      kHeaderSize + kSideInfoSize[info.versionCode == 10 ? 0 : 1][info.channels == 1 ? 1 : 0];
  const auto letter = [&](std::size_t at) {
    return at < held && (p[at] == 'X' || p[at] == 'I' || p[at] == 'V');
  };
  return letter(plain) || letter(plain + 2) || letter(36);
}

// One part as its frames count it.
struct Part {
  Shape shape;
  bool header;  // its first frame was an Xing/Info or VBRI frame
  bool hasLameTag;
  std::uint8_t lameMethod;
  std::uint16_t encoderDelay;
  std::uint16_t encoderPadding;
  bool counted;                 // the header counted its frames
  std::uint32_t countedFrames;  // as many
  std::uint64_t frames;         // audio frames, the header frame not counted
  std::uint64_t bytes;
};

struct Totals {
  std::uint32_t parts = 0;
  std::uint64_t frames = 0;
  std::uint64_t samples = 0;
  double seconds = 0;
  double frameSeconds = 0;
  std::uint64_t bytes = 0;
  bool oneIndex = true;  // every frame of every part at one bit-rate index
  bool seenIndex = false;
  unsigned index = 0;
  bool abr = false;  // the first part's LAME tag says ABR
};

// `lostEnd`: the part was cut short, and its padding with its end.
void AddPart(const Part& part, Totals& t, bool lostEnd = false) {
  if (part.frames == 0 && !part.header) return;
  const std::uint32_t perFrame =
      SamplesPerFrame(part.shape.info.versionCode, part.shape.info.layer);
  const double rate = static_cast<double>(part.shape.info.sampleRate);
  std::uint64_t samples = part.frames * perFrame;
  if (part.hasLameTag) {
    const std::uint64_t trimmed =
        std::uint64_t{part.encoderDelay} + (lostEnd ? 0 : part.encoderPadding);
    samples = samples > trimmed ? samples - trimmed : 0;
  }
  if (t.parts == 0) {
    t.abr = part.hasLameTag && kLameMethodMode[part.lameMethod] == BitrateMode::kAbr;
  }
  ++t.parts;
  t.frames += part.frames;
  t.samples += samples;
  t.seconds += static_cast<double>(samples) / rate;
  t.frameSeconds += static_cast<double>(part.frames * perFrame) / rate;
  t.bytes += part.bytes;
}

bool SameShape(const Shape& a, const Shape& b) {
  return a.info.versionCode == b.info.versionCode && a.info.layer == b.info.layer &&
         a.info.sampleRate == b.info.sampleRate && a.free == b.free &&
         (!a.free || a.freeSlots == b.freeSlots);
}

}  // namespace

bool FullScanStream(const ByteSource& source, StreamFigures& figures, std::uint8_t* lent,
                    std::size_t lentSize) {
  StreamFigures& f = figures;
  if (!f.hasFirstFrame || f.audioEnd > source.size || f.firstFrameOffset >= f.audioEnd) {
    return false;
  }
  std::unique_ptr<std::uint8_t[]> own;
  if (lent == nullptr || lentSize < kFullScanLeast) {
    own.reset(new (std::nothrow) std::uint8_t[kFullScanRead]);
    if (!own) return false;
    lent = own.get();
    lentSize = kFullScanRead;
  }
  const std::uint64_t end = f.audioEnd;
  Reader in{source, end, lent, std::min(lentSize, kFullScanRead)};

  std::uint64_t pos = f.firstFrameOffset;
  if (!in.Hold(pos, kDecide)) return false;
  Part part{};
  if (StreamAt(in.At(pos), in.HeldFrom(pos), 0, end - pos, part.shape) != Verdict::kYes) {
    return false;
  }
  FrameTable table = TableOf(in.At(pos), part.shape);
  Totals totals;
  bool gaps = false;
  bool trailing = false;
  bool cut = false;
  bool boundary = false;         // a tag lay between the last frame and what follows
  std::uint32_t lastLength = 0;  // of the audio frame just counted, 0 for none

  while (pos < end) {
    if (!in.Hold(pos, static_cast<std::size_t>(std::min<std::uint64_t>(kLook, end - pos)))) {
      return false;
    }
    const std::uint8_t* p = in.At(pos);
    const std::size_t held = in.HeldFrom(pos);
    if (end - pos < kHeaderSize) {
      // Less than a header: a frame cut short, or bytes of nothing.
      cut = cut || !AllZero(p, static_cast<std::size_t>(end - pos));
      break;
    }
    const std::uint32_t length = LengthIn(p, table);
    if (length > 0 && !boundary) {
      if (length > end - pos) {
        cut = true;  // the last frame, cut short
        break;
      }
      PartHeader h{};
      if (part.shape.info.layer == 3) {
        FrameHeaderInfo info = part.shape.info;
        info.channels = frame_header::IsSingleChannel(p) ? 1 : 2;
        const std::size_t look = std::min<std::size_t>(length, held);
        if (MayHoldHeader(p, look, info)) {
          ReadVbrHeader(p, static_cast<std::uint32_t>(look), info, h);
        }
      }
      if (h.kind != VbrHeaderKind::kNone) {
        // An Xing/Info or VBRI frame starts a part, and holds no audio.
        if (part.frames > 0 || part.header) {
          AddPart(part, totals);
          const Shape shape = part.shape;
          part = Part{};
          part.shape = shape;
        }
        part.header = true;
        part.hasLameTag = h.hasLameTag;
        part.lameMethod = h.lameMethod;
        part.encoderDelay = h.encoderDelay;
        part.encoderPadding = h.encoderPadding;
        part.counted = h.hasFrames;
        part.countedFrames = h.frames;
      } else {
        const unsigned index = frame_header::BitrateIndex(p);
        if (totals.seenIndex && index != totals.index) totals.oneIndex = false;
        totals.seenIndex = true;
        totals.index = index;
        ++part.frames;
        part.bytes += length;
      }
      lastLength = h.kind == VbrHeaderKind::kNone ? length : 0;
      pos += length;
      continue;
    }

    // Not a frame of this part: a tag between two parts, or bytes up to
    // where frames start again.
    if (held >= kId3v2HeaderSize) {
      if (const std::uint64_t tag = Id3v2TagLength(p, held); tag > 0) {
        pos += tag;
        boundary = true;
        lastLength = 0;
        continue;
      }
    }
    if (held >= kId3v1TagSize && end - pos > kId3v1TagSize && std::memcmp(p, "TAG", 3) == 0) {
      pos += kId3v1TagSize;
      boundary = true;
      lastLength = 0;
      continue;
    }
    // Another stream may start right here (another sample rate, say).
    bool nonZero = false;
    std::uint64_t at = pos;
    bool next = false;
    Shape shape{};
    while (at < end) {
      if (!in.Hold(at, static_cast<std::size_t>(std::min<std::uint64_t>(kDecide, end - at)))) {
        return false;
      }
      const std::size_t n = in.HeldFrom(at);
      std::size_t offset = 0;
      const Verdict verdict = FindStream(in.At(at), n, n, end - at, offset, shape);
      if (verdict == Verdict::kYes) {
        nonZero = nonZero || !AllZero(in.At(at), offset);
        at += offset;
        next = true;
        break;
      }
      if (verdict == Verdict::kNeedMore) {
        // A stream may start at `offset`: read on from there.
        nonZero = nonZero || !AllZero(in.At(at), offset);
        if (offset == 0 && n >= std::min<std::uint64_t>(kDecide, end - at)) {
          // Held all it could need, and still undecided: no stream here.
          nonZero = true;
          ++at;
          continue;
        }
        at += offset;
        in.length = 0;  // read afresh from `at`
        continue;
      }
      nonZero = nonZero || !AllZero(in.At(at), n);
      at += n;
    }
    if (!next) {
      trailing = trailing || nonZero;
      break;
    }
    gaps = gaps || nonZero;
    // Rubbish that starts where a frame's next header should be has broken
    // that frame (its bytes run on into the rubbish): it is not counted.
    if (nonZero && !boundary && lastLength > 0 && part.frames > 0) {
      --part.frames;
      part.bytes -= lastLength;
    }
    lastLength = 0;
    // Frames of another kind, or after a tag, are another part.
    if (boundary || !SameShape(shape, part.shape)) {
      AddPart(part, totals);
      part = Part{};
    }
    part.shape = shape;
    table = TableOf(in.At(at), part.shape);
    boundary = false;
    pos = at;
  }
  // The last part ends short where its last frame was cut, or where its
  // header counts frames that are not there.
  const bool lostEnd =
      cut || (part.counted && part.frames < part.countedFrames && !gaps && !trailing);
  AddPart(part, totals, lostEnd);
  if (in.failed) return false;

  f.fullScan = true;
  f.parts = totals.parts;
  f.streamFrames = totals.frames;
  f.streamSamples = totals.samples;
  f.streamDurationSeconds = totals.seconds;
  f.streamBitrate = totals.frameSeconds > 0
                        ? static_cast<double>(totals.bytes) * 8.0 / totals.frameSeconds / 1000.0
                        : static_cast<double>(f.bitrateKbps);
  f.durationExact = true;
  f.bitrateMode = totals.abr        ? BitrateMode::kAbr
                  : totals.oneIndex ? BitrateMode::kCbr
                                    : BitrateMode::kVbr;
  // What the headers' counts told stays where the walk agrees; what only
  // the walk can tell is its own.
  f.problems &= stream_problem::kLeadingJunk | stream_problem::kTruncated;
  if (totals.parts > 1) f.problems |= stream_problem::kConcatenated;
  if (cut) f.problems |= stream_problem::kTruncated;
  if (trailing) f.problems |= stream_problem::kTrailingData;
  if (gaps) f.problems |= stream_problem::kGaps;
  return true;
}

bool FullScanOpenInput(const InputFile& file, StreamFigures& figures, std::uint8_t* buffer,
                       std::size_t bufferSize) {
  ByteSource source{};
  if (!InputSource(file, source)) return false;
  AdviseSequentialReads(file);
  return FullScanStream(source, figures, buffer, bufferSize);
}

}  // namespace tolvanex

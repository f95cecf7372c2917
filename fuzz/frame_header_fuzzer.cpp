// The frame header decoder against an independent statement of what it accepts.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "analysis/frame_header.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Three rates for each of the three MPEG versions, each version at half the rates of the one
// before.
bool IsListedSampleRate(std::int32_t rate) {
  for (std::int32_t r : {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000}) {
    if (rate == r) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The decoder gets no size, so the four header bytes must be there.
  if (size < 4) return 0;
  // The bytes FF FB 90 64 give version 3, layer 1, bitrate 9 and rate 0, expected back as
  // versionCode 10, layer 3 and two channels.
  const unsigned version = (data[1] >> 3) & 3u;
  const unsigned layer = (data[1] >> 1) & 3u;
  const unsigned bitrate = data[2] >> 4;
  const unsigned rate = (data[2] >> 2) & 3u;
  // The sync is eleven set bits, hence 0xE0 for the second byte. Version 1, layer 0, bitrate 15
  // and rate 3 are reserved or invalid codes; bitrate 0, free format, is refused as well.
  const bool valid = data[0] == 0xFF && data[1] >= 0xE0 && version != 1 && layer != 0 &&
                     bitrate != 0 && bitrate != 15 && rate != 3;

  tolvanex::FrameHeaderInfo info{};
  const bool accepted = tolvanex::DecodeFrameHeader(data, info);
  Check(accepted == valid);
  if (!accepted) return 0;
  Check(info.bitrateKbps > 0 && info.bitrateKbps <= 448 && info.bitrateKbps % 8 == 0);
  Check(IsListedSampleRate(info.sampleRate));
  Check(info.channels == ((data[3] >> 6) == 3 ? 1 : 2));
  Check(info.layer == static_cast<std::int32_t>(4 - layer));
  Check(info.versionCode == (version == 3 ? 10 : version == 2 ? 20 : 25));
  // MPEG-1 rates are the higher ones, and its bit rates start at 32 kbps.
  if (info.versionCode == 10) Check(info.sampleRate >= 32000 && info.bitrateKbps >= 32);
  if (info.versionCode != 10) Check(info.sampleRate <= 24000 && info.bitrateKbps <= 256);
  return 0;
}

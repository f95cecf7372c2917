#include "analysis/frame_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace tolvanex {
namespace {

struct DecodeCase {
  std::array<std::uint8_t, 4> bytes;
  bool accepted;
  FrameHeaderInfo expected;  // version, layer, kbps, Hz, channels
};

class DecodeFrameHeaderTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFrameHeaderTest, DecodesOrRejects) {
  const DecodeCase& c = GetParam();
  FrameHeaderInfo info{};
  ASSERT_EQ(DecodeFrameHeader(c.bytes.data(), info), c.accepted);
  if (!c.accepted) return;
  EXPECT_EQ(info.versionCode, c.expected.versionCode);
  EXPECT_EQ(info.layer, c.expected.layer);
  EXPECT_EQ(info.bitrateKbps, c.expected.bitrateKbps);
  EXPECT_EQ(info.sampleRate, c.expected.sampleRate);
  EXPECT_EQ(info.channels, c.expected.channels);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DecodeFrameHeaderTest,
    testing::Values(
        // MPEG-1 Layer III, the common 128 kbps stereo header.
        DecodeCase{{0xFF, 0xFB, 0x90, 0x64}, true, {10, 3, 128, 44100, 2}},
        DecodeCase{{0xFF, 0xF3, 0x48, 0xC4}, true, {20, 3, 32, 16000, 1}},
        DecodeCase{{0xFF, 0xFD, 0x90, 0x64}, true, {10, 2, 160, 44100, 2}},
        DecodeCase{{0xFF, 0xF5, 0x90, 0x64}, true, {20, 2, 80, 22050, 2}},
        // Rejected: sample-rate index 3, bit-rate index 15 and 0, version 01, layer 00.
        DecodeCase{{0xFF, 0xFB, 0x9C, 0x64}, false, {}},
        DecodeCase{{0xFF, 0xFB, 0xF0, 0x64}, false, {}},
        DecodeCase{{0xFF, 0xFB, 0x00, 0x64}, false, {}},
        DecodeCase{{0xFF, 0xEB, 0x90, 0x64}, false, {}},
        DecodeCase{{0xFF, 0xF9, 0x90, 0x64}, false, {}},
        DecodeCase{{0xFF, 0xF3, 0x4C, 0xC4}, false, {}},
        // Sync must be eleven set bits.
        DecodeCase{{0xFE, 0xFB, 0x90, 0x64}, false, {}},
        DecodeCase{{0xFF, 0xDB, 0x90, 0x64}, false, {}},
        // Telling rows of the bit-rate tables.
        DecodeCase{{0xFF, 0xFB, 0x10, 0x00}, true, {10, 3, 32, 44100, 2}},
        DecodeCase{{0xFF, 0xFB, 0xE0, 0x00}, true, {10, 3, 320, 44100, 2}},
        DecodeCase{{0xFF, 0xFF, 0xE0, 0x00}, true, {10, 1, 448, 44100, 2}},
        DecodeCase{{0xFF, 0xFD, 0xE0, 0x00}, true, {10, 2, 384, 44100, 2}},
        DecodeCase{{0xFF, 0xF3, 0x10, 0x40}, true, {20, 3, 8, 22050, 2}},
        DecodeCase{{0xFF, 0xF3, 0x90, 0x80}, true, {20, 3, 80, 22050, 2}},
        DecodeCase{{0xFF, 0xF3, 0xE4, 0xC0}, true, {20, 3, 160, 24000, 1}},
        // MPEG-2 and MPEG-2.5 Layer I use the lower-sampling-frequency column.
        DecodeCase{{0xFF, 0xF7, 0x90, 0x00}, true, {20, 1, 144, 22050, 2}},
        DecodeCase{{0xFF, 0xE7, 0xE8, 0x00}, true, {25, 1, 256, 8000, 2}},
        // MPEG-2.5 Layer III; the protection, padding and private bits are ignored.
        DecodeCase{{0xFF, 0xE2, 0x57, 0xFF}, true, {25, 3, 40, 12000, 1}},
        DecodeCase{{0xFF, 0xFA, 0x92, 0x3F}, true, {10, 3, 128, 44100, 2}}));

}  // namespace
}  // namespace tolvanex

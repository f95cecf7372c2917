// Writes examples/silence.mp3: 200 silent MPEG-1 Layer III frames, 128 kbps.
#include <cstdio>

#include "mp3_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tolvanex_make_example OUTPUT.mp3\n", stderr);
    return 2;
  }
  fixture::WriteBytes(argv[1], fixture::SilentFrames(200));
  return 0;
}

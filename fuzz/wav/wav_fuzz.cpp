// The WAV chunk walk, on memory.
#include <cstddef>
#include <cstdint>

#include "media/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  WaveChunks chunks;
  if (ParseWave(data, size, "fuzz.wav", chunks)) {
    // The data chunk's start lies inside the input; its size may claim more, which the loader
    // refuses before reading.
    if (chunks.dataOffset > size)
      __builtin_trap();
  }
  return 0;
}

// Short WAV sounds: the output device, and WAV files read into playback buffers.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/sound.h"
#include "platform/types.h"

// Opens the sound device once per process. 0 on success, else the failing step's code. With
// bNoticeFailures (the updater) a device that refuses to work is reported as a notice; a
// machine without any sound device only logs a line and plays nothing.
int SoundInit(HWND mainWindow, bool bNoticeFailures = false);

// The parts of a WAV file held in memory.
struct WaveChunks {
  WAVEFORMATEX format = {};
  std::vector<BYTE> extra;  // cbSize bytes after the format of a non-PCM file
  size_t dataOffset = 0;    // the data chunk's samples
  DWORD dataSize = 0;       // as the chunk declares it
};

// Walks the RIFF chunks: "RIFF" of form "WAVE", then "fmt " and after it "data". Logs the
// reason with the path and returns false for anything else. Reads nothing past size.
bool ParseWave(const BYTE* data, size_t size, const char* path, WaveChunks& out);

// A filled playback buffer for a WAV file of PCM samples (8 or 16 bits, mono or stereo, any
// rate), or none after logging why.
SoundBuffer* LoadWaveBuffer(const char* path);

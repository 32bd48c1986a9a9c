// Short sounds played once: one output device per process, one buffer per sound. A machine
// without a working device plays nothing; no call here reports that as an error.
#pragma once
#include "platform/types.h"

constexpr WORD WAVE_FORMAT_PCM = 1;

// The format block of a WAV file: its 16-byte PCM format and the size of what follows it.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

// Results of SoundDeviceOpen.
enum : int {
  SOUND_OK = 0,
  SOUND_ERR_NO_DEVICE = -1,   // no output device could be opened
  SOUND_ERR_CONTEXT = -2,     // the device would not take a mixing context
};

// Opens the default output device (once; later calls report the first result).
int SoundDeviceOpen();
bool SoundDeviceReady();
// Whether the device is mixing now: it mixes only from a sound's start until sounds have ended.
bool SoundDeviceMixing();
// Stops every sound and closes the device; buffers made before must have been released.
void SoundDeviceClose();

struct SoundBuffer;

// A buffer for size bytes of samples in the given format. None when no device is open, the
// size is 0, or the format is not PCM with 1 or 2 channels of 8 or 16 bits.
SoundBuffer* SoundBufferCreate(const WAVEFORMATEX& format, DWORD size);
// The buffer's sample memory to fill (size bytes); none when it is already locked.
void* SoundBufferLock(SoundBuffer* buffer, DWORD* size);
// Hands the filled memory to the device; false when it refuses the data.
bool SoundBufferUnlock(SoundBuffer* buffer);
bool SoundBufferIsPlaying(SoundBuffer* buffer);
// Plays once from the first sample; false when the device refused.
bool SoundBufferPlayFromStart(SoundBuffer* buffer);
// Byte offset of the sample being played (0 when stopped).
DWORD SoundBufferPosition(SoundBuffer* buffer);
void SoundBufferRelease(SoundBuffer* buffer);

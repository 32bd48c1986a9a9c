// Sound on OpenAL Soft: one device and context per process, a buffer and a source per sound.
// The device's mixer runs only while something plays: it is paused as soon as it opens and
// after the last sound ends, so an idle program costs the machine no mixing.
#include "platform/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

struct SoundBuffer {
  ALuint buffer = 0;
  ALuint source = 0;
  ALenum format = 0;
  ALsizei rate = 0;
  DWORD blockAlign = 1;
  std::chrono::milliseconds length{0};  // playing time of the data handed to the device
  std::vector<BYTE> samples;  // filled between Lock and Unlock
  bool locked = false;
};

namespace {

using Clock = std::chrono::steady_clock;

struct SoundDevice {
  std::mutex lock;
  bool tried = false;
  int result = SOUND_ERR_NO_DEVICE;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  // Pausing the mixer (absent from a library without the extension: then it always runs).
  LPALCDEVICEPAUSESOFT pause = nullptr;
  LPALCDEVICERESUMESOFT resume = nullptr;
  bool paused = false;
  // Buffers started since the mixer last resumed, and the time the last of them should end.
  std::set<SoundBuffer*> started;
  Clock::time_point quietAt;
  // Pauses the mixer once every started sound has ended.
  std::thread watcher;
  std::condition_variable wake;
  bool stopping = false;
};

SoundDevice& TheSoundDevice()
{
  static SoundDevice* d = new SoundDevice;  // lives to the end of the process
  return *d;
}

ALenum FormatOf(const WAVEFORMATEX& f)
{
  if (f.wFormatTag != WAVE_FORMAT_PCM || f.nSamplesPerSec == 0 || f.nSamplesPerSec > 0x7FFFFFFF)
    return 0;
  if (f.nChannels == 1 && f.wBitsPerSample == 8)
    return AL_FORMAT_MONO8;
  if (f.nChannels == 1 && f.wBitsPerSample == 16)
    return AL_FORMAT_MONO16;
  if (f.nChannels == 2 && f.wBitsPerSample == 8)
    return AL_FORMAT_STEREO8;
  if (f.nChannels == 2 && f.wBitsPerSample == 16)
    return AL_FORMAT_STEREO16;
  return 0;
}

// Called with d.lock held.
void PauseMixer(SoundDevice& d)
{
  if (d.pause && !d.paused) {
    d.pause(d.device);
    d.paused = true;
  }
}

void WatchMixer(SoundDevice* pd)
{
  SoundDevice& d = *pd;
  std::unique_lock<std::mutex> g(d.lock);
  while (!d.stopping) {
    if (d.paused) {
      d.wake.wait(g);
      continue;
    }
    if (!d.started.empty() && Clock::now() < d.quietAt) {
      d.wake.wait_until(g, d.quietAt);
      continue;
    }
    // Past the expected end: look again a little later while any source still plays.
    bool playing = false;
    for (SoundBuffer* b : d.started) {
      ALint state = AL_STOPPED;
      alGetSourcei(b->source, AL_SOURCE_STATE, &state);
      playing = playing || state == AL_PLAYING;
    }
    if (playing) {
      d.quietAt = Clock::now() + std::chrono::milliseconds(100);
      continue;
    }
    d.started.clear();
    PauseMixer(d);
  }
}

// Runs the mixer for a sound about to start and has the watcher pause it after the sound.
void MixFor(SoundBuffer* b)
{
  SoundDevice& d = TheSoundDevice();
  std::lock_guard<std::mutex> g(d.lock);
  if (!d.pause || !d.device)
    return;
  if (d.paused) {
    d.resume(d.device);
    d.paused = false;
  }
  d.started.insert(b);
  Clock::time_point end = Clock::now() + b->length + std::chrono::milliseconds(50);
  if (d.started.size() == 1 || end > d.quietAt)
    d.quietAt = end;
  if (!d.watcher.joinable())
    d.watcher = std::thread(WatchMixer, &d);
  d.wake.notify_all();
}

}  // namespace

int SoundDeviceOpen()
{
  SoundDevice& d = TheSoundDevice();
  std::lock_guard<std::mutex> g(d.lock);
  if (d.tried)
    return d.result;
  d.tried = true;
  d.device = alcOpenDevice(nullptr);
  if (!d.device)
    return d.result = SOUND_ERR_NO_DEVICE;
  d.context = alcCreateContext(d.device, nullptr);
  if (!d.context || !alcMakeContextCurrent(d.context)) {
    if (d.context)
      alcDestroyContext(d.context);
    d.context = nullptr;
    alcCloseDevice(d.device);
    d.device = nullptr;
    return d.result = SOUND_ERR_CONTEXT;
  }
  if (alcIsExtensionPresent(d.device, "ALC_SOFT_pause_device")) {
    d.pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(d.device, "alcDevicePauseSOFT"));
    d.resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(d.device, "alcDeviceResumeSOFT"));
    if (!d.pause || !d.resume)
      d.pause = nullptr, d.resume = nullptr;
  }
  PauseMixer(d);
  // Close the device when the process ends; the library complains about an open one.
  static bool s_closeAtExit = (atexit(SoundDeviceClose), true);
  (void)s_closeAtExit;
  return d.result = SOUND_OK;
}

bool SoundDeviceReady()
{
  SoundDevice& d = TheSoundDevice();
  std::lock_guard<std::mutex> g(d.lock);
  return d.context != nullptr;
}

bool SoundDeviceMixing()
{
  SoundDevice& d = TheSoundDevice();
  std::lock_guard<std::mutex> g(d.lock);
  return d.context != nullptr && !d.paused;
}

void SoundDeviceClose()
{
  SoundDevice& d = TheSoundDevice();
  std::thread watcher;
  {
    std::lock_guard<std::mutex> g(d.lock);
    d.stopping = true;
    watcher.swap(d.watcher);
  }
  d.wake.notify_all();
  if (watcher.joinable())
    watcher.join();
  std::lock_guard<std::mutex> g(d.lock);
  d.stopping = false;
  d.started.clear();
  if (d.paused && d.resume)
    d.resume(d.device);  // the library closes a running device cleanly
  d.paused = false;
  d.pause = nullptr;
  d.resume = nullptr;
  if (d.context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(d.context);
  }
  if (d.device)
    alcCloseDevice(d.device);
  d.context = nullptr;
  d.device = nullptr;
  d.tried = false;
  d.result = SOUND_ERR_NO_DEVICE;
}

SoundBuffer* SoundBufferCreate(const WAVEFORMATEX& format, DWORD size)
{
  ALenum alFormat = FormatOf(format);
  if (!SoundDeviceReady() || size == 0 || alFormat == 0)
    return nullptr;
  auto* b = new SoundBuffer;
  alGetError();
  alGenBuffers(1, &b->buffer);
  if (alGetError() != AL_NO_ERROR) {
    delete b;
    return nullptr;
  }
  alGenSources(1, &b->source);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &b->buffer);
    delete b;
    return nullptr;
  }
  b->format = alFormat;
  b->rate = ALsizei(format.nSamplesPerSec);
  b->blockAlign = DWORD(format.nChannels) * (format.wBitsPerSample / 8);
  b->samples.assign(size, 0);
  return b;
}

void* SoundBufferLock(SoundBuffer* b, DWORD* size)
{
  if (!b || b->locked)
    return nullptr;
  b->locked = true;
  if (size)
    *size = DWORD(b->samples.size());
  return b->samples.data();
}

bool SoundBufferUnlock(SoundBuffer* b)
{
  if (!b || !b->locked)
    return false;
  b->locked = false;
  // The device takes whole sample frames only; a trailing partial frame is dropped.
  size_t bytes = b->samples.size() - b->samples.size() % b->blockAlign;
  if (bytes == 0)
    return false;
  alGetError();
  alSourceStop(b->source);
  alSourcei(b->source, AL_BUFFER, 0);
  alBufferData(b->buffer, b->format, b->samples.data(), ALsizei(bytes), b->rate);
  b->length = std::chrono::milliseconds(uint64_t(bytes) / b->blockAlign * 1000 / uint64_t(b->rate));
  alSourcei(b->source, AL_BUFFER, ALint(b->buffer));
  alSourcei(b->source, AL_LOOPING, AL_FALSE);
  bool ok = alGetError() == AL_NO_ERROR;
  b->samples.clear();
  b->samples.shrink_to_fit();
  return ok;
}

bool SoundBufferIsPlaying(SoundBuffer* b)
{
  if (!b)
    return false;
  ALint state = AL_STOPPED;
  alGetSourcei(b->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

bool SoundBufferPlayFromStart(SoundBuffer* b)
{
  if (!b)
    return false;
  MixFor(b);
  alGetError();
  alSourceRewind(b->source);
  alSourcePlay(b->source);
  return alGetError() == AL_NO_ERROR;
}

DWORD SoundBufferPosition(SoundBuffer* b)
{
  if (!b)
    return 0;
  ALint offset = 0;
  alGetSourcei(b->source, AL_BYTE_OFFSET, &offset);
  return offset > 0 ? DWORD(offset) : 0;
}

void SoundBufferRelease(SoundBuffer* b)
{
  if (!b)
    return;
  {
    SoundDevice& d = TheSoundDevice();
    std::lock_guard<std::mutex> g(d.lock);
    d.started.erase(b);
  }
  alSourceStop(b->source);
  alSourcei(b->source, AL_BUFFER, 0);
  alDeleteSources(1, &b->source);
  alDeleteBuffers(1, &b->buffer);
  delete b;
}

// Sound on OpenAL Soft: one device and context per process, a buffer and a source per sound.
// The device's mixer runs only while something plays: it is paused as soon as it opens and
// after the last sound ends, so an idle program costs the machine no mixing. The library is
// loaded when the device is first opened: a program that plays no sound (the updater) never
// maps it or the sound system under it.
#include "platform/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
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

// The library's functions this file calls, found when the device is first opened. Every call
// below comes after a device opened, so they are all there by then.
struct OpenAl {
  decltype(&::alcOpenDevice) alcOpenDevice;
  decltype(&::alcCloseDevice) alcCloseDevice;
  decltype(&::alcCreateContext) alcCreateContext;
  decltype(&::alcDestroyContext) alcDestroyContext;
  decltype(&::alcMakeContextCurrent) alcMakeContextCurrent;
  decltype(&::alcIsExtensionPresent) alcIsExtensionPresent;
  decltype(&::alcGetProcAddress) alcGetProcAddress;
  decltype(&::alGetError) alGetError;
  decltype(&::alGenBuffers) alGenBuffers;
  decltype(&::alDeleteBuffers) alDeleteBuffers;
  decltype(&::alBufferData) alBufferData;
  decltype(&::alGenSources) alGenSources;
  decltype(&::alDeleteSources) alDeleteSources;
  decltype(&::alSourcei) alSourcei;
  decltype(&::alGetSourcei) alGetSourcei;
  decltype(&::alSourcePlay) alSourcePlay;
  decltype(&::alSourceStop) alSourceStop;
  decltype(&::alSourceRewind) alSourceRewind;
};
OpenAl al;

// Loads the library (once, for the life of the process); false when it or a function is missing,
// which is a machine without sound like one without a device.
bool LoadOpenAl()
{
  static const bool loaded = [] {
    void* lib = dlopen("libopenal.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
      return false;
    bool all = true;
    auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      all = all && fn;
    };
    find(al.alcOpenDevice, "alcOpenDevice");
    find(al.alcCloseDevice, "alcCloseDevice");
    find(al.alcCreateContext, "alcCreateContext");
    find(al.alcDestroyContext, "alcDestroyContext");
    find(al.alcMakeContextCurrent, "alcMakeContextCurrent");
    find(al.alcIsExtensionPresent, "alcIsExtensionPresent");
    find(al.alcGetProcAddress, "alcGetProcAddress");
    find(al.alGetError, "alGetError");
    find(al.alGenBuffers, "alGenBuffers");
    find(al.alDeleteBuffers, "alDeleteBuffers");
    find(al.alBufferData, "alBufferData");
    find(al.alGenSources, "alGenSources");
    find(al.alDeleteSources, "alDeleteSources");
    find(al.alSourcei, "alSourcei");
    find(al.alGetSourcei, "alGetSourcei");
    find(al.alSourcePlay, "alSourcePlay");
    find(al.alSourceStop, "alSourceStop");
    find(al.alSourceRewind, "alSourceRewind");
    return all;
  }();
  return loaded;
}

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
      al.alGetSourcei(b->source, AL_SOURCE_STATE, &state);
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
  if (!LoadOpenAl())
    return d.result = SOUND_ERR_NO_DEVICE;
  d.device = al.alcOpenDevice(nullptr);
  if (!d.device)
    return d.result = SOUND_ERR_NO_DEVICE;
  d.context = al.alcCreateContext(d.device, nullptr);
  if (!d.context || !al.alcMakeContextCurrent(d.context)) {
    if (d.context)
      al.alcDestroyContext(d.context);
    d.context = nullptr;
    al.alcCloseDevice(d.device);
    d.device = nullptr;
    return d.result = SOUND_ERR_CONTEXT;
  }
  if (al.alcIsExtensionPresent(d.device, "ALC_SOFT_pause_device")) {
    d.pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(al.alcGetProcAddress(d.device, "alcDevicePauseSOFT"));
    d.resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(al.alcGetProcAddress(d.device, "alcDeviceResumeSOFT"));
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
    al.alcMakeContextCurrent(nullptr);
    al.alcDestroyContext(d.context);
  }
  if (d.device)
    al.alcCloseDevice(d.device);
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
  al.alGetError();
  al.alGenBuffers(1, &b->buffer);
  if (al.alGetError() != AL_NO_ERROR) {
    delete b;
    return nullptr;
  }
  al.alGenSources(1, &b->source);
  if (al.alGetError() != AL_NO_ERROR) {
    al.alDeleteBuffers(1, &b->buffer);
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
  al.alGetError();
  al.alSourceStop(b->source);
  al.alSourcei(b->source, AL_BUFFER, 0);
  al.alBufferData(b->buffer, b->format, b->samples.data(), ALsizei(bytes), b->rate);
  b->length = std::chrono::milliseconds(uint64_t(bytes) / b->blockAlign * 1000 / uint64_t(b->rate));
  al.alSourcei(b->source, AL_BUFFER, ALint(b->buffer));
  al.alSourcei(b->source, AL_LOOPING, AL_FALSE);
  bool ok = al.alGetError() == AL_NO_ERROR;
  b->samples.clear();
  b->samples.shrink_to_fit();
  return ok;
}

bool SoundBufferIsPlaying(SoundBuffer* b)
{
  if (!b)
    return false;
  ALint state = AL_STOPPED;
  al.alGetSourcei(b->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

bool SoundBufferPlayFromStart(SoundBuffer* b)
{
  if (!b)
    return false;
  MixFor(b);
  al.alGetError();
  al.alSourceRewind(b->source);
  al.alSourcePlay(b->source);
  return al.alGetError() == AL_NO_ERROR;
}

DWORD SoundBufferPosition(SoundBuffer* b)
{
  if (!b)
    return 0;
  ALint offset = 0;
  al.alGetSourcei(b->source, AL_BYTE_OFFSET, &offset);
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
  al.alSourceStop(b->source);
  al.alSourcei(b->source, AL_BUFFER, 0);
  al.alDeleteSources(1, &b->source);
  al.alDeleteBuffers(1, &b->buffer);
  delete b;
}

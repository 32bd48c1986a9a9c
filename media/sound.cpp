#include "media/sound.h"

#include <atomic>
#include <cstring>

#include "base/log.h"
#include "media/media_io.h"
#include "media/pic_manager.h"
#include "platform/path.h"

using namespace media_io;

namespace {

// The updater shows the buffer failures as notices; the lobby only logs them.
std::atomic<bool> g_bSoundNotices{false};
// The first sound that cannot be loaded is a notice; later ones are plain log lines.
std::atomic<bool> g_bSoundLoadNoticed{false};

bool IsId(const BYTE* p, const char* id) { return memcmp(p, id, 4) == 0; }

// Finds the chunk with the given id among the chunks in [pos, end); gives its header offset.
bool FindChunk(const BYTE* data, uint64_t pos, uint64_t end, const char* id, uint64_t& at, DWORD& size)
{
  while (pos + 8 <= end) {
    DWORD cksize = Get32(data + pos + 4);
    if (IsId(data + pos, id)) {
      at = pos;
      size = cksize;
      return true;
    }
    pos += 8 + uint64_t(cksize) + (cksize & 1);  // chunks are padded to an even size
  }
  return false;
}

}  // namespace

int SoundInit(HWND, bool bNoticeFailures)
{
  g_bSoundNotices = bNoticeFailures;
  int result = SoundDeviceOpen();
  if (result == SOUND_ERR_NO_DEVICE)
    LogPrint(0, "没有找到声音设备，声音无法使用。");
  else if (result != SOUND_OK)
    LogPrint(bNoticeFailures ? 1 : 0, "声音设备初始化失败！声音无法使用。");
  return result;
}

bool ParseWave(const BYTE* data, size_t size, const char* path, WaveChunks& out)
{
  out = WaveChunks();
  if (size < 12 || !IsId(data, "RIFF") || !IsId(data + 8, "WAVE")) {
    LogPrint(0, "Error!mmioOpen %s 格式错误，非wave!!!", path);
    return false;
  }
  // The RIFF chunk ends where it says or where the file does, whichever comes first.
  uint64_t riffEnd = 8 + uint64_t(Get32(data + 4));
  if (riffEnd > size)
    riffEnd = size;

  uint64_t fmtAt = 0;
  DWORD fmtSize = 0;
  if (!FindChunk(data, 12, riffEnd, "fmt ", fmtAt, fmtSize)) {
    LogPrint(0, "Error!mmioOpen %s 格式错误，无'fmt'!!!", path);
    return false;
  }
  if (fmtSize < 16) {
    LogPrint(0, "Error!mmioOpen %s 格式错误，ckIn.cksize < (LONG) sizeof(PCMWAVEFORMAT) !", path);
    return false;
  }
  uint64_t p = fmtAt + 8;
  if (p + 16 > size) {
    LogPrint(0, "Error!mmioOpen %s 格式错误，读取 PCMWAVEFORMAT 失败 !", path);
    return false;
  }
  out.format.wFormatTag = Get16(data + p);
  out.format.nChannels = Get16(data + p + 2);
  out.format.nSamplesPerSec = Get32(data + p + 4);
  out.format.nAvgBytesPerSec = Get32(data + p + 8);
  out.format.nBlockAlign = Get16(data + p + 12);
  out.format.wBitsPerSample = Get16(data + p + 14);
  out.format.cbSize = 0;
  if (out.format.wFormatTag != WAVE_FORMAT_PCM) {
    if (p + 18 > size)
      return false;
    out.format.cbSize = Get16(data + p + 16);
    if (p + 18 + out.format.cbSize > size)
      return false;
    out.extra.assign(data + p + 18, data + p + 18 + out.format.cbSize);
  }

  uint64_t dataAt = 0;
  DWORD dataSize = 0;
  if (!FindChunk(data, fmtAt + 8 + uint64_t(fmtSize) + (fmtSize & 1), riffEnd, "data", dataAt, dataSize)) {
    LogPrint(0, "Error!mmioOpen %s 格式错误，无'data'!!!", path);
    return false;
  }
  out.dataOffset = size_t(dataAt + 8);
  out.dataSize = dataSize;
  return true;
}

SoundBuffer* LoadWaveBuffer(const char* path)
{
  std::vector<char> file;
  if (!path || !ReadWholeFile(path, file)) {
    LogPrint(0, "Error!mmioOpen %s FAILED!!!", path ? path : "");
    return nullptr;
  }
  const BYTE* data = reinterpret_cast<const BYTE*>(file.data());
  WaveChunks wave;
  if (!ParseWave(data, file.size(), path, wave))
    return nullptr;
  // A data chunk that claims more than the file holds cannot be read whole.
  if (uint64_t(wave.dataOffset) + wave.dataSize > file.size()) {
    LogPrint(g_bSoundNotices ? 1 : 0, "声音数据块读取失败！");
    return nullptr;
  }
  SoundBuffer* buffer = SoundBufferCreate(wave.format, wave.dataSize);
  if (!buffer)
    return nullptr;
  DWORD size = 0;
  void* memory = SoundBufferLock(buffer, &size);
  if (!memory) {
    LogPrint(g_bSoundNotices ? 1 : 0, "声音缓冲锁定失败！");
    SoundBufferRelease(buffer);
    return nullptr;
  }
  memcpy(memory, data + wave.dataOffset, size < wave.dataSize ? size : wave.dataSize);
  if (!SoundBufferUnlock(buffer)) {
    SoundBufferRelease(buffer);
    return nullptr;
  }
  return buffer;
}

void PicManager::PlaySound(WORD id, DWORD)
{
  if (!SoundDeviceReady())
    return;
  if (id >= m_wSndCount || !m_pAllFileSnd[id]) {
    LogPrint(1, "声音文件ID失败！");
    return;
  }
  st_FileSnd& snd = *m_pAllFileSnd[id];
  if (!snd.pBuffer) {
    std::string path = WorkingPath(snd.FNAME);
    snd.pBuffer = LoadWaveBuffer(path.c_str());
    if (!snd.pBuffer) {
      bool first = !g_bSoundLoadNoticed.exchange(true);
      LogPrint(first ? 1 : 0, "载入声音文件%s到缓冲时失败！", path.c_str());
      return;
    }
  }
  // A sound still playing is not restarted; a finished one starts again from the beginning.
  if (SoundBufferIsPlaying(snd.pBuffer))
    return;
  if (!SoundBufferPlayFromStart(snd.pBuffer))
    LogPrint(0, "Play sound return %d.", -1);
}

/*
 * Builds small wave files byte by byte and runs them through the wave reader, the sound buffers
 * and the sound list on OpenAL's null driver, so no audio hardware is needed. The helpers nest: a
 * format body goes into a chunk, chunks go into a RIFF file, and the fixture writes that file to
 * the test's folder. Refusals are read back from the log, while message boxes are caught by a hook
 * and gathered as text. Playback is checked against real time, with polling and time limits. The
 * last test changes the library search path and looks for the sound library in a child process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "media/sound.h"
#include "media_fixture.h"
#include "platform/msgbox.h"

namespace {

// The size field holds the body's length without padding: "odd" is stored with size 3 but takes 8
// + 3 + 1 = 12 bytes, because RIFF chunks start on even offsets.
std::string Chunk(const char* id, const std::string& body)
{
  std::string c = std::string(id, 4) + U32(unsigned(body.size())) + body;
  if (body.size() & 1)
    c += '\0';
  return c;
}

// Gives the 16 bytes of a PCM format, without the extra-size field that some tests append. Two
// channels of 16 bits at 22050 Hz give a block of 4 bytes and 88200 bytes a second.
std::string Fmt(unsigned channels, unsigned rate, unsigned bits, unsigned tag = 1)
{
  unsigned align = channels * bits / 8;
  return U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
}

// The RIFF size counts the four-letter form and the chunks, but not the eight bytes before them.
std::string Riff(const std::string& form, const std::string& chunks)
{
  return "RIFF" + U32(unsigned(4 + chunks.size())) + form + chunks;
}

std::string Wav(unsigned channels, unsigned rate, unsigned bits, size_t dataBytes)
{
  return Riff("WAVE", Chunk("fmt ", Fmt(channels, rate, bits)) + Chunk("data", std::string(dataBytes, '\x40')));
}

class SoundTest : public MediaTest {
protected:
  void SetUp() override
  {
    MediaTest::SetUp();
    // The last argument 0 keeps a value that is already set. This has to come before SoundInit,
    // which opens the device.
    setenv("ALSOFT_DRIVERS", "null", 0);  // as the test runner sets it
    ASSERT_EQ(SoundInit(nullptr), 0);
    // The hook captures this fixture, so TearDown must remove it before the object goes away.
    SetMessageBoxHook([this](HWND, const char* text, const char*, UINT) {
      m_notices += text;
      m_notices += '\n';
      return IDOK;
    });
  }
  void TearDown() override
  {
    SetMessageBoxHook(nullptr);
    MediaTest::TearDown();
  }
  std::string m_notices;
};

TEST_F(SoundTest, WaveRefusals)
{
  // A valid format and valid data; the cases below each damage, drop or reorder one part of such a
  // file.
  const std::string fmt = Chunk("fmt ", Fmt(1, 8000, 8));
  const std::string data = Chunk("data", "abcd");
  struct Case {
    std::string file, message;
  } cases[] = {
    {"", "格式错误，非wave!!!"},
    {Riff("AVI ", fmt + data), "格式错误，非wave!!!"},
    {"RIFX" + U32(12) + "WAVE" + fmt + data, "格式错误，非wave!!!"},
    {Riff("WAVE", Chunk("fmt ", Fmt(1, 8000, 8).substr(0, 14)) + data),
     "格式错误，ckIn.cksize < (LONG) sizeof(PCMWAVEFORMAT) !"},
    {Riff("WAVE", data), "格式错误，无'fmt'!!!"},
    {Riff("WAVE", "fmt " + U32(16) + Fmt(1, 8000, 8).substr(0, 10)), "格式错误，读取 PCMWAVEFORMAT 失败 !"},
    {Riff("WAVE", fmt), "格式错误，无'data'!!!"},
    {Riff("WAVE", data + fmt), "格式错误，无'data'!!!"},  // data is looked for after the format
    {Riff("WAVE", fmt + "data" + U32(1000) + "abcd"), "声音数据块读取失败！"},
    {Riff("WAVE", fmt + "data" + U32(0xFFFFFFF0) + "abcd"), "声音数据块读取失败！"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "w" + std::to_string(n++) + ".wav";
    Write(name, c.file);
    EXPECT_EQ(LoadWaveBuffer(name.c_str()), nullptr) << c.message;
    EXPECT_TRUE(Logged(c.message)) << c.message;
  }
  // Several cases share one message, so this line ties it to a file name: w1.wav is the second
  // case, with the form "AVI ".
  EXPECT_TRUE(Logged("Error!mmioOpen w1.wav 格式错误，非wave!!!"));
  EXPECT_EQ(LoadWaveBuffer("none.wav"), nullptr);
  EXPECT_TRUE(Logged("Error!mmioOpen none.wav FAILED!!!"));

  // Formats the device cannot play give no buffer and no message of the reader.
  std::string adpcm = Riff("WAVE", Chunk("fmt ", Fmt(1, 8000, 4, 2) + U16(2) + "xy") + data);
  Write("adpcm.wav", adpcm);
  EXPECT_EQ(LoadWaveBuffer("adpcm.wav"), nullptr);
  // The parser itself accepts this file and keeps the two extra format bytes, so the refusal above
  // comes from a later step of loading.
  WaveChunks chunks;
  ASSERT_TRUE(ParseWave(reinterpret_cast<const BYTE*>(adpcm.data()), adpcm.size(), "adpcm.wav", chunks));
  EXPECT_EQ(chunks.format.cbSize, 2);
  EXPECT_EQ(chunks.extra, (std::vector<BYTE>{'x', 'y'}));
  std::string shortExtra = Riff("WAVE", Chunk("fmt ", Fmt(1, 8000, 4, 2) + U16(9) + "xy"));
  EXPECT_FALSE(ParseWave(reinterpret_cast<const BYTE*>(shortExtra.data()), shortExtra.size(), "x", chunks));
  // 30 bytes are ten whole 24-bit samples, so the data length is not what makes this file fail.
  Write("w24.wav", Wav(1, 8000, 24, 30));
  EXPECT_EQ(LoadWaveBuffer("w24.wav"), nullptr);
}

TEST_F(SoundTest, ChunkWalkSkipsOtherChunksWithTheirPadding)
{
  // The three-byte LIST body puts a padding byte before "fmt "; a walk that ignored it would read
  // the next chunk's id one byte too early.
  std::string file = Riff("WAVE", Chunk("LIST", "odd") + Chunk("fmt ", Fmt(2, 22050, 16) + U16(0)) +
                                      Chunk("fact", "1234") + Chunk("data", std::string(8, '\x11')));
  WaveChunks chunks;
  ASSERT_TRUE(ParseWave(reinterpret_cast<const BYTE*>(file.data()), file.size(), "x", chunks));
  EXPECT_EQ(chunks.format.nChannels, 2);
  EXPECT_EQ(chunks.format.nSamplesPerSec, 22050u);
  EXPECT_EQ(chunks.format.wBitsPerSample, 16);
  EXPECT_EQ(chunks.dataSize, 8u);
  // dataOffset counts from the start of the file, not from the start of the chunk.
  EXPECT_EQ(file.substr(chunks.dataOffset, 8), std::string(8, '\x11'));
  // A RIFF size larger than the file is read up to the file's end.
  std::string longer = file;
  // The two low bytes of the size become 0xFF, which claims 65535 bytes for a file of 78.
  longer[4] = '\xFF';
  longer[5] = '\xFF';
  EXPECT_TRUE(ParseWave(reinterpret_cast<const BYTE*>(longer.data()), longer.size(), "x", chunks));
}

TEST_F(SoundTest, LoadsEveryPcmLayout)
{
  struct Case {
    unsigned channels, rate, bits;
  } cases[] = {{1, 8000, 8}, {2, 11025, 8}, {1, 22050, 16}, {2, 44100, 16}, {1, 48000, 16}, {2, 7350, 8}};
  // 400 bytes divide evenly into the 1, 2 and 4 byte frames of these layouts.
  for (const Case& c : cases) {
    Write("pcm.wav", Wav(c.channels, c.rate, c.bits, 400));
    SoundBuffer* b = LoadWaveBuffer("pcm.wav");
    EXPECT_NE(b, nullptr) << c.channels << " " << c.rate << " " << c.bits;
    SoundBufferRelease(b);
  }
}

TEST_F(SoundTest, PlayingSoundIsNotRestartedAndFinishedOneIs)
{
  // 2 s and 40 ms of 8-bit mono at 8000 Hz.
  Write("snd\\long.wav", Wav(1, 8000, 8, 16000));
  Write("snd\\short.wav", Wav(1, 8000, 8, 320));
  Write("SndList.ini",
        "SNDCOUNT=3\nSND_ITEM 0\n{\nFNAME=snd\\long.wav\n}\nSND_ITEM 1\n{\nFNAME=snd\\short.wav\n}\n"
        "SND_ITEM 2\n{\nFNAME=snd\\gone.wav\n}\n");
  // Reading the list succeeds although gone.wav does not exist; the missing file shows up when its
  // sound is played.
  ASSERT_TRUE(pm.ReadSndList("SndList.ini", 0, false));

  pm.PlaySound(5, 0);
  EXPECT_NE(m_notices.find("声音文件ID失败！"), std::string::npos);

  pm.PlaySound(0, 0);
  SoundBuffer* longBuffer = pm.GetSnd(0)->pBuffer;
  ASSERT_NE(longBuffer, nullptr);
  EXPECT_TRUE(SoundBufferIsPlaying(longBuffer));
  // 300 ms is far enough in for the position to have moved, and well short of the two seconds the
  // sound lasts.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  DWORD before = SoundBufferPosition(longBuffer);
  EXPECT_GT(before, 0u);
  pm.PlaySound(0, 0);
  // A restart would put the position back near zero, below the value taken before the second call.
  EXPECT_GE(SoundBufferPosition(longBuffer), before);  // still going, not from the start
  EXPECT_EQ(pm.GetSnd(0)->pBuffer, longBuffer);

  pm.PlaySound(1, 0);
  SoundBuffer* shortBuffer = pm.GetSnd(1)->pBuffer;
  ASSERT_NE(shortBuffer, nullptr);
  // Waits up to three seconds for a 40 ms sound, so a slow machine does not fail the test.
  for (int i = 0; i < 300 && SoundBufferIsPlaying(shortBuffer); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(SoundBufferIsPlaying(shortBuffer));
  pm.PlaySound(1, 0);
  EXPECT_TRUE(SoundBufferIsPlaying(shortBuffer));
  // 320 is the length of the data in bytes, so the position has to lie inside the sound again.
  EXPECT_LT(SoundBufferPosition(shortBuffer), 320u);

  m_notices.clear();
  pm.PlaySound(2, 0);
  EXPECT_EQ(pm.GetSnd(2)->pBuffer, nullptr);
  EXPECT_TRUE(Logged("载入声音文件" + m_folder.Win() + "\\snd\\gone.wav到缓冲时失败！"));
}

// Takes the number after the eight characters of "Threads:" in the kernel's process status; -1
// means the line was not found.
int ThreadCount()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0)
      return std::stoi(line.substr(8));
  return -1;
}

// Polls every 10 ms for about ms milliseconds, then reads the state once more, so a change during
// the last sleep still counts.
bool MixingWithin(bool want, int ms)
{
  for (int i = 0; i < ms / 10 && SoundDeviceMixing() != want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return SoundDeviceMixing() == want;
}

// An idle program must not keep the device's mixer thread busy: it runs from a sound's start
// until the last sound has ended, then stops until the next one.
TEST_F(SoundTest, MixerRunsOnlyWhileASoundPlays)
{
  Write("snd\\blip.wav", Wav(1, 8000, 8, 800));  // 100 ms
  Write("SndList.ini", "SNDCOUNT=1\nSND_ITEM 0\n{\nFNAME=snd\\blip.wav\n}\n");
  ASSERT_TRUE(pm.ReadSndList("SndList.ini", 0, false));
  ASSERT_TRUE(MixingWithin(false, 3000));  // open and silent: not mixing

  // The second round shows that the mixer starts again after it has stopped.
  for (int round = 0; round < 2; ++round) {
    pm.PlaySound(0, 0);
    SoundBuffer* blip = pm.GetSnd(0)->pBuffer;
    ASSERT_NE(blip, nullptr);
    EXPECT_TRUE(SoundDeviceMixing());
    EXPECT_TRUE(SoundBufferIsPlaying(blip));
    // Taken while the sound plays, as the count that must have dropped once the mixer is idle.
    int threadsPlaying = ThreadCount();
    for (int i = 0; i < 300 && SoundBufferIsPlaying(blip); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(SoundBufferIsPlaying(blip)) << "the sound played to its end";
    // The mixer may stop a little after the sound does, so it gets two seconds.
    EXPECT_TRUE(MixingWithin(false, 2000)) << "round " << round;
    EXPECT_LT(ThreadCount(), threadsPlaying) << "the mixer thread stopped";
  }
}

TEST_F(SoundTest, WithoutADeviceNothingPlaysAndNothingIsReported)
{
  Write("a.wav", Wav(1, 8000, 8, 100));
  Write("SndList.ini", "SNDCOUNT=1\nSND_ITEM 0\n{\nFNAME=a.wav\n}\n");
  ASSERT_TRUE(pm.ReadSndList("SndList.ini", 0, false));
  SoundDeviceClose();
  pm.PlaySound(0, 0);
  // Number 9 is not in the list. With a device open such a number brings a notice, as the playback
  // test shows; here it must stay silent.
  pm.PlaySound(9, 0);
  EXPECT_EQ(pm.GetSnd(0)->pBuffer, nullptr);
  EXPECT_TRUE(m_notices.empty());
  Write("b.wav", Wav(1, 8000, 8, 100));
  EXPECT_EQ(LoadWaveBuffer("b.wav"), nullptr);
  EXPECT_EQ(SoundInit(nullptr), 0);  // and it comes back
}

// The path of a library this process has loaded whose file name starts with prefix.
std::string LoadedLibrary(const std::string& prefix)
{
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The last slash starts the file name to compare, while the first slash on the line starts the
    // path to return.
    size_t slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0)
      return line.substr(line.find('/'));
  }
  return "";
}

// The sound library is looked for when the device is first opened. A machine without it, or
// with a file of its name that is not it, is a machine without a device: nothing plays, the
// log says so, and no notice is shown even where failures are noticed.
using SoundLibraryTest = MediaTest;

TEST_F(SoundLibraryTest, AMissingOrForeignLibraryIsNoDevice)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process looks for the library
  setenv("ALSOFT_DRIVERS", "null", 0);              // the real library would open a device
  // A real shared library that lacks the sound functions, taken from this process so that its path
  // is known to exist.
  std::string foreign = LoadedLibrary("libz.so");
  ASSERT_FALSE(foreign.empty());
  struct Case {
    const char* what;
    std::string target;  // what the library's name leads to; empty: an empty file
  } cases[] = {{"an empty file", ""}, {"a library without its functions", foreign}};
  const char* previous = getenv("LD_LIBRARY_PATH");
  // Copied because the setenv calls below may invalidate the pointer getenv returned.
  std::string kept = previous ? previous : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's index in the array names its folder: lib-0, then lib-1.
    std::string dir = m_folder.Native() + "/lib-" + std::to_string(&c - cases);
    std::filesystem::create_directories(dir);
    if (c.target.empty())
      std::ofstream(dir + "/libopenal.so.1");
    else
      std::filesystem::create_symlink(c.target, dir + "/libopenal.so.1");
    // The dynamic loader reads this variable when a process starts, so it is set before the child
    // process is launched.
    setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
    // The child exits with 0 only when all conditions hold; the line it prints first shows which
    // one did not.
    EXPECT_EXIT(
        {
          std::string notices;
          SetMessageBoxHook([&](HWND, const char* text, const char*, UINT) {
            notices += text;
            return IDOK;
          });
          int result = SoundInit(nullptr, true);
          Write("a.wav", Wav(1, 8000, 8, 100));
          Write("SndList.ini", "SNDCOUNT=1\nSND_ITEM 0\n{\nFNAME=a.wav\n}\n");
          bool listed = pm.ReadSndList("SndList.ini", 0, false);
          pm.PlaySound(0, 0);
          bool silent = listed && pm.GetSnd(0)->pBuffer == nullptr && !SoundDeviceReady();
          bool logged = Logged("没有找到声音设备，声音无法使用。");
          SoundDeviceClose();
          fprintf(stderr, "result %d, silent %d, logged %d, notices [%s]\n", result, silent, logged, notices.c_str());
          _exit(result == SOUND_ERR_NO_DEVICE && silent && logged && notices.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  // The variable is removed again if it was not set before, rather than left behind as an empty
  // value.
  if (previous)
    setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
}

}  // namespace

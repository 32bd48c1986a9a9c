/*
 * Fills animation records from text lists or a binary index, and plays them tick by tick.
 * ReadAniList hands each listed file to ReadAniFile, which finds pictures and sounds by name;
 * ReadAniIdx decodes fixed-size records and shifts their stored numbers by a base. Both fill
 * m_AniData, where m_wAniDataCount marks how many entries are in use: the list reader starts again
 * from 0, while the index reader appends. Playing then moves wCurFrame through Frames, and the
 * surface is fetched by picture id.
 */
#include "media/ani_data.h"

#include <cstring>

#include "base/log.h"
#include "base/script_reader.h"
#include "media/media_io.h"
#include "media/pic_manager.h"
#include "platform/gbk.h"
#include "platform/path.h"

using namespace media_io;

namespace {

const char* const kDrawModeNames[DRAWMODE_COUNT] = {
  "BLIT_COMMON", "BLIT_MASK", "BLIT_TRANS", "BLIT_TRANSMASK", "BLIT_ADDITIVE", "BLIT_SUBTRACT",
};

constexpr int kListLines = 64;
constexpr int kListWidth = 1025;

}  // namespace

const char* DrawModeName(int mode)
{
  // The remainder keeps the sign of mode, so a negative one needs DRAWMODE_COUNT added: -1 stays
  // -1, becomes 5 and names BLIT_SUBTRACT.
  int m = mode % DRAWMODE_COUNT;
  return kDrawModeNames[m < 0 ? m + DRAWMODE_COUNT : m];
}

int DrawModeFromName(const char* name)
{
  // A null name fails the loop condition at once and gives -1, like an unknown name.
  for (int i = 0; name && i < DRAWMODE_COUNT; ++i)
    if (strcmp(name, kDrawModeNames[i]) == 0)
      return i;
  return -1;
}

// ---- play data ----

void AniPlayData::Reset()
{
  nAniW = nAniH = nCenterX = nCenterY = 0;
  wCurFrame = 0;
  wFrameTick = 0;
  wRepeat = ANI_REPEAT_FOREVER;
  wPlayed = 0;
  nStep = 1;
  wSndID = 0xFFFF;
  wSndFrame = 0xFFFF;
  memset(szName, 0, sizeof szName);
}

void AniPlayData::Clear(bool bRelease, PicManager* pManager)
{
  while (!Frames.empty()) {
    // The id is read through the last frame, so the release must come before pop_back.
    if (bRelease && pManager && Frames.back().pPic)
      pManager->ReleasePic(Frames.back().pPic->id);
    Frames.pop_back();
  }
  Reset();
}

// The frame changes when wFrameTick reaches its wWait, so waits of 0 and 1 both last one tick. A
// step of 0, used-up plays or an empty list return before the tick is counted.
bool AniPlayData::Tick()
{
  int64_t n = int64_t(Frames.size());
  if (nStep == 0 || wPlayed >= wRepeat || n == 0)
    return false;
  int64_t cur = wCurFrame;
  if (cur >= n)  // a stored index past the frames
    cur %= n;
  if (++wFrameTick < Frames[size_t(cur)].wWait)
    return false;
  wFrameTick = 0;
  // Steps of any size wrap into 0 .. n - 1.
  int64_t next = ((cur + nStep) % n + n) % n;
  // A single frame, or a step that is a multiple of n, lands on the same frame: no change is
  // reported and no play is counted.
  if (next == cur)
    return false;
  wCurFrame = WORD(next);
  // A play counts on arrival at the last frame the step can reach, not on the wrap after it. With
  // 4 frames, step 1 and wRepeat 1, moving from 2 to 3 gives after = 4, so wPlayed becomes 1 and
  // the animation rests on frame 3.
  int64_t after = next + nStep;
  if ((after < 0 || after >= n) && wRepeat != ANI_REPEAT_FOREVER)
    ++wPlayed;
  return true;
}

void AniPlayData::Finish()
{
  if (Frames.empty())
    return;
  wCurFrame = nStep >= 0 ? WORD(Frames.size() - 1) : 0;
  wFrameTick = 0;
  // The limit keeps wPlayed from passing wRepeat; once they are equal, Tick leaves the end frame
  // showing.
  if (wPlayed < wRepeat)
    ++wPlayed;
}

FrameData* AniPlayData::GetCurFrameData()
{
  // The index can come straight from a stored record, so it is checked here too; an empty list
  // fails the same test.
  return wCurFrame < Frames.size() ? &Frames[wCurFrame] : nullptr;
}

const FrameData* AniPlayData::GetCurFrameData() const
{
  return wCurFrame < Frames.size() ? &Frames[wCurFrame] : nullptr;
}

Surface* AniPlayData::GetCurSurface(PicManager& manager) const
{
  const FrameData* frame = GetCurFrameData();
  if (!frame || !frame->pPic)
    return nullptr;
  return manager.GetPicSurface(frame->pPic->id);
}

// ---- stored forms ----

void StoreAniHead(const AniPlayData& a, BYTE out[ANI_PLAY_DATA_SIZE])
{
  memset(out, 0, ANI_PLAY_DATA_SIZE);
  Put32(out + 0, DWORD(a.nAniW));
  Put32(out + 4, DWORD(a.nAniH));
  Put32(out + 8, DWORD(a.nCenterX));
  Put32(out + 12, DWORD(a.nCenterY));
  Put16(out + 16, a.wCurFrame);
  Put16(out + 18, a.wFrameTick);
  Put16(out + 20, a.wRepeat);
  Put16(out + 22, a.wPlayed);
  Put32(out + 24, DWORD(a.nStep));
  Put16(out + 28, a.wSndID);
  Put16(out + 30, a.wSndFrame);
  // The name fills bytes 32 to 94, one byte less than szName holds, which leaves byte 95 for the
  // group.
  memcpy(out + 32, a.szName, ANI_NAME_FIELD);
  out[95] = a.byGroup;
}

void LoadAniHead(const BYTE in[ANI_PLAY_DATA_SIZE], AniPlayData& a)
{
  a.nAniW = int32_t(Get32(in + 0));
  a.nAniH = int32_t(Get32(in + 4));
  a.nCenterX = int32_t(Get32(in + 8));
  a.nCenterY = int32_t(Get32(in + 12));
  a.wCurFrame = Get16(in + 16);
  a.wFrameTick = Get16(in + 18);
  a.wRepeat = Get16(in + 20);
  a.wPlayed = Get16(in + 22);
  a.nStep = int32_t(Get32(in + 24));
  a.wSndID = Get16(in + 28);
  a.wSndFrame = Get16(in + 30);
  memcpy(a.szName, in + 32, ANI_NAME_FIELD);
  // A stored name may use all 63 bytes, so its last one is overwritten to end the string within
  // the field.
  a.szName[ANI_NAME_FIELD - 1] = '\0';
  a.szName[ANI_NAME_FIELD] = '\0';
  a.byGroup = in[95];
}

void StoreFrame(const FrameData& frame, DWORD picNumber, BYTE out[FRAME_DATA_SIZE])
{
  Put32(out + 0, picNumber);
  Put16(out + 4, WORD(frame.off_X));
  Put16(out + 6, WORD(frame.off_Y));
  out[8] = frame.byDrawMode;
  out[9] = frame.byAlpha;
  Put16(out + 10, frame.wWait);
}

void LoadFrame(const BYTE in[FRAME_DATA_SIZE], FrameData& frame, DWORD& picNumber)
{
  picNumber = Get32(in + 0);
  // The stored number means nothing until the caller adds its picture base, so the pointer stays
  // null until ReadAniIdx resolves it.
  frame.pPic = nullptr;
  frame.off_X = int16_t(Get16(in + 4));
  frame.off_Y = int16_t(Get16(in + 6));
  frame.byDrawMode = in[8];
  frame.byAlpha = in[9];
  frame.wWait = Get16(in + 10);
}

// ---- readers ----

bool PicManager::ReadAniList(const char* path, BYTE group, bool bGenerate)
{
  ScriptReader reader;
  if (!reader.Init(kListLines, kListWidth) || !reader.Open(path))
    return Fail("打开文件%s失败！", path);
  // The count stays 0 until the whole list is read, so a failure further down leaves no entry
  // counted as valid.
  m_wAniDataCount = 0;
  const char* value = reader.GetHeaderValue("ANICOUNT=");
  if (!value)
    return Fail("ANICOUNT = %d，读取动画失败！", 0);
  int n = ParseInt(value);
  if (n < 1 || n > MAX_ANI_COUNT - 1)
    return Fail("ANICOUNT = %d，读取动画失败！", n);
  if (n > m_nMaxAnis)
    return Fail("ANICOUNT = %d，创建内存动画索引失败！", n);
  // The array only grows; entries beyond n keep their old contents but are not counted.
  if (m_AniData.size() < size_t(n))
    m_AniData.resize(size_t(n));

  int read = 0;
  int number = 0;
  for (int i = 0; i < n; ++i) {
    AniPlayData& ani = m_AniData[size_t(i)];
    ani.Frames.clear();
    ani.Reset();
    // A missing section ends the list early instead of failing: ANICOUNT=5 with three sections
    // gives three animations. Only a list with none is an error.
    if (!reader.FindSection("ANI_ITEM", &number))
      break;
    const char* fname = reader.GetSectionValue("FNAME=");
    if (!fname)
      return Fail("ANICOUNT = %d，创建内存动画索引失败！", n);
    std::string file = fname;
    if (!ReadAniFile(i, file.c_str(), group))
      return false;
    ani.byGroup = group;
    ++read;
  }
  if (read == 0)
    return Fail("ANICOUNT = %d，但只读取%d项！", n, 0);
  LogPrint(0, "ANICOUNT = %d! Read %d Items.", n, read);
  m_wAniDataCount = WORD(read);
  if (bGenerate)
    WriteAniOutputs();
  return true;
}

bool PicManager::ReadAniFile(int i, const char* fname, BYTE group)
{
  AniPlayData& ani = m_AniData[size_t(i)];
  ScriptReader reader;
  if (!reader.Init(kListLines, kListWidth) || !reader.Open(WorkingPath(fname).c_str()))
    return Fail("打开文件%s失败！", fname);

  // The name: the lower-cased file name without its extension.
  std::string name = fname;
  GbkToLower(name);
  // The last four bytes are dropped as a dot and three letters, so "Walk.ani" becomes "walk" and a
  // name of four bytes or fewer becomes empty. The limit of 62 leaves room for the terminator
  // inside the stored 63-byte field.
  size_t len = name.size() > 4 ? name.size() - 4 : 0;
  len = GbkCutLength(name.c_str(), len < size_t(ANI_NAME_FIELD - 1) ? len : size_t(ANI_NAME_FIELD - 1));
  memcpy(ani.szName, name.data(), len);
  ani.szName[len] = '\0';

  const char* value = reader.GetHeaderValue("FRAME_COUNT=");
  if (!value)
    return Fail("FRAME_COUNT = %d，读取动画失败！", 0);
  int frameCount = ParseInt(value);
  // From here to STEP, an absent key keeps the value set by Reset. A parsed -1 turns into 0xFFFF,
  // which is ANI_REPEAT_FOREVER.
  if ((value = reader.GetHeaderValue("REPEAT=")))
    ani.wRepeat = WORD(ParseInt(value));
  if ((value = reader.GetHeaderValue("ANI_W=")))
    ani.nAniW = ParseInt(value);
  if ((value = reader.GetHeaderValue("ANI_H=")))
    ani.nAniH = ParseInt(value);
  if ((value = reader.GetHeaderValue("CENTER_X=")))
    ani.nCenterX = ParseInt(value);
  if ((value = reader.GetHeaderValue("CENTER_Y=")))
    ani.nCenterY = ParseInt(value);
  if ((value = reader.GetHeaderValue("STEP=")))
    ani.nStep = ParseInt(value);
  ani.wSndFrame = WORD(ParseInt(reader.GetHeaderValue("SNDFRAME=")));

  value = reader.GetHeaderValue("SNDFNAME=");
  if (!value)
    return Fail("ERROR!读取动画数据到第%d项的'SNDFNAME'时失败！", i);
  std::string sound = value;
  if (!sound.empty() && sound[0] == '\\')
    sound.erase(0, 1);
  GbkToLower(sound);
  WORD sndId = 0;
  if (!GetSndID(sound.c_str(), group, sndId))
    return Fail("ERROR!读取动画数据到第%d项的'SNDNAME'时失败，找不到文件%s！", i, sound.c_str());
  ani.wSndID = sndId;

  int number = 0;
  for (int j = 0; j < frameCount; ++j) {
    FrameData frame;
    if (!reader.FindSection("FRAME_ITEM", &number))
      return Fail("ERROR!读取动画数据到第%d项第%d帧时失败！", i, j);
    const char* pic = reader.GetSectionValue("PICFNAME=");
    if (!pic)
      return Fail("ERROR!读取动画数据到第%d项第%d帧的'PICFNAME'时失败！", i, j);
    WORD picId = 0;
    if (!GetPicID(pic, group, picId)) {
      std::string shown = pic;  // the name as it was looked up: lower-cased
      GbkToLower(shown);
      return Fail("ERROR!读取动画数据到第%d项第%d帧的'FNAME'时失败，找不到文件%s！", i, j, shown.c_str());
    }
    frame.pPic = GetPic(picId);
    frame.off_X = int16_t(ParseInt(reader.GetSectionValue("off_X=")));
    frame.off_Y = int16_t(ParseInt(reader.GetSectionValue("off_Y=")));
    const char* mode = reader.GetSectionValue("DRAWMODE=");
    if (!mode || !*mode)
      return Fail("ERROR!读取动画数据到第%d项第%d帧的'DRAWMODE'时失败，字段无内容！", i, j);
    int drawMode = DrawModeFromName(mode);
    if (drawMode < 0)
      return Fail("ERROR!读取动画数据到第%d项第%d帧的'DRAWMODE'时失败！DRAWMODE = %s.", i, j, mode);
    frame.byDrawMode = BYTE(drawMode);
    if ((value = reader.GetSectionValue("ALPHA="))) {
      // ALPHA counts in steps of 8: 16 gives 128, while 32 gives 256 and is capped at 255. The
      // 64-bit product cannot overflow before the cap is applied.
      int64_t alpha = int64_t(ParseInt(value)) * 8;
      frame.byAlpha = alpha > 255 ? 255 : BYTE(alpha);
    }
    // TRUEALPHA is already on the 0 to 255 scale and is read second, so it wins when both keys are
    // present.
    if ((value = reader.GetSectionValue("TRUEALPHA=")))
      frame.byAlpha = BYTE(ParseInt(value));
    if ((value = reader.GetSectionValue("WAIT=")))
      frame.wWait = WORD(ParseInt(value));
    ani.Frames.push_back(frame);
  }
  return true;
}

// Appends after the entries already counted. The pictures must be registered first, since each
// frame's number is checked against m_wPicCount.
bool PicManager::ReadAniIdx(const char* path, BYTE group, WORD picBase, WORD sndBase)
{
  FILE* f = OpenFile(path, "rb");
  if (!f)
    return Fail("打开动画索引%s失败", path);
  FileCloser closer{f};
  BYTE head[2];
  if (!ReadExact(f, head, sizeof head))
    return Fail("动画索引%s的文件头不完整，读取动画失败！", path);
  int n = Get16(head);  // an index without records is read as such
  if (m_wAniDataCount + n > m_nMaxAnis)
    return Fail("动画索引%s有%d项，原有%d，超过上限%d，读取动画失败！", path, n, m_wAniDataCount, m_nMaxAnis);
  size_t end = size_t(m_wAniDataCount) + size_t(n);
  if (m_AniData.size() < end)
    m_AniData.resize(end);
  for (size_t k = m_wAniDataCount; k < end; ++k) {
    AniPlayData& ani = m_AniData[k];
    ani.Frames.clear();
    ani.Reset();
    BYTE rec[ANI_PLAY_DATA_SIZE];
    if (!ReadExact(f, rec, sizeof rec))
      return Fail("读取第%d项动画数据头失败！", int(k));
    LoadAniHead(rec, ani);
    // Adding the base to 0xFFFF would wrap into a real number: with sndBase 10 it would become 9.
    if (ani.wSndID != 0xFFFF)  // "no sound" stays none
      ani.wSndID = WORD(ani.wSndID + sndBase);
    ani.byGroup = group;
    BYTE count[4];
    if (!ReadExact(f, count, sizeof count) || int32_t(Get32(count)) < 0)
      return Fail("读取第%d项动画数据帧数失败！", int(k));
    int32_t frames = int32_t(Get32(count));
    for (int32_t j = 0; j < frames; ++j) {
      BYTE rf[FRAME_DATA_SIZE];
      if (!ReadExact(f, rf, sizeof rf))
        return Fail("读取第%d项动画第%d帧失败！", int(k), int(j));
      FrameData frame;
      DWORD number = 0;
      LoadFrame(rf, frame, number);
      // Stored numbers count from the start of their own picture set: with picBase 100, number 5
      // means picture 105.
      WORD picId = WORD(picBase + WORD(number));
      frame.pPic = picId < m_wPicCount ? GetPic(picId) : nullptr;
      if (!frame.pPic)
        return Fail("读取第%d项动画第%d帧失败，图片%d不存在（共%d张图片）！", int(k), int(j), picId, m_wPicCount);
      ani.Frames.push_back(frame);
    }
    // The count advances only after all frames of a record are read, so a later failure keeps the
    // complete animations before it and leaves the broken one uncounted.
    m_wAniDataCount = WORD(k + 1);
  }
  return true;
}

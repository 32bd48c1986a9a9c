/*
 * Loads a sprite pack into the manager's part table and turns one action of a part into play
 * frames. ReadSpritePack first has ReadSpriteIdx append the pack's pictures, then reads the parts,
 * whose picture numbers count from the first of those pictures. FillPartFrames later picks a run
 * from that table and loads its pictures through LoadPic. The lookups check ids against
 * m_wSpiritePartCount, so it must match the table's size.
 */
#include "media/sprite_data.h"

#include <cstring>

#include "base/log.h"
#include "media/media_io.h"
#include "media/pic_manager.h"
#include "platform/path.h"

using namespace media_io;

bool PicManager::ReadSpritePack(const char* path, BYTE group, bool bStrip)
{
  // Must be taken before ReadSpriteIdx, which adds pictures and so raises the count.
  WORD base = m_wPicCount;  // the id the first sprite picture gets
  FILE* f = OpenFile(path, "rb");
  if (!f)
    return Fail("无法打开精灵数据包:%s", path);
  FileCloser closer{f};

  char index[SPRITE_PACK_PATH_SIZE];
  if (!ReadExact(f, index, sizeof index))
    return Fail("无法读取精灵数据头：1！");
  index[SPRITE_PACK_PATH_SIZE - 1] = '\0';
  const char* indexPath = index;
  if (bStrip && strncmp(indexPath, "..\\", 3) == 0)
    indexPath += 3;
  if (!ReadSpriteIdx(indexPath, group, bStrip))
    return false;

  BYTE field[4];
  if (!ReadExact(f, field, 2))
    return Fail("无法读取精灵数据头：2！");
  WORD partCount = Get16(field);
  // The table is built aside and kept only when the whole pack has been read.
  std::vector<SpiritePartData> parts(partCount);
  if (!ReadExact(f, field, 2))
    return Fail("无法读取精灵数据头：3！");
  if (!ReadExact(f, field, 2))
    return Fail("无法读取精灵数据头：4！");
  WORD actionNames = Get16(field);
  std::vector<std::string> names;
  for (int k = 0; k < actionNames; ++k) {
    char name[SPRITE_ACTION_NAME_SIZE];
    if (!ReadExact(f, name, sizeof name))
      return Fail("无法读取精灵数据头：动作名%d！", k);
    names.emplace_back(name, strnlen(name, sizeof name));
  }

  for (int i = 0; i < partCount; ++i) {
    SpiritePartData& part = parts[size_t(i)];
    if (!ReadExact(f, part.header, sizeof part.header))
      return Fail("无法读取精灵部件%d数据！", i);
    part.header[SPRITE_PART_HEADER_SIZE - 1] = 0;
    if (!ReadExact(f, field, 4) || int32_t(Get32(field)) < 0)
      return Fail("无法读取精灵部件%d动作数据总数", i);
    int32_t actions = int32_t(Get32(field));
    // The list grows with each action read, so a count larger than the file holds ends in a read
    // failure, not in one huge allocation.
    for (int32_t j = 0; j < actions; ++j) {
      if (!ReadExact(f, field, 4))
        return Fail("无法读取精灵部件%d动作%d数据", i, int(j));
      SpriteAction action;
      action.wFramesPerDir = Get16(field);
      // With base 500, a stored picture number 12 becomes id 512.
      action.wFirstPic = WORD(Get16(field + 2) + base);
      part.Actions.push_back(action);
    }
  }
  // The old table is destroyed here, so pointers obtained earlier from GetSpritePart or
  // GetSpritePartName are no longer valid.
  m_pAllSpiritePartData = std::move(parts);
  m_wSpiritePartCount = partCount;
  m_SpriteActionNames = std::move(names);
  return true;
}

const char* PicManager::GetSpritePartName(WORD partId) const
{
  if (partId >= m_wSpiritePartCount)
    return "错误部件：ID过大";
  return m_pAllSpiritePartData[partId].Name();
}

const SpiritePartData* PicManager::GetSpritePart(WORD partId) const
{
  return partId < m_wSpiritePartCount ? &m_pAllSpiritePartData[partId] : nullptr;
}

bool PicManager::FillPartFrames(AniPlayData& play, WORD partId, WORD dir, WORD action, bool bRelease)
{
  play.Clear(bRelease, this);
  if (partId >= m_wSpiritePartCount) {
    LogPrint(0, "错误！partid = %d,超出总数%d.", partId, m_wSpiritePartCount);
    return false;
  }
  const SpiritePartData& part = m_pAllSpiritePartData[partId];
  if (action >= part.Actions.size()) {
    LogPrint(0, "错误！partid = %d,动作%d超出动作总数%d.", partId, action, int(part.Actions.size()));
    return false;
  }
  const SpriteAction& run = part.Actions[action];
  // A first picture of 200 with 8 frames per direction gives ids 216 to 223 for direction 2. If a
  // picture fails to load, the frames already added stay in the play data.
  for (WORD k = 0; k < run.wFramesPerDir; ++k) {
    st_FilePic* pic = LoadPic(SpriteFramePic(run, dir, k));
    if (!pic)
      return false;
    FrameData frame;
    frame.pPic = pic;
    frame.byDrawMode = BLIT_TRANS;
    frame.byAlpha = 255;
    frame.wWait = 1;
    play.Frames.push_back(frame);
  }
  return true;
}

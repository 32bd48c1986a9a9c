// The index generator: after a list has been read with the generate flag, the binary index,
// a regenerated list and a header of id constants are written into "生成" of the working folder.
#include "media/index_gen.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "base/log.h"
#include "base/script_reader.h"
#include "media/pic_manager.h"
#include "platform/gbk.h"
#include "platform/path.h"

namespace media_io {

int ParseInt(const char* text) { return ScriptParseInt(text); }

std::string WorkingPath(const char* relative)
{
  std::string folder;
  if (!GetCurrentDirectoryWin(folder))
    folder.assign(1, '.');
  if (folder.empty() || folder.back() != '\\')
    folder.push_back('\\');
  folder.append(relative ? relative : "");
  return folder;
}

std::string GeneratorFolder() { return WorkingPath("生成"); }

}  // namespace media_io

using namespace media_io;

namespace {

// "生成\" + name.
std::string GeneratedFile(const char* name) { return GeneratorFolder() + "\\" + name; }

// The part of a name after its last '\' (at most 62 bytes), upper-cased.
std::string LastPartUpper(const char* name)
{
  const char* slash = GbkFindLastChar(name, '\\');
  std::string part = slash ? slash + 1 : name;
  part.resize(GbkCutLength(part.c_str(), part.size() < 62 ? part.size() : 62));
  GbkToUpper(part);
  return part;
}

// Every '.' becomes '_'; when cut is set the text ends at the last of them.
void ReplaceDots(std::string& s, bool cut)
{
  size_t last = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsGbkLead(BYTE(s[i])) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (s[i] == '.') {
      s[i] = '_';
      last = i;
    }
  }
  if (cut && last != std::string::npos)
    s.resize(last);
}

const char kAniScriptFolder[] = "动画脚本\\";  // 9 bytes in GBK
constexpr size_t kAniScriptFolderLen = sizeof kAniScriptFolder - 1;

}  // namespace

void PicManager::WritePicOutputs()
{
  CreateFolder(GeneratorFolder().c_str());
  if (FILE* f = OpenFile(GeneratedFile("生成PICINDEX.INI").c_str(), "wb")) {
    fprintf(f, "PICCOUNT=%d\n", m_wPicCount);
    for (int i = 0; i < m_wPicCount; ++i) {
      const st_FilePic* pic = m_pAllFilePic[i];
      if (!pic)
        continue;
      fprintf(f, "PIC_ITEM %d\n{\nFNAME=%s\nW=%d\nH=%d\noff_X=%d\noff_Y=%d\n}\n", i, pic->FNAME, pic->W, pic->H,
              WORD(pic->off_X), WORD(pic->off_Y));
    }
    fclose(f);
  }
  if (FILE* f = OpenFile(GeneratedFile("生成PIC.H").c_str(), "wb")) {
    for (int i = 0; i < m_wPicCount; ++i) {
      const st_FilePic* pic = m_pAllFilePic[i];
      if (!pic || !GbkFindChar(pic->FNAME, '\\'))
        continue;
      std::string name = LastPartUpper(pic->FNAME);
      ReplaceDots(name, false);
      fprintf(f, "#define PIC_%s\t\t\t%d\n", name.c_str(), i);
    }
    fclose(f);
  }
  if (FILE* f = OpenFile(GeneratedFile("生成PICIDX.BIN").c_str(), "wb")) {
    BYTE head[4];
    Put16(head, m_wPicCount);
    Put16(head + 2, m_wPicCount);
    fwrite(head, 1, sizeof head, f);
    for (int i = 0; i < m_wPicCount; ++i) {
      st_FilePic empty;
      const st_FilePic* pic = m_pAllFilePic[i] ? m_pAllFilePic[i] : &empty;
      BYTE rec[FILE_PIC_SIZE];
      StoreFilePic(*pic, rec);
      fwrite(rec, 1, sizeof rec, f);
    }
    fclose(f);
  }
}

void PicManager::WriteSndOutputs()
{
  CreateFolder(GeneratorFolder().c_str());
  if (FILE* f = OpenFile(GeneratedFile("生成SNDINDEX.INI").c_str(), "wb")) {
    fprintf(f, "SNDCOUNT=%d\nMEMORY=%d\n", m_wSndCount, m_byMemory == 0 ? 1 : 0);
    for (int i = 0; i < m_wSndCount; ++i) {
      const st_FileSnd* snd = m_pAllFileSnd[i];
      if (!snd)
        continue;
      fprintf(f, "SND_ITEM %d\n{\nFNAME=%s\nTYPE=%s\n}\n", i, snd->FNAME, (snd->TYPE & 1) ? "SND_PHONE" : "SND_COMMON");
    }
    fclose(f);
  }
  if (FILE* f = OpenFile(GeneratedFile("生成SND.H").c_str(), "wb")) {
    for (int i = 0; i < m_wSndCount; ++i) {
      const st_FileSnd* snd = m_pAllFileSnd[i];
      if (!snd || !GbkFindChar(snd->FNAME, '\\'))
        continue;
      std::string name = LastPartUpper(snd->FNAME);
      ReplaceDots(name, true);  // sound names lose their extension
      fprintf(f, "#define SND_%s\t\t\t%d\n", name.c_str(), i);
    }
    fclose(f);
  }
  if (FILE* f = OpenFile(GeneratedFile("生成SNDIDX.BIN").c_str(), "wb")) {
    BYTE head[3];
    head[0] = m_byMemory;
    Put16(head + 1, m_wSndCount);
    fwrite(head, 1, sizeof head, f);
    for (int i = 0; i < m_wSndCount; ++i) {
      st_FileSnd empty;
      const st_FileSnd* snd = m_pAllFileSnd[i] ? m_pAllFileSnd[i] : &empty;
      BYTE rec[FILE_SND_SIZE];
      StoreFileSnd(*snd, rec);
      fwrite(rec, 1, sizeof rec, f);
    }
    fclose(f);
  }
}

void PicManager::WriteAniOutputs()
{
  std::string folder = GeneratorFolder();
  CreateFolder(folder.c_str());
  std::set<std::string> made;
  FILE* index = OpenFile(GeneratedFile("生成ANIINDEX.INI").c_str(), "wb");
  if (index)
    fprintf(index, "ANICOUNT=%d\n", m_wAniDataCount);
  for (int a = 0; a < m_wAniDataCount; ++a) {
    const AniPlayData& ani = m_AniData[size_t(a)];
    if (index)
      fprintf(index, "ANI_ITEM %d\n{\nFNAME=%s.ini\n}\n", a, ani.szName);
    // The files sit under "动画脚本\"; the generated ones drop that folder.
    const char* shortName = strlen(ani.szName) >= kAniScriptFolderLen ? ani.szName + kAniScriptFolderLen : "";
    if (const char* slash = GbkFindLastChar(shortName, '\\')) {
      std::string sub(shortName, size_t(slash - shortName));
      if (made.insert(sub).second)
        CreateFolder((folder + "\\" + sub).c_str());
    }
    if (strlen(shortName) < 2) {
      LogPrint(0, "生成动画 %s 失败，找不到正确动画名!", ani.szName);
      continue;
    }
    FILE* f = OpenFile((folder + "\\" + shortName + ".ini").c_str(), "wb");
    if (!f)
      continue;
    const st_FileSnd* snd = GetSnd(ani.wSndID);
    fprintf(f, "//%s\nANI_W=%d\nANI_H=%d\nCENTER_X=%d\nCENTER_Y=%d\nSTEP=%d\n", shortName, ani.nAniW, ani.nAniH,
            ani.nCenterX, ani.nCenterY, ani.nStep);
    // A play count is kept; without this line it would come back as the unlimited default.
    if (ani.wRepeat != ANI_REPEAT_FOREVER)
      fprintf(f, "REPEAT=%d\n", ani.wRepeat);
    fprintf(f, "FRAME_COUNT=%d\nSNDFRAME=%d\nSNDFNAME=%s\n", int(ani.Frames.size()), ani.wSndFrame,
            snd ? snd->FNAME : "");
    for (size_t j = 0; j < ani.Frames.size(); ++j) {
      const FrameData& fr = ani.Frames[j];
      fprintf(f, "FRAME_ITEM %d\n{\nPICFNAME=%s\noff_X=%d\noff_Y=%d\nDRAWMODE=%s\nWAIT=%d\nTRUEALPHA=%d\n}\n\n", int(j),
              fr.pPic ? fr.pPic->FNAME : "", WORD(fr.off_X), WORD(fr.off_Y), DrawModeName(fr.byDrawMode), fr.wWait,
              fr.byAlpha);
    }
    fclose(f);
  }
  if (index)
    fclose(index);

  if (FILE* f = OpenFile(GeneratedFile("生成ANI.H").c_str(), "wb")) {
    for (int a = 0; a < m_wAniDataCount; ++a) {
      std::string name = LastPartUpper(m_AniData[size_t(a)].szName);
      fprintf(f, "#define ANI_%s\t\t\t%d\n", name.c_str(), a);
    }
    fclose(f);
  }

  FILE* bin = OpenFile(GeneratedFile("生成ANIIDX.BIN").c_str(), "wb");
  BYTE field[4];
  Put16(field, m_wAniDataCount);
  if (bin)
    fwrite(field, 1, 2, bin);
  for (int a = 0; a < m_wAniDataCount; ++a) {
    AniPlayData& ani = m_AniData[size_t(a)];
    if (strncmp(ani.szName, kAniScriptFolder, kAniScriptFolderLen) == 0) {
      size_t rest = strlen(ani.szName + kAniScriptFolderLen);
      memmove(ani.szName, ani.szName + kAniScriptFolderLen, rest);
      memset(ani.szName + rest, 0, sizeof ani.szName - rest);
    }
    if (!bin)
      continue;
    BYTE head[ANI_PLAY_DATA_SIZE];
    StoreAniHead(ani, head);
    fwrite(head, 1, sizeof head, bin);
    Put32(field, DWORD(ani.Frames.size()));
    fwrite(field, 1, 4, bin);
    for (const FrameData& fr : ani.Frames) {
      BYTE rec[FRAME_DATA_SIZE];
      StoreFrame(fr, fr.pPic ? fr.pPic->id : 0xFFFFFFFFu, rec);
      fwrite(rec, 1, sizeof rec, bin);
    }
  }
  if (bin)
    fclose(bin);
}

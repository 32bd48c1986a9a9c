// The index generator: after a list has been read with the generate flag, the binary index,
// a regenerated list and a header of id constants are written into "生成" of the working folder.
#include <cstring>
#include <functional>
#include <set>

#include "base/log.h"
#include "media/media_io.h"
#include "media/pic_manager.h"
#include "platform/gbk.h"
#include "platform/path.h"

using namespace media_io;

namespace {

// The generator's folder, "生成" in the working folder.
std::string GeneratorFolder() { return WorkingPath("生成"); }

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

// What the picture and the sound outputs differ in; WriteIndexOutputs writes either.
template <class Record>
struct IndexOutputs {
  Record* const* table;  // count records; a gap is written as an empty record
  int count;
  const char* listFile;  // the regenerated text list
  std::string listHead;
  std::function<void(FILE*, int, const Record&)> listItem;
  const char* headerFile;  // "#define PREFIX_NAME\t\t\tid" for each name with a '\'
  const char* definePrefix;
  bool dropExtension;
  const char* binaryFile;  // the head bytes, then every record's stored form
  std::string binaryHead;
  size_t recordSize;
  std::function<void(const Record&, BYTE*)> store;
};

template <class Record>
void WriteIndexOutputs(const IndexOutputs<Record>& o)
{
  CreateFolder(GeneratorFolder().c_str());
  if (FILE* f = OpenFile(GeneratedFile(o.listFile).c_str(), "wb")) {
    fputs(o.listHead.c_str(), f);
    for (int i = 0; i < o.count; ++i)
      if (const Record* r = o.table[i])
        o.listItem(f, i, *r);
    fclose(f);
  }
  if (FILE* f = OpenFile(GeneratedFile(o.headerFile).c_str(), "wb")) {
    for (int i = 0; i < o.count; ++i) {
      const Record* r = o.table[i];
      if (!r || !GbkFindChar(r->FNAME, '\\'))
        continue;
      std::string name = LastPartUpper(r->FNAME);
      ReplaceDots(name, o.dropExtension);
      fprintf(f, "#define %s_%s\t\t\t%d\n", o.definePrefix, name.c_str(), i);
    }
    fclose(f);
  }
  if (FILE* f = OpenFile(GeneratedFile(o.binaryFile).c_str(), "wb")) {
    fwrite(o.binaryHead.data(), 1, o.binaryHead.size(), f);
    std::string rec(o.recordSize, '\0');
    for (int i = 0; i < o.count; ++i) {
      const Record empty;
      o.store(o.table[i] ? *o.table[i] : empty, reinterpret_cast<BYTE*>(rec.data()));
      fwrite(rec.data(), 1, rec.size(), f);
    }
    fclose(f);
  }
}

std::string Field16(WORD v)
{
  BYTE b[2];
  Put16(b, v);
  return std::string(reinterpret_cast<const char*>(b), 2);
}

}  // namespace

void PicManager::WritePicOutputs()
{
  IndexOutputs<st_FilePic> o;
  o.table = m_pAllFilePic.get();
  o.count = m_wPicCount;
  o.listFile = "生成PICINDEX.INI";
  o.listHead = "PICCOUNT=" + std::to_string(m_wPicCount) + "\n";
  o.listItem = [](FILE* f, int i, const st_FilePic& pic) {
    fprintf(f, "PIC_ITEM %d\n{\nFNAME=%s\nW=%d\nH=%d\noff_X=%d\noff_Y=%d\n}\n", i, pic.FNAME, pic.W, pic.H,
            WORD(pic.off_X), WORD(pic.off_Y));
  };
  o.headerFile = "生成PIC.H";
  o.definePrefix = "PIC";
  o.dropExtension = false;
  o.binaryFile = "生成PICIDX.BIN";
  o.binaryHead = Field16(m_wPicCount) + Field16(m_wPicCount);
  o.recordSize = FILE_PIC_SIZE;
  o.store = [](const st_FilePic& pic, BYTE* out) { StoreFilePic(pic, out); };
  WriteIndexOutputs(o);
}

void PicManager::WriteSndOutputs()
{
  IndexOutputs<st_FileSnd> o;
  o.table = m_pAllFileSnd.get();
  o.count = m_wSndCount;
  o.listFile = "生成SNDINDEX.INI";
  o.listHead = "SNDCOUNT=" + std::to_string(m_wSndCount) + "\nMEMORY=" + (m_byMemory == 0 ? "1" : "0") + "\n";
  o.listItem = [](FILE* f, int i, const st_FileSnd& snd) {
    fprintf(f, "SND_ITEM %d\n{\nFNAME=%s\nTYPE=%s\n}\n", i, snd.FNAME, (snd.TYPE & 1) ? "SND_PHONE" : "SND_COMMON");
  };
  o.headerFile = "生成SND.H";
  o.definePrefix = "SND";
  o.dropExtension = true;  // sound names lose their extension
  o.binaryFile = "生成SNDIDX.BIN";
  o.binaryHead = std::string(1, char(m_byMemory)) + Field16(m_wSndCount);
  o.recordSize = FILE_SND_SIZE;
  o.store = [](const st_FileSnd& snd, BYTE* out) { StoreFileSnd(snd, out); };
  WriteIndexOutputs(o);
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

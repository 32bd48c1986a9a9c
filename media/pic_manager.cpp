/*
 * Turns list files and binary indexes into tables of owned records, then finds, loads and frees
 * those records by id. A reader checks the announced number against a limit, grows the table,
 * hands records over through SetPic or SetSnd and raises the count; an id is a slot number, so the
 * order of reads decides the ids. Lookups go by the counts, the destructor by the allocated slots.
 * Listed pictures get their Surface in LoadPic, on first need. Temporary pictures live in a fixed
 * pool with a stack of free slots, which InitManager must set up before AddTempPic can succeed.
 */
#include "media/pic_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/log.h"
#include "base/script_reader.h"
#include "media/media_io.h"
#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/sound.h"

using namespace media_io;

namespace {

// Only one manager per process may be initialised.
std::atomic<bool> g_bPicManagerInitialised{false};

// Lines of the text lists: at most 64 per header or section, each up to a whole line.
constexpr int kListLines = 64;
constexpr int kListWidth = 1025;
// One less than FILE_NAME_FIELD, so the last stored byte of a name stays 0: a 62-character name
// fills bytes 0..61 and leaves byte 62 as its terminator.
constexpr size_t kMaxListName = 62;

// Copies a list's FNAME= value: one leading '\' dropped, ASCII letters lower-cased.
void StoreListName(char* field, const char* value)
{
  if (value[0] == '\\')
    ++value;
  // The field must hold FILE_NAME_FIELD + 1 bytes: at most 63 are copied, so the terminator lands
  // at index 63 at the latest.
  size_t len = strnlen(value, FILE_NAME_FIELD);
  memcpy(field, value, len);
  field[len] = '\0';
  GbkToLower(field);
}

// The query of a name lookup: lower-cased, and without one leading '\' when asked.
std::string LookupKey(const char* name, bool skipBackslash)
{
  // A null name becomes an empty key, because building a std::string from a null pointer is
  // undefined.
  std::string key = name ? name : "";
  GbkToLower(key);
  // Looking at the first byte alone is enough to know a real '\': in GBK that value can also be
  // the second byte of a character, but never the first.
  if (skipBackslash && !key.empty() && key[0] == '\\')
    key.erase(0, 1);
  return key;
}

}  // namespace

// ---- stored records ----

void StoreFilePic(const st_FilePic& pic, BYTE out[FILE_PIC_SIZE])
{
  // Clearing the whole record first leaves the run-time bytes 0, so no pointer value from this
  // process reaches a file.
  memset(out, 0, FILE_PIC_SIZE);
  Put16(out + 0, pic.id);
  Put16(out + 2, pic.W);
  Put16(out + 4, pic.H);
  Put16(out + 6, pic.reserved);
  Put16(out + 8, WORD(pic.off_X));
  Put16(out + 10, WORD(pic.off_Y));
  // bytes 12..19: the Surface and window-backed handle, 0 in files
  memcpy(out + 20, pic.FNAME, FILE_NAME_FIELD);
  out[83] = pic.group;
}

// The reverse of StoreFilePic, at the same offsets: six 16-bit fields in bytes 0..11, the name in
// 20..82, the group in 83. It overwrites pSurface without freeing it, so the record must not own a
// Surface when it comes in.
void LoadFilePic(const BYTE in[FILE_PIC_SIZE], st_FilePic& pic)
{
  pic.id = Get16(in + 0);
  pic.W = Get16(in + 2);
  pic.H = Get16(in + 4);
  pic.reserved = Get16(in + 6);
  // The cast brings back the sign: stored FF FF reads as 65535 and becomes -1.
  pic.off_X = int16_t(Get16(in + 8));
  pic.off_Y = int16_t(Get16(in + 10));
  pic.pSurface = nullptr;
  pic.hBitmap = nullptr;
  pic.bLoadFailed = false;
  memcpy(pic.FNAME, in + 20, FILE_NAME_FIELD);
  // A stored name may fill all 63 bytes without a terminator; cutting it here keeps the later
  // strcmp-like compares and strlen inside the array.
  pic.FNAME[FILE_NAME_FIELD - 1] = '\0';
  pic.FNAME[FILE_NAME_FIELD] = '\0';
  pic.group = in[83];
}

// The layout differs from the picture record: TYPE in bytes 0..1, the name in 2..64, the group in
// 65 and reserved in 66..67.
void StoreFileSnd(const st_FileSnd& snd, BYTE out[FILE_SND_SIZE])
{
  memset(out, 0, FILE_SND_SIZE);
  Put16(out + 0, snd.TYPE);
  memcpy(out + 2, snd.FNAME, FILE_NAME_FIELD);
  out[65] = snd.group;
  Put16(out + 66, snd.reserved);
  // bytes 68..71: the playback buffer, 0 in files
}

// As with pictures, the run-time pointer is overwritten and not released, so this is for a record
// that holds no playback buffer.
void LoadFileSnd(const BYTE in[FILE_SND_SIZE], st_FileSnd& snd)
{
  snd.TYPE = Get16(in + 0);
  memcpy(snd.FNAME, in + 2, FILE_NAME_FIELD);
  snd.FNAME[FILE_NAME_FIELD - 1] = '\0';
  snd.FNAME[FILE_NAME_FIELD] = '\0';
  snd.group = in[65];
  snd.reserved = Get16(in + 66);
  snd.pBuffer = nullptr;
}

// ---- the manager ----

PicManager::PicManager() = default;

// Walks the allocated slots and not the counts, because a list read that failed midway leaves
// records above the count. The unique_ptr members free just the pointer arrays, so the records
// have to go first, here.
PicManager::~PicManager()
{
  for (int i = 0; i < m_nPicSlots; ++i)
    SetPic(i, nullptr);
  if (m_pTempPic)
    for (int i = 0; i < TEMP_PIC_SLOTS; ++i)
      if (st_FilePic* pic = m_pTempPic[i]) {
        FreeSurface(pic);
        delete pic;
      }
  for (int i = 0; i < m_nSndSlots; ++i)
    SetSnd(i, nullptr);
}

void PicManager::ResetInitOnceForTests() { g_bPicManagerInitialised = false; }

// Returns false so that a reader can log, remember and leave in one statement. Text beyond the
// buffer is cut by vsnprintf, and the finished text is logged through "%s" so that a percent sign
// in a file name isn't taken as a format.
bool PicManager::Fail(const char* format, ...)
{
  char text[1100];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  LogPrint(0, "%s", text);
  m_strLastError = text;
  return false;
}

// Claims the process-wide flag, clamps the limits and builds the pool of temporary slots. The flag
// goes up before the allocations and the destructor doesn't lower it, so a later call is refused
// even when this one ran out of memory or its manager is gone.
bool PicManager::InitManager(int nMaxPics, int nMaxAnis)
{
  if (g_bPicManagerInitialised.exchange(true))
    return Fail("PicManager只能被初始化1次!");
  // Limits outside the range are pulled in, not refused: 0 becomes 1, and 50000 becomes 30000,
  // which keeps permanent ids below the temporary ones.
  m_nMaxPics = nMaxPics < 1 ? 1 : (nMaxPics > MAX_PIC_COUNT ? MAX_PIC_COUNT : nMaxPics);
  m_nMaxAnis = nMaxAnis < 1 ? 1 : (nMaxAnis > MAX_ANI_COUNT ? MAX_ANI_COUNT : nMaxAnis);
  m_wPicCount = m_wLoadedPicCount = m_wSndCount = m_wAniDataCount = m_wSpiritePartCount = 0;
  m_pFreeSlots.reset(new (std::nothrow) WORD[TEMP_PIC_SLOTS]);
  m_pTempPic.reset(new (std::nothrow) st_FilePic*[TEMP_PIC_SLOTS]);
  if (!m_pFreeSlots || !m_pTempPic)
    return Fail("InitManager FAILED,可能内存不足!");
  // Slots 1 .. 10239, 10239 on top: the first temporary id is 40239.
  for (int k = 0; k < TEMP_PIC_SLOTS - 1; ++k)
    m_pFreeSlots[k] = WORD(k + 1);
  // The value is both the number of free slots and the index one above the top entry. Slot 0 is
  // not on the stack, which matches GetPic refusing the id TEMP_PIC_BASE itself.
  m_nFreeTop = TEMP_PIC_SLOTS - 1;
  for (int k = 0; k < TEMP_PIC_SLOTS; ++k)
    m_pTempPic[k] = nullptr;
  m_bInitialised = true;
  return true;
}

namespace {

// Grows a table of pointers to at least need slots (never past max); new slots are empty.
template <class T>
bool GrowTable(std::unique_ptr<T*[]>& table, int& size, int need, int max)
{
  // Nothing to do also covers need 0, so an index without records may leave the table unallocated;
  // that is why several getters test the table pointer.
  if (need <= size)
    return true;
  if (need > max)
    return false;
  // Doubling keeps repeated single additions cheap. With a limit of 100, an empty table asked for
  // 5 slots gets 64; asked later for 65 it would double to 128 and is cut to 100.
  int grown = size * 2 > need ? size * 2 : need;
  grown = grown < 64 ? 64 : (grown > max ? max : grown);
  T** slots = new (std::nothrow) T*[size_t(grown)];
  if (!slots)
    return false;
  // Just the pointers move. The records stay where they are, so an st_FilePic* or st_FileSnd*
  // handed out earlier survives the growth, and a failed allocation above leaves the old table as
  // it was.
  for (int i = 0; i < grown; ++i)
    slots[i] = i < size ? table[i] : nullptr;
  table.reset(slots);
  size = grown;
  return true;
}

}  // namespace

bool PicManager::EnsurePicTable(int need) { return GrowTable(m_pAllFilePic, m_nPicSlots, need, m_nMaxPics); }

bool PicManager::EnsureSndTable(int need) { return GrowTable(m_pAllFileSnd, m_nSndSlots, need, MAX_SND_COUNT); }

// Puts a record into a slot and takes ownership, freeing the record that was there. The slot must
// already exist, so EnsurePicTable comes first; passing nullptr empties the slot. The compare with
// pic keeps a record from being deleted when it is stored over itself.
void PicManager::SetPic(int slot, st_FilePic* pic)
{
  st_FilePic*& cur = m_pAllFilePic[slot];
  if (cur && cur != pic) {
    FreeSurface(cur);
    delete cur;
  }
  cur = pic;
}

// The sound counterpart of SetPic: the old record's playback buffer is released before the record
// that points to it is deleted.
void PicManager::SetSnd(int slot, st_FileSnd* snd)
{
  st_FileSnd*& cur = m_pAllFileSnd[slot];
  if (cur && cur != snd) {
    SoundBufferRelease(cur->pBuffer);
    delete cur;
  }
  cur = snd;
}

// Drops the pixels but keeps the record, which can then be loaded again. The handle decides how
// the block is given back: FreeDIB for a window-backed one, Free for the others. Both pointers are
// cleared so that a second call finds nothing to do.
void PicManager::FreeSurface(st_FilePic* pic)
{
  if (!pic->pSurface)
    return;
  if (pic->hBitmap)
    pic->pSurface->FreeDIB(pic->hBitmap);
  else
    pic->pSurface->Free();
  delete pic->pSurface;
  pic->pSurface = nullptr;
  pic->hBitmap = nullptr;
}

// ---- readers ----

bool PicManager::ReadPicList(const char* path, BYTE group, bool bGenerate)
{
  ScriptReader reader;
  if (!reader.Init(kListLines, kListWidth) || !reader.Open(path))
    return Fail("打开文件%s失败！", path);
  const char* value = reader.GetHeaderValue("PICCOUNT=");
  if (!value)
    return Fail("PICCOUNT = %d，读取图片失败！", 0);
  WORD n = WORD(ParseInt(value));
  // The total has to stay below the limit: with 40 pictures present and a limit of 100, 59 more
  // are accepted and 60 are refused.
  if (n == 0 || int(n) + m_wPicCount >= m_nMaxPics)
    return Fail("PICCOUNT = %d，原有%d，读取图片失败！", n, m_wPicCount);
  if (!EnsurePicTable(m_wPicCount + n))
    return Fail("PICCOUNT = %d，创建内存图片索引失败！", n);

  int read = 0;
  int number = 0;
  // Stops at the announced number or at the last section, whichever comes first; fewer items than
  // announced are accepted as long as there is one.
  for (int k = 0; k < n && reader.FindSection("PIC_ITEM", &number); ++k) {
    int slot = m_wPicCount + k;
    auto* pic = new (std::nothrow) st_FilePic();
    if (!pic)
      return Fail("创建图片索引数据项%d时失败！", k);
    // The slot owns the record before its fields are checked, so the failure returns below need no
    // delete.
    SetPic(slot, pic);
    const char* fname = reader.GetSectionValue("FNAME=");
    size_t len = fname ? strlen(fname) : 0;
    if (len < 1 || len > kMaxListName)
      return Fail("ERROR!FNAME = %s，文件长度不正确！", fname ? fname : "");
    StoreListName(pic->FNAME, fname);
    pic->id = WORD(slot);
    pic->group = group;
    const char* w = reader.GetSectionValue("W=");
    const char* h = reader.GetSectionValue("H=");
    pic->W = w ? WORD(ParseInt(w)) : 0;
    pic->H = h ? WORD(ParseInt(h)) : 0;
    if (pic->W == 0 || pic->H == 0)
      return Fail("ERROR!第 %d 项为空图片 %s", k, pic->FNAME);
    pic->off_X = int16_t(ParseInt(reader.GetSectionValue("off_X=")));
    pic->off_Y = int16_t(ParseInt(reader.GetSectionValue("off_Y=")));
    LogPrint(0, "读入第%d项:%d,%s", k, slot, pic->FNAME);
    ++read;
  }
  if (read == 0)
    return Fail("PICCOUNT = %d，但只读取%d项！", n, 0);
  LogPrint(0, "PICINDEX = %d! Read %d Items.", n, read);
  // The count moves once, after the loop. Until then the new records lie above it and can't be
  // found by id or name; after a failure they stay there until a later read replaces them through
  // SetPic.
  m_wPicCount = WORD(m_wPicCount + read);
  if (bGenerate)
    WritePicOutputs();
  return true;
}

// Reads a 4-byte head, whose last two bytes are the number of records, then that many 84-byte
// records. Id and group are set from the slot and the argument, whatever the file holds, since the
// position in the table depends on what was read before.
bool PicManager::ReadPicIdx(const char* path, BYTE group)
{
  FILE* f = OpenFile(path, "rb");
  if (!f)
    return Fail("无法打开%s!", path);
  FileCloser closer{f};
  BYTE head[4];
  if (!ReadExact(f, head, sizeof head))
    return Fail("图片索引%s的文件头不完整，读取图片失败！", path);
  int n = Get16(head + 2);  // an index without records is read as such
  // Here the table may be filled to the limit exactly.
  if (m_wPicCount + n > m_nMaxPics)
    return Fail("图片索引%s有%d项，原有%d，超过上限%d，读取图片失败！", path, n, m_wPicCount, m_nMaxPics);
  if (!EnsurePicTable(m_wPicCount + n))
    return Fail("PICCOUNT = %d，创建内存图片索引失败！", m_nMaxPics);
  int end = m_wPicCount + n;
  for (int i = m_wPicCount; i < end; ++i) {
    auto* pic = new (std::nothrow) st_FilePic();
    if (!pic)
      return Fail("创建图片索引数据项%d时失败！", i);
    BYTE rec[FILE_PIC_SIZE];
    if (!ReadExact(f, rec, sizeof rec)) {
      delete pic;
      // The slot can still hold a record left by a failed list read, so it is emptied as well.
      SetPic(i, nullptr);
      return Fail("读取第%d项图片索引失败！", i);
    }
    LoadFilePic(rec, *pic);
    pic->id = WORD(i);
    pic->group = group;
    GbkToLower(pic->FNAME);
    SetPic(i, pic);
    // Raised after each record, so a file that breaks off at its fourth record still leaves the
    // first three usable.
    m_wPicCount = WORD(i + 1);
    LogPrint(0, "读入第%d项:%d,%s", i, i, pic->FNAME);
  }
  return true;
}

bool PicManager::ReadSndList(const char* path, BYTE group, bool bGenerate)
{
  ScriptReader reader;
  if (!reader.Init(kListLines, kListWidth) || !reader.Open(path))
    return Fail("打开文件%s失败！", path);
  // Starting afresh means resetting the count; the old records stay in their slots until SetSnd
  // replaces them. A failure further down therefore leaves no sound reachable.
  m_wSndCount = 0;
  const char* value = reader.GetHeaderValue("SNDCOUNT=");
  if (!value)
    return Fail("SNDCOUNT = %d，读取声音索引失败！", 0);
  // The flag is the inverse of the setting: MEMORY=0 gives 1, any other number gives 0. Without
  // the key the earlier value stays.
  if (const char* memory = reader.GetHeaderValue("MEMORY="))
    m_byMemory = ParseInt(memory) == 0 ? 1 : 0;
  int n = ParseInt(value);
  if (n < 1 || n > MAX_SND_COUNT - 1)
    return Fail("SNDCOUNT = %d，读取声音失败！", n);
  if (!EnsureSndTable(n))
    return Fail("SNDCOUNT = %d，创建内存声音索引失败！", n);

  int read = 0;
  int number = 0;
  for (int i = 0; i < n; ++i) {
    if (!reader.FindSection("SND_ITEM", &number))
      break;
    auto* snd = new (std::nothrow) st_FileSnd();
    if (!snd)
      return Fail("创建m_pAllFileSnd[%d]时失败！", i);
    SetSnd(i, snd);
    const char* fname = reader.GetSectionValue("FNAME=");
    size_t len = fname ? strlen(fname) : 0;
    if (len < 1 || len > kMaxListName)
      return Fail("ERROR!FNAME = %s，文件长度不正确！", fname ? fname : "");
    StoreListName(snd->FNAME, fname);
    snd->group = group;
    if (const char* type = reader.GetSectionValue("TYPE=")) {
      if (strcmp(type, "SND_COMMON") == 0)
        snd->TYPE = SND_COMMON;
      else if (strcmp(type, "SND_PHONE") == 0)
        snd->TYPE = SND_PHONE;
    }
    ++read;
  }
  // A list with fewer items than announced, none at all included, is read as it is.
  LogPrint(0, "SNDCOUNT = %d! Read %d Items.", n, read);
  // With 10 announced and 7 found, the count becomes 7, and slots 7 and up are out of reach for
  // GetSnd and GetSndID.
  m_wSndCount = WORD(read);
  if (bGenerate)
    WriteSndOutputs();
  return true;
}

// Appends, unlike the list reader. The head is 3 bytes: the memory flag, then the number of
// records in bytes 1..2.
bool PicManager::ReadSndIdx(const char* path, BYTE group)
{
  FILE* f = OpenFile(path, "rb");
  if (!f)
    return Fail("无法打开%s!", path);
  FileCloser closer{f};
  BYTE head[3];
  if (!ReadExact(f, head, sizeof head))
    return Fail("声音索引%s的文件头不完整，读取声音失败！", path);
  // An index read into another group leaves the flag of group 0 in force.
  if (group == 0)
    m_byMemory = head[0];
  int n = Get16(head + 1);  // an index without records is read as such
  if (m_wSndCount + n > MAX_SND_COUNT)
    return Fail("声音索引%s有%d项，原有%d，超过上限%d，读取声音失败！", path, n, m_wSndCount, MAX_SND_COUNT);
  if (!EnsureSndTable(m_wSndCount + n))
    return Fail("SNDCOUNT = %d，创建内存声音索引失败！", m_wSndCount);
  int end = m_wSndCount + n;
  for (int i = m_wSndCount; i < end; ++i) {
    BYTE rec[FILE_SND_SIZE];
    // The bytes are read before the record is allocated, so a short file leaves nothing to delete.
    if (!ReadExact(f, rec, sizeof rec))
      return Fail("读取第%d项声音索引失败！", i);
    auto* snd = new (std::nothrow) st_FileSnd();
    if (!snd)
      return Fail("创建m_pAllFileSnd[%d]时失败！", i);
    LoadFileSnd(rec, *snd);
    snd->group = group;
    SetSnd(i, snd);
    m_wSndCount = WORD(i + 1);
  }
  return true;
}

// Adds to the same table as ReadPicIdx, so sprite pictures get the ids after those already
// present. The head is just the 2-byte number of records.
bool PicManager::ReadSpriteIdx(const char* path, BYTE group, bool bStrip)
{
  FILE* f = OpenFile(path, "rb");
  if (!f)
    return Fail("无法读取精灵索引：%s", path);
  FileCloser closer{f};
  BYTE head[2];
  if (!ReadExact(f, head, sizeof head))
    return Fail("无法读取精灵图片索引头！");
  int n = Get16(head);  // an index without records is read as such
  if (m_wPicCount + n > m_nMaxPics)
    return Fail("精灵图片索引%s有%d项，原有%d，超过上限%d！", path, n, m_wPicCount, m_nMaxPics);
  if (!EnsurePicTable(m_wPicCount + n))
    return Fail("ERROR!new st_FilePic 失败，spridx读取失败，当前共%d pic！", m_wPicCount);
  for (int k = 0; k < n; ++k) {
    int slot = m_wPicCount;
    auto* pic = new (std::nothrow) st_FilePic();
    if (!pic)
      return Fail("ERROR!new st_FilePic 失败，spridx读取失败，当前共%d pic！", m_wPicCount);
    BYTE rec[FILE_PIC_SIZE];
    if (!ReadExact(f, rec, sizeof rec)) {
      delete pic;
      return Fail("无法读取精灵图片索引项%d！", k);
    }
    LoadFilePic(rec, *pic);
    pic->group = group;
    // Removes one leading "..\" so that "..\a.bmp" becomes "a.bmp". The regions overlap, hence
    // memmove, and the + 1 carries the terminator along.
    if (bStrip && strncmp(pic->FNAME, "..\\", 3) == 0)
      memmove(pic->FNAME, pic->FNAME + 3, strlen(pic->FNAME + 3) + 1);
    pic->id = WORD(slot);
    SetPic(slot, pic);
    LogPrint(0, "读入第%d项:%d,%s", k, slot, pic->FNAME);
    m_wPicCount = WORD(slot + 1);
  }
  return true;
}

// Any value other than exactly "1", or no variable at all, selects the binary indexes.
bool DevListsEnabled()
{
  const char* value = getenv("HALLGATE_DEV_LISTS");
  return value && strcmp(value, "1") == 0;
}

bool PicManager::ReadStartupResources()
{
  // The && chain runs the readers in order and stops at the first failure, so LastError() still
  // holds that reader's message. Starting from an empty table, pictures read here get ids equal to
  // their position in the file; the sprite pack follows in both modes and is added behind them.
  bool ok = DevListsEnabled()
                ? ReadPicList("LoginScript\\PicList.ini", 0, false) && ReadSndList("LoginScript\\SndList.ini", 0, false) &&
                      ReadAniList("LoginScript\\AniList.ini", 0, false)
                : ReadPicIdx("LoginScript\\PicIdx.Bin", 0) && ReadSndIdx("LoginScript\\SndIdx.Bin", 0) &&
                      ReadAniIdx("LoginScript\\AniIdx.Bin", 0, 0, 0);
  return ok && ReadSpritePack("Public\\Spr\\SpiritePartType.Bin", 0, true);
}

// ---- pictures ----

st_FilePic* PicManager::GetPic(WORD id) const
{
  // Permanent ids run from 0 up to the count. Above TEMP_PIC_BASE the difference is the pool slot:
  // 30005 looks in slot 5, and a free slot gives nullptr. Nothing is loaded here.
  if (id < m_wPicCount)
    return m_pAllFilePic ? m_pAllFilePic[id] : nullptr;
  if (id > TEMP_PIC_BASE && id - TEMP_PIC_BASE < TEMP_PIC_SLOTS && m_pTempPic)
    return m_pTempPic[id - TEMP_PIC_BASE];
  return nullptr;
}

// Makes sure a permanent picture has its pixels, reading the file at the current scale on first
// need. A temporary picture is returned as it is, since it has no file to load from.
st_FilePic* PicManager::LoadPic(WORD id)
{
  st_FilePic* pic = id < m_wPicCount && m_pAllFilePic ? m_pAllFilePic[id] : nullptr;
  if (!pic) {
    if (id > TEMP_PIC_BASE && (pic = GetPic(id)) != nullptr)
      return pic;
    LogPrint(0, "Error!%s，ID=%d.", "试图载入不存在的图片", id);
    return nullptr;
  }
  if (pic->pSurface)
    return pic;
  if (pic->bLoadFailed)
    return nullptr;  // not read again (and not logged again) until the picture is released
  auto* surface = new (std::nothrow) Surface;
  if (!surface) {
    LogPrint(0, "Error!无法创建BMP类型%s，已经载入%d.", pic->FNAME, m_wLoadedPicCount);
    return nullptr;
  }
  pic->pSurface = surface;
  pic->hBitmap = nullptr;
  std::string full = WorkingPath(pic->FNAME);
  // LoadFromFile changes its argument, so it gets a writable copy; the failure message uses a
  // second copy taken before the call.
  char path[512];
  snprintf(path, sizeof path, "%s", full.c_str());
  std::string shown = path;  // the loader upper-cases its argument
  if (surface->LoadFromFile(path, true, m_nScale) == 0) {
    ++m_wLoadedPicCount;
    return pic;
  }
  Fail("Error!无法载入BMP文件%s，id = %d,已经载入%d.", shown.c_str(), id, m_wLoadedPicCount);
  // The Surface was stored in the record before loading, so the pointer must be cleared along with
  // the delete, or the next call would return a picture with a freed Surface.
  delete surface;
  pic->pSurface = nullptr;
  pic->bLoadFailed = true;
  return nullptr;
}

// Reads the file on demand for a permanent picture. A caller has to allow for nullptr, from an
// unknown id as well as from a file that failed to load.
Surface* PicManager::GetPicSurface(WORD id)
{
  st_FilePic* pic = GetPic(id);
  if (!pic)
    return nullptr;
  if (!pic->pSurface && id < m_wPicCount && !LoadPic(id))
    return nullptr;
  return pic->pSurface;
}

// A permanent picture keeps its record and id and can be loaded again; a temporary one disappears
// entirely. Temporary pictures were not added to m_wLoadedPicCount, so they are not subtracted
// either.
void PicManager::ReleasePic(WORD id)
{
  st_FilePic* pic = GetPic(id);
  if (!pic)
    return;
  bool temporary = id > TEMP_PIC_BASE;
  pic->bLoadFailed = false;  // the next use tries the file again
  if (pic->pSurface) {
    FreeSurface(pic);
    if (!temporary && m_wLoadedPicCount > 0)
      --m_wLoadedPicCount;
  }
  if (temporary) {
    WORD slot = WORD(id - TEMP_PIC_BASE);
    delete pic;
    m_pTempPic[slot] = nullptr;
    // The slot goes on top of the stack, so its id is the next one given out: after releasing
    // 40239, the next AddTempPic returns 40239 again. An id kept past its release can thus name a
    // different picture.
    if (m_nFreeTop < TEMP_PIC_SLOTS)
      m_pFreeSlots[m_nFreeTop++] = slot;
  }
}

// Ownership passes on success; when 0 is returned, the Surface has been neither stored nor freed
// here. 0 can't be mistaken for a temporary id because those start at 30001.
WORD PicManager::AddTempPic(Surface* pSurface, HBITMAP hBitmap)
{
  if (!pSurface || pSurface->IsEmpty()) {
    LogPrint(0, "ERROR！添加临时图片时出错pbmp->bmp = NULL！");
    return 0;
  }
  if (!m_pTempPic || m_nFreeTop == 0) {
    LogPrint(0, "ERROR！临时id出错，ID池已耗尽！");
    return 0;
  }
  // The slot is read here but taken off the stack after the record exists, so a failed allocation
  // doesn't use up an id.
  WORD slot = m_pFreeSlots[m_nFreeTop - 1];
  if (m_pTempPic[slot]) {
    LogPrint(0, "ERROR！临时id出错，试图在未释放位置%d再创建一个临时页！", slot);
    return 0;
  }
  auto* pic = new (std::nothrow) st_FilePic();
  if (!pic) {
    LogPrint(0, "ERROR！申请临时pic结构%d时失败！", slot);
    return 0;
  }
  --m_nFreeTop;
  pic->id = WORD(TEMP_PIC_BASE + slot);
  pic->W = WORD(pSurface->Width());
  pic->H = WORD(pSurface->Height());
  pic->pSurface = pSurface;
  pic->hBitmap = hBitmap;
  m_pTempPic[slot] = pic;
  return pic->id;
}

// Adds a picture to the end of the permanent table, loads it straight away and takes W and H from
// the loaded Surface. The new record keeps the default group 0.
WORD PicManager::AddPicItemFromFileName(const char* name)
{
  if (!name)
    name = "";
  if (m_wPicCount >= m_nMaxPics) {
    LogPrint(0, "ID OverFlow,AddPicItem Failed:%s", name);
    return RES_ID_NONE;
  }
  size_t len = strlen(name);
  if (len < 1 || len > FILE_NAME_FIELD) {
    LogPrint(0, "AddPicItemFromFileName Failed,(%s)pathname len = %d", name, int(len));
    return RES_ID_NONE;
  }
  if (!EnsurePicTable(m_wPicCount + 1))
    return RES_ID_NONE;
  auto* pic = new (std::nothrow) st_FilePic();
  if (!pic)
    return RES_ID_NONE;
  WORD id = m_wPicCount;
  // Length 63 is the longest accepted; with its terminator it fills the 64-byte array exactly.
  memcpy(pic->FNAME, name, len + 1);
  GbkToLower(pic->FNAME);
  pic->id = id;
  SetPic(id, pic);
  // The count must rise before LoadPic, which looks up permanent ids below the count. A failed
  // load takes both steps back, so the same id is given to the next picture.
  ++m_wPicCount;
  if (!LoadPic(id)) {
    LogPrint(0, "AddPicItem Failed:%s", name);
    SetPic(id, nullptr);
    --m_wPicCount;
    return RES_ID_NONE;
  }
  pic->W = WORD(pic->pSurface->Width());
  pic->H = WORD(pic->pSurface->Height());
  return id;
}

// Clamps the scale and brings loaded pictures to it. Pictures without a Surface are skipped, as
// LoadPic will read them with the new m_nScale.
void PicManager::SetScale(int scale)
{
  scale = std::clamp(scale, 1, kMaxSurfaceScale);
  if (scale == m_nScale)
    return;
  m_nScale = scale;
  for (int i = 0; i < m_wPicCount; ++i) {
    st_FilePic* pic = m_pAllFilePic ? m_pAllFilePic[i] : nullptr;
    if (!pic || !pic->pSurface || pic->hBitmap)
      continue;
    // The file again, at the new scale (its twin where there is one); kept as it was, brought
    // to the scale to the nearest pixel, when it cannot be read now.
    Surface next;
    char path[512];
    snprintf(path, sizeof path, "%s", WorkingPath(pic->FNAME).c_str());
    // The reloaded file is used when its width and height match those of the Surface in place.
    // Assigning into the existing Surface object, not replacing the pointer, keeps references held
    // elsewhere valid.
    if (next.LoadFromFile(path, true, scale) == 0 && next.Width() == pic->pSurface->Width() &&
        next.Height() == pic->pSurface->Height())
      *pic->pSurface = std::move(next);
    else
      pic->pSurface->Rescale(scale);
  }
  // What was drawn at run time (text, blanks) cannot be drawn again here: it keeps its pixels,
  // at the new scale (a window-backed block becomes a memory one; its handle still goes with
  // the picture).
  for (int slot = 0; m_pTempPic && slot < TEMP_PIC_SLOTS; ++slot)
    if (st_FilePic* pic = m_pTempPic[slot]; pic && pic->pSurface)
      pic->pSurface->Rescale(scale);
}

// ---- lookups ----

bool PicManager::GetPicID(const char* name, BYTE group, WORD& id) const
{
  // The match is exact on the lower-cased key, and the first hit in id order wins when a name
  // occurs twice in a group. On false, id is left untouched.
  std::string key = LookupKey(name, true);
  for (int i = 0; i < m_wPicCount; ++i) {
    const st_FilePic* pic = m_pAllFilePic[i];
    if (pic && pic->group == group && key == pic->FNAME) {
      id = WORD(i);
      return true;
    }
  }
  return false;
}

bool PicManager::GetSndID(const char* name, BYTE group, WORD& id) const
{
  std::string key = LookupKey(name, true);
  for (int i = 0; i < m_wSndCount; ++i) {
    const st_FileSnd* snd = m_pAllFileSnd[i];
    if (snd && snd->group == group && key == snd->FNAME) {
      id = WORD(i);
      return true;
    }
  }
  return false;
}

bool PicManager::GetAniID(const char* name, BYTE group, WORD& id) const
{
  std::string key = LookupKey(name, false);
  for (int i = 0; i < m_wAniDataCount; ++i) {
    // The compare relies on szName being stored in lower case, since just the query is converted.
    const AniPlayData& ani = m_AniData[i];
    if (ani.byGroup == group && key == ani.szName) {
      id = WORD(i);
      return true;
    }
  }
  return false;
}

// The pointer refers to the stored entry itself, so changes made through it are seen by later
// callers.
AniPlayData* PicManager::GetAniPlayData(WORD id)
{
  if (id < m_wAniDataCount)
    return &m_AniData[id];
  LogPrint(0, "ERROR!GetAniPlayData()，id = %d. > m_wAniDataCount = %d.", id, m_wAniDataCount);
  return nullptr;
}

// Gives nullptr for an id beyond the count without logging, unlike GetAniPlayData.
st_FileSnd* PicManager::GetSnd(WORD id) const
{
  return id < m_wSndCount && m_pAllFileSnd ? m_pAllFileSnd[id] : nullptr;
}

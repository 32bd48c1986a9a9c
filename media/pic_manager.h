// The resource manager of a program: pictures (loaded on first draw), temporary pictures made
// at run time, sounds, animations and sprite parts, all addressed by 16-bit ids. It owns every
// record, Surface and sound buffer in its tables; layers hold ids and non-owning references.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "media/ani_data.h"
#include "media/sprite_data.h"
#include "media/surface.h"
#include "platform/types.h"

struct SoundBuffer;

constexpr WORD RES_ID_NONE = 0xFFFF;
constexpr int MAX_PIC_COUNT = 30000;   // permanent pictures: ids 0 .. count - 1
constexpr int MAX_SND_COUNT = 30000;
constexpr int MAX_ANI_COUNT = 30000;
constexpr WORD TEMP_PIC_BASE = 30000;  // temporary picture id = TEMP_PIC_BASE + pool slot
constexpr int TEMP_PIC_SLOTS = 10240;  // slot 0 is never used: ids run 30001 .. 40239
constexpr int FILE_NAME_FIELD = 63;    // stored file name bytes, the last always 0 after loading
constexpr size_t FILE_PIC_SIZE = 84;
constexpr size_t FILE_SND_SIZE = 72;

// A picture. Stored (PicIdx.Bin, sprite index) as 84 bytes: id, W, H, reserved, off_X, off_Y
// (2 bytes each), 8 bytes of run-time fields (0 in files), FNAME (63 bytes), group.
struct st_FilePic {
  WORD id = 0;
  WORD W = 0;
  WORD H = 0;
  WORD reserved = 0;
  int16_t off_X = 0;
  int16_t off_Y = 0;
  Surface* pSurface = nullptr;  // once loaded
  HBITMAP hBitmap = nullptr;    // for a window-backed Surface
  char FNAME[FILE_NAME_FIELD + 1] = {};  // relative to the working folder
  BYTE group = 0;
  bool bLoadFailed = false;  // run time: the file could not be loaded; kept until ReleasePic
};

enum : WORD { SND_COMMON = 0, SND_PHONE = 1 };

// A sound. Stored (SndIdx.Bin) as 72 bytes: TYPE (2), FNAME (63), group, reserved (2), and
// 4 bytes of run-time field (0 in files).
struct st_FileSnd {
  WORD TYPE = SND_COMMON;
  char FNAME[FILE_NAME_FIELD + 1] = {};
  BYTE group = 0;
  WORD reserved = 0;
  SoundBuffer* pBuffer = nullptr;  // made on the first play
};

// Field-by-field forms of the stored records, little-endian. Loading sets the run-time fields
// to none and terminates the name at its last stored byte; the group byte is taken as stored.
void StoreFilePic(const st_FilePic& pic, BYTE out[FILE_PIC_SIZE]);
void LoadFilePic(const BYTE in[FILE_PIC_SIZE], st_FilePic& pic);
void StoreFileSnd(const st_FileSnd& snd, BYTE out[FILE_SND_SIZE]);
void LoadFileSnd(const BYTE in[FILE_SND_SIZE], st_FileSnd& snd);

// The development setting: the environment variable HALLGATE_DEV_LISTS=1 makes start-up read
// the text lists instead of the binary indexes.
bool DevListsEnabled();

class PicManager {
public:
  PicManager();
  ~PicManager();
  PicManager(const PicManager&) = delete;
  PicManager& operator=(const PicManager&) = delete;

  // Once per process. The lobby keeps the full tables; the updater asks for room for 100
  // pictures and 100 animations.
  bool InitManager(int nMaxPics = MAX_PIC_COUNT, int nMaxAnis = MAX_ANI_COUNT);
  // Tests only: lets the next InitManager of the process succeed again.
  static void ResetInitOnceForTests();

  // Readers. Each appends to its table (ReadSndList and ReadAniList start theirs afresh),
  // logs its message and returns false on failure; records read before a failure stay.
  // With bGenerate the text readers write the index outputs into "生成" after a good read.
  bool ReadPicList(const char* path, BYTE group, bool bGenerate);
  bool ReadPicIdx(const char* path, BYTE group);
  bool ReadSndList(const char* path, BYTE group, bool bGenerate);
  bool ReadSndIdx(const char* path, BYTE group);
  bool ReadAniList(const char* path, BYTE group, bool bGenerate);
  bool ReadAniIdx(const char* path, BYTE group, WORD picBase, WORD sndBase);
  // The sprite picture index; bStrip removes a leading "..\" from each name.
  bool ReadSpriteIdx(const char* path, BYTE group, bool bStrip);
  // The sprite data pack: the sprite picture index it names, then the part table.
  bool ReadSpritePack(const char* path, BYTE group, bool bStrip);

  // The lobby's start-up fill, all into group 0: LoginScript\PicIdx.Bin, SndIdx.Bin, AniIdx.Bin
  // and Public\Spr\SpiritePartType.Bin; with the development setting (DevListsEnabled) the
  // text lists PicList.ini, SndList.ini and AniList.ini instead of the three indexes. False at
  // the first reader that fails (its message is LastError()).
  bool ReadStartupResources();

  // Pictures.
  st_FilePic* GetPic(WORD id) const;
  // The record with its Surface loaded; none when the id names nothing or the file fails. A
  // failure is remembered: the file is not read again (nor the failure logged again) until the
  // picture is released, so a picture that cannot load costs nothing on every draw.
  st_FilePic* LoadPic(WORD id);
  Surface* GetPicSurface(WORD id);
  // Frees the picture's Surface (and forgets a failed load); a temporary picture is removed and
  // its id goes back to the pool.
  void ReleasePic(WORD id);
  // Takes ownership of the Surface (and the window-backed block's handle, when given); the new
  // temporary id, or 0.
  WORD AddTempPic(Surface* pSurface, HBITMAP hBitmap);
  // The updater's pictures: added by file name and loaded at once; the id, or 0xFFFF.
  WORD AddPicItemFromFileName(const char* name);

  // The scale pictures are loaded at (the window's device pixels per logical pixel; 1 at
  // first): above 1 a picture's twin drawn at twice the size is preferred, and a picture
  // without one is enlarged once at load, to the nearest pixel. A new scale reloads the
  // pictures already loaded and brings the temporary ones (drawn at run time) to it, each in
  // its own Surface, so references to them stay good.
  void SetScale(int scale);
  int Scale() const { return m_nScale; }

  // Name lookups in one group: ASCII letters of the query are lower-cased first; pictures and
  // sounds skip one leading '\' of the query, animations do not.
  bool GetPicID(const char* name, BYTE group, WORD& id) const;
  bool GetSndID(const char* name, BYTE group, WORD& id) const;
  bool GetAniID(const char* name, BYTE group, WORD& id) const;

  AniPlayData* GetAniPlayData(WORD id);
  st_FileSnd* GetSnd(WORD id) const;

  // Plays a sound once (flags: 0). A sound still playing is not restarted; one that has ended
  // starts again from the beginning. Nothing happens without a sound device.
  void PlaySound(WORD id, DWORD flags = 0);

  // Sprite parts.
  const char* GetSpritePartName(WORD partId) const;
  // Replaces the play data's frames with the pictures of the part's action in one direction.
  bool FillPartFrames(AniPlayData& play, WORD partId, WORD dir, WORD action, bool bRelease);
  const SpiritePartData* GetSpritePart(WORD partId) const;

  WORD PicCount() const { return m_wPicCount; }
  WORD LoadedPicCount() const { return m_wLoadedPicCount; }
  WORD SndCount() const { return m_wSndCount; }
  WORD AniCount() const { return m_wAniDataCount; }
  WORD SpritePartCount() const { return m_wSpiritePartCount; }
  BYTE MemoryFlag() const { return m_byMemory; }
  const std::vector<std::string>& SpriteActionNames() const { return m_SpriteActionNames; }
  // The last failure message a reader or loader logged (GBK), for tools and tests.
  const std::string& LastError() const { return m_strLastError; }

private:
  // Logs the message, keeps it as the last error, returns false.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The tables grow on demand up to their limits (the picture limit, 30000 sounds).
  bool EnsurePicTable(int need);
  bool EnsureSndTable(int need);
  void SetPic(int slot, st_FilePic* pic);
  void SetSnd(int slot, st_FileSnd* snd);
  void FreeSurface(st_FilePic* pic);
  bool ReadAniFile(int index, const char* fname, BYTE group);
  SoundBuffer* LoadSoundOf(st_FileSnd& snd);

  // The index generator: writes what is in memory after a list read.
  void WritePicOutputs();
  void WriteSndOutputs();
  void WriteAniOutputs();

  int m_nMaxPics = MAX_PIC_COUNT;
  int m_nMaxAnis = MAX_ANI_COUNT;
  bool m_bInitialised = false;

  WORD m_wPicCount = 0;
  WORD m_wLoadedPicCount = 0;
  std::unique_ptr<st_FilePic*[]> m_pAllFilePic;  // m_nPicSlots slots, at most m_nMaxPics
  int m_nPicSlots = 0;

  std::unique_ptr<st_FilePic*[]> m_pTempPic;     // TEMP_PIC_SLOTS slots
  std::unique_ptr<WORD[]> m_pFreeSlots;          // stack of free pool slots
  int m_nFreeTop = 0;                            // number of slots on the stack

  WORD m_wSndCount = 0;
  std::unique_ptr<st_FileSnd*[]> m_pAllFileSnd;  // m_nSndSlots slots, at most MAX_SND_COUNT
  int m_nSndSlots = 0;
  BYTE m_byMemory = 0;

  WORD m_wAniDataCount = 0;
  std::deque<AniPlayData> m_AniData;  // a deque: entries keep their address as it grows

  WORD m_wSpiritePartCount = 0;
  std::vector<SpiritePartData> m_pAllSpiritePartData;
  std::vector<std::string> m_SpriteActionNames;

  std::string m_strLastError;
  int m_nScale = 1;
};

// Play data: the frames a layer shows and the state of playing them.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/types.h"

class PicManager;
class Surface;
struct st_FilePic;

// One frame. In AniIdx.Bin it is 12 bytes: the picture number (unsigned 32-bit, low 16 bits
// used), off_X, off_Y, draw mode, alpha, wait.
struct FrameData {
  st_FilePic* pPic = nullptr;  // a record of the picture manager; never owned
  int16_t off_X = 0;           // added to the picture's own offset
  int16_t off_Y = 0;
  BYTE byDrawMode = 0;         // DrawMode
  BYTE byAlpha = 255;          // for BLIT_TRANS and BLIT_TRANSMASK
  WORD wWait = 1;              // ticks the frame stays
};

constexpr size_t FRAME_DATA_SIZE = 12;
constexpr size_t ANI_PLAY_DATA_SIZE = 96;
constexpr WORD ANI_REPEAT_FOREVER = 0xFFFF;
constexpr int ANI_NAME_FIELD = 63;  // bytes 32..94 of the stored record

// One animation. Its first 96 bytes are stored in AniIdx.Bin (see StoreAniHead); the frame list
// is the in-memory part, left alone by Reset and emptied by Clear.
struct AniPlayData {
  int32_t nAniW = 0;
  int32_t nAniH = 0;
  int32_t nCenterX = 0;
  int32_t nCenterY = 0;
  WORD wCurFrame = 0;         // index into Frames
  WORD wFrameTick = 0;        // ticks spent on the current frame
  WORD wRepeat = ANI_REPEAT_FOREVER;  // plays to make; 0xFFFF plays without end
  WORD wPlayed = 0;           // plays completed
  int32_t nStep = 1;          // frames advanced per change; negative plays backwards
  WORD wSndID = 0xFFFF;       // sound played when the sound frame is reached
  WORD wSndFrame = 0xFFFF;
  char szName[ANI_NAME_FIELD + 1] = {};
  BYTE byGroup = 0;
  std::vector<FrameData> Frames;

  // Every field to its initial value; the frames stay.
  void Reset();
  // Removes the frames, last first, releasing their pictures in the manager when bRelease is
  // set; then Reset.
  void Clear(bool bRelease, PicManager* pManager);
  // One engine tick; true when the current frame changed.
  bool Tick();
  // Jumps to the end frame (the first one when playing backwards) and counts the play.
  void Finish();
  // The current frame, or none without frames.
  FrameData* GetCurFrameData();
  const FrameData* GetCurFrameData() const;
  // The current frame's picture, loaded on first use; none when there is none.
  Surface* GetCurSurface(PicManager& manager) const;
};

// The 96 stored bytes of an animation, little-endian. Loading leaves the frames alone and sets
// byte 94 to 0 (the name is always terminated).
void StoreAniHead(const AniPlayData& ani, BYTE out[ANI_PLAY_DATA_SIZE]);
void LoadAniHead(const BYTE in[ANI_PLAY_DATA_SIZE], AniPlayData& ani);
// A stored frame: the picture number given, the rest of the frame as in memory.
void StoreFrame(const FrameData& frame, DWORD picNumber, BYTE out[FRAME_DATA_SIZE]);
// Reads everything but the picture, and gives the stored picture number.
void LoadFrame(const BYTE in[FRAME_DATA_SIZE], FrameData& frame, DWORD& picNumber);

// The name of a draw mode value taken modulo 6 ("BLIT_COMMON" ... "BLIT_SUBTRACT").
const char* DrawModeName(int mode);
// The draw mode of an exact name; -1 when it names none.
int DrawModeFromName(const char* name);

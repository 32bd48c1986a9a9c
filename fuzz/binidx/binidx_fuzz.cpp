// The binary indexes: PicIdx.Bin, SndIdx.Bin, AniIdx.Bin and the sprite picture index. The
// first byte picks the reader; animations are read over two pictures and one sound.
#include <cstddef>
#include <cstdint>

#include "../lists/fuzz_workdir.h"
#include "media/pic_manager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  FuzzEnterWorkFolder();
  FuzzWriteText("pics.ini", "PICCOUNT=2\nPIC_ITEM 0\n{\nFNAME=a.png\nW=1\nH=1\n}\nPIC_ITEM 1\n{\nFNAME=b.png\nW=2\nH=2\n}\n");
  FuzzWriteText("snds.ini", "SNDCOUNT=1\nSND_ITEM 0\n{\nFNAME=s.wav\n}\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  FuzzWriteFile("in.bin", data + 1, size - 1);
  PicManager pm;
  switch (data[0] & 3) {
  case 0:
    pm.ReadPicIdx("in.bin", data[0] >> 4);
    break;
  case 1:
    pm.ReadSndIdx("in.bin", data[0] >> 4);
    break;
  case 2:
    pm.ReadPicList("pics.ini", 0, false);
    pm.ReadSndList("snds.ini", 0, false);
    pm.ReadAniIdx("in.bin", 0, data[0] >> 6, 0);
    for (WORD i = 0; i < pm.AniCount(); ++i) {
      AniPlayData play = *pm.GetAniPlayData(i);
      for (int t = 0; t < 8; ++t) {
        play.Tick();
        if (const FrameData* f = play.GetCurFrameData())
          (void)f->pPic->id;
      }
      play.Finish();
    }
    break;
  default:
    pm.ReadSpriteIdx("in.bin", 0, (data[0] & 4) != 0);
    break;
  }
  return 0;
}

// The text lists: PicList.ini, SndList.ini, AniList.ini and the animation files, with and
// without the generator. The first byte picks the reader.
#include <cstddef>
#include <cstdint>

#include "fuzz_workdir.h"
#include "media/pic_manager.h"

// Runs once before the inputs and writes the fixed lists that the animation readers depend on.
// Both items of anis.ini name in.ini, so in case 2 the fuzzed bytes are read as an animation file.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  FuzzEnterWorkFolder();
  FuzzWriteText("pics.ini", "PICCOUNT=2\nPIC_ITEM 0\n{\nFNAME=a.png\nW=1\nH=1\n}\nPIC_ITEM 1\n{\nFNAME=b\\c.png\nW=2\nH=2\n}\n");
  FuzzWriteText("snds.ini", "SNDCOUNT=1\nSND_ITEM 0\n{\nFNAME=s.wav\n}\n");
  FuzzWriteText("anis.ini", "ANICOUNT=2\nANI_ITEM 0\n{\nFNAME=in.ini\n}\nANI_ITEM 1\n{\nFNAME=in.ini\n}\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  // The two low bits pick the reader and the next one the generator: a first byte of 6 means
  // reader 2 with the generator on.
  int which = data[0] & 3;
  bool generate = (data[0] & 4) != 0;
  FuzzWriteFile("in.ini", data + 1, size - 1);
  // A new manager for each input, so that no loaded list carries over.
  PicManager pm;
  switch (which) {
  case 0:
    if (pm.ReadPicList("in.ini", 0, generate))
      for (WORD i = 0; i < pm.PicCount(); ++i) {
        WORD id;
        pm.GetPicID(pm.GetPic(i)->FNAME, 0, id);
      }
    break;
  case 1:
    pm.ReadSndList("in.ini", 0, generate);
    break;
  case 2:
    pm.ReadPicList("pics.ini", 0, false);
    pm.ReadSndList("snds.ini", 0, false);
    pm.ReadAniList("anis.ini", 0, generate);
    break;
  default:
    // Animations refer to pictures and sounds, so those lists are loaded first.
    pm.ReadPicList("pics.ini", 0, false);
    pm.ReadSndList("snds.ini", 0, false);
    if (pm.ReadAniList("in.ini", 0, generate))
      for (WORD i = 0; i < pm.AniCount(); ++i) {
        // Plays a copy, leaving the manager's own play data as loaded.
        AniPlayData play = *pm.GetAniPlayData(i);
        for (int t = 0; t < 8; ++t)
          play.Tick();
        play.Finish();
      }
    break;
  }
  return 0;
}

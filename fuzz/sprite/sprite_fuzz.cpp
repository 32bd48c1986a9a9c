// The sprite data pack. Its first 64 bytes always name a small sprite picture index, so the
// input drives the part table; then every part's first actions are turned into frames.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../lists/fuzz_workdir.h"
#include "media/pic_manager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  FuzzEnterWorkFolder();
  std::string idx = {4, 0};
  for (int k = 0; k < 4; ++k) {
    std::string rec(84, '\0');
    rec.replace(20, 7, "..\\p.png");
    idx += rec;
  }
  FuzzWriteText("s.idx", idx);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<uint8_t> pack(data, data + size);
  if (pack.size() >= 64) {
    std::fill(pack.begin(), pack.begin() + 64, 0);
    memcpy(pack.data(), "..\\s.idx", 8);
  }
  FuzzWriteFile("pack.bin", pack.data(), pack.size());
  PicManager pm;
  if (!pm.ReadSpritePack("pack.bin", 0, true))
    return 0;
  AniPlayData play;
  for (WORD part = 0; part < pm.SpritePartCount() && part < 16; ++part) {
    pm.GetSpritePartName(part);
    size_t actions = pm.GetSpritePart(part)->Actions.size();
    for (WORD a = 0; a < actions && a < 4; ++a)
      for (WORD dir = 0; dir < 2; ++dir)
        pm.FillPartFrames(play, part, dir, a, false);
  }
  pm.FillPartFrames(play, pm.SpritePartCount(), 0, 0, false);
  return 0;
}

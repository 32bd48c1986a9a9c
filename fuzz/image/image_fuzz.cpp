// Picture files from outside: every frame decoded, descrambled and copied into a Surface.
#include <cstddef>
#include <cstdint>
#include "media/image_file.h"
#include "media/surface.h"
#include "platform/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The programs' own size limit holds here too (kMaxImagePixels): a header past it is refused
  // before its pixels are taken.
  auto bitmap = OpenImageMemory(data, size, true);
  if (!bitmap)
    return 0;
  for (UINT i = 0; i < bitmap->GetFrameCount(); ++i) {
    bitmap->SelectActiveFrame(i);
    Descramble(bitmap.get());
    Surface s;
    if (s.FromGdipBitmap(bitmap.get()) == 0)
      s.BlendTo(&s, 1, 1, 200);
  }
  return 0;
}

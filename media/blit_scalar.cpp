// The plain kernels: the reference every other kernel is checked against, and the path on
// processors without SIMD.
#include "media/blit.h"

namespace {

void BlitCommonScalar(DWORD* d, const DWORD* s, int w, unsigned)
{
  // The width is in pixels of 4 bytes each. Unlike memcpy, memmove allows the two rows to overlap.
  std::memmove(d, s, size_t(w) * 4);
}

void BlitMaskScalar(DWORD* d, const DWORD* s, int w, unsigned) { BlitMaskRowRef(d, s, w); }
void BlitTransScalar(DWORD* d, const DWORD* s, int w, unsigned g) { BlitTransRowRef<false>(d, s, w, g); }
// A keyed pixel gets alpha 0, but is left untouched only if its pair partner is clear too. Beside
// a visible pixel it is blended with alpha 0, so a destination byte of 200 becomes 200 * 255 / 256
// = 199.
void BlitTransMaskScalar(DWORD* d, const DWORD* s, int w, unsigned g) { BlitTransRowRef<true>(d, s, w, g); }
void BlitAdditiveScalar(DWORD* d, const DWORD* s, int w, unsigned) { BlitAddRowRef(d, s, w); }
void BlitSubtractScalar(DWORD* d, const DWORD* s, int w, unsigned) { BlitSubRowRef(d, s, w); }

// Every draw mode needs an entry here, because these kernels are the fallback when no SIMD one may
// run.
const BlitKernel kScalar[] = {
  {BLIT_COMMON, BLIT_LEVEL_SCALAR, "BlitCommonScalar", BlitCommonScalar},
  {BLIT_MASK, BLIT_LEVEL_SCALAR, "BlitMaskScalar", BlitMaskScalar},
  {BLIT_TRANS, BLIT_LEVEL_SCALAR, "BlitTransScalar", BlitTransScalar},
  {BLIT_TRANSMASK, BLIT_LEVEL_SCALAR, "BlitTransMaskScalar", BlitTransMaskScalar},
  {BLIT_ADDITIVE, BLIT_LEVEL_SCALAR, "BlitAdditiveScalar", BlitAdditiveScalar},
  {BLIT_SUBTRACT, BLIT_LEVEL_SCALAR, "BlitSubtractScalar", BlitSubtractScalar},
};

}  // namespace

const BlitKernel* BlitKernelsScalar(int* count)
{
  *count = int(sizeof kScalar / sizeof kScalar[0]);
  return kScalar;
}

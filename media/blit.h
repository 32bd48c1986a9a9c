// The blit kernels: one row function per draw mode and instruction set, chosen once at
// start-up, best first with the scalar kernel last. The scalar pixel code below is the
// reference; every SIMD kernel finishes a row's leftover pixels with it.
#pragma once
#include <cstring>
#include "media/surface.h"

// Combines w pixels of one source row into one destination row. alpha is the global alpha
// of BLIT_TRANS and BLIT_TRANSMASK (0..255) and unused by the other modes.
using BlitRowFn = void (*)(DWORD* dst, const DWORD* src, int w, unsigned alpha);

enum BlitLevel { BLIT_LEVEL_SCALAR = 0, BLIT_LEVEL_SSE2 = 1, BLIT_LEVEL_AVX2 = 2 };

struct BlitKernel {
  DrawMode mode;
  BlitLevel level;
  const char* name;  // e.g. "BlitTransSse2"
  BlitRowFn fn;
};

// Every kernel built in, best first; the scalar kernels come last.
const BlitKernel* BlitKernelTable(int* count);
// Whether this processor runs a level.
bool BlitLevelSupported(BlitLevel level);
// The kernel in use for a mode (chosen on first use: the best supported one, only the scalar
// ones when HALLGATE_NO_SIMD is set to anything but "0").
const BlitKernel& BlitActiveKernel(DrawMode mode);
// Chooses again, allowing SIMD kernels or not (tests compare both in one process).
void BlitSelectKernels(bool allowSimd);

// Each instruction set's kernels; an empty list when the set is not built in.
const BlitKernel* BlitKernelsAvx2(int* count);
const BlitKernel* BlitKernelsSse2(int* count);
const BlitKernel* BlitKernelsScalar(int* count);

// ---- The reference pixel code -------------------------------------------------------------

// The alpha a source alpha a0 is drawn with under global alpha g.
static inline unsigned BlitEffectiveAlpha(unsigned a0, unsigned g) { return g == 255 ? a0 : (a0 * g) >> 8; }

// out = floor(S * a / 256) + floor(D * (255 - a) / 256) for B, G and R; alpha 0. The two terms
// add to at most 254, so the result never needs the saturation at 255.
static inline DWORD BlitBlendPixel(DWORD s, DWORD d, unsigned a)
{
  const unsigned ia = 255 - a;
  const unsigned b = ((s & 0xFF) * a >> 8) + ((d & 0xFF) * ia >> 8);
  const unsigned g = (((s >> 8) & 0xFF) * a >> 8) + (((d >> 8) & 0xFF) * ia >> 8);
  const unsigned r = (((s >> 16) & 0xFF) * a >> 8) + (((d >> 16) & 0xFF) * ia >> 8);
  return b | (g << 8) | (r << 16);
}

// BLIT_TRANSMASK reads a keyed source pixel with alpha 0.
template <bool Keyed>
static inline DWORD BlitTransSource(DWORD s)
{
  return (Keyed && s == COLOR_KEY) ? (s & 0x00FFFFFFu) : s;
}

// Pixels are taken two at a time from the start of the row; the shortcuts look at the raw
// source alpha of both pixels of the pair.
template <bool Keyed>
static inline void BlitTransPair(DWORD* d, const DWORD* s, unsigned g)
{
  const DWORD s0 = BlitTransSource<Keyed>(s[0]);
  const DWORD s1 = BlitTransSource<Keyed>(s[1]);
  const unsigned a0 = s0 >> 24, a1 = s1 >> 24;
  if (g == 255 && a0 == 255 && a1 == 255) {
    d[0] = s0;
    d[1] = s1;
    return;
  }
  if (a0 == 0 && a1 == 0)
    return;
  d[0] = BlitBlendPixel(s0, d[0], BlitEffectiveAlpha(a0, g));
  d[1] = BlitBlendPixel(s1, d[1], BlitEffectiveAlpha(a1, g));
}

// The last pixel of an odd row, alone.
template <bool Keyed>
static inline void BlitTransLast(DWORD* d, const DWORD* s, unsigned g)
{
  const DWORD s0 = BlitTransSource<Keyed>(s[0]);
  const unsigned a0 = s0 >> 24;
  if (a0 == 0)
    return;
  if (g == 255 && a0 == 255) {
    d[0] = s0;
    return;
  }
  d[0] = BlitBlendPixel(s0, d[0], BlitEffectiveAlpha(a0, g));
}

// A whole row (or the rest of one, starting on an even pixel).
template <bool Keyed>
static inline void BlitTransRowRef(DWORD* d, const DWORD* s, int w, unsigned g)
{
  int x = 0;
  for (; x + 1 < w; x += 2)
    BlitTransPair<Keyed>(d + x, s + x, g);
  if (x < w)
    BlitTransLast<Keyed>(d + x, s + x, g);
}

static inline void BlitMaskRowRef(DWORD* d, const DWORD* s, int w)
{
  for (int x = 0; x < w; ++x)
    if (s[x] != COLOR_KEY)
      d[x] = s[x];
}

static inline DWORD BlitAddPixel(DWORD s, DWORD d)
{
  DWORD out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const unsigned sum = ((s >> sh) & 0xFF) + ((d >> sh) & 0xFF);
    out |= DWORD(sum > 255 ? 255 : sum) << sh;
  }
  return out;
}

static inline DWORD BlitSubPixel(DWORD s, DWORD d)
{
  DWORD out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const unsigned a = (d >> sh) & 0xFF, b = (s >> sh) & 0xFF;
    out |= DWORD(a > b ? a - b : 0) << sh;
  }
  return out;
}

static inline void BlitAddRowRef(DWORD* d, const DWORD* s, int w)
{
  for (int x = 0; x < w; ++x)
    d[x] = BlitAddPixel(s[x], d[x]);
}

static inline void BlitSubRowRef(DWORD* d, const DWORD* s, int w)
{
  for (int x = 0; x < w; ++x)
    d[x] = BlitSubPixel(s[x], d[x]);
}

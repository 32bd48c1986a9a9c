// SSE2 kernels: four pixels (two pairs) per step.
#include "media/blit.h"

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#include <emmintrin.h>

namespace {

inline __m128i Load(const DWORD* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(DWORD* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
// A pair's flag is set only when both of its pixels have it.
inline __m128i BothOfPair(__m128i m) { return _mm_and_si128(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))); }
// floor(byte * c / 256) for every byte, c the same for all: the even bytes through the high
// word of b * (c << 8), the odd ones through b * c, which fits a word. No shuffles needed.
inline __m128i ScaleBytes(__m128i v, __m128i cHigh, __m128i c)
{
  const __m128i even = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), cHigh);
  const __m128i odd = _mm_and_si128(_mm_mullo_epi16(_mm_srli_epi16(v, 8), c), _mm_set1_epi16(short(0xFF00)));
  return _mm_or_si128(even, odd);
}

template <bool Keyed, bool FullAlpha>
void TransRow(DWORD* d, const DWORD* s, int w, unsigned g)
{
  const __m128i zero = _mm_setzero_si128();
  const __m128i key = _mm_set1_epi32(int(COLOR_KEY));
  const __m128i alphaByte = _mm_set1_epi32(int(0xFF000000u));
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  const __m128i opaque255 = _mm_set1_epi32(255);
  const __m128i global = _mm_set1_epi32(int(g));
  const __m128i ff00 = _mm_set1_epi16(short(0xFF00));
  // Under a global alpha an opaque source pixel has the same alpha everywhere.
  const unsigned ag = (255 * g) >> 8;
  const __m128i agh = _mm_set1_epi16(short(ag << 8)), igh = _mm_set1_epi16(short((255 - ag) << 8));
  const __m128i agw = _mm_set1_epi16(short(ag)), igw = _mm_set1_epi16(short(255 - ag));
  // Global alpha 128, the usual half-transparent fade: the destination weighs 128, a halving.
  const bool halveDest = 255 - ag == 128;
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    __m128i sv = Load(s + x);
    if (Keyed)
      sv = _mm_andnot_si128(_mm_and_si128(_mm_cmpeq_epi32(sv, key), alphaByte), sv);
    const __m128i a0 = _mm_srli_epi32(sv, 24);
    const __m128i clear = _mm_cmpeq_epi32(a0, zero);
    if (_mm_movemask_epi8(clear) == 0xFFFF)
      continue;
    __m128i opaquePairs = zero;
    if (FullAlpha) {
      const __m128i opaque = _mm_cmpeq_epi32(a0, opaque255);
      if (_mm_movemask_epi8(opaque) == 0xFFFF) {
        Store(d + x, sv);
        continue;
      }
      opaquePairs = BothOfPair(opaque);
    }
    const __m128i dv = Load(d + x);
    if (!FullAlpha && _mm_movemask_epi8(_mm_cmpeq_epi32(a0, opaque255)) == 0xFFFF) {
      // All opaque under a global alpha: one alpha for every pixel, and the two terms add
      // to at most 254, so bytes add without carries.
      const __m128i dTerm = halveDest ? _mm_and_si128(_mm_srli_epi16(dv, 1), _mm_set1_epi8(0x7F))
                                      : ScaleBytes(dv, igh, igw);
      const __m128i sum = _mm_add_epi8(ScaleBytes(sv, agh, agw), dTerm);
      Store(d + x, _mm_and_si128(sum, rgb));
      continue;
    }
    __m128i alo, ahi, ilo, ihi;
    {
      // a0 * g fits the low word of each pixel.
      const __m128i a = FullAlpha ? a0 : _mm_srli_epi32(_mm_mullo_epi16(a0, global), 8);
      __m128i ah = _mm_slli_epi32(a, 8);
      ah = _mm_or_si128(ah, _mm_slli_epi32(ah, 16));  // a << 8 in both words of the pixel
      const __m128i ih = _mm_sub_epi16(ff00, ah);     // (255 - a) << 8
      alo = _mm_unpacklo_epi32(ah, ah);
      ahi = _mm_unpackhi_epi32(ah, ah);
      ilo = _mm_unpacklo_epi32(ih, ih);
      ihi = _mm_unpackhi_epi32(ih, ih);
    }
    // The high word of S * (a << 8) is floor(S * a / 256).
    const __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(sv, zero), alo),
                                     _mm_mulhi_epu16(_mm_unpacklo_epi8(dv, zero), ilo));
    const __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(sv, zero), ahi),
                                     _mm_mulhi_epu16(_mm_unpackhi_epi8(dv, zero), ihi));
    __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
    if (FullAlpha)
      out = Select(opaquePairs, sv, out);
    out = Select(BothOfPair(clear), dv, out);
    Store(d + x, out);
  }
  BlitTransRowRef<Keyed>(d + x, s + x, w - x, g);
}

void BlitCommonSse2(DWORD* d, const DWORD* s, int w, unsigned)
{
  std::memmove(d, s, size_t(w) * 4);
}

void BlitMaskSse2(DWORD* d, const DWORD* s, int w, unsigned)
{
  const __m128i key = _mm_set1_epi32(int(COLOR_KEY));
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    const __m128i sv = Load(s + x);
    const __m128i keyed = _mm_cmpeq_epi32(sv, key);
    if (_mm_movemask_epi8(keyed) == 0)
      Store(d + x, sv);
    else
      Store(d + x, Select(keyed, Load(d + x), sv));
  }
  BlitMaskRowRef(d + x, s + x, w - x);
}

void BlitTransSse2(DWORD* d, const DWORD* s, int w, unsigned g)
{
  if (g == 255)
    TransRow<false, true>(d, s, w, g);
  else
    TransRow<false, false>(d, s, w, g);
}

void BlitTransMaskSse2(DWORD* d, const DWORD* s, int w, unsigned g)
{
  if (g == 255)
    TransRow<true, true>(d, s, w, g);
  else
    TransRow<true, false>(d, s, w, g);
}

void BlitAdditiveSse2(DWORD* d, const DWORD* s, int w, unsigned)
{
  int x = 0;
  for (; x + 4 <= w; x += 4)
    Store(d + x, _mm_adds_epu8(Load(d + x), Load(s + x)));
  BlitAddRowRef(d + x, s + x, w - x);
}

void BlitSubtractSse2(DWORD* d, const DWORD* s, int w, unsigned)
{
  int x = 0;
  for (; x + 4 <= w; x += 4)
    Store(d + x, _mm_subs_epu8(Load(d + x), Load(s + x)));
  BlitSubRowRef(d + x, s + x, w - x);
}

const BlitKernel kSse2[] = {
  {BLIT_COMMON, BLIT_LEVEL_SSE2, "BlitCommonSse2", BlitCommonSse2},
  {BLIT_MASK, BLIT_LEVEL_SSE2, "BlitMaskSse2", BlitMaskSse2},
  {BLIT_TRANS, BLIT_LEVEL_SSE2, "BlitTransSse2", BlitTransSse2},
  {BLIT_TRANSMASK, BLIT_LEVEL_SSE2, "BlitTransMaskSse2", BlitTransMaskSse2},
  {BLIT_ADDITIVE, BLIT_LEVEL_SSE2, "BlitAdditiveSse2", BlitAdditiveSse2},
  {BLIT_SUBTRACT, BLIT_LEVEL_SSE2, "BlitSubtractSse2", BlitSubtractSse2},
};

}  // namespace

const BlitKernel* BlitKernelsSse2(int* count)
{
  *count = int(sizeof kSse2 / sizeof kSse2[0]);
  return kSse2;
}

#else

const BlitKernel* BlitKernelsSse2(int* count)
{
  *count = 0;
  return nullptr;
}

#endif

// AVX2 kernels: eight pixels (four pairs) per step. This file alone is compiled with -mavx2;
// its kernels run only where the processor reports AVX2.
#include "media/blit.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

namespace {

inline __m256i Load(const DWORD* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(DWORD* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
// A pair's flag is set only when both of its pixels have it.
inline __m256i BothOfPair(__m256i m) { return _mm256_and_si256(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))); }
// floor(byte * c / 256) for every byte, c the same for all: the even bytes through the high
// word of b * (c << 8), the odd ones through b * c, which fits a word. No shuffles needed.
inline __m256i ScaleBytes(__m256i v, __m256i cHigh, __m256i c)
{
  const __m256i even = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi16(0x00FF)), cHigh);
  const __m256i odd = _mm256_and_si256(_mm256_mullo_epi16(_mm256_srli_epi16(v, 8), c), _mm256_set1_epi16(short(0xFF00)));
  return _mm256_or_si256(even, odd);
}

template <bool Keyed, bool FullAlpha>
void TransRow(DWORD* d, const DWORD* s, int w, unsigned g)
{
  const __m256i zero = _mm256_setzero_si256();
  const __m256i key = _mm256_set1_epi32(int(COLOR_KEY));
  const __m256i alphaByte = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i opaque255 = _mm256_set1_epi32(255);
  const __m256i global = _mm256_set1_epi32(int(g));
  const __m256i ff00 = _mm256_set1_epi16(short(0xFF00));
  // Under a global alpha an opaque source pixel has the same alpha everywhere.
  const unsigned ag = (255 * g) >> 8;
  const __m256i agh = _mm256_set1_epi16(short(ag << 8)), igh = _mm256_set1_epi16(short((255 - ag) << 8));
  const __m256i agw = _mm256_set1_epi16(short(ag)), igw = _mm256_set1_epi16(short(255 - ag));
  // Global alpha 128, the usual half-transparent fade: the destination weighs 128, a halving.
  const bool halveDest = 255 - ag == 128;
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    __m256i sv = Load(s + x);
    if (Keyed)
      sv = _mm256_andnot_si256(_mm256_and_si256(_mm256_cmpeq_epi32(sv, key), alphaByte), sv);
    const __m256i a0 = _mm256_srli_epi32(sv, 24);
    const __m256i clear = _mm256_cmpeq_epi32(a0, zero);
    if (_mm256_movemask_epi8(clear) == -1)
      continue;
    __m256i opaquePairs = zero;
    if (FullAlpha) {
      const __m256i opaque = _mm256_cmpeq_epi32(a0, opaque255);
      if (_mm256_movemask_epi8(opaque) == -1) {
        Store(d + x, sv);
        continue;
      }
      opaquePairs = BothOfPair(opaque);
    }
    const __m256i dv = Load(d + x);
    if (!FullAlpha && _mm256_movemask_epi8(_mm256_cmpeq_epi32(a0, opaque255)) == -1) {
      // All opaque under a global alpha: one alpha for every pixel, and the two terms add
      // to at most 254, so bytes add without carries.
      const __m256i dTerm = halveDest ? _mm256_and_si256(_mm256_srli_epi16(dv, 1), _mm256_set1_epi8(0x7F))
                                      : ScaleBytes(dv, igh, igw);
      const __m256i sum = _mm256_add_epi8(ScaleBytes(sv, agh, agw), dTerm);
      Store(d + x, _mm256_and_si256(sum, rgb));
      continue;
    }
    __m256i alo, ahi, ilo, ihi;
    {
      const __m256i a = FullAlpha ? a0 : _mm256_srli_epi32(_mm256_mullo_epi16(a0, global), 8);
      __m256i ah = _mm256_slli_epi32(a, 8);
      ah = _mm256_or_si256(ah, _mm256_slli_epi32(ah, 16));  // a << 8 in both words of the pixel
      const __m256i ih = _mm256_sub_epi16(ff00, ah);       // (255 - a) << 8
      alo = _mm256_unpacklo_epi32(ah, ah);
      ahi = _mm256_unpackhi_epi32(ah, ah);
      ilo = _mm256_unpacklo_epi32(ih, ih);
      ihi = _mm256_unpackhi_epi32(ih, ih);
    }
    // Unpacking and packing both work within 128-bit lanes, so the pixel order comes back.
    const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(sv, zero), alo),
                                        _mm256_mulhi_epu16(_mm256_unpacklo_epi8(dv, zero), ilo));
    const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(sv, zero), ahi),
                                        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(dv, zero), ihi));
    __m256i out = _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb);
    if (FullAlpha)
      out = _mm256_blendv_epi8(out, sv, opaquePairs);
    out = _mm256_blendv_epi8(out, dv, BothOfPair(clear));
    Store(d + x, out);
  }
  BlitTransRowRef<Keyed>(d + x, s + x, w - x, g);
}

void BlitMaskAvx2(DWORD* d, const DWORD* s, int w, unsigned)
{
  const __m256i key = _mm256_set1_epi32(int(COLOR_KEY));
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m256i sv = Load(s + x);
    const __m256i keyed = _mm256_cmpeq_epi32(sv, key);
    if (_mm256_testz_si256(keyed, keyed))
      Store(d + x, sv);
    else
      Store(d + x, _mm256_blendv_epi8(sv, Load(d + x), keyed));
  }
  BlitMaskRowRef(d + x, s + x, w - x);
}

void BlitTransAvx2(DWORD* d, const DWORD* s, int w, unsigned g)
{
  if (g == 255)
    TransRow<false, true>(d, s, w, g);
  else
    TransRow<false, false>(d, s, w, g);
}

void BlitTransMaskAvx2(DWORD* d, const DWORD* s, int w, unsigned g)
{
  if (g == 255)
    TransRow<true, true>(d, s, w, g);
  else
    TransRow<true, false>(d, s, w, g);
}

void BlitAdditiveAvx2(DWORD* d, const DWORD* s, int w, unsigned)
{
  int x = 0;
  // Two vectors a step: all loads go out before the stores.
  for (; x + 16 <= w; x += 16) {
    const __m256i d0 = Load(d + x), d1 = Load(d + x + 8), s0 = Load(s + x), s1 = Load(s + x + 8);
    Store(d + x, _mm256_adds_epu8(d0, s0));
    Store(d + x + 8, _mm256_adds_epu8(d1, s1));
  }
  for (; x + 8 <= w; x += 8)
    Store(d + x, _mm256_adds_epu8(Load(d + x), Load(s + x)));
  BlitAddRowRef(d + x, s + x, w - x);
}

void BlitSubtractAvx2(DWORD* d, const DWORD* s, int w, unsigned)
{
  int x = 0;
  // Two vectors a step: all loads go out before the stores.
  for (; x + 16 <= w; x += 16) {
    const __m256i d0 = Load(d + x), d1 = Load(d + x + 8), s0 = Load(s + x), s1 = Load(s + x + 8);
    Store(d + x, _mm256_subs_epu8(d0, s0));
    Store(d + x + 8, _mm256_subs_epu8(d1, s1));
  }
  for (; x + 8 <= w; x += 8)
    Store(d + x, _mm256_subs_epu8(Load(d + x), Load(s + x)));
  BlitSubRowRef(d + x, s + x, w - x);
}

// BLIT_COMMON stays with memmove, which already uses the widest stores the processor has.
const BlitKernel kAvx2[] = {
  {BLIT_MASK, BLIT_LEVEL_AVX2, "BlitMaskAvx2", BlitMaskAvx2},
  {BLIT_TRANS, BLIT_LEVEL_AVX2, "BlitTransAvx2", BlitTransAvx2},
  {BLIT_TRANSMASK, BLIT_LEVEL_AVX2, "BlitTransMaskAvx2", BlitTransMaskAvx2},
  {BLIT_ADDITIVE, BLIT_LEVEL_AVX2, "BlitAdditiveAvx2", BlitAdditiveAvx2},
  {BLIT_SUBTRACT, BLIT_LEVEL_AVX2, "BlitSubtractAvx2", BlitSubtractAvx2},
};

}  // namespace

const BlitKernel* BlitKernelsAvx2(int* count)
{
  *count = int(sizeof kAvx2 / sizeof kAvx2[0]);
  return kAvx2;
}

#else

const BlitKernel* BlitKernelsAvx2(int* count)
{
  *count = 0;
  return nullptr;
}

#endif

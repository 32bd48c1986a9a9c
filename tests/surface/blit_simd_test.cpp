// The SIMD kernels against the scalar reference on seeded random rows: every width 1..67, every
// start alignment, every alpha class and the global alphas that matter. A failing case prints
// its seed; HALLGATE_BLIT_SEED=<n> runs that seed alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "media/blit.h"
#include "media/surface.h"

namespace {

// Random pixel rows, drawn from a repeatable seed, go through each SIMD kernel the processor
// supports and through the scalar kernel of the same mode, and the two results must be equal bit
// for bit. Two table tests check what that comparison and the kernel choice lean on: a scalar
// entry closing each mode, and the first usable entry being the active one. The last test compares
// whole Surface blits under both kernel choices. That choice outlives a single test, so the last
// test puts back the one the environment asks for.
enum AlphaClass { ALPHA_CLEAR, ALPHA_OPAQUE, ALPHA_BETWEEN, ALPHA_MIXED, ALPHA_CLASSES };
const char* const kClassNames[] = {"all 0", "all 255", "all between", "mixed"};

// A value that is not a number, or an empty one, parses as 0, so seed 0 is run instead of the
// default three.
std::vector<unsigned> Seeds()
{
  if (const char* s = std::getenv("HALLGATE_BLIT_SEED"))
    return {unsigned(std::strtoul(s, nullptr, 10))};
  return {1, 2, 3};
}

class PixelSource {
public:
  explicit PixelSource(unsigned seed) : m_rng(seed) {}

  // Bytes lean to 0x00 and 0xFF, where the saturations and shortcuts are.
  unsigned Byte()
  {
    // Of ten equally likely draws four give 0x00, four give 0xFF and two a random byte, which may
    // be either again.
    const unsigned r = m_rng() % 10;
    return r < 4 ? 0x00 : r < 8 ? 0xFF : unsigned(m_rng() & 0xFF);
  }

  DWORD Pixel(AlphaClass c)
  {
    // About one pixel in eight is the exact key, so masked modes meet keyed pixels beside ordinary
    // ones. The clear and between classes get none.
    if ((c == ALPHA_MIXED || c == ALPHA_OPAQUE) && m_rng() % 8 == 0)
      return COLOR_KEY;
    unsigned a = 0;
    switch (c) {
    case ALPHA_CLEAR: a = 0; break;
    case ALPHA_OPAQUE: a = 255; break;
    // The remainder is 0..253, so alpha is 1..254 and never reaches either extreme.
    case ALPHA_BETWEEN: a = 1 + m_rng() % 254; break;
    default: a = Byte(); break;
    }
    return DWORD(a << 24 | Byte() << 16 | Byte() << 8 | Byte());
  }

  unsigned Next() { return unsigned(m_rng()); }

private:
  std::mt19937 m_rng;
};

const BlitKernel* ScalarKernel(DrawMode mode)
{
  int n = 0;
  const BlitKernel* k = BlitKernelsScalar(&n);
  for (int i = 0; i < n; ++i)
    if (k[i].mode == mode)
      return &k[i];
  return nullptr;
}

// Kernels above the processor's level are left out because calling one could stop the test on an
// illegal instruction. HALLGATE_NO_SIMD is not looked at here.
std::vector<const BlitKernel*> SimdKernels()
{
  std::vector<const BlitKernel*> out;
  int n = 0;
  const BlitKernel* k = BlitKernelTable(&n);
  for (int i = 0; i < n; ++i)
    if (k[i].level != BLIT_LEVEL_SCALAR && BlitLevelSupported(k[i].level))
      out.push_back(&k[i]);
  return out;
}

}  // namespace

// A search that takes the first supported entry reaches the scalar one only after every faster
// entry of that mode has been passed over.
TEST(BlitKernels, TableEndsWithTheScalarKernelOfEveryMode)
{
  int n = 0;
  const BlitKernel* k = BlitKernelTable(&n);
  for (int m = 0; m < DRAWMODE_COUNT; ++m) {
    int last = -1;
    for (int i = 0; i < n; ++i)
      if (k[i].mode == m)
        last = i;
    ASSERT_GE(last, 0) << m;
    EXPECT_EQ(k[last].level, BLIT_LEVEL_SCALAR) << k[last].name;
  }
}

TEST(BlitKernels, ActiveKernelsFollowTheEnvironment)
{
  const char* env = std::getenv("HALLGATE_NO_SIMD");
  // Unset, empty and "0" leave SIMD on; any other value, such as "1", turns it off.
  const bool simd = !env || !*env || std::strcmp(env, "0") == 0;
  int n = 0;
  const BlitKernel* k = BlitKernelTable(&n);
  for (int m = 0; m < DRAWMODE_COUNT; ++m) {
    const BlitKernel* want = nullptr;
    // Table order is preference order: the search stops at the first entry that passes. It needs a
    // usable scalar entry for each mode, or want stays null.
    for (int i = 0; i < n && !want; ++i)
      if (k[i].mode == m && BlitLevelSupported(k[i].level) && (simd || k[i].level == BLIT_LEVEL_SCALAR))
        want = &k[i];
    EXPECT_STREQ(BlitActiveKernel(DrawMode(m)).name, want->name);
  }
}

TEST(BlitKernels, SimdRowsMatchTheReference)
{
  const std::vector<const BlitKernel*> kernels = SimdKernels();
  if (kernels.empty())
    GTEST_SKIP() << "no SIMD kernels on this processor";
  const unsigned alphas[] = {255, 128, 1, 0};
  constexpr int kRows = 2, kMaxW = 67, kPad = 8;
  for (unsigned seed : Seeds()) {
    // The generator runs on from kernel to kernel, so a seed repeats the same rows only where the
    // same kernels are supported.
    PixelSource px(seed);
    for (const BlitKernel* kernel : kernels) {
      const BlitKernel* ref = ScalarKernel(kernel->mode);
      ASSERT_NE(ref, nullptr);
      // 67 + 2 * 8 = 83 pixels. The largest offset, 7, plus the largest width, 67, ends at 74, so
      // at least 9 spare pixels follow. As 83 % 8 is 3, the second row also starts at another
      // alignment than the first.
      const size_t rowLen = kMaxW + 2 * kPad;
      std::vector<DWORD> src(rowLen * kRows), before(rowLen * kRows);
      for (int w = 1; w <= kMaxW; ++w)
        for (int cls = 0; cls < ALPHA_CLASSES; ++cls)
          for (unsigned g : alphas) {
            for (DWORD& p : src)
              p = px.Pixel(AlphaClass(cls));
            for (DWORD& p : before)
              p = px.Pixel(ALPHA_MIXED);
            // Stepping by 3 modulo 8 visits all eight destination offsets: width 1 with class 0
            // gives 1, 4, 7, 2, 5, 0, 3, 6.
            for (int so = 0; so < 8; ++so) {
              // Every source start alignment; the destination's varies with it.
              const int dOff = (so * 3 + w + cls) % 8;
              std::vector<DWORD> want = before, dst = before;
              for (int r = 0; r < kRows; ++r) {
                ref->fn(want.data() + r * rowLen + dOff, src.data() + r * rowLen + so, w, g);
                kernel->fn(dst.data() + r * rowLen + dOff, src.data() + r * rowLen + so, w, g);
              }
              // The padding is compared too, so a kernel writing beyond its width fails here. A
              // negative column in the message lies left of the row's start: i = 83 with offset 4
              // is row 1, column -4.
              for (size_t i = 0; i < dst.size(); ++i)
                ASSERT_EQ(dst[i], want[i]) << kernel->name << " seed " << seed << " width " << w << " alpha class "
                                           << kClassNames[cls] << " global alpha " << g << " source offset " << so
                                           << " destination offset " << dOff << " at row " << i / rowLen
                                           << " column " << int(i % rowLen) - dOff;
            }
          }
    }
  }
}

// Whole blits through the Surface, clipping included, once with the chosen kernels and once
// with the scalar ones: the checksums of the results must agree.
TEST(BlitKernels, SurfaceBlitsGiveTheSameChecksumWithAndWithoutSimd)
{
  // The lambda returns a value, so it uses EXPECT; ASSERT needs a void function.
  auto run = [](unsigned seed) {
    PixelSource px(seed);
    Surface dst;
    EXPECT_EQ(dst.Create(97, 41), 0);
    for (int y = 0; y < dst.Height(); ++y)
      for (int x = 0; x < dst.Width(); ++x)
        dst.Row(y)[x] = px.Pixel(ALPHA_MIXED);
    uint64_t sum = 0;
    for (int i = 0; i < 400; ++i) {
      Surface src;
      const int sw = 1 + px.Next() % 70, sh = 1 + px.Next() % 9;
      EXPECT_EQ(src.Create(sw, sh), 0);
      const AlphaClass cls = AlphaClass(px.Next() % ALPHA_CLASSES);
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
          src.Row(y)[x] = px.Pixel(cls);
      // Starts from -10 and -20 and sizes from 0 make many rectangles hang over an edge, miss a
      // surface or be empty.
      const int sx = int(px.Next() % 20) - 10, sy = int(px.Next() % 6) - 3;
      const int dx = int(px.Next() % 120) - 20, dy = int(px.Next() % 50) - 5;
      const int w = int(px.Next() % 80), h = int(px.Next() % 12);
      const BYTE g = BYTE(px.Next() % 3 == 0 ? 255 : px.Next());
      switch (px.Next() % DRAWMODE_COUNT) {
      case BLIT_COMMON: src.BlitCommon(&dst, sx, sy, dx, dy, w, h); break;
      case BLIT_MASK: src.BlitMask(&dst, sx, sy, dx, dy, w, h); break;
      case BLIT_TRANS: src.BlitTrans(&dst, sx, sy, dx, dy, w, h, g); break;
      case BLIT_TRANSMASK: src.BlitTransMask(&dst, sx, sy, dx, dy, w, h, g); break;
      case BLIT_ADDITIVE: src.BlitAdditive(&dst, sx, sy, dx, dy, w, h); break;
      case BLIT_SUBTRACT: src.BlitSubtract(&dst, sx, sy, dx, dy, w, h); break;
      }
      // Summing after each blit keeps a difference that a later blit would paint over. The sum
      // depends on pixel order and wraps at 64 bits.
      for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x)
          sum = sum * 1000003u + dst.Row(y)[x];
    }
    return sum;
  };
  const char* env = std::getenv("HALLGATE_NO_SIMD");
  const bool envSimd = !env || !*env || std::strcmp(env, "0") == 0;
  for (unsigned seed : Seeds()) {
    BlitSelectKernels(true);
    const uint64_t fast = run(seed);
    BlitSelectKernels(false);
    const uint64_t plain = run(seed);
    EXPECT_EQ(fast, plain) << "seed " << seed;
    std::printf("seed %u checksum %016llx\n", seed, (unsigned long long)plain);
  }
  // EXPECT does not leave the loop on a mismatch, so this line is still reached after one.
  BlitSelectKernels(envSimd);
}
